/*
 * Loads each scene into a session of its own and compares its patrol routes with the set and with
 * what its scripts wait for. Both route walkers, reach_of and wall_on_route, replay the same legs
 * by arithmetic from the loaded positions, without stepping the world. So they must agree with
 * each other on where a leg stops and how many legs there are. check_patrol_routes reads the needs
 * from the script classes, finds their objects by field name and turns each mismatch into a
 * finding.
 */
#include "app/lib/checker.h"

#include "app/lib/session.h"
#include "characters/PatrolBehavior.h"
#include "engine/wayfinding.h"

#include <algorithm>
#include <cstdio>

namespace {

// Projects p onto the line through a and b and clamps the result to the segment. With a at x = 0,
// b at x = 4 and p at x = 6, t is 24 / 16 = 1.5, clamped to 1, so the distance is 2, measured from
// b. When a and b coincide, t stays 0, which avoids a division by zero and gives the distance to
// a.
float distance_to_segment(rt::Vec3 p, rt::Vec3 a, rt::Vec3 b) {
    rt::Vec3 ab = b - a;
    float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    float t = 0;
    if (len2 > 0) {
        rt::Vec3 ap = p - a;
        t = std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2, 0.0f, 1.0f);
    }
    return rt::distance(p, a + ab * t);
}

// A patrol walks from its start to each waypoint in turn and stops half a unit short.
// Where it can get to again later counts only its stops: the start is never revisited.
struct Reach {
    // Taken along whole legs, the start included, since a walker may pass the target between two
    // stops.
    float nearest;
    // Taken at the stops alone, so a far starting place does not count as having walked away.
    float farthest;
};

// The patrol must have at least one waypoint, or leg % n divides by zero; check_patrol_routes
// tests this before the call.
Reach reach_of(rt::World& w, rt::ObjectId walker, const PatrolBehavior& patrol, rt::Vec3 target) {
    constexpr float arrival = 0.5f;
    rt::Vec3 at = w.position(walker);
    Reach r{rt::distance(at, target), 0};
    size_t n = patrol.patrolPoints.size();
    // With two waypoints the legs lead to points 0, 1 and 0 again; the last one covers the way
    // back, which the first leg, coming from the start, does not.
    for (size_t leg = 0; leg < n + 1; ++leg) { // once round, and back to the first waypoint
        rt::Vec3 next = w.position(patrol.patrolPoints[leg % n]);
        rt::Vec3 way = next - at;
        float len = rt::length(way);
        // A leg of 3 units ends 2.5 along it, and the next leg begins there, not at the waypoint.
        // A leg of 0.5 or less leaves the walker where it is, which also keeps a zero vector from
        // being normalized.
        rt::Vec3 stop = len > arrival ? at + rt::normalized(way) * (len - arrival) : at;
        r.nearest = std::min(r.nearest, distance_to_segment(target, at, stop));
        r.farthest = std::max(r.farthest, rt::distance(stop, target));
        at = stop;
    }
    return r;
}

// Patrols walk straight through anything, so their routes must keep clear of the set's
// solid boxes: the first box a leg of the route runs into, if any.
constexpr float walker_radius = 0.25f;

