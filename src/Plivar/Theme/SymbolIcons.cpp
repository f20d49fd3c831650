/*
 * Gives run-time code a view of the compile-time icon table.
 */
#include "Plivar/Theme/SymbolIcons.hpp"

namespace plivar {

std::span<const SymbolIcon> symbolIconTable()
{
    return detail::kSymbolIcons;
}

} // namespace plivar
