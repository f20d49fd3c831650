#pragma once
// A signal connection that ends with its scope: a handler that captures
// locals by reference must not be called once they are gone. sigc++ 3.4 has
// no scoped_connection of its own.

#include <sigc++/connection.h>

#include <utility>

namespace plivar {

class ScopedConnection {
public:
    ScopedConnection() = default;
    explicit ScopedConnection(sigc::connection connection) : connection_(std::move(connection)) { }
    ~ScopedConnection() { connection_.disconnect(); }

    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

private:
    sigc::connection connection_;
};

} // namespace plivar
