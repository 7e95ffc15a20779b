#pragma once

#include "app/lib/recording.h"
#include "engine/host/scene_files.h"
#include "engine/sim_ad_network.h"
#include "engine/world.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct LevelReport {
    int level = 0;
    bool completed = false; // the completion panel showed and the unlock was recorded
    double game_time = 0;   // from the level's first frame to leaving it
    float countdown_left = 0;
    bool countdown_ran = false; // some panel started the level's countdown
    float walked = 0;           // how far the doctor walked on the floor
    int interstitials = 0;
    int banners = 0;
    std::string failure; // why the level was not completed
};

struct AutopilotOptions {
    std::vector<int> levels; // in order
    float dt = 1.0f / 60;
    double level_time_limit = 600;    // seconds of game time before a level counts as stuck
    std::ostream* timeline = nullptr; // where the readable timeline goes, if anywhere
    // Called after every frame the autopilot steps (checks that watch a whole play).
    std::function<void(rt::World&)> after_frame;
    PlayRecording* record = nullptr; // where the play's inputs go, if anywhere
};

// Plays levels from the menu as a player would, following each level scene's
// walkthrough: presses the level's button in the menu, waits through the loading page,
// steers the doctor through his movement input, presses the on-screen buttons the story
// waits for, and leaves through the completion panel. The world must stand in the menu
// scene or in the first level to play.
std::vector<LevelReport> play_levels(rt::World& world, rt::SimulatedAdNetwork& ads,
                                     const rt::SceneLibrary& scenes,
                                     const AutopilotOptions& options);

// The autopilot's readable timeline for any play of a world (a scenario, a recording):
// what the trace tells and what is on screen after each frame.
class PlayTimeline {
  public:
    PlayTimeline(rt::World& world, std::ostream& out); // listens to the world's trace
    ~PlayTimeline();
    PlayTimeline(const PlayTimeline&) = delete;
    PlayTimeline& operator=(const PlayTimeline&) = delete;
    void pressed(rt::ObjectId button);
    void after_frame();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
