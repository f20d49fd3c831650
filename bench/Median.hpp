#pragma once
// The one timing rule of the C++ benches: the median wall time of a piece of
// work run several times.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace plivar::bench {

inline double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double medianMilliseconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(millisecondsOf(work));
    return medianOf(std::move(times));
}

} // namespace plivar::bench
