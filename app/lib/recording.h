#pragma once

#include "engine/vec3.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A play as a scenario file that `hospital run` plays back, and the browser player too
// (?replay=FILE): the seed, the preferences at the start, and the inputs between runs of
// frames, each steering value exactly as it was given.
class PlayRecording {
public:
    PlayRecording(uint64_t seed, std::vector<std::pair<std::string, int32_t>> prefs)
        : seed_(seed), prefs_(std::move(prefs)) {}

    void frame();
    void steer(rt::Vec3 direction, std::string_view walker);
    void press(std::string_view button);
    std::string text() const;

private:
    struct Step {
        enum Kind { frames, steer, press } kind;
        int64_t count = 0;
        rt::Vec3 direction;
        std::string name;
    };
    uint64_t seed_;
    std::vector<std::pair<std::string, int32_t>> prefs_;
    std::vector<Step> steps_;
};
