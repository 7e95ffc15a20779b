/*
 * Runs a PatrolBehavior in a small test world and compares its state, position, facing and clip
 * fades with values worked out by hand. A fixture test describes a route, start() builds the scene
 * and attaches the trace, frames() advances time, and small helpers read the world back. start()
 * has to come first, because the walker's id and the patrol pointer are filled in while the scene
 * is built. A walk ends once the walker is less than 0.5 from its waypoint, and a stop then runs
 * down before the next waypoint is taken, so many tests count frames until one state gives way to
 * the other.
 */
#include "anim_trace.h"
#include "support.h"

#include "characters/PatrolBehavior.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using rt::Vec3;
using State = PatrolBehaviorState;

// Tests write a route in place with designated initialisers and name only what differs from these
// defaults; C++ requires the names in the order declared here.
struct Route {
    Vec3 start;
    std::vector<Vec3> points;
    float speed = 1;
    // Equal bounds leave nothing to chance: a stop lasts 1 s, four frames down to zero and a fifth
    // to go below it.
    float min = 1, max = 1;
    bool enabled = true;
    std::vector<std::string> walk{"walk_a", "walk_b"};
    std::vector<std::string> idle{"idle_a", "idle_b"};
};

// Frames of 0.25 s keep positions exact: a walker at speed 1 steps 0.25 a frame.
constexpr float dt = 0.25f;

// A walker with its route, its clips and its patrol.
struct Ward {
    // Declared before tw, so it is destroyed after the world that reports to it.
    test::AnimTrace trace;
    test::TestWorld tw;
    // Borrowed from the world that add_script adds it to; null until start() has built the scene.
    PatrolBehavior* patrol = nullptr;
    rt::ObjectId walker;

    // The trace is attached after the world has started, so trace.fades holds what the frames ask
    // for and nothing from the building of the scene.
    rt::World& start(const Route& r, uint64_t seed = 1) {
        // The builder is stored in tw.scenes, so it keeps its own copy of the route instead of a
        // reference to the caller's temporary.
        tw.scenes.add("ward", [this, r](rt::World& w) {
            std::vector<rt::ObjectId> points;
            for (size_t i = 0; i < r.points.size(); ++i) {
                points.push_back(w.create_object("P" + std::to_string(i)));
                w.set_position(points.back(), r.points[i]);
            }
            walker = w.create_object("Walker");
            w.set_position(walker, r.start);
            w.add_clips(walker).clips = {"walk_a", "walk_b", "idle_a", "idle_b"};
            // The cast holds because the descriptor passed in is PatrolBehavior's own. The fields
            // below are set before the first frame runs.
            patrol = static_cast<PatrolBehavior*>(
                w.add_script(walker, PatrolBehavior::descriptor(), r.enabled));
            patrol->patrolPoints = points;
            patrol->patrolWalkSpeed = r.speed;
            patrol->patrolWalkAnimationList = r.walk;
            patrol->patrolIdleAnimationList = r.idle;
            patrol->delayAtPatrolPointMin = r.min;
            patrol->delayAtPatrolPointMax = r.max;
        });
        rt::World& w = tw.start(0, seed);
        w.trace().add(trace);
        return w;
    }
    ~Ward() {
        // A Ward that was not started has no world to detach the trace from.
        if (tw.world) tw->trace().remove(trace);
    }
    void frames(int n, float step = dt) { tw.frames(n, step); }
    Vec3 at() { return tw->position(walker); }
    Vec3 point(int i) { return tw->position(patrol->patrolPoints[static_cast<size_t>(i)]); }
    std::string playing() { return std::string(tw->clips(walker)->playing()); }
    // Frames until the state changes, at most limit.
    int frames_until_not(State s, int limit = 1000) {
        // If the state does not change, the loop ends at limit with the state as it was, and the
        // test's next check fails instead of hanging. A state that already differs gives 0 without
        // running a frame.
        int n = 0;
        while (patrol->state() == s && n < limit) {
            frames(1);
            ++n;
        }
        return n;
    }
};

