// Linked into the gui and e2e test binaries listed in tests/CMakeLists.txt
// (PLIVAR_TOOLKIT_GUARDED_TESTS): a critical that GTK (or GDK,
// GSK, GObject, GLib, gtkmm) reports while a test runs fails that test. A
// critical is a fault in how we use the toolkit (a widget removed from a box
// that does not hold it, an entry's setter called on a search entry), which
// otherwise scrolls by in the log unseen. Warnings are printed as before and
// fail nothing: under a test's bare X server GTK warns about what the machine
// lacks (no session bus, no accessibility bus), which is not ours to mend;
// and messages of the other libraries a window runs (WebKit, GIO's D-Bus)
// are outside our code. So is GTK 4.8's own rounding of a wrapped label's
// height ("reports a minimum height of 137, but minimum height for width of
// 1048576 is 138"), which newer GTK no longer reports; a difference of more
// than that pixel is a layout that leaves out lines it shows, and fails.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

namespace {

// "<widget> reports a minimum height of 137, but minimum height for width of
// 1048576 is 138. Expect overlapping widgets.": off by GTK's rounding alone.
bool measurementRounding(std::string_view message)
{
    static const std::regex overlap(R"(reports a minimum \w+ of (\d+), but minimum \w+ for \w+ of \d+ is (\d+)\. Expect overlapping widgets)");
    std::match_results<std::string_view::const_iterator> found;
    if (!std::regex_search(message.begin(), message.end(), found, overlap))
        return false;
    return std::stol(found[2].str()) - std::stol(found[1].str()) <= 1;
}

bool failsTheTest(std::string_view domain, GLogLevelFlags level)
{
    constexpr std::array<std::string_view, 8> kToolkit { "Gtk", "Gdk", "Gsk", "GLib-GObject", "GLib", "gtkmm",
        "glibmm", "giomm" };
    return (level & G_LOG_LEVEL_CRITICAL) && std::find(kToolkit.begin(), kToolkit.end(), domain) != kToolkit.end();
}

GLogWriterOutput writeFailingOnToolkitFaults(GLogLevelFlags level, const GLogField* fields, gsize count,
    gpointer)
{
    std::string_view domain;
    std::string_view message;
    for (gsize index = 0; index < count; ++index) {
        const GLogField& field = fields[index];
        if (field.length != -1)
            continue;
        if (std::strcmp(field.key, "GLIB_DOMAIN") == 0)
            domain = static_cast<const char*>(field.value);
        else if (std::strcmp(field.key, "MESSAGE") == 0)
            message = static_cast<const char*>(field.value);
    }
    if (failsTheTest(domain, level) && !measurementRounding(message)
        && ::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << domain << "-CRITICAL: " << message;
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

// Before main(), so it is in place before the first message.
const bool installed = [] {
    g_log_set_writer_func(writeFailingOnToolkitFaults, nullptr, nullptr);
    return true;
}();

} // namespace
