#pragma once

// Command-line options shared by the commands that play the game. Only the `hospital`
// program includes this header; the rest of app/lib knows nothing of the command line.

#include "app/lib/session.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace app {

enum SessionOption : unsigned {
    scenes_option = 1,
    prefs_option = 2,
    seed_option = 4,
    trace_option = 8,
};

// Adds the chosen options to a command; they fill `o`, whose scenes_dir holds the default.
inline void add_session_options(CLI::App& command, SessionOptions& o, unsigned which) {
    if (which & scenes_option)
        command
            .add_option_function<std::string>(
                "--scenes", [&o](const std::string& dir) { o.scenes_dir = dir; },
                "the folder with build.json and the scene files")
            ->default_str(o.scenes_dir.string());
    if (which & prefs_option)
        command.add_option_function<std::string>(
            "--prefs", [&o](const std::string& file) { o.prefs_file = file; },
            "the SQLite preferences file to use");
    if (which & seed_option)
        command.add_option_function<uint64_t>(
            "--seed", [&o](const uint64_t& seed) { o.seed = seed; }, "the random source's seed");
    if (which & trace_option)
        command.add_option_function<std::string>(
            "--trace", [&o](const std::string& file) { o.trace_file = file; },
            "write the events of the run to this file, as JSON lines");
}

} // namespace app
