#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace rt {

// What waits for a time of the game clock, taken in order of due time and then of
// scheduling. Due times fall into slots of a wheel 64 s round, so scheduling and taking
// cost the same however many wait; those due beyond the wheel wait in a heap until it
// comes round to them. A slot keeps its entries in blocks, in scheduling order, so that
// taking a slot reads memory in order.
template <class T> class Timetable {
  public:
    struct Entry {
        double due;
        uint64_t seq;
        T item;
        bool operator<(const Entry& o) const { return due != o.due ? due < o.due : seq < o.seq; }
        bool operator>(const Entry& o) const { return o < *this; }
    };

    Timetable() : heads_(slots, nil), tails_(slots, nil), used_(slots / 64, 0) {}

    // Room for entries in about n slots at once before any allocation.
    void reserve(size_t n) {
        blocks_.reserve(n);
        free_.reserve(n);
    }
    size_t size() const { return size_; }

    void push(double due, uint64_t seq, T item) {
        ++size_;
        Entry e{due, seq, item};
        double at = due / slot_width;
        if (!(at < static_cast<double>(cursor_ + slots))) {
            far_.push_back(e);
            std::push_heap(far_.begin(), far_.end(), std::greater<>{});
            return;
        }
        append(at < static_cast<double>(cursor_) ? cursor_ : static_cast<int64_t>(std::floor(at)),
               e);
    }

    // Moves every entry due by `limit` to the end of `out`, by due time and then by
    // scheduling order.
    void take_due(double limit, std::vector<Entry>& out) {
        if (size_ == 0) return;
        size_t first = out.size();
        int64_t target = static_cast<int64_t>(std::floor(limit / slot_width));
        int64_t last = std::min(target, cursor_ + static_cast<int64_t>(slots) - 1);
        for (int64_t k = cursor_; k <= last; ++k) {
            size_t ring = static_cast<size_t>(k) & (slots - 1);
            uint64_t rest = used_[ring / 64] >> (ring % 64);
            if (!(rest & 1)) { // on to the next slot in use
                k += (rest ? std::countr_zero(rest) : 64 - static_cast<int>(ring % 64)) - 1;
                continue;
            }
            filter(ring, [&](const Entry& e) {
                if (e.due > limit) return false;
                out.push_back(e);
                return true;
            });
        }
        cursor_ = std::max(cursor_, target);
        while (!far_.empty() &&
               far_.front().due / slot_width < static_cast<double>(cursor_ + slots)) {
            std::pop_heap(far_.begin(), far_.end(), std::greater<>{});
            Entry e = far_.back();
            far_.pop_back();
            if (e.due <= limit) {
                out.push_back(e);
                --size_;
            } else {
                append(std::max(cursor_, static_cast<int64_t>(std::floor(e.due / slot_width))), e);
            }
        }
        if (!std::is_sorted(out.begin() + static_cast<long>(first), out.end()))
            std::sort(out.begin() + static_cast<long>(first), out.end());
    }

    // Drops every entry whose item the predicate holds.
    template <class P> void erase_if(P drop) {
        if (size_ == 0) return;
        for (size_t word = 0; word < used_.size(); ++word)
            for (uint64_t bits = used_[word]; bits; bits &= bits - 1)
                filter(word * 64 + static_cast<size_t>(std::countr_zero(bits)),
                       [&](const Entry& e) { return drop(e.item); });
        size_t before = far_.size();
        std::erase_if(far_, [&](const Entry& e) { return drop(e.item); });
        size_ -= before - far_.size();
        std::make_heap(far_.begin(), far_.end(), std::greater<>{});
    }

  private:
    static constexpr double slot_width = 1.0 / 64;
    static constexpr size_t slots = 4096;
    static constexpr uint32_t per_block = 8;
    static constexpr uint32_t nil = UINT32_MAX;

    // Every block of a slot is full but its last.
    struct Block {
        Entry e[per_block];
        uint32_t count = 0;
        uint32_t next = nil;
    };

    uint32_t new_block() {
        uint32_t b;
        if (!free_.empty()) {
            b = free_.back();
            free_.pop_back();
            blocks_[b].count = 0;
            blocks_[b].next = nil;
        } else {
            b = static_cast<uint32_t>(blocks_.size());
            blocks_.emplace_back();
            if (free_.capacity() < blocks_.capacity()) free_.reserve(blocks_.capacity());
        }
        return b;
    }

    void append(int64_t slot, const Entry& e) {
        size_t ring = static_cast<size_t>(slot) & (slots - 1);
        uint32_t tail = tails_[ring];
        if (tail == nil || blocks_[tail].count == per_block) {
            uint32_t b = new_block();
            if (tail == nil)
                heads_[ring] = b;
            else
                blocks_[tail].next = b;
            tails_[ring] = tail = b;
            used_[ring / 64] |= uint64_t{1} << (ring % 64);
        }
        Block& block = blocks_[tail];
        block.e[block.count++] = e;
    }

    // Takes out of the slot the entries `take` accepts; the others keep their order.
    template <class F> void filter(size_t ring, F take) {
        uint32_t write = heads_[ring];
        uint32_t written = 0;
        uint32_t last_kept = nil;
        for (uint32_t b = heads_[ring]; b != nil; b = blocks_[b].next) {
            for (uint32_t i = 0; i < blocks_[b].count; ++i) {
                const Entry& e = blocks_[b].e[i];
                if (take(e)) {
                    --size_;
                    continue;
                }
                blocks_[write].e[written++] = e;
                if (written == per_block) {
                    blocks_[write].count = per_block;
                    last_kept = write;
                    write = blocks_[write].next;
                    written = 0;
                }
            }
        }
        uint32_t spare = write;
        if (written > 0) {
            blocks_[write].count = written;
            last_kept = write;
            spare = blocks_[write].next;
        }
        for (uint32_t b = spare; b != nil; b = blocks_[b].next)
            free_.push_back(b);
        if (last_kept == nil) {
            heads_[ring] = tails_[ring] = nil;
            used_[ring / 64] &= ~(uint64_t{1} << (ring % 64));
        } else {
            blocks_[last_kept].next = nil;
            tails_[ring] = last_kept;
        }
    }

    std::vector<Block> blocks_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> heads_; // per slot of the wheel, its first and last block
    std::vector<uint32_t> tails_;
    std::vector<uint64_t> used_; // a bit per slot that holds any entry
    std::vector<Entry> far_;     // a min-heap on (due, seq)
    int64_t cursor_ = 0;         // the wheel's first slot; every slot before it is taken
    size_t size_ = 0;
};

} // namespace rt
