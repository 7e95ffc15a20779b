/*
 * Maps each kind of trace event to the fixed word that names it. The switch has no default, so a
 * value outside the enumerators falls through to "?" and the result is never null.
 */
#include "trace.h"

namespace rt {

const char* ev_name(Ev ev) {
    switch (ev) {
    case Ev::load: return "load";
    case Ev::active: return "active";
    case Ev::enabled: return "enabled";
    case Ev::step: return "step";
    case Ev::panel: return "panel";
    case Ev::anim: return "anim";
    case Ev::text: return "text";
    case Ev::pref: return "pref";
    case Ev::sdk: return "sdk";
    case Ev::subscribe: return "subscribe";
    case Ev::unsubscribe: return "unsubscribe";
    case Ev::log: return "log";
    case Ev::audio: return "audio";
    case Ev::spawn: return "spawn";
    case Ev::remove: return "remove";
    case Ev::quit: return "quit";
    }
    return "?";
}

} // namespace rt
