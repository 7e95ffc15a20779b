#pragma once

#include <cstdint>

namespace rt {

// A small seeded generator (PCG32) so that a seed gives the same numbers on every
// platform and standard library.
class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }

    void reseed(uint64_t seed) {
        state_ = 0;
        next();
        state_ += seed;
        next();
    }

    uint32_t next() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }

    // An integer from min to max - 1; min when the range is empty.
    int range(int min, int max_exclusive) {
        if (max_exclusive <= min) return min;
        auto span = static_cast<uint32_t>(max_exclusive - min);
        return min + static_cast<int>(next() % span);
    }

    // A float from min to max, both ends possible.
    float range(float min, float max) {
        if (max <= min) return min;
        float unit = static_cast<float>(next()) / 4294967295.0f;
        float v = min + (max - min) * unit;
        return v > max ? max : v;
    }

private:
    uint64_t state_ = 0;
};

} // namespace rt
