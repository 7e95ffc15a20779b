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
// comes round to them.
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

    void reserve(size_t n) {
        nodes_.reserve(n);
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
        link(at < static_cast<double>(cursor_) ? cursor_ : static_cast<int64_t>(std::floor(at)), e);
    }

    // Moves every entry due by `limit` to the end of `out`, by due time and then by
    // scheduling order.
    void take_due(double limit, std::vector<Entry>& out) {
        size_t first = out.size();
        if (size_ == 0) return;
        int64_t target = static_cast<int64_t>(std::floor(limit / slot_width));
        int64_t last = std::min(target, cursor_ + static_cast<int64_t>(slots) - 1);
        for (int64_t k = cursor_; k <= last; ++k) {
            size_t ring = static_cast<size_t>(k) & (slots - 1);
            if (!(used_[ring / 64] >> (ring % 64) & 1)) {
                // Skip to the next slot in use.
                uint64_t rest = used_[ring / 64] >> (ring % 64);
                k += (rest ? std::countr_zero(rest) : 64 - static_cast<int>(ring % 64)) - 1;
                continue;
            }
            take_from(ring, limit, out);
        }
        cursor_ = std::max(cursor_, target);
        while (!far_.empty() && far_.front().due / slot_width < static_cast<double>(cursor_ + slots)) {
            std::pop_heap(far_.begin(), far_.end(), std::greater<>{});
            Entry e = far_.back();
            far_.pop_back();
            if (e.due <= limit) {
                out.push_back(e);
                --size_;
            } else {
                link(std::max(cursor_, static_cast<int64_t>(std::floor(e.due / slot_width))), e);
            }
        }
        if (!std::is_sorted(out.begin() + static_cast<long>(first), out.end()))
            std::sort(out.begin() + static_cast<long>(first), out.end());
    }

    // Drops every entry whose item the predicate holds.
    template <class P> void erase_if(P drop) {
        for (size_t ring = 0; ring < slots; ++ring) {
            if (!(used_[ring / 64] >> (ring % 64) & 1)) continue;
            uint32_t* at = &heads_[ring];
            uint32_t tail = nil;
            while (*at != nil) {
                uint32_t n = *at;
                if (drop(nodes_[n].e.item)) {
                    *at = nodes_[n].next;
                    free_node(n);
                } else {
                    tail = n;
                    at = &nodes_[n].next;
                }
            }
            tails_[ring] = tail;
            if (heads_[ring] == nil) used_[ring / 64] &= ~(uint64_t{1} << (ring % 64));
        }
        size_t before = far_.size();
        std::erase_if(far_, [&](const Entry& e) { return drop(e.item); });
        size_ -= before - far_.size();
        std::make_heap(far_.begin(), far_.end(), std::greater<>{});
    }

private:
    static constexpr double slot_width = 1.0 / 64;
    static constexpr size_t slots = 4096;
    static constexpr uint32_t nil = UINT32_MAX;

    struct Node {
        Entry e;
        uint32_t next;
    };

    void link(int64_t slot, const Entry& e) {
        uint32_t n;
        if (!free_.empty()) {
            n = free_.back();
            free_.pop_back();
            nodes_[n] = {e, nil};
        } else {
            n = static_cast<uint32_t>(nodes_.size());
            nodes_.push_back({e, nil});
            if (free_.capacity() < nodes_.capacity()) free_.reserve(nodes_.capacity());
        }
        size_t ring = static_cast<size_t>(slot) & (slots - 1);
        if (heads_[ring] == nil)
            heads_[ring] = n;
        else
            nodes_[tails_[ring]].next = n;
        tails_[ring] = n;
        used_[ring / 64] |= uint64_t{1} << (ring % 64);
    }

    void take_from(size_t ring, double limit, std::vector<Entry>& out) {
        uint32_t* at = &heads_[ring];
        uint32_t tail = nil;
        while (*at != nil) {
            uint32_t n = *at;
            if (nodes_[n].e.due <= limit) {
                out.push_back(nodes_[n].e);
                *at = nodes_[n].next;
                free_node(n);
            } else {
                tail = n;
                at = &nodes_[n].next;
            }
        }
        tails_[ring] = tail;
        if (heads_[ring] == nil) used_[ring / 64] &= ~(uint64_t{1} << (ring % 64));
    }

    void free_node(uint32_t n) {
        free_.push_back(n);
        --size_;
    }

    std::vector<Node> nodes_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> heads_; // per slot of the wheel, its first and last node
    std::vector<uint32_t> tails_;
    std::vector<uint64_t> used_; // a bit per slot that holds any node
    std::vector<Entry> far_; // a min-heap on (due, seq)
    int64_t cursor_ = 0;     // the wheel's first slot; every slot before it is taken
    size_t size_ = 0;
};

} // namespace rt
