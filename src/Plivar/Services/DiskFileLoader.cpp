/*
 * Loads a whole file as a coroutine: GIO does the read asynchronously, and the awaiting caller
 * gets the bytes as a string or an exception.
 */
#include "Plivar/Services/DiskFileLoader.hpp"

#include <gio/gio.h>

#include <memory>

namespace plivar {

Task<std::string> DiskFileLoader::loadFile(std::string path)
{
    // The coroutine frame owns the GFile across the suspension, which the raw pointer captured by
    // both lambdas relies on.
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), g_object_unref);
    GFile* source = file.get();
    // Awaiting a named operation: GCC 12 can destroy a temporary awaiter twice.
    auto operation = awaitGio(
        [source](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            g_file_load_contents_async(source, cancellable, callback, data);
        },
        [source](GAsyncResult* result) {
            char* contents = nullptr;
            gsize length = 0;
            GError* error = nullptr;
            if (!g_file_load_contents_finish(source, result, &contents, &length, nullptr, &error))
                throwIfError(error);
            // The explicit length keeps any zero bytes in the file.
            std::string text(contents, length);
            g_free(contents);
            return text;
        });
    co_return co_await std::move(operation);
}

} // namespace plivar
