#pragma once
// The one source of randomness of a profiling run: SplitMix64 over a single
// 64-bit state, so a run with the same seed, configuration and project makes
// the same choices in the same order. The scenario holds one generator and
// passes it by reference to everything that draws; every draw advances it
// exactly once, and where a draw happens is part of the behaviour.
//
// A draw below n is the next value modulo n (no rejection: for n that does
// not divide 2^64 the low indices come up very slightly more often).

#include "Plivar/Theme/RGBA.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plivar {

class SeededGenerator {
public:
    static constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

    // A seed of 0 starts at the golden gamma, so the state never starts at 0.
    explicit SeededGenerator(std::uint64_t seed) : state_(seed == 0 ? kGoldenGamma : seed) {}

    std::uint64_t next();

    // An index in 0 ..< count; `count` must be at least 1.
    std::size_t drawBelow(std::size_t count) { return static_cast<std::size_t>(next() % count); }

    // A Fisher-Yates permutation from the last index down: count - 1 draws
    // for two or more elements, none otherwise. `values` is not changed.
    template <class T>
    std::vector<T> shuffled(std::vector<T> values)
    {
        for (std::size_t index = values.size() < 2 ? 0 : values.size() - 1; index >= 1; --index) {
            const std::size_t other = drawBelow(index + 1);
            if (other != index)
                std::swap(values[index], values[other]);
        }
        return values;
    }

    std::uint64_t state() const { return state_; }

    bool operator==(const SeededGenerator&) const = default;

private:
    std::uint64_t state_;
};

// One of `values` other than `current` (all of them when `current` is
// absent), chosen by one draw; none, without drawing, when nothing remains.
std::optional<std::string> pickAlternative(const std::vector<std::string>& values,
    const std::optional<std::string>& current, SeededGenerator& generator);

// The fixed vocabularies of the inspector-chaos scenario. Membership is
// exact: letter case counts.
struct InspectorChaosVocabulary {
    // Components whose nodes may take generic class mutations.
    static const std::set<std::string>& classPassthroughComponents();
    // Components whose nodes take opacity, radius and shadow mutations whatever their classes.
    static const std::set<std::string>& surfacePassthroughComponents();
    static const std::set<std::string>& typographyPassthroughComponents();
    static const std::set<std::string>& textMutationComponents();
    // Lower-case tags that take typography mutations and a text mutation.
    static const std::set<std::string>& typographyTags();
    // Shade 500 of blue, green, amber and violet from the colour table, in that order.
    static const std::vector<RGBA>& backgroundPalette();
};

} // namespace plivar
