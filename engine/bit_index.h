#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

// Positions that are on, with the first of them found in a few word reads however many
// there are: each level has one bit per word of the level below that has any bit on.
class BitIndex {
  public:
    static constexpr size_t none = static_cast<size_t>(-1);

    // Room for n positions; those added are off.
    void grow(size_t n) {
        if (levels_.empty()) levels_.emplace_back();
        if (levels_[0].size() * 64 >= n) return;
        levels_[0].resize((n + 63) / 64, 0);
        for (size_t k = 0; levels_[k].size() > 1; ++k) {
            size_t above = (levels_[k].size() + 63) / 64;
            if (k + 1 < levels_.size()) {
                levels_[k + 1].resize(above, 0);
                continue;
            }
            std::vector<uint64_t> top(above, 0);
            for (size_t w = 0; w < levels_[k].size(); ++w)
                if (levels_[k][w]) top[w / 64] |= uint64_t{1} << (w % 64);
            levels_.push_back(std::move(top));
        }
    }

    void set(size_t i, bool on) {
        for (std::vector<uint64_t>& level : levels_) {
            uint64_t& word = level[i / 64];
            bool had_any = word != 0;
            uint64_t bit = uint64_t{1} << (i % 64);
            word = on ? word | bit : word & ~bit;
            if ((word != 0) == had_any) return; // the levels above stay as they are
            i /= 64;
        }
    }

    size_t first() const {
        if (levels_.empty() || levels_.back().empty() || levels_.back()[0] == 0) return none;
        size_t i = 0;
        for (size_t k = levels_.size(); k-- > 0;)
            i = i * 64 + static_cast<size_t>(std::countr_zero(levels_[k][i]));
        return i;
    }

    // Every position off; the room stays.
    void clear() {
        for (std::vector<uint64_t>& level : levels_)
            std::fill(level.begin(), level.end(), 0);
    }

  private:
    std::vector<std::vector<uint64_t>> levels_;
};

} // namespace rt
