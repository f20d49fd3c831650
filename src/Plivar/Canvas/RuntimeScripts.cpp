/*
 * Hands out two embedded page scripts as string views that point straight at their byte arrays,
 * with explicit sizes, so nothing is copied.
 */
#include "Plivar/Canvas/RuntimeScripts.hpp"

#include <cstddef>

namespace plivar {
namespace {

#include "Plivar/Canvas/RuntimeScripts.inc"

std::string_view viewOf(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

} // namespace

std::string_view runtimeScript() {
    return viewOf(kRuntimeScriptBytes, kRuntimeScriptSize);
}

std::string_view chromeScript() {
    return viewOf(kChromeScriptBytes, kChromeScriptSize);
}

} // namespace plivar
