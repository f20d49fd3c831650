#pragma once
// The amber that marks the shared-template layer (an edit to output that a
// repeated expression renders several times) in the promotion card. No other
// view uses it.

#include "Plivar/Theme/RGBA.hpp"

namespace plivar {

inline constexpr RGBA plivarInstanceAccent { 0.961, 0.62, 0.043, 1 };

} // namespace plivar
