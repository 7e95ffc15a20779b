// The game as a player meets it: the frame of every scene while the countdown runs and
// the doctor walks, loading the scenes, and a whole autopilot playthrough.

#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "engine/movement_input.h"
#include "shell/GamePlay.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

namespace {

const rt::SceneLibrary& library() {
    static const rt::SceneLibrary scenes =
        rt::SceneLibrary::open(HOSPITAL_SCENES_DIR, game_classes());
    return scenes;
}

constexpr float dt = 1.0f / 60;

// The doctor paces back and forth at full deflection, the countdown runs (long enough
// never to run out) and the patrols go their rounds.
void player_frame(benchmark::State& state) {
    const rt::SceneLibrary& scenes = library();
    rt::MemoryPreferences prefs;
    auto session =
        std::make_unique<app::Session>(app::Session::Setup{scenes, game_classes(), prefs});
    rt::World& w = session->world();
    w.load_now(static_cast<int>(state.range(0)));
    for (int i = 0; i < 120; ++i)
        w.step(dt);
    // The player closes the instruction panel, which starts the countdown.
    GamePlay* gp = w.find_first<GamePlay>();
    if (gp) {
        w.host_call(*gp, "onclick_level_items", 1);
        gp->Timer = 1e5f;
    }
    rt::ObjectId doctor = w.find_object("player");
    if (!doctor) doctor = w.find_object("Player");
    auto* stick = doctor ? w.script_on<rt::MovementInput>(doctor) : nullptr;
    uint64_t frame = 0;
    for (auto _ : state) {
        if (stick) stick->steer(frame++ % 120 < 60 ? rt::Vec3{1, 0, 0} : rt::Vec3{-1, 0, 0});
        if (gp && gp->Timer < 60) gp->Timer = 1e5f; // the countdown never runs out
        w.step(dt);
    }
    bool counting = gp && w.find_first<GamePlay>() == gp && gp->time_bool;
    state.SetLabel(std::string(scenes.name(static_cast<int>(state.range(0)))) +
                   (counting ? ", countdown running" : "") +
                   (stick && stick->walking() ? ", doctor walking" : ""));
}
BENCHMARK(player_frame)->DenseRange(0, 10);

// Reading and checking every scene file of the build.
void load_scene_files(benchmark::State& state) {
    for (auto _ : state) {
        rt::SceneLibrary scenes = rt::SceneLibrary::open(HOSPITAL_SCENES_DIR, game_classes());
        benchmark::DoNotOptimize(scenes.count());
    }
    state.SetLabel("all scene files");
}
BENCHMARK(load_scene_files)->Unit(benchmark::kMicrosecond);

// Creating every scene's objects from the files already read, one load after another.
void instantiate_scenes(benchmark::State& state) {
    const rt::SceneLibrary& scenes = library();
    rt::MemoryPreferences prefs;
    app::Session session({scenes, game_classes(), prefs});
    for (auto _ : state)
        for (int i = 0; i < scenes.count(); ++i)
            session.world().load_now(i);
    state.SetLabel("every scene, one load each");
}
BENCHMARK(instantiate_scenes)->Unit(benchmark::kMicrosecond);

// Every level played from the menu, with the readable timeline written.
void autopilot_playthrough(benchmark::State& state) {
    const rt::SceneLibrary& scenes = library();
    size_t timeline_bytes = 0;
    for (auto _ : state) {
        rt::MemoryPreferences prefs;
        app::Session session({scenes, game_classes(), prefs});
        std::ostringstream timeline;
        AutopilotOptions options;
        options.timeline = &timeline;
        for (int k = 1; k < scenes.count(); ++k)
            options.levels.push_back(k);
        session.world().load_now(0);
        std::vector<LevelReport> reports =
            play_levels(session.world(), session.ads(), scenes, options);
        if (reports.size() != options.levels.size() || !reports.back().completed)
            state.SkipWithError("the autopilot did not finish the game");
        timeline_bytes = timeline.str().size();
    }
    state.counters["timeline_bytes"] = static_cast<double>(timeline_bytes);
}
BENCHMARK(autopilot_playthrough)->Unit(benchmark::kMillisecond);

} // namespace
