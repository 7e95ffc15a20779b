/*
 * Turns failure mode names into settings of the ad network and the device, and queues the
 * recurring ad errors. Modes add up on one Conditions, each changing fields the others leave
 * alone, so their order shows in the name but not in the settings.
 */
#include "app/lib/conditions.h"

#include <array>

namespace app {

namespace {
constexpr std::array<std::string_view, 6> modes = {"no_fill",  "offline",      "init_failure",
                                                   "low_memory", "slow_network", "error_events"};
// The game gives a device with this much memory or less no ads at all.
constexpr int low_memory_mb = 512;
constexpr double error_every = 7; // seconds between bursts of error events
} // namespace

std::span<const std::string_view> failure_modes() {
    return modes;
}

// "all" is not itself in the list, so the recursion goes one level deep.
bool apply_failure_mode(std::string_view mode, Conditions& c) {
    if (mode == "all") {
        for (std::string_view m : modes)
            apply_failure_mode(m, c);
        return true;
    }
    if (mode == "no_fill") {
        c.ads.interstitial_loaded = false;
        c.ads.rewarded_loaded = false;
        c.ads.banner_load_fails = true;
    } else if (mode == "offline") {
        c.device.reach = rt::Reachability::none;
    } else if (mode == "init_failure") {
        c.ads.init_success = false;
        c.ads.init_error = "the ad network could not start";
    } else if (mode == "low_memory") {
        c.device.memory_mb = low_memory_mb;
    } else if (mode == "slow_network") {
        c.ads.ready_delay = 30;
        c.ads.banner_load_delay = 20;
        c.ads.ad_open_seconds = 45;
    } else if (mode == "error_events") {
        // Sets just a flag; the events come from queue_error_events.
        c.error_events = true;
    } else {
        // Leaves before the name is touched, so an unknown mode changes nothing.
        return false;
    }
    if (c.name.find(mode) == std::string::npos) c.name += (c.name.empty() ? "" : "+") + std::string(mode);
    return true;
}

void queue_error_events(rt::SimulatedAdNetwork& ads, double until) {
    // The limit applies to a burst's start: until = 15 gives bursts at 7 and 14, the second ending
    // at 16.
    for (double t = error_every; t < until; t += error_every) {
        ads.inject({.at = t, .kind = "interstitial_error", .code = 3, .message = "no fill"});
        ads.inject({.at = t, .kind = "rewarded_error", .code = 2, .message = "network error"});
        ads.inject({.at = t + 1, .kind = "banner_failed_to_load", .code = 3, .message = "no fill"});
        ads.inject({.at = t + 2, .kind = "banner_failed_to_open", .code = 1, .message = "internal"});
    }
}

} // namespace app
