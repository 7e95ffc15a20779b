#pragma once

#include "engine/host/trace_json.h"
#include "engine/preferences.h"
#include "engine/script.h"
#include "engine/sim_ad_network.h"
#include "engine/world.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// A file named on the command line that cannot be used (other than scene, scenario and
// preferences files, which have errors of their own).
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the commands that play the game share on their command lines.
struct SessionOptions {
    std::filesystem::path scenes_dir;
    std::optional<std::filesystem::path> prefs_file; // --prefs
    std::optional<uint64_t> seed;                    // --seed
    std::optional<std::filesystem::path> trace_file; // --trace
    double time_limit = 3600;                        // --limit: seconds of game time
    std::optional<std::string> ads, device;          // --ads, --device: JSON objects
    std::vector<std::string> faults;                 // --fault: named failure modes
    std::optional<double> interstitial_interval;     // --interstitial-interval: the ad cap
};

// Where preferences live when --prefs is not given: in memory (scripted runs, which must
// leave a player's file alone) or in the player's own file.
enum class PrefsDefault { memory, player_file };

// A store that remembers the first write it could not make, so that a command does not
// report as recorded what its file never received.
class WatchedPreferences final : public rt::Preferences {
  public:
    // `file`: how messages name the store's file (empty for a store in memory).
    WatchedPreferences(std::unique_ptr<rt::Preferences> store, std::string file);

    int32_t get(std::string_view key) const override { return store_->get(key); }
    std::vector<std::pair<std::string, int32_t>> entries() const override {
        return store_->entries();
    }

    // Throws rt::PreferencesError, naming the file and the first key lost, when a write failed.
    void confirm_stored() const;
    const std::string& file() const { return file_; }

  private:
    bool store(std::string_view key, int32_t value) override;
    std::unique_ptr<rt::Preferences> store_;
    std::string file_;
    std::optional<std::string> lost_;
};

// Throws rt::PreferencesError when the chosen file cannot be used.
std::unique_ptr<WatchedPreferences>
open_preferences(const std::optional<std::filesystem::path>& file, PrefsDefault fallback);

// The trace file of --trace, opened for writing; no output when none was asked for.
class TraceFile final : public rt::TraceOutput {
  public:
    // Throws InputError when the file cannot be created, or when it is one of `inputs`,
    // the files the command reads, which the trace would overwrite.
    explicit TraceFile(const std::optional<std::filesystem::path>& file,
                       std::span<const std::filesystem::path> inputs = {});
    rt::TraceOutput* output() { return out_ ? this : nullptr; }
    // Flushes; throws InputError when not everything could be written.
    void finish();

  private:
    void write(std::string_view line, bool lasting) override;
    std::optional<std::filesystem::path> file_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out_{nullptr, std::fclose};
};

// A world with the services the game expects: the simulated ad network, whose calls go
// into the trace, and the trace writer when a trace stream is given.
class Session {
  public:
    struct Setup {
        const rt::SceneSource& scenes;
        std::span<const rt::ScriptClass* const> classes;
        rt::Preferences& prefs;
        rt::AdNetworkSettings ads{};
        uint64_t seed = 1;
        rt::TraceOutput* trace = nullptr;
    };
    explicit Session(const Setup& setup);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    rt::World& world() { return world_; }
    rt::SimulatedAdNetwork& ads() { return ads_; }

  private:
    rt::SimulatedAdNetwork ads_;
    std::optional<rt::JsonTraceWriter> writer_;
    rt::World world_;
};

} // namespace app
