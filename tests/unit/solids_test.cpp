// The set's solid boxes: the doctor slides along them, the way round them is found, and
// cameras follow whom they are told to; scene files carry `solid`, `role` and `follow`.

#include "app/lib/scenario.h"
#include "engine/host/scene_files.h"
#include "engine/movement_input.h"
#include "engine/wayfinding.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// A floor with one wall: 4 long along x, 0.2 thick, standing at z = 2.
void one_wall(rt::World& w) {
    // The wall covers x from -2 to 2 and z from 1.9 to 2.1; the numbers expected in the tests
    // below follow from these faces and the walker's radius.
    rt::ObjectId wall = w.create_object("Wall");
    w.set_position(wall, {0, 0, 2});
    rt::Look& look = w.add_look(wall);
    look.size = {4, 2.4f, 0.2f};
    look.solid = true;
    w.solids().add(w, wall);
}

// The walker asks to go from `from` to `to`; `expected` is where the walls let them end up.
struct SlideCase {
    const char* what;
    rt::Vec3 from, to, expected;
};

TEST(Solids, TheDoctorSlidesAlongAWallInsteadOfPassingThrough) {
    test::TestWorld t;
    t.scenes.add("Room", one_wall);
    rt::World& w = t.start();
    constexpr float r = 0.3f; // the wall's face at z 1.9, so the doctor stops at 1.6
    // A box acts as if grown by the radius on its sides. The near face moves from 1.9 to 1.6 and
    // the far one from 2.1 to 2.4, while the end moves from x 2 to 2.3, which is why a walk at x
    // 2.5 passes freely.
    const SlideCase cases[] = {
        {"walking straight into it stops at its face", {0, 0, 1}, {0, 0, 3}, {0, 0, 1.6f}},
        {"walking at a slant keeps the sideways part", {0, 0, 1}, {1, 0, 3}, {1, 0, 1.6f}},
        {"walking along it is not held back", {0, 0, 1.6f}, {1.5f, 0, 1.6f}, {1.5f, 0, 1.6f}},
        {"walking past its end is free", {2.5f, 0, 1}, {2.5f, 0, 3}, {2.5f, 0, 3}},
        {"from the far side it stops at the other face", {0, 0, 3}, {0, 0, 1}, {0, 0, 2.4f}},
        {"one who stands inside may walk out", {0, 0, 2}, {0, 0, 1}, {0, 0, 1}},
        {"one above it walks over it", {0, 2.5f, 1}, {0, 2.5f, 3}, {0, 2.5f, 3}},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Vec3 got = w.solids().slide(w, c.from, c.to, r);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
    }
    // The wall stays registered and is only made inactive, so this shows that the slide heeds the
    // present state and not the state at the time of adding.
    w.set_active(w.find_object("Wall"), false);
    EXPECT_EQ(w.solids().slide(w, {0, 0, 1}, {0, 0, 3}, r), (rt::Vec3{0, 0, 3}))
        << "a hidden wall stops nobody";
}

