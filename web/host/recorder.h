#pragma once

#include "engine/facilities.h"
#include "engine/vec3.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// A play in the page as a scenario file that `hospital run` replays: the seed, the
// preferences at the start, the ad network's frequency cap, and the player's inputs between
// runs of frames. Frames
// without input between them are one step, so a whole game stays small.
class Recorder {
  public:
    Recorder(uint32_t seed, std::vector<std::pair<std::string, int32_t>> prefs, rt::Device device,
             double interstitial_interval = 0);

    void frames(int count);
    void steer(rt::Vec3 direction, std::string_view walker);
    void press(std::string_view button);
    void device(const rt::Device& device);
    // The store refused the play's write of this number (counted from 1).
    void refused_write(uint64_t write) { refused_writes_.push_back(write); }

    std::string text() const; // the scenario file, JSON
    size_t steps() const { return steps_.size(); }

  private:
    struct Step {
        enum Kind { frames, steer, press, set_device } kind;
        int64_t count = 0;
        rt::Vec3 direction;
        std::string name;
        rt::Device device{};
    };
    uint32_t seed_;
    std::vector<std::pair<std::string, int32_t>> prefs_;
    rt::Device device_;
    double interstitial_interval_;
    std::vector<Step> steps_;
    std::vector<uint64_t> refused_writes_;
};

} // namespace web
