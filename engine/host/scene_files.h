#pragma once

#include "engine/script.h"
#include "engine/world.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt {

// One thing a player does in a scene, in the order a walkthrough lists them: walk to
// an object once it shows, press a button, or leave through a button of the
// completion panel. Hosts that play the game (the autopilot, the checker) follow it.
struct WalkStep {
    enum Kind { walk_to, press, leave } kind = walk_to;
    std::string object;
    float within = 0.5f; // walk_to: close enough
};

// A scene file that cannot be used: the message names the file, the JSON path inside
// it and what was expected there.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The build list and every scene on it, each read and checked whole before anything of it
// is created: a bad file loads nothing.
class SceneLibrary final : public SceneSource {
  public:
    // What `open` reads at once: every scene, or the first only (what a phone shows before
    // its menu), the others then read by check_next() or when first asked for.
    enum class Reading { every_scene, first_scene };

    // Reads dir/build.json and the scene files it lists; each listed file must exist.
    static SceneLibrary open(const std::filesystem::path& dir,
                             std::span<const ScriptClass* const> classes,
                             Reading reading = Reading::every_scene);
    // The scene files as a host was handed them, by their paths in the scene folder.
    using SceneTexts = std::map<std::string, std::string, std::less<>>;
    // Reads `texts` as the files of folder `dir`, named so in messages: a host handed the
    // files (the page's bundle) needs no file system.
    static SceneLibrary open(const std::filesystem::path& dir, SceneTexts texts,
                             std::span<const ScriptClass* const> classes,
                             Reading reading = Reading::every_scene);
    // Reads and checks the first scene not read yet, as `open` does (SceneError naming the
    // file when it is bad); whether any are left unread after it.
    bool check_next();
    int unchecked() const;
    // Reads and checks the text of one scene file as `open` does, naming it `shown` in
    // messages (tools and fuzzing: no file, nothing created).
    static void check_scene(std::string_view text, std::string_view shown,
                            std::span<const ScriptClass* const> classes);

    SceneLibrary(SceneLibrary&&) noexcept;
    SceneLibrary& operator=(SceneLibrary&&) noexcept;
    ~SceneLibrary() override;

    // A scene not read yet is read when its name, contents or walkthrough is first asked
    // for, and throws SceneError then if it is bad.
    int count() const override;
    std::string_view name(int build_index) const override;
    int index_of(std::string_view name) const override;
    void instantiate(int build_index, World& world) const override;
    const std::filesystem::path& file(int build_index) const;
    // The pose kind of a clip: the person's own (their look's `poses`), else the build list's
    // pose table's; empty when neither has it.
    std::string_view pose_of(std::string_view clip, const Look* look = nullptr) const;
    // How far a walking figure goes in one cycle of its walk (two steps).
    float stride() const;
    std::span<const WalkStep> walkthrough(int build_index) const;

  private:
    SceneLibrary();
    static SceneLibrary open_files(const std::filesystem::path& dir, std::optional<SceneTexts> texts,
                                   std::span<const ScriptClass* const> classes, Reading reading);
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace rt