// Returns the box's name and the waypoint being walked to, or an empty string when the route is
// clear. Like reach_of, it needs at least one waypoint.
std::string wall_on_route(rt::World& w, rt::ObjectId walker, const PatrolBehavior& patrol) {
    constexpr float arrival = 0.5f;
    std::vector<std::pair<rt::ObjectId, rt::Box>> solids;
    // The boxes are gathered once, before the legs are walked, and inactive objects are left out
    // because they block nothing at load.
    for (rt::ObjectId id : w.objects())
        if (rt::Look* look = w.look(id); look && look->solid && w.active(id))
            solids.push_back({id, rt::box_of(w, id)});
    rt::Vec3 at = w.position(walker);
    size_t n = patrol.patrolPoints.size();
    for (size_t leg = 0; leg < n + 1; ++leg) {
        rt::Vec3 next = w.position(patrol.patrolPoints[leg % n]);
        rt::Vec3 way = next - at;
        float len = rt::length(way);
        rt::Vec3 stop = len > arrival ? at + rt::normalized(way) * (len - arrival) : at;
        // Boxes are tried one at a time so that the blocking one can be named. A box counts when
        // it overlaps the body's height, measured from where the leg begins; the strict comparison
        // lets a floor slab whose top is exactly at the feet pass.
        for (const auto& [id, box] : solids)
            if (box.max.y > at.y && box.min.y < at.y + rt::Solids::body_height &&
                !rt::straight_way({box}, at, stop, walker_radius))
                return std::string(w.name(id)) + ", on the way to " +
                       std::string(w.name(patrol.patrolPoints[leg % n]));
        at = stop;
    }
    return {};
}

// Reads a script's field through its class description, since a need names its walker and target
// as text. A missing field or one of another kind gives a default id; the kind check must come
// before the cast.
rt::ObjectId object_field(rt::Script& s, const char* name) {
    const rt::FieldDesc* f = s.script_class().find_field(name);
    if (!f || f->kind != rt::FieldKind::object) return {};
    return *static_cast<rt::ObjectId*>(f->address(s));
}

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

std::vector<SceneFinding> check_patrol_routes(const rt::SceneLibrary& scenes,
                                              std::span<const rt::ScriptClass* const> classes) {
    std::vector<SceneFinding> findings;
    for (int index = 0; index < scenes.count(); ++index) {
        // Preferences and session are made anew for each scene, so nothing one scene's loading
        // stores can affect the next.
        rt::MemoryPreferences prefs;
        app::Session session({scenes, classes, prefs});
        rt::World& w = session.world();
        w.load_now(index);
        auto say = [&](std::string problem) {
            findings.push_back({index, std::string(scenes.name(index)), std::move(problem)});
        };
        for (rt::ObjectId id : w.objects()) {
            // A patrol without waypoints is passed over here; it is reported below if some script
            // waits for it.
            if (auto* patrol = w.script_on<PatrolBehavior>(id); patrol && !patrol->patrolPoints.empty())
                if (std::string wall = wall_on_route(w, id, *patrol); !wall.empty())
                    say(std::string(w.name(id)) + "'s patrol route walks through " + wall);
            for (rt::ScriptId sid : w.scripts_of(id)) {
                rt::Script* s = w.get(sid);
                for (const rt::PatrolNeed& need : s->script_class().patrol_needs) {
                    rt::ObjectId walker = object_field(*s, need.walker);
                    rt::ObjectId target = object_field(*s, need.target);
                    auto* patrol = w.script_on<PatrolBehavior>(walker);
                    std::string who =
                        std::string(need.walker) + " ('" + std::string(w.name(walker)) + "')";
                    // This must come before reach_of, which cannot take an empty route. The other
                    // needs of the script are still checked.
                    if (!patrol || patrol->patrolPoints.empty()) {
                        say(who + " has no patrol route, but " + s->script_class().name +
                            " waits for it near " + need.target);
                        continue;
                    }
                    Reach r = reach_of(w, walker, *patrol, w.position(target));
                    // Equality passes in both directions. For a distance of 2, a nearest approach
                    // of 2.4 is reported; for a need to get beyond 5, so is a farthest stop of
                    // 4.2. The comparison uses the full values, and rounding to two decimals
                    // affects just the message.
                    if (!need.beyond && r.nearest > need.distance)
                        say(who + "'s patrol route comes no closer than " + number(r.nearest) +
                            " to " + need.target + ", but the level waits for it within " +
                            number(need.distance));
                    if (need.beyond && r.farthest < need.distance)
                        say(who + "'s patrol route gets no farther than " + number(r.farthest) +
                            " from " + need.target + ", but the level waits for it at " +
                            number(need.distance) + " or more");
                }
            }
        }
    }
    return findings;
}
