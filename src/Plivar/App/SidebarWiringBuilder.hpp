#pragma once
// The sidebar's wiring as the application builds it from its root object:
// each tab's stores and actions, every action bound to the operation that
// carries it out.

#include "Plivar/Services/Sidebar/SidebarWiring.hpp"

namespace plivar {

class AppState;

// The root object must outlive the wiring and everything made from it.
SidebarWiring buildSidebarWiring(AppState& appState);

} // namespace plivar
