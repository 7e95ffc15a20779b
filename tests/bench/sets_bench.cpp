// What the set's walls cost: a frame while the doctor walks along them, and finding the
// way round them for a whole walk.

#include "app/classes.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "engine/movement_input.h"
#include "engine/wayfinding.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const rt::SceneLibrary& library() {
    static const rt::SceneLibrary scenes =
        rt::SceneLibrary::open(HOSPITAL_SCENES_DIR, game_classes());
    return scenes;
}

struct Level {
    rt::MemoryPreferences prefs;
    std::unique_ptr<app::Session> session;
    rt::ObjectId doctor;
    explicit Level(int index) {
        session = std::make_unique<app::Session>(
            app::Session::Setup{library(), game_classes(), prefs});
        session->world().load_now(index);
        doctor = session->world().find_object("player");
        if (!doctor) doctor = session->world().find_object("Player");
    }
    rt::World& world() { return session->world(); }
};

// Level 2's doctor walks into the corridor's west wall and slides along it.
void walking_frame(benchmark::State& state) {
    Level level(2);
    rt::World& w = level.world();
    auto* stick = w.script_on<rt::MovementInput>(level.doctor);
    for (auto _ : state) {
        stick->steer({-1, 0, state.iterations() % 600 < 300 ? 1.0f : -1.0f});
        w.step(1.0f / 60);
    }
}
BENCHMARK(walking_frame);

// Level 8's walk from the doctor's start to the emergency room door, round the office.
void way_round_the_walls(benchmark::State& state) {
    Level level(8);
    rt::World& w = level.world();
    rt::Vec3 from = w.position(level.doctor), to = w.position(w.find_object("place_1"));
    size_t corners = 0;
    for (auto _ : state) {
        auto way = rt::find_way(w, from, to, 0.3f, 0.5f);
        corners = way ? way->size() : 0;
        benchmark::DoNotOptimize(corners);
    }
    state.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(way_round_the_walls)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
