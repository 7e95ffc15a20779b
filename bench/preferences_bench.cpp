// What a player's preferences file costs a game start and its first completion, with the
// disk syncs included (wall time): a fresh file, which the store must make, side by side
// with a store that exists and holds nothing completed yet. The files go in the system's
// temporary folder (TMPDIR), which should sit on the disk a player's data would.

#include "engine/host/sqlite_preferences.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path =
        fs::temp_directory_path() / ("hospital-prefs-bench-" + std::to_string(getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

void open_and_complete(const fs::path& file) {
    auto store = rt::SqlitePreferences::open(file);
    if (!store->set("unlock2", 1)) throw rt::PreferencesError("the bench's write failed");
}

void fresh_file(benchmark::State& state) {
    Folder folder;
    fs::path file = folder.path / "prefs.db";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
        open_and_complete(file);
    }
}
BENCHMARK(fresh_file)->UseRealTime()->Unit(benchmark::kMillisecond);

void existing_file(benchmark::State& state) {
    Folder folder;
    fs::path file = folder.path / "prefs.db", empty = folder.path / "empty.db";
    rt::SqlitePreferences::open(empty);
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(empty, file, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        open_and_complete(file);
    }
}
BENCHMARK(existing_file)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
