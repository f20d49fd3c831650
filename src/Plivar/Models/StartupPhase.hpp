#pragma once
// The step of a project opening that is running now. The project-session
// store holds an optional phase (none: no opening in progress) and the
// progress screen shows it. Phases are entered in declaration order;
// `installingDependencies` is skipped when the project has `node_modules`.
// Never written to JSON.

namespace plivar {

enum class StartupPhase {
    detectingProject,       // folder checked, Node.js located
    installingDependencies, // the package manager installs dependencies
    instrumenting,          // the engine is about to instrument the sources
    startingDevServer,      // the engine process starts; its port is awaited
    loadingPreview,         // engine running and connected; the preview loads
    configuringProject,     // dev server ready; workspace prepared, routes warmed
};

} // namespace plivar
