#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rt {

// What a trace event records. Events record changes only: activating an active
// object or cross-fading to the clip already playing is no event.
enum class Ev {
    load, active, enabled, step, panel, anim, text, pref, sdk, subscribe, unsubscribe, log, audio,
    spawn, remove, quit
};

const char* ev_name(Ev ev);

struct TraceEvent {
    Ev ev;
    std::string_view object;    // active, enabled, anim, text, audio, spawn, remove
    std::string_view component; // enabled: the script class; step: the class
    std::string_view name;      // step: the operation; pref: the key; sdk: the call; anim: the clip;
                                // subscribe, unsubscribe: the ad service's event
    std::string_view text;      // text, log, audio (what), sdk (arguments)
    int value = 0;              // panel, pref; subscribe, unsubscribe: the banner view (0: none)
    float number = 0;           // anim: the fade
    bool on = false;            // active, enabled; pref: the store took the write
};

struct TraceStamp {
    double t;
    uint64_t frame;
    std::string_view scene;
};

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void record(const TraceStamp& stamp, const TraceEvent& event) = 0;
};

// Fans events out to whoever listens; with no listener an event costs one branch.
class Trace {
public:
    void add(TraceSink& sink) { sinks_.push_back(&sink); }
    void remove(TraceSink& sink) { std::erase(sinks_, &sink); }
    bool on() const { return !sinks_.empty(); }
    void emit(const TraceStamp& stamp, const TraceEvent& event) const {
        for (TraceSink* s : sinks_) s->record(stamp, event);
    }

private:
    std::vector<TraceSink*> sinks_;
};

} // namespace rt
