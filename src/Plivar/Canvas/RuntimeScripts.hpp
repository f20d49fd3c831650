#pragma once

#include <string_view>

namespace plivar {

// The canvas page scripts, embedded into the binary at build time byte for byte
// from src/Plivar/Canvas/runtime/. The views stay valid for the whole run.
//
// runtimeScript(): runtime.js, injected at document end; installs window.__plivar.
// chromeScript():  chrome.js, injected at document start; adds the canvas chrome style.
std::string_view runtimeScript();
std::string_view chromeScript();

} // namespace plivar
