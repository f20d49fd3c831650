#pragma once
// The fixture project for end-to-end tests: a private copy to run the real
// engine on, and the processes still working in it afterwards.

#include <sys/types.h>

#include <chrono>

#include <string>
#include <vector>

namespace plivar::testing_support {

// Copies fixtures/workspace into `destination` (sources and settings; never
// .next, .plivar or .git). node_modules becomes a tree of hard links where the
// file system allows (Turbopack refuses a symlinked node_modules that lies
// outside the project), a plain copy otherwise. Returns false when even the
// copy fails.
bool copyFixtureWorkspace(const std::string& destination);

// True when the fixture's dependencies are installed (scripts/setup).
bool fixtureWorkspaceInstalled();

struct LiveProcess {
    pid_t pid = 0;
    std::string commandLine;
};

// Every live process (zombies aside) working in `folder` or naming it on its
// command line, except this one.
std::vector<LiveProcess> processesWorkingIn(const std::string& folder);

// The processes still working in `folder` once none are or `limit` has
// passed. Polls, running the default main context's pending events between
// polls so that children this process must reap are reaped.
std::vector<LiveProcess> processesLeftIn(const std::string& folder, std::chrono::milliseconds limit);

// For a run that hangs: `root` and every process below it, each with its
// state and the processor time it used over one second (busy, or waiting
// for something), and the threads' backtraces of those whose command name
// contains one of `backtraced` when gdb is installed.
std::string describeProcessTree(pid_t root, const std::vector<std::string>& backtraced);

// The last `count` lines of `text` (all of it when it has fewer), for the
// tail of a log in a failure message.
std::string lastLines(const std::string& text, std::size_t count);

} // namespace plivar::testing_support