// The boxes a walk slides along are kept between changes of the set: after every change
// (a room shown or hidden, a wall or its room moved, a wall removed) they equal the boxes
// measured afresh, and a slide among them equals one among the fresh boxes.
TEST(Solids, KeptBoxesEqualFreshOnesWhateverTheStoryChanges) {
    test::TestWorld t;
    t.scenes.add("Wards", [](rt::World& w) {
        // Wall numbers run on through the rooms: room 2 holds Wall10 to Wall14. The walls are
        // children of their room, so hiding or moving a room has to reach the kept boxes of its
        // walls as well.
        for (int room = 0; room < 4; ++room) {
            rt::ObjectId r = w.create_object("Room" + std::to_string(room));
            w.set_position(r, {room * 6.0f, 0, 0});
            for (int k = 0; k < 5; ++k) {
                rt::ObjectId wall = w.create_object("Wall" + std::to_string(room * 5 + k), r);
                w.set_position(wall, {room * 6.0f + k - 2.0f, 0, k * 0.7f});
                rt::Look& look = w.add_look(wall);
                look.size = {1.5f, 2.4f, 0.3f};
                look.solid = true;
                w.solids().add(w, wall);
            }
        }
    });
    rt::World& w = t.start();
    // A fixed seed repeats the same run of changes, so the change number in a failure message can
    // be reached again.
    std::mt19937 random(7);
    // The name picked may be that of a wall removed in an earlier round.
    auto pick = [&](const char* kind, int count) {
        return w.find_object(kind + std::to_string(random() % count));
    };
    // The order of the boxes counts, not just their number and values.
    auto same_boxes = [](const std::vector<rt::Box>& a, const std::vector<rt::Box>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].min != b[i].min || a[i].max != b[i].max) return false;
        return true;
    };
    for (int change = 0; change < 400; ++change) {
        switch (random() % 5) {
        case 0: w.set_active(pick("Room", 4), random() % 2); break;
        case 1: w.set_active(pick("Wall", 20), random() % 2); break;
        case 2: w.set_position(pick("Room", 4), {float(random() % 30) - 5, 0, float(random() % 9) - 4}); break;
        case 3: w.set_position(pick("Wall", 20), {float(random() % 30) - 5, 0, float(random() % 9) - 4}); break;
        // One round in five comes here and one in eight of those removes, which makes about ten
        // removals in 400 rounds and leaves most of the 20 walls for the other changes.
        case 4: if (random() % 8 == 0) w.remove(pick("Wall", 20)); break;
        }
        std::vector<rt::Box> fresh;
        w.solids().boxes(w, fresh);
        // Asking after each single change is what exposes a change that fails to renew the kept
        // boxes; with several changes in between, a later one could cover for it. The test stops
        // at the first difference, since the slides after it would compare unlike sets.
        ASSERT_TRUE(same_boxes(w.solids().kept_boxes(w), fresh)) << "after change " << change;
        // The walk runs from z -3 to 6 with a slant of 1.5 along x, long enough to cross the rows
        // of walls and to slide along what it meets.
        rt::Vec3 from{float(random() % 30) - 5, 0, -3}, to{from.x + 1.5f, 0, 6};
        rt::Vec3 kept = w.solids().slide(w, from, to, 0.3f);
        EXPECT_EQ(kept, rt::slide_among(fresh, from, to, 0.3f)) << "after change " << change;
    }
}

// The grid a walk looks its boxes up in leaves out no box that counts: over random sets
// (more boxes than one word of the grid holds, flat and long ones, some hidden) and random
// moves (short strides, long ones, ones starting right on a box's grown face, far-off and
// undefined ones), a slide and a blocked test equal those over every box, bit for bit.
TEST(Solids, TheGridGivesWhatAScanOfEveryBoxGives) {
    std::mt19937 random(11);
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    // Comparing bytes lets an undefined coordinate equal itself, which == never does for NaN, and
    // it tells -0 from 0.
    auto same_bits = [](rt::Vec3 a, rt::Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int set = 0; set < 30; ++set) {
        // Zero boxes is a possible draw, so the empty set is tested too.
        int count = static_cast<int>(random() % 150);
        test::TestWorld t;
        t.scenes.add("Ward", [&](rt::World& w) {
            for (int k = 0; k < count; ++k) {
                rt::ObjectId box = w.create_object("Box" + std::to_string(k));
                w.set_position(box, {uniform(-10, 10), uniform(-1, 1), uniform(-8, 8)});
                rt::Look& look = w.add_look(box);
                // A flat box has no thickness at all on one axis. A long one reaches up to 12
                // units and is at most 0.3 thick, so it can span many cells of a grid. The swap
                // below lays either kind along x or z.
                bool flat = random() % 10 == 0, long_wall = random() % 5 == 0;
                look.size = {flat ? 0 : uniform(0.1f, long_wall ? 12 : 2), uniform(0, 3),
                             uniform(0.1f, long_wall ? 0.3f : 2)};
                if (random() % 2) std::swap(look.size.x, look.size.z);
                look.solid = true;
                w.solids().add(w, box);
                // The box is hidden after it was registered, so the grid has to leave out a box it
                // has been told about.
                if (random() % 6 == 0) w.set_active(box, false);
            }
        });
        rt::World& w = t.start();
        std::vector<rt::Box> all;
        // Measured once per set, because the moves below change nothing in the world.
        w.solids().boxes(w, all);
        for (int move = 0; move < 1000; ++move) {
            float radius = random() % 8 == 0 ? 0 : uniform(0.05f, 1);
            rt::Vec3 from{uniform(-12, 12), uniform(-1, 2), uniform(-10, 10)};
            // An empty set has no box to choose, and a remainder by its size of zero would be
            // undefined.
            if (!all.empty() && random() % 2 == 0) { // right on a box's grown face
                const rt::Box& b = all[random() % all.size()];
                from.x = random() % 2 ? b.min.x - radius : b.max.x + radius;
                from.z = uniform(b.min.z - radius, b.max.z + radius);
                if (random() % 2) std::swap(from.x, from.z);
            }
            // A quarter of the moves may go up to 12 units on either axis, past many boxes at
            // once; the rest stay within 0.2, like the stride of a single frame.
            float stride = random() % 4 == 0 ? 12 : 0.2f;
            rt::Vec3 to{from.x + uniform(-stride, stride), from.y, from.z + uniform(-stride, stride)};
            // The first two moves of a set are the extreme ones: an undefined target, then a start
            // far beyond any box. C++ leaves the conversion of such floats to an integer
            // undefined, so a grid cannot simply turn them into cell numbers.
            if (move == 0) to.x = std::nanf("");
            if (move == 1) from = {1e30f, 0, -1e30f};
            SCOPED_TRACE("set " + std::to_string(set) + ", move " + std::to_string(move));
            EXPECT_TRUE(same_bits(w.solids().slide(w, from, to, radius),
                                  rt::slide_among(all, from, to, radius)));
            // The plain answer to compare with: the start is blocked when any box, grown by the
            // radius, overlaps it.
            bool blocked = std::any_of(all.begin(), all.end(), [&](const rt::Box& b) {
                return rt::overlaps(b, from, radius);
            });
            EXPECT_EQ(w.solids().blocked(w, from, radius), blocked);
        }
    }
}

