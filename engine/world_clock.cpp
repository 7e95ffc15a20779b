// The clock: delayed steps and timed sequences, run by due time.
#include "world.h"

namespace rt {

namespace {
// Due times are sums of float frame times; a step due within this much of now is due.
constexpr double due_slack = 1e-6;
} // namespace

void World::schedule(Script& script, std::string_view op, float delay) {
    const OpDesc* d = script.class_->find_op(op);
    if (!d) {
        diagnose(std::string(script.class_->name) + " has no step '" + std::string(op) + "'");
        return;
    }
    steps_.push(now_ + static_cast<double>(delay), next_seq_++, Pending{script.id_, d});
}

void World::start_sequence(Script& script, const char* name, float seconds,
                           void (*resume)(Script&)) {
    sequences_.push(now_ + static_cast<double>(seconds), next_seq_++,
                    Sequence{script.id_, name, resume});
}

// What is due when the run begins runs, by due time and then in scheduling order; what
// the steps schedule waits for the next frame, even when due at once.
void World::run_due_steps() {
    due_steps_.clear();
    steps_.take_due(now_ + due_slack, due_steps_);
    for (size_t i = 0; i < due_steps_.size(); ++i) {
        const Pending& p = due_steps_[i].item;
        Script* s = get(p.target);
        if (!s || (pending_load_ >= 0 && !kept_across_loads(s->object_))) continue;
        emit({.ev = Ev::step, .component = s->class_->name, .name = p.op->name});
        p.op->call(*s, 0);
    }
    due_steps_.clear();
}

void World::run_due_sequences() {
    due_sequences_.clear();
    sequences_.take_due(now_ + due_slack, due_sequences_);
    for (size_t i = 0; i < due_sequences_.size(); ++i) {
        const Sequence& q = due_sequences_[i].item;
        Script* s = get(q.owner);
        if (!s || (pending_load_ >= 0 && !kept_across_loads(s->object_))) continue;
        q.resume(*s);
    }
    due_sequences_.clear();
}

} // namespace rt
