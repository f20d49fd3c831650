#pragma once

// Identifiers and timestamps that records made by the application carry.

#include <string>

namespace plivar {

// A fresh random (version 4) UUID in its 36-character upper-case text form,
// the form every stored identifier uses.
std::string randomUUID();

// The current time as seconds, with fraction, since 1 January 2001 00:00:00
// UTC: the form stored records write under "createdAt".
double secondsSinceReferenceDate();

// The reference date's offset from the Unix epoch, in seconds.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

} // namespace plivar