// Ward is separate from the fixture so that one test body can also build several of its own.
struct PatrolTest : ::testing::Test, Ward {};

bool is_walk(const std::string& c) {
    return c == "walk_a" || c == "walk_b";
}
bool is_idle(const std::string& c) {
    return c == "idle_a" || c == "idle_b";
}

TEST(PatrolFields, DeclaredInOrderWithTheirDefaults) {
    const rt::ScriptClass& cls = PatrolBehavior::descriptor();
    std::vector<std::string> names;
    for (const rt::FieldDesc& f : cls.fields)
        names.emplace_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"patrolPoints", "patrolWalkSpeed",
                                               "patrolWalkAnimationList", "patrolIdleAnimationList",
                                               "delayAtPatrolPointMin", "delayAtPatrolPointMax"}));
    EXPECT_EQ(cls.find_field("patrolPoints")->kind, rt::FieldKind::object_list);
    EXPECT_EQ(cls.find_field("patrolWalkAnimationList")->kind, rt::FieldKind::clip_list);
    EXPECT_EQ(cls.find_field("patrolIdleAnimationList")->kind, rt::FieldKind::clip_list);
    EXPECT_TRUE(cls.ops.empty());
    // An instance made through the descriptor shows the class's own defaults, which differ from
    // those of Route.
    auto fresh = cls.make();
    auto& p = static_cast<PatrolBehavior&>(*fresh);
    EXPECT_EQ(p.patrolWalkSpeed, 2.0f);
    EXPECT_EQ(p.delayAtPatrolPointMin, 2.0f);
    EXPECT_EQ(p.delayAtPatrolPointMax, 5.0f);
}

TEST_F(PatrolTest, FirstRunHeadsForWaypointZeroWithAWalkingClip) {
    start({.start = {0, 0, 0}, .points = {{4, 0, 0}, {4, 0, 4}}});
    // One step of 0.25 leaves 3.75 to go, so the walk is still under way and the stop timer reads
    // -1.
    frames(1);
    EXPECT_EQ(patrol->state(), State::MovingToNextPatrolPoint);
    EXPECT_EQ(patrol->destination_index(), 0);
    EXPECT_EQ(patrol->stop_left(), -1.0f);
    EXPECT_EQ(at(), (Vec3{0.25f, 0, 0}));
    EXPECT_EQ(tw->forward(walker), (Vec3{1, 0, 0}));
    ASSERT_EQ(trace.fades.size(), 1u);
    EXPECT_TRUE(is_walk(trace.fades[0].clip));
    EXPECT_EQ(trace.fades[0].fade, 0.2f);
}

