#pragma once

// Writes down the animation and audio changes that the world puts on its trace.

#include "engine/trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Fade {
    std::string object;
    std::string clip;
    float fade = 0;
    uint64_t frame = 0;
    friend bool operator==(const Fade&, const Fade&) = default;
};

struct AnimTrace final : rt::TraceSink {
    std::vector<Fade> fades;
    std::vector<std::string> audio; // "object:what"

    void record(const rt::TraceStamp& stamp, const rt::TraceEvent& e) override {
        if (e.ev == rt::Ev::anim)
            fades.push_back({std::string(e.object), std::string(e.name), e.number, stamp.frame});
        if (e.ev == rt::Ev::audio)
            audio.push_back(std::string(e.object) + ":" + std::string(e.text));
    }
    void clear() {
        fades.clear();
        audio.clear();
    }
};

} // namespace test
