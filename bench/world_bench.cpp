// The runtime's costs as scenes grow: a frame per script, lookups, delayed steps.

#include "app/lib/session.h"
#include "engine/world.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A script that does almost nothing in its frame step, so that a frame's cost is the
// runtime's own.
class Ticker final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    int32_t ticks = 0;
    void on_frame() override { ++ticks; }
    void tick() { ++ticks; }
};

// A script with no steps at all: what lookups look for.
class Marker final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
};

const rt::OpDesc ticker_ops[] = {rt::op<&Ticker::tick>("tick")};

const rt::ScriptClass& Ticker::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Ticker>("Ticker", {}, ticker_ops);
    return cls;
}

const rt::ScriptClass& Marker::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Marker>("Marker", {}, {});
    return cls;
}

const rt::ScriptClass* const classes[] = {&Ticker::descriptor(), &Marker::descriptor()};

// One empty scene: the benchmarks build their objects by hand.
class EmptyScenes final : public rt::SceneSource {
  public:
    int count() const override { return 1; }
    std::string_view name(int) const override { return "Bench"; }
    int index_of(std::string_view n) const override { return n == "Bench" ? 0 : -1; }
    void instantiate(int, rt::World&) const override {}
};

struct Bench {
    EmptyScenes scenes;
    rt::MemoryPreferences prefs;
    app::Session session{{scenes, classes, prefs}};
    rt::World& w = session.world();
    Bench() { w.load_now(0); }
};

constexpr float dt = 1.0f / 60;

// A small deterministic source of spread, so that every run measures the same thing.
struct Lcg {
    uint64_t s = 12345;
    float next() { // in [0, 1)
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(s >> 40) / static_cast<float>(1ull << 24);
    }
};

benchmark::Counter per_item(double items) {
    return benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate |
                                         benchmark::Counter::kInvert);
}

// A frame with N scripts that each have a frame step: flat (every object at the top) or
// nested (a tree four wide, so that most scripts sit several parents deep).
void frame_per_script(benchmark::State& state) {
    auto n = static_cast<size_t>(state.range(0));
    bool nested = state.range(1) != 0;
    Bench b;
    std::vector<rt::ObjectId> ids;
    ids.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        rt::ObjectId parent = nested && i > 0 ? ids[(i - 1) / 4] : rt::ObjectId{};
        ids.push_back(b.w.create_object("s" + std::to_string(i), parent));
        b.w.add_script(ids.back(), Ticker::descriptor());
    }
    b.w.step(dt);
    for (auto _ : state)
        b.w.step(dt);
    state.counters["per_script"] = per_item(static_cast<double>(n));
    state.SetLabel(nested ? "nested" : "flat");
}
BENCHMARK(frame_per_script)->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1}});

// The one active instance of a class, behind N objects: of other classes (active), or of
// the same class on inactive objects.
void class_lookup(benchmark::State& state) {
    auto n = static_cast<size_t>(state.range(0));
    bool inactive_before = state.range(1) != 0;
    Bench b;
    for (size_t i = 0; i < n; ++i) {
        rt::ObjectId id = b.w.create_object("o" + std::to_string(i), {}, !inactive_before);
        b.w.add_script(id, inactive_before ? Marker::descriptor() : Ticker::descriptor());
    }
    rt::ObjectId target = b.w.create_object("target");
    rt::Script* wanted = b.w.add_script(target, Marker::descriptor());
    if (b.w.find_first(Marker::descriptor()) != wanted) state.SkipWithError("wrong instance");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.w.find_first(Marker::descriptor()));
    state.SetLabel(inactive_before ? "inactive instances before" : "active objects");
}
BENCHMARK(class_lookup)->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1}});

// The object of a name, the last of N created.
void name_lookup(benchmark::State& state) {
    auto n = static_cast<size_t>(state.range(0));
    Bench b;
    for (size_t i = 0; i < n; ++i)
        b.w.create_object("o" + std::to_string(i), {}, i % 2 == 0);
    std::string last = "o" + std::to_string(n - 1);
    if (!b.w.find_object(last)) state.SkipWithError("name not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.w.find_object(last));
}
BENCHMARK(name_lookup)->RangeMultiplier(10)->Range(100, 100000);

// About N steps pending, due over 2N / 100 frames; each frame schedules 100 more and runs
// the 100 or so that come due.
void delayed_steps_spread(benchmark::State& state) {
    auto n = static_cast<size_t>(state.range(0));
    constexpr size_t per_frame = 100;
    float horizon = static_cast<float>(2 * n / per_frame) * dt;
    Bench b;
    rt::Script& s = *b.w.add_script(b.w.create_object("clock"), Ticker::descriptor());
    Lcg spread;
    for (size_t i = 0; i < n; ++i)
        b.w.schedule(s, "tick", horizon * spread.next());
    for (auto _ : state) {
        for (size_t i = 0; i < per_frame; ++i)
            b.w.schedule(s, "tick", horizon * spread.next());
        b.w.step(dt);
    }
    state.counters["pending"] = static_cast<double>(b.w.pending_steps());
    state.counters["per_step"] = per_item(per_frame);
}
BENCHMARK(delayed_steps_spread)->Arg(100)->Arg(10000)->Arg(100000);

// N steps scheduled in one frame, all due in the next.
void delayed_steps_one_frame(benchmark::State& state) {
    auto n = static_cast<size_t>(state.range(0));
    Bench b;
    rt::Script& s = *b.w.add_script(b.w.create_object("clock"), Ticker::descriptor());
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            b.w.schedule(s, "tick", dt / 2);
        b.w.step(dt);
    }
    if (b.w.pending_steps() != 0) state.SkipWithError("steps left pending");
    state.counters["per_step"] = per_item(static_cast<double>(n));
}
BENCHMARK(delayed_steps_one_frame)->Arg(100)->Arg(10000)->Arg(100000);

} // namespace