TEST(Solids, TheMovementInputKeepsTheDoctorOutOfTheWall) {
    test::TestWorld t({&rt::MovementInput::descriptor()});
    t.scenes.add("Room", [](rt::World& w) {
        one_wall(w);
        rt::ObjectId doctor = w.create_object("player");
        w.add_script(doctor, rt::MovementInput::descriptor());
    });
    rt::World& w = t.start();
    rt::ObjectId doctor = w.find_object("player");
    // One call is enough: the direction is kept from frame to frame until it is changed.
    w.script_on<rt::MovementInput>(doctor)->steer({0, 0, 1});
    t.frames(120); // two seconds would carry him 6 units on
    // The wall's middle at 2, less half its thickness and the doctor's radius, gives 1.6. Many
    // frames of pushing must not creep past it.
    EXPECT_NEAR(w.position(doctor).z, 2 - 0.1f - 0.3f, 1e-5f);
    // Being held back must not turn him: he still faces the way he is steered.
    EXPECT_EQ(w.forward(doctor), (rt::Vec3{0, 0, 1}));
}

TEST(Solids, ARayStopsAtTheFirstBoxButNotAtTheOneHoldingItsEnd) {
    test::TestWorld t;
    t.scenes.add("Room", one_wall);
    rt::World& w = t.start();
    // The result is a fraction of the ray, not a distance: the face at 1.9 on a ray 4 long gives
    // 0.475.
    EXPECT_NEAR(w.solids().ray(w, {0, 1, 0}, {0, 1, 4}), 1.9f / 4, 1e-5f);
    EXPECT_EQ(w.solids().ray(w, {0, 3, 0}, {0, 3, 4}), 1) << "over the top";
    EXPECT_EQ(w.solids().ray(w, {0, 1, 0}, {0, 1, 2}), 1) << "the end stands inside the wall";
}

// A walk round the wall: every leg straight and clear, ending on the target.
void expect_clear_way(rt::World& w, rt::Vec3 from, rt::Vec3 to, float within, float radius) {
    // Mind the order: find_way takes the radius before the reach, while this helper takes the
    // reach first.
    std::optional<std::vector<rt::Vec3>> way = rt::find_way(w, from, to, radius, within);
    // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(way.has_value());
    std::vector<rt::Box> boxes;
    w.solids().boxes(w, boxes);
    // The way lists the corners without its start, so the first leg has to be measured from
    // `from`.
    rt::Vec3 at = from;
    for (rt::Vec3 corner : *way) {
        EXPECT_TRUE(rt::straight_way(boxes, at, corner, radius));
        at = corner;
    }
    // The distance is taken on the floor, without height. With a reach of 0.5 the walk may end up
    // to 0.5 away; a reach smaller than 0.25 is still allowed 0.25.
    EXPECT_LE(std::hypot(at.x - to.x, at.z - to.z), std::max(within, 0.25f));
}

