/*
 * Command line of the hospital game: main parses the arguments into one options struct per
 * command, and guarded runs the chosen command and turns exceptions into status 2. The run, play
 * and check commands open the scene library first, then set up preferences and a session, drive
 * the world and judge the outcome. Scene 0 is the menu and the levels start at index 1; completion
 * of level k is stored as the preference "unlock" followed by k. Bad input is refused as early as
 * possible, because opening the trace empties its file. Every parsed command ends in
 * with_output_checked, so lost output changes a success into a failure.
 */
#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/checker.h"
#include "app/lib/conditions.h"
#include "app/lib/options.h"
#include "app/lib/scenario.h"
#include "app/lib/session.h"
#include "app/serve/serve.h"
#include "engine/host/scene_files.h"
#include "engine/host/shown_text.h"
#include "engine/host/sqlite_preferences.h"
#include "shell/MENU.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit statuses of every command.
constexpr int status_ok = 0;
constexpr int status_unmet = 1;     // the game did not do what was expected
constexpr int status_bad_input = 2; // a file or option that cannot be used

// Runs a command; an input it cannot use ends it with a message and status 2.
int guarded(const std::function<int()>& command) {
    // Handlers are tried in order, so std::exception must stay last: placed earlier it would also
    // take InputError, a runtime_error, and put the program's name before a message that already
    // names its file or option.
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

// The files a command reads, which its trace must not overwrite.
std::vector<std::filesystem::path> read_files(const rt::SceneLibrary& scenes,
                                              const app::SessionOptions& o,
                                              const app::WatchedPreferences& prefs,
                                              const std::string& scenario_file = {}) {
    std::vector<std::filesystem::path> files{o.scenes_dir / "build.json"};
    for (int i = 0; i < scenes.count(); ++i)
        files.push_back(scenes.file(i));
    // An empty name stands for a store in memory, which has no file to protect.
    if (!prefs.file().empty()) files.emplace_back(prefs.file());
    if (!scenario_file.empty()) files.emplace_back(scenario_file);
    return files;
}

// `hospital run --timeline`: the autopilot's readable timeline of the run.
class TimelineWatcher final : public app::RunWatcher {
  public:
    void started(rt::World& world) override { timeline_.emplace(world, std::cout); }
    void pressed(rt::ObjectId button) override { timeline_->pressed(button); }
    void frame_done() override { timeline_->after_frame(); }
    void finished() override { timeline_.reset(); }

  private:
    // Empty outside a run. pressed and frame_done use it unchecked, so the runner has to call
    // started first and must not call them after finished.
    std::optional<PlayTimeline> timeline_;
};

int run_command(const std::string& scenario_file, const app::SessionOptions& o, bool timeline) {
    app::Scenario scenario = app::load_scenario(scenario_file, game_classes());
    // Set after loading, so the command line wins over the interval in the scenario file.
    if (o.interstitial_interval) scenario.ads.interstitial_min_interval = *o.interstitial_interval;
    rt::SceneLibrary scenes = rt::SceneLibrary::open(o.scenes_dir, game_classes());
    app::check_scenes(scenario, scenes); // before the preferences and the trace are touched
    std::unique_ptr<app::WatchedPreferences> prefs =
        app::open_preferences(o.prefs_file, app::PrefsDefault::memory);
    // Opened last of the inputs and outputs: by now the scenario and scenes have been accepted, so
    // a mistake in them leaves an older trace file as it was.
    app::TraceFile trace(o.trace_file, read_files(scenes, o, *prefs, scenario_file));
    TimelineWatcher watcher;
    // The seed is handed on as an optional, unlike in play and check, which put 1 in its place;
    // run_scenario can thus tell that --seed was not given.
    app::RunResult result =
        app::run_scenario(scenario, {scenes, game_classes(), *prefs, o.seed, trace.output(),
                                     o.time_limit, timeline ? &watcher : nullptr});
    // Throws before the result line is printed, so a run whose trace is incomplete ends with
    // status 2 and no verdict.
    trace.finish();
    (result.passed ? std::cout : std::cerr) << scenario.file << ": " << result.message << "\n";
    // Comes after the verdict, which is thus still shown when a lost preference turns the status
    // into 2.
    prefs->confirm_stored();
    return result.passed ? status_ok : status_unmet;
}

// Keys come from a file: control characters and bytes that are no UTF-8 are shown escaped,
// not sent to the terminal.
std::string printable(std::string_view key) {
    return rt::shown_text(key, 4096);
}

int prefs_command(const app::SessionOptions& o) {
    std::filesystem::path file = o.prefs_file ? *o.prefs_file : rt::default_preferences_file();
    // Tested before opening, so that a player who has not played yet gets a plain message and
    // status 0 instead of an error.
    if (!std::filesystem::exists(file)) {
        std::cerr << rt::shown_text(file.string(), 400) << ": no preferences stored yet\n";
        return status_ok;
    }
    auto prefs = rt::SqlitePreferences::open_to_read(file);
    auto entries = prefs->entries();
    // Pairs compare by key first, so the list comes out in byte order of the keys: "unlock10"
    // stands before "unlock2".
    std::sort(entries.begin(), entries.end());
    for (const auto& [key, value] : entries)
        std::cout << printable(key) << " = " << value << "\n";
    return status_ok;
}

// Fractions are cut, not rounded, and minutes do not roll over into hours: 125.9 gives "02:05" and
// 3725 gives "62:05".
std::string clock_text(float seconds) {
    auto s = static_cast<int>(seconds);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", s / 60, s % 60);
    return buf;
}

void print_summary(const std::vector<LevelReport>& reports) {
    std::cout << "\nSummary\n";
    for (const LevelReport& r : reports) {
        char line[200];
        // "never ran " ends in a space to be as wide as "02:05 left", ten characters, which keeps
        // the ads column aligned.
        std::string left = r.countdown_ran ? clock_text(r.countdown_left) + " left" : "never ran ";
        std::snprintf(line, sizeof line,
                      "  level %2d  %-13s %7.2f s of game time  countdown %s  ads: %d "
                      "interstitial, %d banner",
                      r.level, r.completed ? "completed" : "NOT completed", r.game_time,
                      left.c_str(), r.interstitials, r.banners);
        std::cout << line << "\n";
        // Printed apart from the fixed buffer, so a long failure text is not cut.
        if (!r.failure.empty()) std::cout << "            " << r.failure << "\n";
    }
}

// main lets --level and --continue exclude each other, so resume is read only when level is
// absent.
struct PlayChoice {
    std::optional<int> level; // every level when absent
    bool resume = false;
    std::optional<std::filesystem::path> record; // --record: the play as a scenario file
};

// A build of the menu alone has nothing to play or to prove.
void need_levels(const rt::SceneLibrary& scenes, const app::SessionOptions& o) {
    // The menu counts as a scene, so two is the least that leaves a level to play.
    if (scenes.count() < 2)
        throw app::InputError(rt::shown_text((o.scenes_dir / "build.json").string(), 400) +
                              ": expected a menu and at least one level, found only " +
                              std::string(scenes.name(0)));
}

// The conditions of --fault, then --ads and --device over them.
app::Conditions conditions_of(const app::SessionOptions& o, std::string_view mode = {}) {
    app::Conditions c;
    // "each" is no mode of its own but a request to check_command to repeat its runs, so it is
    // passed over here. Modes given beside it still apply in every one of those runs.
    for (const std::string& m : o.faults)
        if (m != "each") app::apply_failure_mode(m, c);
    // The mode of the current round comes after those of --fault, so it can override what they
    // set.
    if (!mode.empty()) app::apply_failure_mode(mode, c);
    if (o.ads) app::parse_ads_settings(*o.ads, "--ads", c.ads);
    if (o.device) app::parse_device(*o.device, "--device", c.device);
    // Last, so that the dedicated option beats the same setting inside the --ads object.
    if (o.interstitial_interval) c.ads.interstitial_min_interval = *o.interstitial_interval;
    return c;
}

// A session under the chosen conditions, the error events of error_events queued for as
// long as the autopilot may play.
void apply_conditions(app::Session& session, const app::Conditions& c,
                      const AutopilotOptions& options) {
    session.world().set_device(c.device);
    // options.levels must be filled before this call, since the span grows with it. Three levels
    // with a limit of 600 s each give (3 + 1) * (600 + 60) = 2640 s, one level's share more than
    // was asked for.
    if (c.error_events)
        app::queue_error_events(session.ads(), (static_cast<double>(options.levels.size()) + 1) *
                                                   (options.level_time_limit + 60));
}

int play_command(const PlayChoice& choice, const app::SessionOptions& o) {
    if (std::find(o.faults.begin(), o.faults.end(), "each") != o.faults.end())
        throw app::InputError("--fault each: only hospital check plays under each mode in turn");
    // Parsed before anything is opened, so a malformed --ads or --device costs nothing.
    app::Conditions conditions = conditions_of(o);
    rt::SceneLibrary scenes = rt::SceneLibrary::open(o.scenes_dir, game_classes());
    need_levels(scenes, o);
    // Index of the last scene, which is also the number of levels, the menu being 0.
    int last = scenes.count() - 1;
    // A bad choice is refused before the preferences and the trace file are touched.
    if (choice.level && (*choice.level < 1 || *choice.level > last))
        throw app::InputError("--level: expected a level from 1 to " + std::to_string(last) +
                              ", found " + std::to_string(*choice.level));
    std::unique_ptr<app::WatchedPreferences> prefs =
        app::open_preferences(o.prefs_file, app::PrefsDefault::player_file);
    AutopilotOptions options;
    options.timeline = &std::cout;
    if (choice.level) {
        // Level 1 has no predecessor and needs no stored key; for level 3 the key looked up is
        // "unlock2".
        int k = *choice.level;
        // The menu opens a level once the one before it is completed.
        if (k > 1 && prefs->get("unlock" + std::to_string(k - 1)) != 1) {
            std::filesystem::path file =
                o.prefs_file ? *o.prefs_file : rt::default_preferences_file();
            throw app::InputError("--level " + std::to_string(k) + ": level " + std::to_string(k) +
                                  " is not open yet in " + rt::shown_text(file.string(), 400) + " (complete level " +
                                  std::to_string(k - 1) + " first)");
        }
        options.levels = {k};
    } else {
        // Resuming stops at the first gap: with unlock1 and unlock3 stored but not unlock2, play
        // starts at 2 and goes on through the last level, 3 included.
        int first = 1;
        if (choice.resume)
            while (first <= last && prefs->get("unlock" + std::to_string(first)) == 1)
                ++first;
        for (int k = first; k <= last; ++k)
            options.levels.push_back(k);
        // Happens only with --continue, as need_levels has made sure there is at least one level.
        // Returning here leaves the trace file uncreated.
        if (options.levels.empty()) {
            std::cout << "Every level is completed already.\n";
            return status_ok;
        }
    }
    // Refused before the trace file is created. The recording is given only the seed and the
    // preferences, so other conditions would be missing from it.
    if (choice.record && (!o.faults.empty() || o.ads || o.device || o.interstitial_interval))
        throw app::InputError("--record: a recording plays under the usual conditions; "
                              "leave out --fault, --ads, --device and --interstitial-interval");
    std::optional<PlayRecording> recording;
    if (choice.record) {
        // Takes the entries now, before the play changes them, because a replay has to start from
        // the same stored progress.
        recording.emplace(o.seed.value_or(1), prefs->entries());
        // A pointer to a local: recording must outlive play_levels, and its text is read only
        // after that call.
        options.record = &*recording;
    }
    app::TraceFile trace(o.trace_file, read_files(scenes, o, *prefs));
    // Declared after trace and therefore destroyed before it, so the session's writer is gone
    // before the output it writes to.
    app::Session session(
        {scenes, game_classes(), *prefs, conditions.ads, o.seed.value_or(1), trace.output()});
    apply_conditions(session, conditions, options);
    if (!conditions.name.empty()) std::cout << "failure modes: " << conditions.name << "\n";
    // Play starts from the menu, even for a single level.
    session.world().load_now(0);
    std::vector<LevelReport> reports = play_levels(session.world(), session.ads(), scenes, options);
    trace.finish();
    if (recording) {
        // Written whether or not the levels were completed, so a failed play can be replayed too.
        // The explicit flush brings out errors that buffering would otherwise hide until the
        // destructor, which reports nothing.
        std::ofstream out(*choice.record);
        out << recording->text();
        if (!out.flush())
            throw app::InputError(rt::shown_text(choice.record->string(), 400) +
                                  ": cannot write the recording file");
    }
    print_summary(reports);
    // The world may have ended in a scene without a menu; the list is then left out.
    if (MENU* menu = session.world().find_first<MENU>()) {
        std::cout << "  the menu offers:";
        // Buttons that no longer resolve or cannot be selected are skipped. One without a text of
        // its own is shown by its object name.
        for (rt::ObjectId b : menu->lvl_buttons)
            if (rt::UiButton* ub = session.world().button(b); ub && ub->selectable)
                std::cout << " ["
                          << (session.world().text(b) ? session.world().text(b)->text
                                                      : std::string(session.world().name(b)))
                          << "]";
        std::cout << " (and level 1, open from the start)\n";
    }
    // The sizes are compared because all_of holds for an empty list and cannot notice a level that
    // has no report. A level also counts only when its unlock key reads back as 1, so completing
    // it on screen is not enough.
    bool all = reports.size() == options.levels.size() &&
               std::all_of(reports.begin(), reports.end(), [&](const LevelReport& r) {
                   return r.completed && r.failure.empty() &&
                          prefs->get("unlock" + std::to_string(r.level)) == 1;
               });
    // A failed write throws here, giving status 2 even when every level was completed.
    prefs->confirm_stored();
    return all ? status_ok : status_unmet;
}

// Every level played by the autopilot from the menu, each with the levels before it
// completed, under the given conditions; `label` begins each line.
bool prove_levels(const rt::SceneLibrary& scenes, const app::SessionOptions& o,
                  const app::Conditions& conditions, const std::string& label) {
    bool sound = true;
    for (int level = 1; level < scenes.count(); ++level) {
        // A fresh store and session for each level keep one level's progress or failure from
        // affecting the next.
        rt::MemoryPreferences prefs;
        // For level 3 this stores unlock1 and unlock2, which is what the menu needs to open it;
        // unlock3 is left for the play to earn.
        for (int k = 1; k < level; ++k)
            prefs.set("unlock" + std::to_string(k), 1);
        app::Session session({scenes, game_classes(), prefs, conditions.ads, o.seed.value_or(1)});
        AutopilotOptions options;
        options.levels = {level};
        apply_conditions(session, conditions, options);
        rt::World& w = session.world();
        w.load_now(0);
        std::vector<LevelReport> reports = play_levels(w, session.ads(), scenes, options);
        // One level was asked for, so its report is the first; front() relies on play_levels
        // returning at least one.
        const LevelReport& r = reports.front();
        std::string name = label + std::string(scenes.name(level));
        // Both are needed: a report may say completed and still carry a failure.
        if (r.completed && r.failure.empty()) {
            char walked[32];
            std::snprintf(walked, sizeof walked, "%.1f", static_cast<double>(r.walked));
            std::cout << name << ": completes in " << static_cast<int>(r.game_time)
                      << " s of game time, "
                      << (r.walked > 0 ? std::string("the doctor walking ") + walked + " units, "
                                       : std::string("the doctor not walking, "))
                      << (r.countdown_ran
                              ? "with " + clock_text(r.countdown_left) + " of the countdown to spare"
                              : "its countdown never started")
                      << "\n";
        } else {
            std::cout << name << ": does not complete: " << r.failure << "\n";
            sound = false;
        }
        // Diagnostics count against the level even when it was completed, so a run that reaches
        // the end with complaints is not sound.
        for (const std::string& line : w.diagnostics()) {
            std::cout << name << ": " << line << "\n";
            sound = false;
        }
    }
    return sound;
}

// Every scene file through the loader, every patrol route against its gates, then every
// level played by the autopilot from the menu; with --fault each, under the usual
// conditions, then under each failure mode in turn and under all of them at once.
int check_command(const app::SessionOptions& o) {
    rt::SceneLibrary scenes = rt::SceneLibrary::open(o.scenes_dir, game_classes());
    need_levels(scenes, o);
    // The first round has the conditions given on the command line alone. With --fault each, one
    // round per mode follows, and then one with "all".
    std::vector<app::Conditions> runs{conditions_of(o)};
    if (std::find(o.faults.begin(), o.faults.end(), "each") != o.faults.end()) {
        for (std::string_view mode : app::failure_modes())
            runs.push_back(conditions_of(o, mode));
        runs.push_back(conditions_of(o, "all"));
    }
    std::cout << "scene files: " << scenes.count() << " read and checked\n";
    bool sound = true;
    // A bad route does not stop the check; the levels are still played, so one run reports
    // everything it can find.
    for (const SceneFinding& f : check_patrol_routes(scenes, game_classes())) {
        std::cout << f.scene << " (build index " << f.build_index << "): " << f.problem << "\n";
        sound = false;
    }
    for (const app::Conditions& c : runs) {
        // With a single round and no failure mode there is nothing to tell apart, and the lines go
        // unlabelled.
        bool named = runs.size() > 1 || !c.name.empty();
        std::string label = named ? "[" + (c.name.empty() ? std::string("no failure") : c.name) + "] " : "";
        // prove_levels stands on the left on purpose: with sound first, && would skip every later
        // round once one had failed.
        sound = prove_levels(scenes, o, c, label) && sound;
    }
    std::cout << (sound ? "every level can be completed\n" : "the game is not sound\n");
    return sound ? status_ok : status_unmet;
}

// Output that could not be written (a full disk, a closed standard output) is a failure
// of the command, whatever it found.
int with_output_checked(int status) {
    // Cleared first, so that a leftover value from earlier work is not reported as the cause.
    errno = 0;
    std::cout.flush();
    // Both layers are asked: the stream's own state, then the C buffer beneath it, where ferror
    // also remembers an earlier failed write.
    bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    // Saved at once, because writing the message may change errno.
    int why = errno;
    if (!lost) return status;
    std::cerr << "hospital: could not write the output"
              << (why ? std::string(" (") + std::strerror(why) + ")" : std::string()) << "\n";
    // Only a success is replaced: 0 becomes 2, while an unmet expectation stays 1.
    return status == status_ok ? status_bad_input : status;
}

int serve_command(const serve::Options& o) {
    serve::Server server(o);
    // The server is built first because the address comes from it. endl flushes, so the address is
    // visible before run() takes over, even through a pipe.
    std::cout << "Serving the game from " << o.root.string() << "\nOpen " << server.url()
              << " in a browser (Ctrl-C stops)" << std::endl;
    server.run();
    return status_ok;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"hospital: the hospital story game"};
    cli.require_subcommand(1);
    const std::string version = std::string("hospital ") + HOSPITAL_VERSION;

    // The parser keeps references to these structs and fills them during parse, so they must live
    // as long as cli. Each command has its own, which keeps their defaults apart.
    app::SessionOptions run_options;
    run_options.scenes_dir = HOSPITAL_SCENES_DIR;
    std::string scenario_file;
    CLI::App* run = cli.add_subcommand("run", "play a scenario file and check its expectations");
    run->add_option("SCENARIO", scenario_file, "the scenario file (JSON)")->required();
    // The mask picks which shared options this command accepts; others are reported as unknown.
    app::add_session_options(*run, run_options,
                             app::scenes_option | app::prefs_option | app::seed_option |
                                 app::trace_option | app::limit_option | app::ad_cap_option);
    bool timeline = false;
    run->add_flag("--timeline", timeline,
                  "print what a player sees as it plays, as `hospital play` does (for a "
                  "recording from the browser, say)");
    // Must follow add_session_options, since get_option throws for an option not yet added.
    run->get_option("--prefs")->description(
        "the SQLite preferences file to play with (default: in memory, touching no file)");

    app::SessionOptions prefs_options;
    CLI::App* prefs = cli.add_subcommand("prefs", "list the stored preferences");
    app::add_session_options(*prefs, prefs_options, app::prefs_option);
    prefs->get_option("--prefs")->description(
        "the SQLite preferences file to list (default: the player's own)");

    app::SessionOptions play_options;
    play_options.scenes_dir = HOSPITAL_SCENES_DIR;
    PlayChoice choice;
    CLI::App* play = cli.add_subcommand("play", "the autopilot plays the game from the menu");
    // A callback is used so that the optional stays empty unless --level is given; the returned
    // pointer serves the exclusion below.
    CLI::Option* level = play->add_option_function<int>(
        "--level", [&choice](int level) { choice.level = level; },
        "play only this level (open once the level before it is completed)");
    play->add_flag("--continue", choice.resume, "start at the first level not yet completed")
        ->excludes(level);
    play->add_option_function<std::string>(
        "--record", [&choice](const std::string& file) { choice.record = file; },
        "write the play's inputs as a scenario file that hospital run and the browser "
        "player's replay play back");
    app::add_session_options(*play, play_options,
                             app::scenes_option | app::prefs_option | app::seed_option |
                                 app::trace_option | app::conditions_option |
                                 app::ad_cap_option);
    play->get_option("--prefs")->description(
        "the SQLite preferences file to play with (default: the player's own, "
        "$XDG_DATA_HOME/hospital/prefs.db)");
    play->get_option("--seed")->description("the random source's seed (default 1)");

    app::SessionOptions check_options;
    check_options.scenes_dir = HOSPITAL_SCENES_DIR;
    CLI::App* check =
        cli.add_subcommand("check", "check every scene and prove every level can be completed");
    app::add_session_options(*check, check_options,
                             app::scenes_option | app::seed_option | app::conditions_option |
                                 app::ad_cap_option);
    check->get_option("--fault")->description(
        "a failure mode to prove every level under (as for play), or each: under no failure, "
        "each mode in turn and all at once; may be given more than once");
    check->get_option("--seed")->description("the random source's seed (default 1)");

    serve::Options serve_options;
    serve_options.root = HOSPITAL_WEB_DIR;
    CLI::App* serve = cli.add_subcommand("serve", "serve the game to a browser");
    serve->add_option("--port", serve_options.port, "the port to listen on (0: any free one)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    serve->add_option("--host", serve_options.host,
                      "the address to listen on (default: this machine only)")
        ->capture_default_str();
    serve->add_option("--dir", serve_options.root, "the built page (vite's dist folder)")
        ->capture_default_str();
    serve->add_option_function<double>(
             "--header-timeout",
             [&serve_options](double seconds) {
                 // Rounded to whole milliseconds: 2.5 becomes 2500, and the smallest accepted
                 // value, 0.01, becomes 10, so the timeout cannot round to zero.
                 serve_options.header_timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
             },
             "seconds a client has to send a request's headers before it is cut off (default 5)")
        ->check(CLI::Range(0.01, 3600.0));

    cli.set_version_flag("--version", version, "print the version and stop");
    // Repeated on each command so that the flag is also understood after a command's name.
    for (CLI::App* command : {run, prefs, play, check, serve})
        command->set_version_flag("--version", version, "print the version and stop");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A first word that names no command would otherwise be reported as a missing
        // command, or passed over for a later one.
        auto named = [&](CLI::App* command) { return command->check_name(argv[1]); };
        // Words starting with a dash are left to the parser's own message. For "hospital plya" no
        // command matches, and the word itself is reported.
        if (argc > 1 && argv[1][0] != '-' && cli.get_subcommands(named).empty()) {
            std::cerr << "hospital: expected a command (run, play, check, prefs or serve), found "
                      << rt::quoted_text(argv[1]) << "\nRun with --help for more information.\n";
            return status_bad_input;
        }
        // Code 0 covers --version as well as help; the text goes to standard output and so needs
        // the output check.
        if (e.get_exit_code() == 0) return with_output_checked(cli.exit(e)); // help
        // The message may quote what was typed: it is shown escaped.
        std::cerr << rt::shown_text(e.what(), 1000) << "\nRun with --help for more information.\n";
        // The parser's own exit codes are replaced by 2, so scripts see one status for all bad
        // input.
        return with_output_checked(status_bad_input);
    }
    // A command converts to true when it was named on the command line, and require_subcommand(1)
    // allows just one.
    if (*run) return with_output_checked(guarded([&] { return run_command(scenario_file, run_options, timeline); }));
    if (*prefs) return with_output_checked(guarded([&] { return prefs_command(prefs_options); }));
    if (*play) return with_output_checked(guarded([&] { return play_command(choice, play_options); }));
    if (*check) return with_output_checked(guarded([&] { return check_command(check_options); }));
    if (*serve) return with_output_checked(guarded([&] { return serve_command(serve_options); }));
    return status_bad_input;
}
