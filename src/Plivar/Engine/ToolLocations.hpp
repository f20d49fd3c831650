#pragma once

// File-system helpers shared by the Node.js and package-manager searches.
// Nothing here runs a program: a tool "exists" when the file is there and the
// current user may execute it.

#include "PlivarAutomationSupport/Environment.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// `folder` and `relative` with exactly one "/" between them, whatever
// separators either side already had ("/usr/bin/" + "node" and "/usr/bin" +
// "/node" both give "/usr/bin/node").
std::string joinPath(std::string_view folder, std::string_view relative);

// The path without its last component: "/usr/bin/node" gives "/usr/bin",
// "/node" gives "/", a bare "node" gives "".
std::string parentPath(std::string_view path);

// True for a regular file (after following symlinks) that the current user
// may execute. Directories never count: a folder named "node" cannot run.
bool isExecutableFile(const std::string& path);

// True when something (file, directory or other) exists at `path`.
bool pathExists(const std::string& path);

// True when `path` is a directory (after following symlinks).
bool isDirectory(const std::string& path);

// The names in `folder`, hidden ones (leading ".") left out, in no particular
// order. An unlistable folder gives an empty list.
std::vector<std::string> visibleDirectoryEntries(const std::string& folder);

// The entries of `PATH`: split at ":", each trimmed of white space and line
// breaks, empty ones dropped. No `PATH` gives an empty list.
std::vector<std::string> searchPathEntries(const Environment& environment);

// The folders searched after the PATH for a tool it may lack (a desktop
// session's PATH often leaves out /usr/local/bin or /snap/bin): `defaults`,
// unless PLIVAR_SYSTEM_TOOL_FOLDERS is set, whose entries (split as PATH's,
// none when it is empty) replace them. Tests set it, so that what this
// machine has installed cannot change what they find.
std::vector<std::string> systemToolFolders(const Environment& environment, std::vector<std::string> defaults);

// The user's data folder as the XDG base directory rules give it:
// `XDG_DATA_HOME` when absolute, else "<HOME>/.local/share" for an absolute
// `HOME`; nothing without either.
std::optional<std::string> userDataFolder(const Environment& environment);

// Removes later repeats and empty texts, keeping each path at its first place.
std::vector<std::string> uniquePaths(const std::vector<std::string>& paths);

} // namespace plivar
