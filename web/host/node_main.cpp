// The `hospital` command built as WebAssembly for node: `run` and `play` as natively, with
// preferences in memory (there is no SQLite in wasm), so that a run here can be compared
// with the native one event for event.
#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/options.h"
#include "app/lib/scenario.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

namespace {

// A command that runs to its end gives 0 or 1; 2 is for one that threw.
constexpr int status_ok = 0;
constexpr int status_unmet = 1;
constexpr int status_bad_input = 2;

int run_command(const std::string& scenario_file, const app::SessionOptions& o) {
    app::Scenario scenario = app::load_scenario(scenario_file, game_classes());
    rt::SceneLibrary scenes = rt::SceneLibrary::open(o.scenes_dir, game_classes());
    app::check_scenes(scenario, scenes);
    rt::MemoryPreferences prefs;
    app::TraceFile trace(o.trace_file, std::vector<std::filesystem::path>{scenario_file});
    // The seed is passed on still optional, so the scenario run can tell a missing one from a
    // given one; play_command settles on 1 instead.
    app::RunResult result =
        app::run_scenario(scenario, {scenes, game_classes(), prefs, o.seed, trace.output()});
    // Finished before the verdict is printed: if this throws, main reports the error with status 2
    // and no result line appears.
    trace.finish();
    (result.passed ? std::cout : std::cerr) << scenario.file << ": " << result.message << "\n";
    return result.passed ? status_ok : status_unmet;
}

int play_command(const app::SessionOptions& o) {
    rt::SceneLibrary scenes = rt::SceneLibrary::open(o.scenes_dir, game_classes());
    rt::MemoryPreferences prefs;
    app::TraceFile trace(o.trace_file);
    app::Session session({scenes, game_classes(), prefs, {}, o.seed.value_or(1), trace.output()});
    session.world().load_now(0);
    AutopilotOptions options;
    options.timeline = &std::cout;
    // Scene 0 is loaded above as the starting point, so the levels to play are the remaining
    // indexes: with 4 scenes, 1, 2 and 3.
    for (int k = 1; k < scenes.count(); ++k)
        options.levels.push_back(k);
    std::vector<LevelReport> reports = play_levels(session.world(), session.ads(), scenes, options);
    trace.finish();
    // Starts from the number of reports, since the loop below can't see a level that has none: 3
    // levels asked and 2 reported, both completed, still ends in status 1.
    bool all = reports.size() == options.levels.size();
    for (const LevelReport& r : reports) {
        std::cout << "level " << r.level << (r.completed ? " completed" : " NOT completed") << "\n";
        // A failure text counts even against a level printed as completed.
        all = all && r.completed && r.failure.empty();
    }
    return all ? status_ok : status_unmet;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"hospital (WebAssembly for node): scenarios and the autopilot"};
    cli.require_subcommand(1);
    app::SessionOptions run_options;
    run_options.scenes_dir = HOSPITAL_SCENES_DIR;
    std::string scenario_file;
    CLI::App* run = cli.add_subcommand("run", "play a scenario file and check its expectations");
    run->add_option("SCENARIO", scenario_file, "the scenario file (JSON)")->required();
    app::add_session_options(*run, run_options,
                             app::scenes_option | app::seed_option | app::trace_option);
    app::SessionOptions play_options;
    play_options.scenes_dir = HOSPITAL_SCENES_DIR;
    CLI::App* play = cli.add_subcommand("play", "the autopilot plays every level, from the menu");
    app::add_session_options(*play, play_options,
                             app::scenes_option | app::seed_option | app::trace_option);
    // Returns from main itself on help or bad arguments, with CLI11's own exit code, so the
    // commands run only after a good parse.
    CLI11_PARSE(cli, argc, argv);
    try {
        if (*run) return run_command(scenario_file, run_options);
        if (*play) return play_command(play_options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    // Exactly one subcommand is required, so after a good parse one of the returns above is taken
    // unless its command throws.
    return status_bad_input;
}
