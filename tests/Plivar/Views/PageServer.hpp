/*
 * Runs a libsoup server inside the test process, with a single handler that chooses the answer
 * from the request's path. The handler runs from the GLib main loop, so a page is answered only
 * while the test iterates that loop. Tests fill the public maps and paths, then load from `url()`;
 * the fields are read afresh at each request. Requests held open are kept in two lists that own a
 * reference to each message, and the destructor gives those back before it drops the server.
 */
#pragma once
// A local HTTP server for the canvas's GUI tests: serves fixed HTML pages by
// path, as the development server would; requests for `stalledPath` never
// get an answer, so a test can hold a page load open. A path in `redirects`
// answers 302 with that Location; `trickledPath` answers 200 and then sends
// one byte every 100 ms, never finishing.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <map>
#include <string>
#include <vector>

namespace plivar::view_test {

class PageServer {
public:
    PageServer()
    {
        server_ = soup_server_new(nullptr, nullptr);
        // A null path registers the handler for every path, so unknown ones reach it too and get
        // its 404.
        soup_server_add_handler(server_, nullptr, &PageServer::handle, this, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        // The caller owns both the list and its URIs. There is one listener, so the first entry
        // has the chosen port.
        GSList* uris = soup_server_get_uris(server_);
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer()
    {
        // The timer goes first, as its callback uses this object.
        if (trickleTimer_)
            g_source_remove(trickleTimer_);
        for (SoupServerMessage* message : trickled_) {
            // A "finished" signal during the clean-up would erase from the list being walked and
            // drop the reference a second time, so the handler is removed before the unref.
            g_signal_handlers_disconnect_by_data(message, this);
            g_object_unref(message);
        }
        for (SoupServerMessage* message : stalled_)
            g_object_unref(message);
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    // The handler, the timer and the signals hold this object's address, so it must not be copied.
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }

    std::map<std::string, std::string> pages;
    std::map<std::string, std::string> redirects;
    std::string stalledPath;
    std::string trickledPath;
    // Requests for `stalledPath` received so far.
    std::size_t stalledRequests() const { return stalled_.size(); }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto& self = *static_cast<PageServer*>(data);
        // The order decides where a path is set up twice: one that is both stalled and in `pages`
        // stalls.
        if (!self.stalledPath.empty() && self.stalledPath == path) {
            soup_server_message_pause(message);
            // Nothing leaves this list before the destructor, so the count includes requests the
            // client has since given up.
            self.stalled_.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
            return;
        }
        if (const auto redirect = self.redirects.find(path); redirect != self.redirects.end()) {
            soup_server_message_set_redirect(message, 302, redirect->second.c_str());
            return;
        }
        if (!self.trickledPath.empty() && self.trickledPath == path) {
            self.startTrickle(message);
            return;
        }
        const auto page = self.pages.find(path);
        if (page == self.pages.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        // The bytes are copied, so a test may change `pages` while a response is still being sent.
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page->second.data(),
                                         page->second.size());
    }

    void startTrickle(SoupServerMessage* message)
    {
        soup_server_message_set_status(message, 200, nullptr);
        // Chunked encoding needs no length up front, and the body is never marked complete, so the
        // response stays open.
        soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
        trickled_.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
        // Fires when the exchange ends, as when the client cancels the load, and gives back the
        // reference taken above.
        g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage* finished, gpointer data) {
                             auto& self = *static_cast<PageServer*>(data);
                             std::erase(self.trickled_, finished);
                             g_object_unref(finished);
                         }),
                         this);
        // One timer serves all the trickled messages, and it keeps running when the list is empty.
        if (!trickleTimer_)
            trickleTimer_ = g_timeout_add(100, &PageServer::trickle, this);
    }

    static gboolean trickle(gpointer data)
    {
        auto& self = *static_cast<PageServer*>(data);
        for (SoupServerMessage* message : self.trickled_) {
            soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC, " ", 1);
            // libsoup stops writing once it runs out of chunks, so each new chunk has to wake the
            // message.
            soup_server_message_unpause(message);
        }
        return G_SOURCE_CONTINUE;
    }

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::vector<SoupServerMessage*> stalled_;
    std::vector<SoupServerMessage*> trickled_;
    guint trickleTimer_ = 0;
};

} // namespace plivar::view_test