TEST(Wayfinding, FindsTheWayRoundAWallAndStraightWhereNothingStandsBetween) {
    test::TestWorld t;
    t.scenes.add("Room", one_wall);
    rt::World& w = t.start();
    // At x 3 the walker is clear of the wall's end, which the radius moves from 2 to 2.3. The
    // answer is then the target alone, exactly as given, although a stop 0.5 short would do.
    std::optional<std::vector<rt::Vec3>> straight = rt::find_way(w, {3, 0, 0}, {3, 0, 4}, 0.3f, 0.5f);
    ASSERT_TRUE(straight.has_value());
    EXPECT_EQ(*straight, (std::vector<rt::Vec3>{{3, 0, 4}}));
    expect_clear_way(w, {0, 0, 0}, {0, 0, 4}, 0.5f, 0.3f);
    // No one can stand at z 2. The nearest free place in front is z 1.6, which is 0.4 away and so
    // within the reach of 1.0.
    expect_clear_way(w, {0, 0, 0}, {0, 0, 2}, 1.0f, 0.3f); // the target stands in the wall
}

TEST(Wayfinding, SaysSoWhenThereIsNoWay) {
    test::TestWorld t;
    t.scenes.add("Shut room", [](rt::World& w) {
        int k = 0;
        for (rt::Vec3 at : {rt::Vec3{0, 0, 2}, rt::Vec3{0, 0, -2}, rt::Vec3{2, 0, 0}, rt::Vec3{-2, 0, 0}}) {
            rt::ObjectId wall = w.create_object("Wall" + std::to_string(k++));
            w.set_position(wall, at);
            rt::Look& look = w.add_look(wall);
            // Walls placed at x 0 run along x, the other two along z. Each reaches 2.1 to either
            // side of its middle, as far as its neighbours' outer faces, so the corners leave no
            // gap.
            look.size = at.x == 0 ? rt::Vec3{4.2f, 2.4f, 0.2f} : rt::Vec3{0.2f, 2.4f, 4.2f};
            look.solid = true;
            w.solids().add(w, wall);
        }
    });
    rt::World& w = t.start();
    // The outer faces stand at 2.1, and ending within 0.5 of z 5 means reaching at least z 4.5, so
    // the walker would have to leave the room.
    EXPECT_FALSE(rt::find_way(w, {0, 0, 0}, {0, 0, 5}, 0.3f, 0.5f).has_value());
    // A target inside the same room is found, which shows that the refusal above comes from the
    // walls and not from the start.
    EXPECT_TRUE(rt::find_way(w, {0, 0, 0}, {1, 0, 1}, 0.3f, 0.5f).has_value());
}

TEST(CameraFollow, TheCameraKeepsItsPlaceBehindTheDoctorAndLooksAtHim) {
    test::TestWorld t;
    t.scenes.add("Room", [](rt::World& w) {
        rt::ObjectId doctor = w.create_object("player");
        rt::ObjectId camera = w.create_object("player_camera");
        w.set_camera(camera, true);
        // The offset puts the camera 8 above and 6 behind, along the world's axes. The last number
        // is the height above the doctor's position at which it looks, here his feet.
        w.camera_follow().add(w, {camera, doctor, {0, 8, -6}, 0});
    });
    rt::World& w = t.start();
    rt::ObjectId doctor = w.find_object("player"), camera = w.find_object("player_camera");
    w.set_position(doctor, {3, 0, 4});
    t.frames(1);
    // The doctor at (3, 0, 4) plus the offset (0, 8, -6). The camera is placed by the frame, not
    // by the move itself, so a frame must pass first.
    EXPECT_EQ(w.position(camera), (rt::Vec3{3, 8, -2}));
    // The line from camera to doctor is 8 down and 6 along, 10 in length, hence -0.8 and 0.6.
    EXPECT_NEAR(w.forward(camera).y, -0.8f, 1e-5f); // looking down 8 over 6 along
    EXPECT_NEAR(w.forward(camera).z, 0.6f, 1e-5f);
    // He is hidden before he is moved; in the other order the new place would still be reached
    // only on the next frame, but the case would be less plain to read.
    w.set_active(doctor, false);
    w.set_position(doctor, {9, 0, 9});
    t.frames(1);
    EXPECT_EQ(w.position(camera), (rt::Vec3{3, 8, -2})) << "a hidden doctor is not followed";
}

