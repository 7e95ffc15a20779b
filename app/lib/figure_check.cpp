#include "app/lib/figure_check.h"

#include "engine/poses.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// What a figure may be inside of: the set's solid boxes and whatever carries a rest height.
struct Furniture {
    rt::ObjectId id;
    rt::Box box;
    float rest;     // its seat or top
    bool leg_room; // a desk or table, under whose top a seated figure's legs go
};

// A figure's rest is the furniture's when they meet within this, as scene files give heights;
// its hips may be as far out as its front edge.
constexpr float rest_tolerance = 0.05f;
constexpr float edge = 0.1f;

std::string_view pose_now(rt::World& w, rt::ObjectId id, const rt::Look& look,
                          const rt::SceneLibrary& scenes) {
    if (const rt::ClipPlayer* c = w.clips(id); c && c->current >= 0) {
        std::string_view pose = scenes.pose_of(c->playing(), &look);
        if (!pose.empty()) return pose;
    }
    return look.pose.empty() ? std::string_view{"idle"} : std::string_view{look.pose};
}

bool under(const Furniture& f, rt::Vec3 hips) {
    return hips.x >= f.box.min.x - edge &&
           hips.x <= f.box.max.x + edge && hips.z >= f.box.min.z - edge && hips.z <= f.box.max.z + edge;
}

} // namespace

std::vector<std::string> figure_clashes(rt::World& w, const rt::SceneLibrary& scenes) {
    std::vector<Furniture> furniture;
    std::vector<rt::ObjectId> figures;
    for (rt::ObjectId id : w.objects()) {
        const rt::Look* look = w.look(id);
        if (!look || !w.active(id)) continue;
        if (look->shape == "person") {
            figures.push_back(id);
        } else if (look->solid || look->rest) {
            rt::Box box = rt::box_of(w, id);
            bool table = look->shape == "desk" || look->shape == "table";
            furniture.push_back({id, box, look->rest ? *look->rest : box.max.y, table});
        }
    }
    std::vector<std::string> clashes;
    for (rt::ObjectId id : figures) {
        const rt::Look& look = *w.look(id);
        std::string_view pose = pose_now(w, id, look, scenes);
        std::string who = std::string(w.name(id)) + " (" + std::string(pose) + ")";
        rt::Posture posture = rt::posture_of(pose);
        bool resting = posture == rt::Posture::seated || posture == rt::Posture::lying;
        if (resting && !look.rest) {
            clashes.push_back(who + " sits or lies with no rest height");
            continue;
        }
        float rest = look.rest.value_or(0);
        rt::Vec3 feet = w.position(id);
        std::array<rt::Box, 3> parts;
        size_t count = rt::posed_volume(pose, feet, w.forward(id), rest, parts);
        bool seated_somewhere = false;
        for (const Furniture& f : furniture) {
            bool own_seat = look.rest && std::fabs(f.rest - rest) <= rest_tolerance;
            if (resting && own_seat && under(f, feet)) {
                seated_somewhere = true;
                continue;
            }
            // One who gets up from a seat stands at it and steps away past it.
            if (!resting && own_seat) continue;
            // A seated figure's legs (its parts after the body) go under a table above its lap.
            bool legs_fit = posture == rt::Posture::seated && f.leg_room && f.box.max.y > rest + 0.25f;
            for (size_t i = 0; i < (legs_fit ? 1 : count); ++i)
                if (rt::intersect(parts[i], f.box)) {
                    char at[48];
                    std::snprintf(at, sizeof at, " at (%.2f, %.2f, %.2f)", feet.x, feet.y, feet.z);
                    clashes.push_back(who + at + " is inside " + std::string(w.name(f.id)));
                    break;
                }
        }
        if (resting && !seated_somewhere)
            clashes.push_back(who + " rests on nothing at the height " + std::to_string(rest).substr(0, 4));
    }
    return clashes;
}
