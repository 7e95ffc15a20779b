// What the player sees in every level, checked over the whole walkthrough: at each
// camera cut the characters the story shows stand inside that camera's view with no
// wall or furniture between; every speech bubble opens where the camera sees it; the
// doctor never stands inside a solid box; no figure is inside furniture in its pose.

#include "app/classes.h"
#include "app/lib/autopilot.h"
#include "app/lib/figure_check.h"
#include "app/lib/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

// Cameras see 55 degrees from top to bottom, on a phone held sideways (16:9 at the least).
constexpr float half_height = 0.52057f; // tan 27.5°
// Both halves are measured per unit of depth: a camera looking at a point 4 units ahead sees about
// 2.08 up or down and 3.70 to either side. A screen wider than 16:9 sees more, so what passes here
// is inside its picture too.
constexpr float half_width = half_height * 16 / 9;
constexpr float person_middle = 1.2f; // where a person is looked for, above their feet

rt::Vec3 cross(rt::Vec3 a, rt::Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(rt::Vec3 a, rt::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Empty when the camera sees the point; otherwise why not.
std::string seen_by(rt::World& w, rt::ObjectId camera, rt::Vec3 p) {
    rt::Vec3 eye = w.position(camera), f = w.forward(camera);
    // With the camera facing +z this gives +x. The product shortens as the camera tilts, hence the
    // normalizing; a camera looking straight up or down would leave it with no length at all.
    rt::Vec3 right = rt::normalized(cross({0, 1, 0}, f));
    rt::Vec3 up = cross(f, right);
    rt::Vec3 d = p - eye;
    // Depth is the distance along the view direction, not the straight distance to the point,
    // since the picture widens with the former.
    float depth = dot(d, f);
    // The margin also counts a point less than 0.1 in front of the lens as unseen, and it keeps
    // depth positive for the two comparisons below.
    if (depth <= 0.1f) return "behind the camera";
    if (std::fabs(dot(d, right)) > depth * half_width) return "outside the picture, to the side";
    if (std::fabs(dot(d, up)) > depth * half_height) return "outside the picture, above or below";
    // The ray gives the fraction of the way to the point at which a box is first met, and 1 when
    // nothing is in between. A box that holds the point itself does not count.
    if (w.solids().ray(w, eye, p) < 1) return "hidden behind a solid box";
    return {};
}

// Only people are raised, because their position is at their feet; a bubble or a board is looked
// for at its own position. The id must belong to an object that exists.
rt::Vec3 looked_for(rt::World& w, rt::ObjectId id) {
    rt::Vec3 p = w.position(id);
    rt::Look* look = w.look(id);
    if (look && look->shape == "person") p.y += person_middle;
    return p;
}

// Names are matched exactly as the scene files spell them, so "player" and "Player" are different
// objects.
struct Cut {
    const char* camera;
    std::vector<const char*> shows;
};

// Two neighbouring cuts never name the same camera, because the watcher records a camera only when
// it differs from the one before.
struct LevelShots {
    int level;
    std::vector<Cut> cuts; // in the order the walkthrough passes them
};

const LevelShots shots[] = {
    {1,
     {{"player_camera", {"player"}},
      {"Talking_Camera", {"Nurse", "player"}},
      {"player_camera", {"player"}},
      {"OnList_Camera", {"player"}},
      {"Hospital_Camera", {"player", "Nurse"}}}},
    {2,
     {{"player_camera", {"player"}},
      {"Office_camera", {"sitting_Doctor"}},
      {"Maid_Camera", {"Maid"}},
      {"Office_camera", {"sitting_Doctor", "Maid"}},
      {"Hospital_Camera", {"sitting_Doctor", "Maid"}}}},
    {3,
     {{"Office_camera", {"sitting_Doctor"}},
      {"Patient_camera", {"Patient_1"}},
      {"Hospital_Camera", {"Patient_Sit", "Sitting_with_patient"}}}},
    {4,
     {{"Patient_camera", {"Patient"}},
      {"person_Camera", {"Person_1"}},
      {"Office_camera", {"sitting_Doctor", "Person_1"}},
      {"person_Camera", {"Person_1"}}}},
    {5,
     {{"player_camera", {"Player"}},
      {"Common_roon_cam", {"sitting_Doctor", "SeniorDoctor"}},
      {"Hospital_Camera", {"sitting_Doctor", "SeniorDoctor"}}}},
    {6,
     {{"player_camera", {"Player"}},
      {"meeting_room_cam", {"sitting_Doctor1", "sitting_Doctor2"}},
      {"Hospital_Camera", {"sitting_Doctor1"}}}},
    {7,
     {{"player_camera", {"Player"}},
      {"Ward_Camera1", {"Ward_Nurse1", "Ward_Doctor1"}},
      {"patient_lying_camera", {"Ward_Patient"}},
      {"Hospital_Camera", {"Ward_Nurse1", "Ward_Doctor1"}}}},
    {8,
     {{"player_camera", {"Player"}},
      {"Office_Camera", {"Sitting_Doctor_Office"}},
      {"player_camera", {"Player"}},
      {"Hospital_Camera", {"Player", "Emergency_room_Patient"}}}},
    {9,
     {{"Office_camera", {"sitting_Doctor", "Patient_2"}},
      {"player_camera", {"player"}},
      {"medical_Store_Camera", {"Medical_store_doctor", "Medical_store_patient"}},
      {"Hospital_Camera", {"Medical_store_doctor"}}}},
    {10,
     {{"player_camera", {"Player"}},
      {"teaching_Camera", {"Sitting_Doctor", "Intern1", "Intern2", "Intern3"}},
      {"Hospital_Camera",
       {"Team_Nurse", "Team_Maid", "Team_You", "Team_SeniorDoctor", "Team_WardNurse",
        "Team_Shopkeeper", "ThanksBoard"}}}},
};

// GoogleTest finds this by its name and argument type; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const LevelShots& shots, std::ostream* out) { *out << "level " << shots.level; }

// Runs after each frame and compares it with what earlier frames left in its fields. It holds the
// scene library and the problem list by reference, so both must outlive it.
class Watcher {
public:
    Watcher(int level, const rt::SceneLibrary& scenes, std::vector<std::string>& problems)
        : level_(level), scenes_(scenes), problems_(problems) {}

    std::vector<std::string> cameras; // the cameras seen, in order

    void operator()(rt::World& w, const LevelShots& expected) {
        // Frames spent in other scenes, such as the one loaded before the level, must not add
        // cameras or problems.
        if (w.active_scene_index() != level_) return;
        rt::ObjectId seen = w.seen_camera();
        // A frame without a seen camera is no cut and leaves last_ alone, so the same camera
        // coming back after such a gap is not recorded again.
        if (seen && !(seen == last_)) {
            for (const char* name : waiting_)
                problem(w, std::string(name) + " is not shown while " +
                               std::string(w.name(last_)) + " is seen");
            waiting_.clear();
            last_ = seen;
            cameras.emplace_back(w.name(seen));
            // The new camera's place in the list picks the expected cut. Where the names differ
            // nothing is waited for, and the comparison of whole lists in the test reports the
            // difference.
            size_t k = cameras.size() - 1;
            if (k < expected.cuts.size() && cameras.back() == expected.cuts[k].camera)
                waiting_ = expected.cuts[k].shows;
        }
        // A character the cut is about may come on a frame after the cut itself.
        std::erase_if(waiting_, [&](const char* name) {
            // A name that is missing or hidden stays on the list for the next frame. Once active
            // it is checked a single time and dropped, even when the camera does not see it, so
            // one failure is not repeated on later frames.
            rt::ObjectId id = w.find_object(name);
            if (!id || !w.active(id)) return false;
            shown(w, seen, name);
            return true;
        });
        std::set<std::string> open;
        for (rt::ObjectId id : w.objects()) {
            rt::Look* look = w.look(id);
            if (!look || !w.active(id)) continue;
            std::string name(w.name(id));
            if (look->shape == "bubble") {
                open.insert(name);
                // Bubbles shown from the start are seen when the story gets there.
                if (started_ && !bubbles_.count(name) && seen) shown(w, seen, name.c_str());
            }
            if (look->solid) solid_.push_back(id);
        }
        started_ = true;
        // Replacing the set, instead of adding to it, means a bubble that closes and opens again
        // is checked again.
        bubbles_ = std::move(open);
        // The levels spell the doctor's object in either way, so both names are tried.
        for (const char* walker : {"player", "Player"}) {
            rt::ObjectId doctor = w.find_object(walker);
            if (!doctor || !w.active(doctor)) continue;
            // Radius 0 tests the doctor's centre line only, from the feet up to body height:
            // brushing against a box is allowed, standing in it is not.
            for (rt::ObjectId id : solid_)
                if (rt::overlaps(rt::box_of(w, id), w.position(doctor), 0, rt::Solids::body_height))
                    problem(w, "the doctor stands inside " + std::string(w.name(id)));
        }
        // The list is gathered anew on the next frame; otherwise boxes hidden since then would
        // still be tested.
        solid_.clear();
        for (std::string& clash : figure_clashes(w, scenes_))
            if (clashes_.insert(clash).second) problem(w, clash);
    }

    // The last cut has no later cut to report its missing characters, so this must run once the
    // walkthrough is over.
    void finish(rt::World& w) {
        for (const char* name : waiting_) problem(w, std::string(name) + " is never shown");
    }

private:
    void shown(rt::World& w, rt::ObjectId camera, const char* name) {
        rt::ObjectId id = w.find_object(name);
        std::string why = seen_by(w, camera, looked_for(w, id));
        if (!why.empty())
            problem(w, std::string(name) + " under " + std::string(w.name(camera)) + ": " + why);
    }
    void problem(rt::World& w, std::string what) {
        char at[32];
        std::snprintf(at, sizeof at, " (at %.2f s)", w.now());
        // The list stops at 20 entries, so a doctor standing in a box for hundreds of frames does
        // not flood the output.
        if (problems_.size() < 20) problems_.push_back("level " + std::to_string(level_) + ": " + what + at);
    }

    int level_;
    const rt::SceneLibrary& scenes_;
    std::vector<std::string>& problems_;
    std::set<std::string> clashes_; // each told once, when it first happens
    rt::ObjectId last_;
    // The pointers lead to string literals in the table above, which live as long as the program.
    std::vector<const char*> waiting_;
    bool started_ = false;
    std::set<std::string> bubbles_;
    std::vector<rt::ObjectId> solid_;
};

class EveryLevel : public ::testing::TestWithParam<LevelShots> {};

TEST_P(EveryLevel, ShowsWhatTheStoryShowsAtEachCut) {
    const LevelShots& expected = GetParam();
    rt::SceneLibrary scenes =
        rt::SceneLibrary::open(HOSPITAL_SOURCE_DIR "/scenes", game_classes());
    rt::MemoryPreferences prefs;
    // Level 3, for example, gets unlock1 and unlock2 set, while level 1 gets nothing.
    for (int k = 1; k < expected.level; ++k)
        prefs.set("unlock" + std::to_string(k), 1);
    app::Session session({scenes, game_classes(), prefs, {}, 1});
    rt::World& w = session.world();
    w.load_now(0);
    std::vector<std::string> problems;
    Watcher watch(expected.level, scenes, problems);
    AutopilotOptions options;
    options.levels = {expected.level};
    // The watcher, the problem list and the expected shots are captured by reference; all of them
    // live until the test ends, well past the play.
    options.after_frame = [&](rt::World& world) { watch(world, expected); };
    std::vector<LevelReport> reports = play_levels(w, session.ads(), scenes, options);
    // An unfinished walkthrough stops the test here, since its camera list would be cut short and
    // would only repeat the same failure.
    ASSERT_TRUE(reports.front().completed) << reports.front().failure;
    std::vector<std::string> cameras;
    for (const Cut& c : expected.cuts) cameras.emplace_back(c.camera);
    // Comparing the full lists catches a missing, an extra and a misplaced cut alike.
    EXPECT_EQ(watch.cameras, cameras);
    // Must come before the loop below, or the characters still missing at the end would go
    // unreported.
    watch.finish(w);
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Sets, EveryLevel, ::testing::ValuesIn(shots),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

} // namespace