// A scenario's walk_to goes round a wall, and says so when the way is shut.
TEST(Wayfinding, ScenarioWalksGoRoundWallsOrSayThereIsNoWay) {
    std::vector<const rt::ScriptClass*> classes{&rt::MovementInput::descriptor()};
    test::CodeScenes scenes;
    auto room = [](bool shut) {
        // `shut` is captured by value because the builder returned here is called after room() has
        // ended.
        return [shut](rt::World& w) {
            one_wall(w);
            if (shut)
                for (float x : {-2.0f, 2.0f, 0.0f}) {
                    // West and East stand at x -2 and 2 and reach from z 1.9 to 6.1, North closes
                    // the far side at z 6, and the wall from one_wall closes the near side. The
                    // place at z 4 is inside, the doctor at the origin outside.
                    rt::ObjectId side = w.create_object(x < 0 ? "West" : x > 0 ? "East" : "North");
                    w.set_position(side, {x, 0, x == 0 ? 6.0f : 4.0f});
                    rt::Look& look = w.add_look(side);
                    look.size = x == 0 ? rt::Vec3{4.2f, 2.4f, 0.2f} : rt::Vec3{0.2f, 2.4f, 4.2f};
                    look.solid = true;
                    w.solids().add(w, side);
                }
            rt::ObjectId doctor = w.create_object("player");
            w.add_script(doctor, rt::MovementInput::descriptor());
            w.set_position(w.create_object("place_1"), {0, 0, 4});
        };
    };
    scenes.add("Open", room(false));
    scenes.add("Shut", room(true)); // four walls close the place off
    rt::MemoryPreferences prefs;
    auto run = [&](const char* scene) {
        // The scenario is built as JSON text and parsed, so the walk takes the same path as one
        // read from a scenario file.
        app::Scenario sc = app::parse_scenario(
            std::string(R"({"scene": ")") + scene + R"(", "steps": [{"walk_to": "place_1"}]})",
            "test.json", classes);
        return app::run_scenario(sc, {scenes, classes, prefs, {}, nullptr});
    };
    app::RunResult open = run("Open");
    EXPECT_TRUE(open.passed) << open.message << " frames " << open.frames;
    EXPECT_GT(open.frames, 60) << "the way round is longer than the 4 units straight through";
    app::RunResult shut = run("Shut");
    EXPECT_FALSE(shut.passed);
    // The whole message is compared: it names the step, the walker, the reach and the target,
    // which is what the writer of a scenario needs to find the cause.
    EXPECT_EQ(shut.message, R"(step 0 (walk_to): "player" finds no way to within 0.5 of "place_1" around the set's solid boxes)");
}

struct SetFilesTest : ::testing::Test {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files. The path ends in "scenes", so the clean-up removes its parent, which belongs to this
    // test alone.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("solids_test_" + std::to_string(getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
                                "scenes";
    // A run that was broken off may have left files under the same process id, so the folder is
    // cleared before the test as well as after it.
    void SetUp() override { std::filesystem::remove_all(dir.parent_path()); }
    void TearDown() override { std::filesystem::remove_all(dir.parent_path()); }
    void write_level(const std::string& objects) {
        std::filesystem::create_directories(dir);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a library opens it. A second call overwrites both files.
        std::ofstream(dir / "build.json") << R"({"scenes": ["Level.json"]})";
        std::ofstream(dir / "Level.json") << R"({"name": "Level", "objects": [)" + objects + "]}";
    }
    std::string refusal() {
        try {
            // Only a SceneError is caught; an exception of another type ends the test as a
            // failure.
            rt::SceneLibrary::open(dir, {});
        } catch (const rt::SceneError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(SetFilesTest, WallsRolesAndFollowingCamerasAreRead) {
    write_level(R"(
      { "name": "Wall", "position": [0, 0, 2], "look": { "shape": "wall", "size": [4, 2.4, 0.2], "solid": true } },
      { "name": "Nurse", "look": { "shape": "person", "role": "nurse", "pose": "sit" } },
      { "name": "Eye", "camera": true, "follow": { "object": "Nurse", "offset": [0, 5, -5], "look_height": 1.5 } })");
    rt::SceneLibrary lib = rt::SceneLibrary::open(dir, {});
    test::TestWorld t;
    // The TestWorld only lends its preferences and ads here; the world under test is built on the
    // library read from disk, which has to outlive it.
    rt::World w({{}, t.prefs, t.null_ads, lib});
    w.load_now(0);
    EXPECT_TRUE(w.look(w.find_object("Wall"))->solid);
    EXPECT_EQ(w.look(w.find_object("Nurse"))->role, "nurse");
    EXPECT_EQ(w.look(w.find_object("Nurse"))->pose, "sit");
    EXPECT_FALSE(w.look(w.find_object("Nurse"))->solid);
    // At z 1.8 the point is in front of the wall's face at 1.9, but nearer than the radius of 0.3,
    // so the box read from the file must block it.
    EXPECT_TRUE(w.solids().blocked(w, {0, 0, 1.8f}, 0.3f));
    w.step(1.0f / 60);
    // The Nurse has no position in the file and stands at the origin, so the camera lands on the
    // bare offset. The look height of 1.5 turns the camera but does not move it.
    EXPECT_EQ(w.position(w.find_object("Eye")), (rt::Vec3{0, 5, -5}));
}

// `where` is the path of the refused key within the level, and `expected` a part of the message
// that follows it.
struct BadSet {
    const char* objects;
    const char* where;
    const char* expected;
};

TEST_F(SetFilesTest, BadSetKeysAreRefusedNamingWhereAndWhat) {
    // Each entry has a single fault, so the refusal can come from nothing else. In the last one,
    // for example, the camera follows itself by a name that exists, which leaves the unknown key
    // as the reason.
    const BadSet cases[] = {
        {R"({ "name": "A", "look": { "role": "pilot" } })", "objects[0].look.role",
         "expected a role (doctor, nurse, patient, maid, visitor, intern, shopkeeper, staff), found \"pilot\""},
        {R"({ "name": "A", "look": { "solid": "yes" } })", "objects[0].look.solid", "expected true or false"},
        {R"({ "name": "A", "look": { "pose": "dance" } })", "objects[0].look.pose",
         "expected a pose (idle, walk, sit, talk, sit_talk, write, lie, wave, check), found \"dance\""},
        {R"({ "name": "A", "follow": { "object": "A" } })", "objects[0].follow",
         "expected a follow setting on a camera object"},
        {R"({ "name": "A", "camera": true, "follow": { "object": "B" } })", "objects[0].follow.object",
         "found \"B\" (no object of that name)"},
        {R"({ "name": "A", "camera": true, "follow": { } })", "objects[0].follow.object", "found nothing"},
        {R"({ "name": "A", "camera": true, "follow": { "object": "A", "behind": 3 } })", "objects[0].follow",
         "\"behind\""},
    };
    for (const BadSet& c : cases) {
        SCOPED_TRACE(c.objects);
        write_level(c.objects);
        std::string message = refusal();
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the file and the key.
        EXPECT_EQ(message.rfind(std::string("scenes/Level.json: ") + c.where + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

} // namespace

// Pause and completion panels are modal: the doctor stands while one shows, with the
// joystick still held, and walks on once it hides. A copy of such a panel holds him too.
TEST(MovementInput, AModalPanelHoldsTheDoctorStillWhileItShows) {
    test::TestWorld t({&rt::MovementInput::descriptor()});
    t.scenes.add("Room", [](rt::World& w) {
        w.add_script(w.create_object("player"), rt::MovementInput::descriptor());
        // The panel is created hidden, so the doctor is free to walk at first.
        w.set_modal(w.create_object("PausePanel", {}, false), true);
    });
    rt::World& w = t.start();
    rt::ObjectId doctor = w.find_object("player"), pause = w.find_object("PausePanel");
    auto* stick = w.script_on<rt::MovementInput>(doctor);
    stick->steer({1, 0, 0});
    t.frames(10);
    float walked = w.position(doctor).x;
    // Ten frames are a sixth of a second, which at 3 units a second carries him about 0.5; the
    // limit of 0.4 leaves room for rounding.
    EXPECT_GT(walked, 0.4f);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool held;
    };
    // Filled by the third case and removed by the fourth, so the cases depend on their order. It
    // is declared out here because both changes share it by reference.
    rt::ObjectId copy;
    Case cases[] = {
        {"pause shown", [&] { w.set_active(pause, true); }, true},
        {"pause hidden", [&] { w.set_active(pause, false); }, false},
        {"a copy shown", [&] { copy = w.spawn_copy(pause); w.set_active(copy, true); }, true},
        {"the copy removed", [&] { w.remove(copy); }, false},
    };
    for (const Case& c : cases) {
        c.change();
        float before = w.position(doctor).x;
        t.frames(10);
        if (c.held) {
            // Held means not moving at all, so the positions are compared exactly.
            EXPECT_EQ(w.position(doctor).x, before) << c.what;
            EXPECT_FALSE(stick->walking()) << c.what;
        } else {
            EXPECT_GT(w.position(doctor).x, before + 0.4f) << c.what;
        }
        // The steering outlasts the hold: no case calls steer again, yet he walks on as soon as
        // the panel is hidden or removed.
        EXPECT_EQ(stick->steering(), (rt::Vec3{1, 0, 0})) << c.what << ": the joystick is kept";
    }
}
