#pragma once

// Path helpers. `standardizePath` is purely lexical and never touches the
// disk; `resolvedWithinRoot` consults the file system to follow symlinks and
// is the gate for every path that comes from the page, the engine or a file.

#include <optional>
#include <string>

namespace plivar {

// Expands a leading "~" or "~/" from $HOME (falling back to the passwd
// entry), collapses repeated "/", drops "." components, resolves ".."
// lexically ("/.." stays "/"; a relative path keeps leading ".."), and drops a
// trailing "/". The root stays "/"; a relative path that reduces to nothing
// becomes "."; the empty string stays empty. "~user" is left alone.
std::string standardizePath(const std::string& path);

// `path` relative to `projectDir` with "." and ".." resolved and repeated
// "/" collapsed; an absolute path inside the project becomes relative, so
// "./app/page.tsx", "app/page.tsx" and "<projectDir>/app/page.tsx" compare
// equal. An absolute path outside the project stays absolute.
std::string standardizedProjectRelativePath(const std::string& path, const std::optional<std::string>& projectDir);

// Resolves `relative` against `root` the way the kernel would, following
// symlinks and "..", and returns the resulting absolute path only when it is
// `root` itself or lies beneath it (both compared after resolving symlinks).
// An absolute `relative` is resolved as it stands and checked the same way.
// Components that do not exist yet are appended lexically, so a file about
// to be created can be checked. Returns nullopt when the result escapes the
// root, when the root does not exist, or when a component cannot be resolved
// safely (a dangling symlink, an unreadable directory).
std::optional<std::string> resolvedWithinRoot(const std::string& root, const std::string& relative);

// The application's resources, found from the running binary alone (never
// from where it was built), the first directory that exists of:
// `<dir of binary>/share/plivar` (a self-contained bundle),
// `<dir of binary>/../share/plivar` (a prefix install: bin/ beside share/;
// also the build folder, whose share/plivar links into the source tree);
// else nullopt.
std::optional<std::string> resourcesDirectory();

// The same choice for the binary at `executablePath`.
std::optional<std::string> findResourcesDirectory(const std::string& executablePath);

// The running binary (/proc/self/exe), or nullopt when it cannot be read.
std::optional<std::string> executablePath();

} // namespace plivar
