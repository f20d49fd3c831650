#pragma once
// The one timing rule of the C++ benches: the median wall time of a piece of
// work run several times.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace plivar::bench {

inline double medianMilliseconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace plivar::bench
