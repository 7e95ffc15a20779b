// Random plays through the browser host's C API, built natively (under the sanitizers in
// the asan preset): the page's calls in a random order, seeded, on the game's own scenes.
// Each play's recording must be a scenario the runner reads and replays, in process, to
// the trace the play wrote.
//   random_plays SCENES_DIR [--plays N | --seconds S] [--seed N]
// Exit status 0 when every play replayed to its trace; 1, naming the play's seed and where
// its recording was kept, when one did not.
#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/recording.h"
#include "app/lib/scenario.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "web/host/api.h"
#include "web/host/native_stand_in.h"
#include "tests/web/native_host_support.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using native_host::index_of;
using native_host::word;

struct Tally {
    int plays = 0;
    long long frames = 0, presses = 0, steers = 0, loads = 0, refused = 0;
};

// Reads what the page reads after a step: the draws' texture names and the texts.
void read_like_the_page() {
    int draws = word(HS_DRAW_COUNT), at = word(HS_DRAWS);
    for (int i = 0; i < draws; ++i)
        (void)std::strlen(hospital_texture(word(at + i * HD_WORDS + HD_TEXTURE)));
    (void)std::strlen(hospital_describe());
    (void)std::strlen(hospital_scene());
}

// The buttons shown and selectable now, as the page would offer them to a finger.
std::vector<int> pressable() {
    std::vector<int> found;
    int count = word(HS_OBJECT_COUNT), at = word(HS_OBJECTS);
    for (int i = 0; i < count; ++i) {
        int flags = word(at + i * HO_WORDS + HO_FLAGS);
        if ((flags & HF_ACTIVE) && (flags & HF_SELECTABLE)) found.push_back(i);
    }
    return found;
}

// A joystick deflection: mostly inside the circle, now and then what a broken page could send.
std::pair<float, float> deflection(std::mt19937_64& random) {
    std::uniform_real_distribution<float> unit(-1.3f, 1.3f);
    if (random() % 20 != 0) return {unit(random), unit(random)};
    const float odd[] = {0.0f,
                         1e30f,
                         -3e38f,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         1e-30f,
                         std::numeric_limits<float>::denorm_min()};
    auto pick = [&] { return odd[random() % std::size(odd)]; };
    return {pick(), random() % 2 ? pick() : unit(random)};
}

// The autopilot's play of the first levels, as inputs: a play through the API that follows
// it completes levels, which random input seldom does.
app::Scenario autopilot_inputs(const rt::SceneLibrary& scenes) {
    rt::MemoryPreferences prefs;
    app::Session session({scenes, game_classes(), prefs});
    PlayRecording recording(1, {});
    AutopilotOptions options;
    options.levels = {1, 2, 3};
    options.record = &recording;
    session.world().load_now(0);
    play_levels(session.world(), session.ads(), scenes, options);
    return app::parse_scenario(recording.text(), "autopilot", game_classes());
}

// The autopilot's inputs through the API, with the store refusing writes now and then.
void follow(const app::Scenario& inputs, std::mt19937_64& random, Tally& tally) {
    web::stand_in::Storage& store = web::stand_in::storage();
    for (const app::Step& step : inputs.steps) {
        if (random() % 40 == 0) store.refuse = !store.refuse;
        if (const auto* f = std::get_if<app::steps::Frames>(&step.action)) {
            hospital_step(static_cast<int>(f->count));
            tally.frames += f->count;
        } else if (const auto* s = std::get_if<app::steps::Steer>(&step.action)) {
            hospital_steer(s->direction.x, s->direction.z);
            tally.steers += 1;
        } else if (const auto* p = std::get_if<app::steps::Press>(&step.action)) {
            for (const std::string& button : p->objects)
                if (hospital_press(index_of(button)) == 0) tally.presses += 1;
        }
        read_like_the_page();
    }
}

