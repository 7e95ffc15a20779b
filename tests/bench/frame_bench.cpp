// The cost of one headless frame in each scene of the game, standing still after the
// scene has settled.

#include "app/classes.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const rt::SceneLibrary& library() {
    static const rt::SceneLibrary scenes =
        rt::SceneLibrary::open(HOSPITAL_SCENES_DIR, game_classes());
    return scenes;
}

void frame(benchmark::State& state) {
    const rt::SceneLibrary& scenes = library();
    rt::MemoryPreferences prefs;
    auto session =
        std::make_unique<app::Session>(app::Session::Setup{scenes, game_classes(), prefs});
    rt::World& w = session->world();
    w.load_now(static_cast<int>(state.range(0)));
    for (int i = 0; i < 60; ++i)
        w.step(1.0f / 60);
    for (auto _ : state)
        w.step(1.0f / 60);
    state.SetLabel(std::string(scenes.name(static_cast<int>(state.range(0)))));
}

BENCHMARK(frame)->DenseRange(0, 10);

} // namespace

BENCHMARK_MAIN();
