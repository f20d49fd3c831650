#include "Support/Deadline.hpp"

#include <algorithm>

namespace plivar {

Clock::TimePoint deadlineAfter(double seconds)
{
    // Far enough for any wait; keeps the arithmetic away from overflow.
    constexpr double longestSeconds = 24 * 60 * 60;
    const auto now = currentClock().now();
    if (!(seconds > 0))
        return now;
    return now
        + std::chrono::duration_cast<Clock::TimePoint::duration>(
            std::chrono::duration<double>(std::min(seconds, longestSeconds)));
}

bool isBefore(Clock::TimePoint deadline)
{
    return currentClock().now() < deadline;
}

} // namespace plivar
