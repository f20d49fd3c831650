#pragma once
// A project session store over a real preferences file in a temporary
// folder, a wall clock the test moves by hand, and a count of `changed`.

#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Support/TempDirectory.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace plivar::test_support {

class SessionStoreFixture : public testing::Test {
protected:
    using Clock = std::chrono::system_clock;

    // 2026-03-01T09:15:00Z
    static Clock::time_point startTime()
    {
        using namespace std::chrono;
        return sys_days {year {2026} / March / 1} + hours {9} + minutes {15};
    }

    std::string folder(const std::string& name) const { return projects.filePath(name); }
    std::string makeFolder(const std::string& name) const
    {
        const std::string path = folder(name);
        g_mkdir_with_parents(path.c_str(), 0700);
        return path;
    }

    // A new store on the same preferences file, as after a restart.
    void restartStore()
    {
        store = std::make_unique<ProjectSessionStore>(preferences, [this] { return now; });
        store->changed.connect([this] { ++changes; });
        changes = 0;
    }

    double nowMs() const { return std::chrono::duration<double, std::milli>(now.time_since_epoch()).count(); }

    void SetUp() override { restartStore(); }

    TempDirectory config;
    TempDirectory projects;
    std::shared_ptr<UserDefaultsPreferencesStore> preferences = std::make_shared<UserDefaultsPreferencesStore>(
        JsonPreferencesFile(config.filePath("preferences.json")));
    Clock::time_point now = startTime();
    std::unique_ptr<ProjectSessionStore> store;
    int changes = 0;
};

} // namespace plivar::test_support
