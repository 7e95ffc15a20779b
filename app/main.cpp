#include "app/classes.h"
#include "app/lib/options.h"
#include "app/lib/scenario.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "engine/host/sqlite_preferences.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace {

// Exit statuses of every command.
constexpr int status_ok = 0;
constexpr int status_unmet = 1;     // the game did not do what was expected
constexpr int status_bad_input = 2; // a file or option that cannot be used

// Runs a command; an input it cannot use ends it with a message and status 2.
int guarded(const std::function<int()>& command) {
    try {
        return command();
    } catch (const rt::SceneError& e) {
        std::cerr << e.what() << "\n";
    } catch (const app::ScenarioError& e) {
        std::cerr << e.what() << "\n";
    } catch (const rt::PreferencesError& e) {
        std::cerr << e.what() << "\n";
    } catch (const app::InputError& e) {
        std::cerr << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "hospital: " << e.what() << "\n";
    }
    return status_bad_input;
}

int run_command(const std::string& scenario_file, const app::SessionOptions& o) {
    app::Scenario scenario = app::load_scenario(scenario_file, game_classes());
    rt::SceneLibrary scenes = rt::SceneLibrary::open(o.scenes_dir, game_classes());
    std::unique_ptr<rt::Preferences> prefs =
        app::open_preferences(o.prefs_file, app::PrefsDefault::memory);
    app::TraceFile trace(o.trace_file);
    app::RunResult result =
        app::run_scenario(scenario, {scenes, game_classes(), *prefs, o.seed, trace.stream()});
    trace.finish();
    if (!result.passed) {
        std::cerr << scenario.file << ": " << result.message << "\n";
        return status_unmet;
    }
    std::cout << scenario.file << ": " << result.message << "\n";
    return status_ok;
}

// Keys come from a file: control characters are shown escaped, not sent to the terminal.
std::string printable(std::string_view key) {
    std::string out;
    for (char c : key) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

int prefs_command(const app::SessionOptions& o) {
    std::filesystem::path file = o.prefs_file ? *o.prefs_file : rt::default_preferences_file();
    if (!std::filesystem::exists(file)) {
        std::cerr << file.string() << ": no preferences stored yet\n";
        return status_ok;
    }
    auto prefs = rt::SqlitePreferences::open(file);
    auto entries = prefs->entries();
    std::sort(entries.begin(), entries.end());
    for (const auto& [key, value] : entries)
        std::cout << printable(key) << " = " << value << "\n";
    return status_ok;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"hospital: the hospital story game"};
    cli.require_subcommand(1);

    app::SessionOptions run_options;
    run_options.scenes_dir = HOSPITAL_SCENES_DIR;
    std::string scenario_file;
    CLI::App* run = cli.add_subcommand("run", "play a scenario file and check its expectations");
    run->add_option("SCENARIO", scenario_file, "the scenario file (JSON)")->required();
    app::add_session_options(*run, run_options,
                             app::scenes_option | app::prefs_option | app::seed_option |
                                 app::trace_option);

    app::SessionOptions prefs_options;
    CLI::App* prefs = cli.add_subcommand("prefs", "list the stored preferences");
    app::add_session_options(*prefs, prefs_options, app::prefs_option);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = cli.exit(e);
        return code == 0 ? status_ok : status_bad_input;
    }
    if (*run) return guarded([&] { return run_command(scenario_file, run_options); });
    if (*prefs) return guarded([&] { return prefs_command(prefs_options); });
    return status_bad_input;
}
