#pragma once
// A process environment variable set for the life of a test object: what
// the code under test reads of PATH, HOME or the configuration folder.

#include <glib.h>

#include <optional>
#include <string>

namespace plivar::testing_support {

// Sets `name` to `value` and gives back the previous value (or its absence)
// on destruction.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* previous = g_getenv(name))
            previous_ = previous;
        g_setenv(name, value.c_str(), TRUE);
    }
    ~ScopedEnvironmentVariable()
    {
        if (previous_)
            g_setenv(name_, previous_->c_str(), TRUE);
        else
            g_unsetenv(name_);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace plivar::testing_support
