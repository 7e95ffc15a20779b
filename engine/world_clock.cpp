// The clock: delayed steps and timed sequences, run by due time.
#include "world.h"

#include <algorithm>
#include <functional>

namespace rt {

namespace {
// Due times are sums of float frame times; a step due within this much of now is due.
constexpr double due_slack = 1e-6;

template <class T> void heap_push(std::vector<T>& heap, T item) {
    heap.push_back(item);
    std::push_heap(heap.begin(), heap.end(), std::greater<>{});
}
template <class T> T heap_pop(std::vector<T>& heap) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
    T item = heap.back();
    heap.pop_back();
    return item;
}
} // namespace

void World::schedule(Script& script, std::string_view op, float delay) {
    const OpDesc* d = script.class_->find_op(op);
    if (!d) {
        diagnose(std::string(script.class_->name) + " has no step '" + std::string(op) + "'");
        return;
    }
    heap_push(steps_, Pending{now_ + static_cast<double>(delay), next_seq_++, script.id_, d});
}

void World::start_sequence(Script& script, const char* name, float seconds,
                           void (*resume)(Script&)) {
    heap_push(sequences_,
              Sequence{now_ + static_cast<double>(seconds), next_seq_++, script.id_, name, resume});
}

void World::run_due_steps() {
    uint64_t cutoff = next_seq_; // steps scheduled from here on wait for the next frame
    std::vector<Pending> later;
    while (!steps_.empty() && steps_.front().due <= now_ + due_slack) {
        Pending p = heap_pop(steps_);
        if (p.seq >= cutoff) {
            later.push_back(p);
            continue;
        }
        Script* s = get(p.target);
        if (!s || (pending_load_ >= 0 && !kept_across_loads(s->object_))) continue;
        emit({.ev = Ev::step, .component = s->class_->name, .name = p.op->name});
        p.op->call(*s, 0);
    }
    for (const Pending& p : later)
        heap_push(steps_, p);
}

void World::run_due_sequences() {
    uint64_t cutoff = next_seq_;
    std::vector<Sequence> later;
    while (!sequences_.empty() && sequences_.front().due <= now_ + due_slack) {
        Sequence q = heap_pop(sequences_);
        if (q.seq >= cutoff) {
            later.push_back(q);
            continue;
        }
        Script* s = get(q.owner);
        if (!s || (pending_load_ >= 0 && !kept_across_loads(s->object_))) continue;
        q.resume(*s);
    }
    for (const Sequence& q : later)
        heap_push(sequences_, q);
}

} // namespace rt
