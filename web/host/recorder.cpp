/*
 * Collects a play's inputs in the order they arrive and writes them out as JSON on demand. Each
 * input is appended as a step, so the order of calls is the order of the replay. The device and
 * preferences given at construction stay as the starting state; a later device change is a step of
 * its own. Writing the text changes nothing, so it can be done in mid-play and again later.
 */
#include "web/host/recorder.h"

#include <nlohmann/json.hpp>

namespace web {

namespace {

using json = nlohmann::json;

const char* reach_name(rt::Reachability r) {
    switch (r) {
    case rt::Reachability::none: return "none";
    case rt::Reachability::mobile_data: return "mobile_data";
    case rt::Reachability::local_network: return "local_network";
    }
    // Reached only by a value outside the enumerators above.
    return "local_network";
}

json device_json(const rt::Device& d) {
    return {{"memory_mb", d.memory_mb},
            {"reach", reach_name(d.reach)},
            {"screen", {d.screen_width, d.screen_height}},
            {"gui_passes", d.gui_passes},
            {"input_gui_passes", d.input_gui_passes}};
}

} // namespace

Recorder::Recorder(uint32_t seed, std::vector<std::pair<std::string, int32_t>> prefs,
                   rt::Device device, double interstitial_interval)
    : seed_(seed), prefs_(std::move(prefs)), device_(device),
      interstitial_interval_(interstitial_interval) {}

// Three calls of frames(1), a press and frames(2) give the steps 3 frames, press, 2 frames. A
// count of zero or less adds nothing and doesn't split a run.
void Recorder::frames(int count) {
    if (count <= 0) return;
    if (!steps_.empty() && steps_.back().kind == Step::frames)
        steps_.back().count += count;
    else
        steps_.push_back({.kind = Step::frames, .count = count});
}

void Recorder::steer(rt::Vec3 direction, std::string_view walker) {
    steps_.push_back({.kind = Step::steer, .direction = direction, .name = std::string(walker)});
}

void Recorder::press(std::string_view button) {
    steps_.push_back({.kind = Step::press, .name = std::string(button)});
}

void Recorder::device(const rt::Device& device) {
    steps_.push_back({.kind = Step::set_device, .device = device});
}

// The outer object is put together by hand, which keeps its fields in this order and each step on
// its own line; the json type would sort the keys.
std::string Recorder::text() const {
    json prefs = json::object();
    for (const auto& [key, value] : prefs_)
        prefs[key] = value;
    std::string out = "{\"seed\": " + std::to_string(seed_) +
                      ",\n \"device\": " + device_json(device_).dump();
    if (interstitial_interval_ > 0)
        out += ",\n \"ads\": " +
               json{{"interstitial_min_interval", interstitial_interval_}}.dump();
    out += ",\n \"prefs\": " + prefs.dump();
    if (!refused_writes_.empty()) out += ",\n \"prefs_refused\": " + json(refused_writes_).dump();
    out += ",\n \"steps\": [";
    for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        json step;
        switch (s.kind) {
        case Step::frames: step = {{"frames", s.count}}; break;
        case Step::steer:
            // The runner steers "player" when no walker is named.
            step = {{"steer", {s.direction.x, s.direction.y, s.direction.z}}};
            if (s.name != "player") step["object"] = s.name;
            break;
        case Step::press: step = {{"press", s.name}}; break;
        case Step::set_device: step = {{"device", device_json(s.device)}}; break;
        }
        out += i == 0 ? "\n  " : ",\n  ";
        // A button or walker name may hold bytes that are not UTF-8. A plain dump would throw on
        // them and lose the whole recording; here they become replacement characters.
        out += step.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    out += "\n ]}\n";
    return out;
}

} // namespace web