// Random input, the store filling up or making room now and then.
void fumble(std::mt19937_64& random, Tally& tally) {
    web::stand_in::Storage& store = web::stand_in::storage();
    uint32_t epoch = hospital_scene_epoch();
    int actions = 100 + static_cast<int>(random() % 300);
    for (int a = 0; a < actions; ++a) {
        int kind = static_cast<int>(random() % 100);
        if (kind < 45) {
            int frames = random() % 8 == 0 ? 200 + static_cast<int>(random() % 1500)
                                           : 1 + static_cast<int>(random() % 20);
            hospital_step(frames);
            tally.frames += frames;
        } else if (kind < 70) {
            auto [x, z] = deflection(random);
            hospital_steer(x, z);
            tally.steers += 1;
        } else if (kind < 96) {
            std::vector<int> buttons = pressable();
            if (buttons.empty()) continue;
            if (hospital_press(buttons[random() % buttons.size()]) == 0) tally.presses += 1;
        } else if (kind < 97) {
            // What no finger can press: refused, and kept out of the recording.
            int any = static_cast<int>(random() % 400) - 20;
            (void)hospital_press(any);
        } else if (kind < 99) {
            hospital_set_reach(static_cast<int>(random() % 3));
        } else {
            store.refuse = !store.refuse; // the store fills up, or room is made again
        }
        read_like_the_page();
        if (hospital_scene_epoch() != epoch) {
            epoch = hospital_scene_epoch();
            tally.loads += 1;
        }
    }
}

// One play: the store as a returning player left it, then input; returns an error
// message, empty when the recording replayed to the same trace.
std::string play(uint64_t seed, const rt::SceneLibrary& scenes, const app::Scenario& autopilot,
                 Tally& tally) {
    std::mt19937_64 random(seed);
    web::stand_in::Storage& store = web::stand_in::storage();
    store = {};
    bool following = seed % 4 == 0;
    for (int level = 1; level <= 9 && !following; ++level)
        if (random() % 3 == 0) store.items["hospital.pref.unlock" + std::to_string(level)] = "1";
    if (hospital_start(static_cast<uint32_t>(seed)) != 0) return hospital_error();
    if (following) follow(autopilot, random, tally);
    fumble(random, tally);
    std::string recording = hospital_recording();
    if (recording.empty()) return std::string("no recording: ") + hospital_error();
    std::string trace = hospital_trace();
    for (size_t at = trace.find("\"stored\":false"); at != std::string::npos;
         at = trace.find("\"stored\":false", at + 1))
        tally.refused += 1;

    rt::TraceText replayed;
    try {
        app::Scenario scenario = app::parse_scenario(recording, "recording", game_classes());
        rt::MemoryPreferences prefs;
        app::RunResult r = app::run_scenario(
            scenario, {scenes, game_classes(), prefs, std::nullopt, &replayed});
        if (!r.passed) return "the replay stopped: " + r.message;
    } catch (const std::exception& e) {
        return std::string("the recording is refused: ") + e.what();
    }
    tally.plays += 1;
    if (replayed.text() == trace) return {};
    std::istringstream a(trace), b(replayed.text());
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool more_a = static_cast<bool>(std::getline(a, la));
        bool more_b = static_cast<bool>(std::getline(b, lb));
        if (la != lb || more_a != more_b)
            return "the replay's trace differs at line " + std::to_string(line) + ":\n  page:   " +
                   (more_a ? la : "(the end)") + "\n  replay: " + (more_b ? lb : "(the end)");
    }
}

int usage() {
    std::cerr << "usage: random_plays SCENES_DIR [--plays N | --seconds S] [--seed N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    fs::path scenes_dir = fs::absolute(argv[1]);
    long plays = 20;
    double seconds = 0;
    uint64_t seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--plays") plays = std::stol(argv[i + 1]);
        else if (option == "--seconds") seconds = std::stod(argv[i + 1]);
        else if (option == "--seed") seed = std::stoull(argv[i + 1]);
        else return usage();
    }
    fs::path work;
    try {
        work = native_host::hand_over_scenes(scenes_dir);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    rt::SceneLibrary scenes = rt::SceneLibrary::open(scenes_dir, game_classes());
    app::Scenario autopilot = autopilot_inputs(scenes);

    Tally tally;
    auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    int status = 0;
    for (uint64_t p = 0; seconds > 0 ? elapsed() < seconds : static_cast<long>(p) < plays; ++p) {
        std::string problem = play(seed + p, scenes, autopilot, tally);
        if (problem.empty()) continue;
        fs::path kept = work / ("recording-" + std::to_string(seed + p) + ".json");
        std::ofstream(kept) << hospital_recording();
        std::cerr << "play with seed " << seed + p << ": " << problem << "\n(recording: " << kept
                  << ")\n";
        status = 1;
        break;
    }
    std::cout << "random plays: " << tally.plays << " replayed to the same trace, " << tally.frames
              << " frames, " << tally.steers << " steers, " << tally.presses << " presses, "
              << tally.loads << " changes of the scene's objects, " << tally.refused << " writes the store refused, in " << std::round(elapsed()) << " s\n";
    if (status == 0) fs::remove_all(work);
    return status;
}
