#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik::bench {

// The standard distributions differ between standard libraries; these mappings do not, so a seed
// gives the same folder whichever compiler built the generator.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    std::uint64_t below(std::uint64_t n) { return engine_() % n; }
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<std::uint64_t>(high - low) + 1));
    }
    bool chance(double p) { return static_cast<double>(engine_() >> 11) * 0x1.0p-53 < p; }

    template <class T>
    const T& pick(std::span<const T> items) {
        return items[below(items.size())];
    }

    template <class T>
    void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            std::swap(items[i - 1], items[below(i)]);
        }
    }

private:
    std::mt19937_64 engine_;
};

// A value and how often it is drawn relative to the others of its table.
template <class T>
struct Weighted {
    T value;
    int weight;
};

template <class T, std::size_t N>
T pick_weighted(Random& random, const std::array<Weighted<T>, N>& items) {
    int total = 0;
    for (const auto& item : items) {
        total += item.weight;
    }
    auto roll = static_cast<int>(random.below(static_cast<std::uint64_t>(total)));
    for (const auto& item : items) {
        if (roll < item.weight) {
            return item.value;
        }
        roll -= item.weight;
    }
    return items.back().value;
}

}  // namespace brenvik::bench
