/*
 * Collects a play's inputs as a list of steps and writes them out as JSON text together with the
 * seed and the preferences. Back-to-back frames fold into one step, so the list grows with the
 * inputs and not with the play's length. Writing the text changes nothing, so it can be asked for
 * at any point.
 */
#include "app/lib/recording.h"

#include <nlohmann/json.hpp>

void PlayRecording::frame() {
    if (!steps_.empty() && steps_.back().kind == Step::frames)
        steps_.back().count += 1;
    else
        steps_.push_back({Step::frames, 1, {}, {}});
}

void PlayRecording::steer(rt::Vec3 direction, std::string_view walker) {
    steps_.push_back({Step::steer, 0, direction, std::string(walker)});
}

void PlayRecording::press(std::string_view button) {
    steps_.push_back({Step::press, 0, {}, std::string(button)});
}

std::string PlayRecording::text() const {
    using nlohmann::json;
    json prefs = json::object();
    for (const auto& [key, value] : prefs_)
        prefs[key] = value;
    json steps = json::array();
    for (const Step& s : steps_) {
        switch (s.kind) {
        case Step::frames:
            steps.push_back({{"frames", s.count}});
            break;
        case Step::steer: // a float printed as a double reads back as the same float
            steps.push_back({{"steer", {s.direction.x, s.direction.y, s.direction.z}}, {"object", s.name}});
            break;
        case Step::press:
            steps.push_back({{"press", s.name}});
            break;
        }
    }
    // The outer object is laid out by hand to put each step on its own line; the parts inside go
    // through dump(), which escapes the strings.
    std::string out = "{\"seed\": " + std::to_string(seed_) + ",\n \"prefs\": " + prefs.dump() +
                      ",\n \"steps\": [";
    for (size_t i = 0; i < steps.size(); ++i)
        out += (i ? ",\n  " : "\n  ") + steps[i].dump();
    return out + "\n ]}\n";
}
