/*
 * Removes the whole object it sits on, not just the script, when the one-second sequence started
 * by on_enable ends.
 */
#include "ads/Loadingadsoff.h"

#include "engine/world.h"

namespace {
constexpr float overlay_seconds = 1.0f;
} // namespace

const rt::ScriptClass& Loadingadsoff::descriptor() {
    static const rt::ScriptClass cls =
        rt::make_script_class<Loadingadsoff>("Loadingadsoff", {}, {});
    return cls;
}

void Loadingadsoff::on_enable() {
    world().start_sequence(*this, "adsoff", overlay_seconds,
                           [](rt::Script& s) { s.world().remove(s.object()); });
}
