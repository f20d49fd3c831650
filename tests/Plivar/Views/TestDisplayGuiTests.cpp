// The private display every GUI and end-to-end test gets (scripts/with-xvfb)
// must stay usable when its clients come and go: a test that ends one
// application and starts the next connects while the first one's processes
// are still leaving. This binary is the display's only client, so the case
// below is the one the display meets between two applications.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

// "/tmp/.X11-unix/X<n>" for DISPLAY ":<n>" (or ":<n>.<screen>").
std::optional<std::string> displaySocketPath()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':')
        return std::nullopt;
    std::string number(display + 1);
    number = number.substr(0, number.find('.'));
    return "/tmp/.X11-unix/X" + number;
}

class Connection {
public:
    explicit Connection(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Sends the connection setup (little-endian, protocol 11.0, no
    // authorisation) and reads the first byte of the answer: true when the
    // server accepted the client. A connection the server has dropped fails.
    bool completeSetup()
    {
        const std::array<std::uint8_t, 12> setup {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (::send(fd_, setup.data(), setup.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(setup.size()))
            return false;
        std::uint8_t status = 0;
        return ::recv(fd_, &status, 1, 0) == 1 && status == 1;
    }

private:
    int fd_ = -1;
};

TEST(TestDisplay, AClientStillConnectingIsKeptWhenTheLastRunningClientLeaves)
{
    const auto path = displaySocketPath();
    ASSERT_TRUE(path) << "no local display; run under scripts/with-xvfb";

    Connection running(*path);
    ASSERT_TRUE(running.connected());
    ASSERT_TRUE(running.completeSetup());

    // The next application has connected but not yet finished its setup...
    Connection next(*path);
    ASSERT_TRUE(next.connected());
    // ...when the last running one goes. A display that resets itself once
    // its last client has left drops the one still connecting with it
    // ("cannot open display"). The pauses let the server take the new
    // connection before the close and see the close before the setup; they
    // cannot make the test fail, only miss the fault on a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    running.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_TRUE(next.completeSetup()) << "the display dropped a client that was connecting";
}

} // namespace
