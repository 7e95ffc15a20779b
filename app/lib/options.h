/*
 * Registers the command-line options that a command asks for and stores what the player typed in a
 * SessionOptions. The callbacks run when the command line is parsed, after add_session_options has
 * returned, and they hold a reference to that object, so it must outlive the parse. Paths, numbers
 * and failure modes are checked in the callbacks, which throw CLI::ValidationError before storing
 * a refused value; the ads and device texts are stored unread.
 */
#pragma once

// Command-line options shared by the commands that play the game. Only the `hospital`
// program includes this header; the rest of app/lib knows nothing of the command line.

#include "app/lib/number_text.h"
#include "app/lib/session.h"

#include <CLI/CLI.hpp>

#include "app/lib/conditions.h"
#include "engine/host/shown_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace app {

// Each value is a bit of its own, so a command joins its choices with |: prefs_option |
// seed_option is 6. A new option needs the next free power of two.
enum SessionOption : unsigned {
    scenes_option = 1,
    prefs_option = 2,
    seed_option = 4,
    trace_option = 8,
    limit_option = 16,
    conditions_option = 32,
    ad_cap_option = 64,
};

// An empty text names no file (SQLite would take it for a throwaway database whose
// writes are lost), so a path option refuses it.
inline std::string path_text(const std::string& text, const char* option, const char* what) {
    // Throwing here means the caller's assignment never happens, and the earlier path stays in
    // place.
    if (text.empty())
        throw CLI::ValidationError(option, std::string("expected ") + what + ", found nothing");
    return text;
}

// Adds the chosen options to a command; they fill `o`, whose scenes_dir holds the default.
inline void add_session_options(CLI::App& command, SessionOptions& o, unsigned which) {
    // The help text copies scenes_dir at registration, so the default must be set before this
    // call.
    if (which & scenes_option)
        command
            .add_option_function<std::string>(
                "--scenes",
                [&o](const std::string& dir) {
                    o.scenes_dir = path_text(dir, "--scenes", "a folder");
                },
                "the folder with build.json and the scene files")
            ->default_str(o.scenes_dir.string());
    if (which & prefs_option)
        command.add_option_function<std::string>(
            "--prefs",
            [&o](const std::string& file) { o.prefs_file = path_text(file, "--prefs", "a file"); },
            "the SQLite preferences file to use");
    if (which & seed_option)
        command.add_option_function<std::string>(
            "--seed",
            [&o](const std::string& text) {
                uint64_t seed = 0;
                const char* end = text.data() + text.size();
                // from_chars takes neither leading spaces nor a plus sign, and for an unsigned
                // type no minus sign. It stops at the first character it cannot use, so "12x"
                // parses as 12 and is refused because stop is not at the end. Empty text and
                // numbers past 64 bits come back as errors.
                auto [stop, error] = std::from_chars(text.data(), end, seed);
                if (error != std::errc{} || stop != end)
                    throw CLI::ValidationError(
                        "--seed",
                        "expected an integer from 0 to 18446744073709551615, found " +
                            rt::shown_text(text));
                o.seed = seed;
            },
            "the random source's seed (overrides the scenario's)");
    if (which & trace_option)
        command.add_option_function<std::string>(
            "--trace",
            [&o](const std::string& file) { o.trace_file = path_text(file, "--trace", "a file"); },
            "write the events of the run to this file, as JSON lines");
    if (which & limit_option)
        command.add_option_function<std::string>(
            "--limit",
            [&o](const std::string& text) {
                double seconds = 0;
                // read_number accepts "inf" and "nan" as numbers, so they are turned away here.
                // The negated comparison refuses nan, for which any comparison is false, and
                // isfinite refuses infinity.
                if (!read_number(text, seconds) || !(seconds > 0) || !std::isfinite(seconds))
                    throw CLI::ValidationError(
                        "--limit",
                        "expected seconds of game time above 0, found " + rt::shown_text(text));
                o.time_limit = seconds;
            },
            "the most game time the scenario may play, in seconds (default 3600)");
    if (which & ad_cap_option)
        command.add_option_function<std::string>(
            "--interstitial-interval",
            [&o](const std::string& text) {
                double seconds = 0;
                // Zero is allowed here, unlike for --limit. The upper bound also refuses infinity,
                // and the negated form refuses nan.
                if (!read_number(text, seconds) || !(seconds >= 0) || !(seconds <= 86400))
                    throw CLI::ValidationError("--interstitial-interval",
                                               "expected seconds from 0 to 86400, found " +
                                                   rt::shown_text(text));
                o.interstitial_interval = seconds;
            },
            "the ad network's frequency cap: at most one interstitial per this many seconds "
            "(0: no cap, the default; overrides \"interstitial_min_interval\" of the ads)");
    if (which & conditions_option) {
        command.add_option_function<std::string>(
            "--ads", [&o](const std::string& text) { o.ads = text; },
            "the ad network's conditions, as a scenario's \"ads\" object gives them "
            "(JSON, such as '{\"init_success\": false}')");
        command.add_option_function<std::string>(
            "--device", [&o](const std::string& text) { o.device = text; },
            "the device's conditions, as a scenario's \"device\" object gives them "
            "(JSON, such as '{\"memory_mb\": 512}')");
        // Built from the list of modes, so a new mode appears in the help and the error message by
        // itself. The trailing comma is wanted, as both texts go on with more words.
        std::string names;
        for (std::string_view m : failure_modes())
            names += std::string(m) + ", ";
        // names is captured by value because it is a local that is gone by the time the callback
        // runs.
        command.add_option_function<std::vector<std::string>>(
            "--fault",
            [&o, names](const std::vector<std::string>& modes) {
                for (const std::string& m : modes) {
                    // A throwaway target: applying the mode to it tells whether the name is known,
                    // and the settings it receives are dropped. "each" is let through first
                    // because apply_failure_mode does not know it, while "all" passes through the
                    // probe.
                    Conditions probe;
                    if (m != "each" && !apply_failure_mode(m, probe))
                        throw CLI::ValidationError(
                            "--fault", "expected one of " + names + "all or each, found " +
                                           rt::shown_text(m));
                    // Kept as text and in the order given; nothing is applied to the session's
                    // conditions at this point.
                    o.faults.push_back(m);
                }
            },
            "a failure mode of the ad network or the device (" + names +
                "or all of them at once: all); may be given more than once");
    }
}

} // namespace app
