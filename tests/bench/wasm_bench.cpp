// The same work natively and as WebAssembly under node, for their ratio
// (tools/bench-wasm.sh runs both side by side): frames of every scene standing still
// after it has settled, and the autopilot's whole playthrough, in process.

#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few runs: the least disturbed by the machine's other work.
template <class F> double best_of(int runs, F work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, work());
    return best;
}

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    rt::SceneLibrary scenes = rt::SceneLibrary::open(HOSPITAL_SCENES_DIR, game_classes());
    auto frame_time = [&](int scene) {
        return best_of(3, [&] {
            rt::MemoryPreferences prefs;
            app::Session session({scenes, game_classes(), prefs});
            rt::World& w = session.world();
            w.load_now(scene);
            for (int i = 0; i < 60; ++i)
                w.step(1.0f / 60);
            Clock::time_point start = Clock::now();
            for (int i = 0; i < frames; ++i)
                w.step(1.0f / 60);
            return seconds_since(start);
        });
    };
    // Unmeasured rounds first: node runs new wasm code from a quick first compile until
    // it has been busy for a while, and the steady game runs the optimised one. A code
    // path only one scene takes needs about two rounds to get there.
    for (int round = 0; round < 2; ++round)
        for (int scene = 0; scene < scenes.count(); ++scene)
            frame_time(scene);
    for (int scene = 0; scene < scenes.count(); ++scene) {
        double t = frame_time(scene);
        std::printf("frame %s %.1f ns\n", std::string(scenes.name(scene)).c_str(), t / frames * 1e9);
    }
    uint64_t played = 0;
    double t = best_of(10, [&] { // a few milliseconds each: more runs, steadier best
        rt::MemoryPreferences prefs;
        app::Session session({scenes, game_classes(), prefs});
        session.world().load_now(0);
        AutopilotOptions options;
        for (int k = 1; k < scenes.count(); ++k)
            options.levels.push_back(k);
        Clock::time_point start = Clock::now();
        std::vector<LevelReport> reports =
            play_levels(session.world(), session.ads(), scenes, options);
        double spent = seconds_since(start);
        played = session.world().frame();
        for (const LevelReport& r : reports)
            if (!r.completed) std::printf("level %d NOT completed: %s\n", r.level, r.failure.c_str());
        return spent;
    });
    std::printf("playthrough %llu frames %.1f ms\n", static_cast<unsigned long long>(played), t * 1e3);
}