TEST_F(PatrolTest, WalksTheRouteInOrderAndRoundAgain) {
    start({.start = {0, 0, 0}, .points = {{2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, .speed = 2});
    std::vector<int> arrivals;
    // Five arrivals on three waypoints pass the end of the list once. During a stop the index
    // still names the waypoint reached; the next one is taken when the stop ends.
    for (int n = 0; n < 5; ++n) {
        frames_until_not(State::MovingToNextPatrolPoint);
        arrivals.push_back(patrol->destination_index());
        EXPECT_LT(rt::distance(at(), point(arrivals.back())), 0.5f);
        EXPECT_TRUE(is_idle(trace.fades.back().clip));
        EXPECT_EQ(trace.fades.back().fade, 0.2f);
        frames_until_not(State::WaitingForNextMove);
        EXPECT_TRUE(is_walk(playing()));
    }
    EXPECT_EQ(arrivals, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST_F(PatrolTest, PlacedOnWaypointZeroArrivesInItsFirstStepThenHeadsForTheNext) {
    start({.start = {1, 0, 1}, .points = {{1, 0, 1}, {1, 0, 5}}});
    frames(1);
    EXPECT_EQ(patrol->state(), State::WaitingForNextMove);
    EXPECT_EQ(at(), (Vec3{1, 0, 1}));
    EXPECT_TRUE(is_idle(playing()));
    frames_until_not(State::WaitingForNextMove);
    EXPECT_EQ(patrol->destination_index(), 1);
    EXPECT_TRUE(is_walk(playing()));
    frames(1);
    EXPECT_EQ(at(), (Vec3{1, 0, 1.25f}));
}

TEST_F(PatrolTest, OneWaypointIsReachedAgainRightAfterEveryStop) {
    start({.start = {0, 0, 0}, .points = {{1, 0, 0}}});
    frames_until_not(State::MovingToNextPatrolPoint);
    Vec3 stand = at();
    for (int stop = 0; stop < 3; ++stop) {
        frames_until_not(State::WaitingForNextMove);
        EXPECT_EQ(patrol->destination_index(), 0);
        // After waypoint 0 comes 0 again, and the walker already stands within 0.5 of it, so the
        // moving state lasts a single frame.
        EXPECT_EQ(frames_until_not(State::MovingToNextPatrolPoint), 1);
        EXPECT_LT(rt::distance(at(), point(0)), 0.5f);
    }
    EXPECT_LT(rt::distance(at(), stand), 0.5f);
}

TEST_F(PatrolTest, AFrameLongerThanTheRemainingStopEndsItAndTheWalkFollows) {
    start({.start = {0, 0, 0}, .points = {{0.25f, 0, 0}, {0.25f, 0, 4}}});
    // One step of 0.25 lands on the waypoint and starts the 1 s stop; the two frames after it
    // leave 0.5.
    frames(1);
    ASSERT_EQ(patrol->state(), State::WaitingForNextMove);
    frames(2);
    EXPECT_EQ(patrol->stop_left(), 0.5f);
    Vec3 stand = at();
    // With 0.5 s left, a frame of 2 s ends the stop, but the 1.5 s over are not walked: the
    // position stays the same.
    frames(1, 2.0f);
    EXPECT_EQ(patrol->state(), State::MovingToNextPatrolPoint);
    EXPECT_EQ(patrol->destination_index(), 1);
    EXPECT_EQ(at(), stand);
    frames(1);
    EXPECT_EQ(at(), (stand + Vec3{0, 0, 0.25f}));
}

TEST_F(PatrolTest, EqualShortestAndLongestStopsLastExactlyThatLong) {
    start({.start = {0, 0, 0}, .points = {{1, 0, 0}, {1, 0, 1}}, .min = 1.5f, .max = 1.5f});
    for (int stop = 0; stop < 4; ++stop) {
        frames_until_not(State::MovingToNextPatrolPoint);
        EXPECT_EQ(patrol->stop_left(), 1.5f);
        float waited = static_cast<float>(frames_until_not(State::WaitingForNextMove)) * dt;
        // The frames add up to the stop exactly; it ends only once less than nothing is left.
        EXPECT_GT(waited, 1.5f);
        // In frames of 0.25 s the two bounds allow one count, seven frames or 1.75 s: six take the
        // timer from 1.5 to 0 and the seventh takes it below.
        EXPECT_LE(waited, 1.5f + dt);
    }
}

// Four units a second at 0.25 s a frame is a step of 1.0: past a waypoint 1.5 away
// without coming within 0.5, then back onto it with a shorter frame.
TEST_F(PatrolTest, AFastWalkerStepsPastTheWaypointAndTurnsBack) {
    start({.start = {0, 0, 0}, .points = {{1.5f, 0, 0}, {1.5f, 0, 9}}, .speed = 4});
    // The walker stands at 1.0 and then at 2.0, both exactly 0.5 from the waypoint, which does not
    // count as an arrival.
    frames(2);
    EXPECT_EQ(at(), (Vec3{2, 0, 0}));
    EXPECT_EQ(patrol->state(), State::MovingToNextPatrolPoint);
    frames(1, 0.125f);
    EXPECT_EQ(tw->forward(walker), (Vec3{-1, 0, 0}));
    EXPECT_EQ(at(), (Vec3{1.5f, 0, 0}));
    EXPECT_EQ(patrol->state(), State::WaitingForNextMove);
}

TEST_F(PatrolTest, ADestinationAboveTiltsTheWalker) {
    start({.start = {0, 0, 0}, .points = {{0, 3, 4}}});
    // The waypoint is 5 away, so the direction is 3/5 up and 4/5 along z; a step of 0.25 makes
    // that 0.15 and 0.2.
    frames(1);
    Vec3 f = tw->forward(walker);
    EXPECT_FLOAT_EQ(f.y, 0.6f);
    EXPECT_FLOAT_EQ(f.z, 0.8f);
    EXPECT_FLOAT_EQ(at().y, 0.15f);
    EXPECT_FLOAT_EQ(at().z, 0.2f);
}

TEST_F(PatrolTest, DisabledWhileWaitingItKeepsTheRemainingStop) {
    rt::World& w =
        start({.start = {0, 0, 0}, .points = {{0.25f, 0, 0}, {4, 0, 0}}, .min = 2, .max = 2});
    // The first frame arrives and starts the 2 s stop; the other two leave 1.5.
    frames(3);
    ASSERT_EQ(patrol->state(), State::WaitingForNextMove);
    float left = patrol->stop_left();
    size_t fades = trace.fades.size();
    w.set_enabled(*patrol, false);
    // Forty frames are 10 s, far more than the stop has left, so a timer that ran on while
    // disabled would show.
    frames(40);
    EXPECT_EQ(patrol->stop_left(), left);
    w.set_enabled(*patrol, true);
    EXPECT_EQ(patrol->stop_left(), left);
    EXPECT_EQ(patrol->state(), State::WaitingForNextMove);
    frames(1);
    EXPECT_EQ(patrol->stop_left(), left - dt);
    EXPECT_EQ(patrol->destination_index(), 0);
    EXPECT_EQ(trace.fades.size(), fades); // no fresh first run, no fresh clip
}

TEST_F(PatrolTest, DisabledWhileWalkingItStandsAndThenWalksOn) {
    rt::World& w = start({.start = {0, 0, 0}, .points = {{4, 0, 0}}});
    frames(2);
    w.set_enabled(*patrol, false);
    frames(10);
    EXPECT_EQ(at(), (Vec3{0.5f, 0, 0}));
    w.set_enabled(*patrol, true);
    frames(1);
    EXPECT_EQ(at(), (Vec3{0.75f, 0, 0}));
    EXPECT_EQ(trace.fades.size(), 1u);
}

TEST_F(PatrolTest, APatrolThatStartsDisabledBeginsWhenFirstEnabled) {
    rt::World& w = start({.start = {0, 0, 0}, .points = {{4, 0, 0}}, .enabled = false});
    frames(5);
    EXPECT_EQ(at(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(trace.fades.empty());
    w.set_enabled(*patrol, true);
    frames(1);
    EXPECT_EQ(at(), (Vec3{0.25f, 0, 0}));
    ASSERT_EQ(trace.fades.size(), 1u);
    EXPECT_TRUE(is_walk(trace.fades[0].clip));
}

TEST_F(PatrolTest, AWaypointThatMovesIsFollowed) {
    rt::World& w = start({.start = {0, 0, 0}, .points = {{4, 0, 0}}});
    frames(2);
    rt::ObjectId p0 = patrol->patrolPoints[0];
    // The walker is at x 0.5, so the new place lies straight along z and the direction comes out
    // as exactly (0, 0, 1).
    w.set_position(p0, {0.5f, 0, 3});
    frames(1);
    EXPECT_EQ(tw->forward(walker), (Vec3{0, 0, 1}));
    EXPECT_EQ(at(), (Vec3{0.5f, 0, 0.25f}));
    // Arrival is measured against where the waypoint stands after it moved.
    w.set_position(p0, at() + Vec3{0, 0, 0.5f});
    frames(1);
    EXPECT_EQ(patrol->state(), State::WaitingForNextMove);
}

struct Drawn {
    std::vector<std::string> clips;
    std::vector<float> stops;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

TEST_F(PatrolTest, TheSameSeedGivesTheSameClipsAndStops) {
    auto run = [](uint64_t seed) {
        // A Ward for each run gives it a new world, a newly seeded random source and an empty
        // trace.
        Ward t;
        t.start({.start = {0, 0, 0},
                 .points = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                 .speed = 4,
                 .min = 0.5f,
                 .max = 1.5f},
                seed);
        Drawn r;
        for (int stop = 0; stop < 30; ++stop) {
            t.frames_until_not(State::MovingToNextPatrolPoint);
            // Read in the frame of arrival, the timer still holds the full length drawn for this
            // stop.
            r.stops.push_back(t.patrol->stop_left());
            t.frames_until_not(State::WaitingForNextMove);
        }
        for (const test::Fade& f : t.trace.fades)
            r.clips.push_back(f.clip);
        return r;
    };
    Drawn first = run(7);
    EXPECT_EQ(first, run(7));
    EXPECT_NE(first.stops, run(8).stops);
    for (float s : first.stops) {
        EXPECT_GE(s, 0.5f);
        EXPECT_LE(s, 1.5f);
    }
    // Every clip of both lists gets its turn, the last ones included.
    std::set<std::string> seen(first.clips.begin(), first.clips.end());
    EXPECT_EQ(seen, (std::set<std::string>{"idle_a", "idle_b", "walk_a", "walk_b"}));
}

TEST_F(PatrolTest, WithoutARouteTheCharacterStaysWhereItIs) {
    rt::World& w = start({.start = {2, 0, 3}, .points = {}});
    frames(50);
    EXPECT_EQ(at(), (Vec3{2, 0, 3}));
    EXPECT_EQ(patrol->state(), State::MovingToNextPatrolPoint);
    EXPECT_TRUE(trace.fades.empty());
    EXPECT_TRUE(w.diagnostics().empty());
}

TEST_F(PatrolTest, WithoutClipsTheRouteIsStillWalked) {
    rt::World& w =
        start({.start = {0, 0, 0}, .points = {{1, 0, 0}, {1, 0, 1}}, .walk = {}, .idle = {}});
    frames_until_not(State::MovingToNextPatrolPoint);
    frames_until_not(State::WaitingForNextMove);
    frames_until_not(State::MovingToNextPatrolPoint);
    EXPECT_EQ(patrol->destination_index(), 1);
    EXPECT_LT(rt::distance(at(), point(1)), 0.5f);
    EXPECT_TRUE(trace.fades.empty());
    EXPECT_EQ(playing(), "");
    EXPECT_TRUE(w.diagnostics().empty());
}

TEST_F(PatrolTest, AClipTheCharacterLacksIsReportedAndTheRouteGoesOn) {
    rt::World& w = start({.start = {0, 0, 0}, .points = {{1, 0, 0}, {1, 0, 1}}, .walk = {"limp"}});
    frames_until_not(State::MovingToNextPatrolPoint);
    // "limp" could not play, so the idle clip of the first stop is what is heard of here; when the
    // walk resumes, "limp" fails again and the idle clip stays on.
    EXPECT_TRUE(is_idle(playing()));
    frames_until_not(State::WaitingForNextMove);
    EXPECT_TRUE(is_idle(playing()));
    EXPECT_EQ(patrol->destination_index(), 1);
    ASSERT_FALSE(w.diagnostics().empty());
    EXPECT_NE(w.diagnostics().back().find("limp"), std::string::npos);
}

TEST_F(PatrolTest, AWaypointThatIsRemovedLeavesTheCharacterStanding) {
    rt::World& w = start({.start = {0, 0, 0}, .points = {{4, 0, 0}}});
    frames(2);
    // The id stays in patrolPoints but no longer names an object, so the walker keeps the 0.5 it
    // covered in two steps.
    w.remove(patrol->patrolPoints[0]);
    frames(10);
    EXPECT_EQ(at(), (Vec3{0.5f, 0, 0}));
}

} // namespace
