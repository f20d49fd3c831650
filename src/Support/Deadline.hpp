#pragma once
// Deadlines of polling waits, on the async layer's clock (manual in tests).

#include "Support/Async.hpp"

namespace plivar {

// `seconds` after now on currentClock(); now itself for zero, a negative count
// or NaN, so a wait given no time makes no attempt. At most a day ahead.
Clock::TimePoint deadlineAfter(double seconds);

// Whether currentClock() has not reached `deadline` yet.
bool isBefore(Clock::TimePoint deadline);

} // namespace plivar
