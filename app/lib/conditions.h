#pragma once

// The ad network's and the device's conditions for `hospital play` and `hospital check`:
// the settings a scenario's `ads` and `device` take, and named failure modes.

#include "engine/facilities.h"
#include "engine/sim_ad_network.h"

#include <span>
#include <string>
#include <string_view>

namespace app {

struct Conditions {
    rt::AdNetworkSettings ads;
    rt::Device device;
    bool error_events = false; // the network reports ad and banner errors every few seconds
    std::string name;          // the failure modes applied, joined by "+"; empty for none
};

// no_fill, offline, init_failure, low_memory, slow_network, error_events; "all" applies
// every one of them.
std::span<const std::string_view> failure_modes();

// Applies a named mode (or "all"); false when the name is none of them.
bool apply_failure_mode(std::string_view mode, Conditions& c);

// Queues the error events of `error_events` from the start of a run to `until` seconds.
void queue_error_events(rt::SimulatedAdNetwork& ads, double until);

} // namespace app
