/*
 * Checks the character animation controllers by building small scenes, starting the world,
 * stepping frames of game time and calling operations as level code or the joystick would. Results
 * are read back from the clip player, which holds the current state, and from an AnimTrace, which
 * keeps the order and frame of the changes. A scene is registered before the world starts, and the
 * trace can join only once the world exists. The first frame matters in many tests, since a
 * controller's first run happens there. CharacterAnimation::walk_bool is static, so its value
 * outlives a world and several tests set or check it.
 */
#include "anim_trace.h"
#include "support.h"

#include "app/classes.h"
#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"
#include "engine/movement_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Finds a class of the game by its exact, case-sensitive name and returns nullptr if there is
// none. Case matters here: Doctor2_Animation and Doctor2_animation are two separate classes.
const rt::ScriptClass* registered(std::string_view name) {
    for (const rt::ScriptClass* c : game_classes())
        if (name == c->name) return c;
    return nullptr;
}

// One row says that calling op on a script of class cls must fade the character to clip. All three
// are matched by exact spelling, so odd spellings must stay as they are in the class tables.
struct ClipCase {
    const char* cls;
    const char* op;
    const char* clip;
};

// An operation's name does not determine its clip: Player_Animation's sitting_Disbelife plays
// idle_nurse, and two classes may use one operation name for different clips. A new operation on a
// listed class needs a row here, or the size check in the test below fails.
const ClipCase clip_table[] = {
    {"Nurse_Animation", "talking", "talking_nurse"},
    {"Nurse_Animation", "idle", "idle_nurse"},
    {"Nurse_Animation", "sitting", "sitting_idle"},
    {"Maid_Animation", "talking", "talking_Maid"},
    {"Maid_Animation", "idle", "idle"},
    {"Maid_Animation", "sitting", "sitting_Maid"},
    {"Maid_Animation", "Standing_Talking", "Standing_Talk"},
    {"Patient_Animation", "idle", "Idle_Patient"},
    {"Patient_Animation", "sitting", "Sitting_Patient"},
    {"Patient_Animation", "sitting_talking", "Sitting_Talking"},
    {"Patient_Animation", "walking", "Walking"},
    {"Patient_Animation", "Sitting_Disbelifee", "Sitting_Disbelife"},
    {"Patient_Animation_Level_9", "idle", "Idle"},
    {"Patient_Animation_Level_9", "sitting", "Sitting"},
    {"Patient_Animation_Level_9", "sitting_talking", "Sitting_Talking"},
    {"Patient_Animation_Level_9", "walking", "Walking"},
    {"Person_Animation", "idle", "idle"},
    {"Person_Animation", "sitting", "Sitting"},
    {"Person_Animation", "walking", "Walking"},
    {"Person_Animation", "Standing_Talking", "Standing_Talk"},
    {"Player_Animation", "sitting", "sitting"},
    {"Player_Animation", "sitting_Disbelife", "idle_nurse"},
    {"Player_Animation", "sitting_disapproval", "sitting_idle"},
    {"Shopekeeper_Animation", "idle", "Idle"},
    {"Shopekeeper_Animation", "Talk", "Talking"},
    {"Ward_Nurse_Animation", "Walk_WN", "Walking_Real"},
    {"Ward_Nurse_Animation", "Idle_WN", "Idle_Real"},
    {"Ward_Nurse_Animation", "Sit_WN", "Sitting_Real"},
    {"Ward_Nurse_Animation", "Stand_Talk_WN", "Stand_Talking_real"},
    {"Doctor2_Animation", "sitting_Doc", "Sitting_Male"},
    {"Doctor2_Animation", "Sitting_Talking_Doc", "Meeting_Male"},
    {"Doctor2_animation", "meeting", "Meeting_Male"},
    {"CharacterAnimation", "move", "walk"},
    {"CharacterAnimation", "idle", "idle"},
    {"CharacterAnimation", "sitting_Player", "sitting"},
    {"CharacterAnimation", "writing", "Writing"},
    {"CharacterAnimation", "Sitting_Talking", "Doctor_Sitting_Talking"},
    {"CharacterAnimation", "Stand_Talking", "Standing_Talking"},
    {"CharacterAnimation", "Check_Report", "Checking_Reports"},
};

// Every operation, found by its name in the class's table, fades its character to its own
// clip over 0.3 s; and the tables hold no operation that the list above lacks.
TEST(AnimationControllers, EveryOperationFadesToItsClip) {
    std::map<std::string, std::vector<ClipCase>> by_class;
    for (const ClipCase& c : clip_table)
        by_class[c.cls].push_back(c);
    // Catches a class name mistyped in the list, which would form a group of its own, as well as a
    // whole class dropped from it. The two Doctor2 spellings count separately.
    ASSERT_EQ(by_class.size(), 11u);

    for (const auto& [name, cases] : by_class) {
        SCOPED_TRACE(name);
        const rt::ScriptClass* cls = registered(name);
        ASSERT_NE(cls, nullptr) << "not among the game's classes";
        // Together with the calls below, which must each succeed, equal sizes mean that the class
        // has no operation the list misses.
        EXPECT_EQ(cls->ops.size(), cases.size());

        test::AnimTrace trace;
        test::TestWorld tw;
        rt::Script* script = nullptr;
        // cases is a structured binding, so it is captured through a named reference of its own.
        // The builder also hands the script back through the local pointer, which is null until
        // the scene has been built.
        tw.scenes.add("scene", [&, &cases = cases](rt::World& w) {
            rt::ObjectId who = w.create_object("Character");
            rt::ClipPlayer& clips = w.add_clips(who);
            clips.clips.push_back("rest");
            for (const ClipCase& c : cases)
                clips.clips.push_back(c.clip);
            script = w.add_script(who, *cls);
        });
        rt::World& w = tw.start();
        tw.frames(1);
        // The trace joins after the first frame, so whatever a first run does stays out of the
        // comparison.
        w.trace().add(trace);
        rt::ObjectId who = w.find_object("Character");
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(c.op);
            // Every case starts from the same neutral clip, which no operation asks for, so a
            // request cannot be skipped because its clip already plays. Clearing the trace
            // afterwards drops this fade and leaves only the one the operation makes.
            w.cross_fade(who, "rest", 0);
            trace.clear();
            ASSERT_TRUE(w.call(*script, c.op));
            EXPECT_EQ(w.clips(who)->playing(), c.clip);
            // Comparing the whole list also rules out a second fade. The frame is 1 for every
            // case, because one frame was stepped before the loop and none within it.
            EXPECT_EQ(trace.fades, (std::vector<test::Fade>{{"Character", c.clip, 0.3f, 1}}));
        }
        w.trace().remove(trace);
    }
}

// A nurse at the desk, with a level-like script that asks for two clips in one frame.
class TwoRequests final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor() {
        // A function-local static gives one descriptor for the whole program, so the pointer put
        // into a world's class list stays valid.
        static const rt::ScriptClass cls =
            rt::make_script_class<TwoRequests>("TwoRequests", {}, {});
        return cls;
    }
    bool go = false;
    void on_frame() override {
        if (!go) return;
        // Cleared before the requests, so setting go once gives one pair of requests and later
        // frames add none.
        go = false;
        auto* nurse = world().find_first<Nurse_Animation>();
        nurse->idle();
        nurse->talking();
    }
};

// One nurse with her clip player on the same object. trace is declared before tw and so is
// destroyed after it; anim and nurse are filled in while the scene is built and mean nothing
// before start().
struct NurseTest : ::testing::Test {
    test::AnimTrace trace;
    test::TestWorld tw;
    rt::ObjectId nurse;
    Nurse_Animation* anim = nullptr;

    rt::World& start(std::vector<std::string> clips = {"talking_nurse", "idle_nurse",
                                                       "sitting_idle"}) {
        // clips is captured by value, so the builder does not depend on a parameter that ends with
        // start().
        tw.scenes.add("desk", [this, clips](rt::World& w) {
            nurse = w.create_object("Nurse");
            w.add_clips(nurse).clips = clips;
            anim =
                static_cast<Nurse_Animation*>(w.add_script(nurse, Nurse_Animation::descriptor()));
        });
        rt::World& w = tw.start();
        // Joining before the first frame means that a fade made by the first run would be counted
        // too. The tests that expect a single fade therefore also show that the first run asks for
        // none.
        w.trace().add(trace);
        tw.frames(1);
        return w;
    }
    void TearDown() override {
        // A test may end before its world was started, so the world is checked first.
        if (tw.world) tw->trace().remove(trace);
    }
};

TEST_F(NurseTest, TheClipThatPlaysIsNotRestarted) {
    rt::World& w = start();
    anim->talking();
    double started = w.clips(nurse)->faded_at;
    // 30 frames are 0.5 s, longer than the 0.3 s fade, so the repeated calls come when the clip
    // has fully faded in.
    tw.frames(30);
    for (int i = 0; i < 3; ++i) {
        anim->talking();
        tw.frames(1);
    }
    EXPECT_EQ(w.clips(nurse)->playing(), "talking_nurse");
    EXPECT_EQ(w.clips(nurse)->faded_at, started);
    EXPECT_EQ(trace.fades.size(), 1u);
}

TEST_F(NurseTest, TheSecondOfTwoRequestsInAFrameWins) {
    tw.classes = {&TwoRequests::descriptor()};
    rt::World& w = start();
    auto* level = static_cast<TwoRequests*>(
        w.add_script(w.create_object("Level"), TwoRequests::descriptor()));
    // The level script gets a frame with go still false, so the two requests fall in the next
    // frame, after its start.
    tw.frames(1);
    level->go = true;
    tw.frames(1);
    EXPECT_EQ(w.clips(nurse)->playing(), "talking_nurse");
    ASSERT_EQ(trace.fades.size(), 2u);
    EXPECT_EQ(trace.fades[0].clip, "idle_nurse");
    // Both fades are recorded, with the same frame number: the first request is carried out and
    // then replaced, not dropped.
    EXPECT_EQ(trace.fades[1], (test::Fade{"Nurse", "talking_nurse", 0.3f, trace.fades[0].frame}));
}

TEST_F(NurseTest, AClipTheCharacterLacksChangesNothingAndIsReported) {
    rt::World& w = start({"idle_nurse"});
    anim->idle();
    // Counted after idle(), so the one extra report can only come from the clip that is missing.
    size_t reports = w.diagnostics().size();
    anim->talking();
    EXPECT_EQ(w.clips(nurse)->playing(), "idle_nurse");
    EXPECT_EQ(trace.fades.size(), 1u);
    ASSERT_EQ(w.diagnostics().size(), reports + 1);
    EXPECT_NE(w.diagnostics().back().find("talking_nurse"), std::string::npos);
}

// The clip player sits on a child: the first active one in order, looked up once.
TEST(AnimationControllers, FindTheClipPlayerOnTheFirstActiveChildAndKeepIt) {
    test::TestWorld tw;
    tw.scenes.add("ward", [](rt::World& w) {
        rt::ObjectId maid = w.create_object("Maid");
        w.add_script(maid, Maid_Animation::descriptor());
        rt::ObjectId hidden = w.create_object("HiddenBody", maid, false);
        w.add_clips(hidden).clips = {"idle"};
        rt::ObjectId outfit = w.create_object("Outfit", maid);
        // Body is a grandchild, below an Outfit that has no clip player, and Spare is a direct
        // child that comes later. Choosing Body shows that the search finishes one child's subtree
        // before it moves to the next, rather than taking the shallowest match.
        w.add_clips(w.create_object("Body", outfit)).clips = {"idle", "sitting_Maid"};
        w.add_clips(w.create_object("Spare", maid)).clips = {"idle", "sitting_Maid"};
    });
    rt::World& w = tw.start();
    tw.frames(1);
    auto* maid = w.find_first<Maid_Animation>();
    maid->idle();
    EXPECT_EQ(w.clips(w.find_object("Body"))->playing(), "idle");
    EXPECT_EQ(w.clips(w.find_object("HiddenBody"))->playing(), "");
    EXPECT_EQ(w.clips(w.find_object("Spare"))->playing(), "");
    // Showing the hidden body later does not move the controller over to it.
    w.set_active(w.find_object("HiddenBody"), true);
    // Body has to be the one remembered: a fresh search would now meet HiddenBody first, and that
    // one has no sitting_Maid clip.
    maid->sitting();
    EXPECT_EQ(w.clips(w.find_object("Body"))->playing(), "sitting_Maid");
    EXPECT_EQ(w.clips(w.find_object("HiddenBody"))->playing(), "");
}

TEST(AnimationControllers, OwnClipPlayerComesBeforeAChildsOne) {
    test::TestWorld tw;
    tw.scenes.add("shop", [](rt::World& w) {
        rt::ObjectId keeper = w.create_object("Shopkeeper");
        w.add_clips(keeper).clips = {"Talking"};
        // Both players hold the clip, so only the order of the search decides which one plays it.
        w.add_clips(w.create_object("Body", keeper)).clips = {"Talking"};
        w.add_script(keeper, Shopekeeper_Animation::descriptor());
    });
    rt::World& w = tw.start();
    tw.frames(1);
    w.find_first<Shopekeeper_Animation>()->Talk();
    EXPECT_EQ(w.clips(w.find_object("Shopkeeper"))->playing(), "Talking");
    EXPECT_EQ(w.clips(w.find_object("Body"))->playing(), "");
}

// A level step may show a character and ask for its clip at once, before its first run.
TEST(AnimationControllers, ACharacterShownAndCalledInOneStepAnimates) {
    test::TestWorld tw;
    tw.scenes.add("office", [](rt::World& w) {
        rt::ObjectId patient = w.create_object("Patient", {}, false);
        w.add_clips(w.create_object("Body", patient)).clips = {"Sitting_Patient", "Walking"};
        w.add_script(patient, Patient_Animation::descriptor());
    });
    rt::World& w = tw.start();
    // These frames pass while the patient is hidden, so its first run is still to come when
    // sitting() is called right after it is shown. The call has to find the body by itself.
    tw.frames(3);
    w.set_active(w.find_object("Patient"), true);
    w.find_first<Patient_Animation>()->sitting();
    EXPECT_EQ(w.clips(w.find_object("Body"))->playing(), "Sitting_Patient");
    tw.frames(1);
    // By now the first run has happened too, and it must leave the controller able to reach the
    // same body.
    w.find_first<Patient_Animation>()->walking();
    EXPECT_EQ(w.clips(w.find_object("Body"))->playing(), "Walking");
}

// A call before the first run whose body is still hidden does not stand in for the first
// run's own lookup, for the nurses and for the doctor alike.
TEST(AnimationControllers, TheFirstRunLooksUpTheBodyEvenAfterAnEarlierCall) {
    test::TestWorld tw;
    tw.scenes.add("ward", [](rt::World& w) {
        rt::ObjectId nurse = w.create_object("WardNurse");
        w.add_clips(w.create_object("NurseBody", nurse, false)).clips = {"Idle_Real"};
        w.add_script(nurse, Ward_Nurse_Animation::descriptor());
        rt::ObjectId doctor = w.create_object("Doctor");
        w.add_clips(w.create_object("DoctorBody", doctor, false)).clips = {"idle", "sitting"};
        w.add_script(doctor, CharacterAnimation::descriptor());
    });
    rt::World& w = tw.start();
    // No frame is stepped before these calls. With one, the first run would already have searched
    // while the bodies were hidden, and the test would no longer cover a call that comes ahead of
    // it.
    w.find_first<Ward_Nurse_Animation>()->Idle_WN();
    w.find_first<CharacterAnimation>()->idle();
    w.set_active(w.find_object("NurseBody"), true);
    w.set_active(w.find_object("DoctorBody"), true);
    // The first run falls in this frame, after both bodies were shown. If the failed lookup above
    // had been taken as final, the calls below would find no clip player.
    tw.frames(1);
    w.find_first<Ward_Nurse_Animation>()->Idle_WN();
    w.find_first<CharacterAnimation>()->sitting_Player();
    EXPECT_EQ(w.clips(w.find_object("NurseBody"))->playing(), "Idle_Real");
    EXPECT_EQ(w.clips(w.find_object("DoctorBody"))->playing(), "sitting");
}

TEST(AnimationControllers, ACopyAnimatesItsOwnBody) {
    test::TestWorld tw;
    tw.scenes.add("ward", [](rt::World& w) {
        rt::ObjectId nurse = w.create_object("WardNurse");
        w.add_clips(w.create_object("Body", nurse)).clips = {"Idle_Real", "Walking_Real"};
        w.add_script(nurse, Ward_Nurse_Animation::descriptor());
    });
    rt::World& w = tw.start();
    tw.frames(1);
    rt::ObjectId original = w.find_object("WardNurse");
    w.script_on<Ward_Nurse_Animation>(original)->Idle_WN();
    // The original has already found its body and is playing, so a copy that kept the original's
    // lookup would move the wrong nurse.
    rt::ObjectId copy = w.spawn_copy(original);
    tw.frames(1);
    w.script_on<Ward_Nurse_Animation>(copy)->Walk_WN();
    // With two nurses in the scene, the bodies are reached through their parents' ids, which
    // leaves no doubt which one is meant.
    EXPECT_EQ(w.clips(w.children(copy)[0])->playing(), "Walking_Real");
    EXPECT_EQ(w.clips(w.children(original)[0])->playing(), "Idle_Real");
}

// The doctor: clips, the walking sound on a child, and the joystick on the same object.
struct DoctorTest : ::testing::Test {
    test::AnimTrace trace;
    test::TestWorld tw;

    // Static and without captures, so the same function can build both scenes, each with its own
    // doctor and footsteps.
    static void build(rt::World& w) {
        rt::ObjectId doctor = w.create_object("Doctor");
        w.add_clips(doctor).clips = {"idle",
                                     "walk",
                                     "sitting",
                                     "Writing",
                                     "Doctor_Sitting_Talking",
                                     "Standing_Talking",
                                     "Checking_Reports"};
        rt::ObjectId steps = w.create_object("Footsteps", doctor);
        w.add_audio(steps).loop = true;
        w.add_script(doctor, rt::MovementInput::descriptor());
        auto* anim = static_cast<CharacterAnimation*>(
            w.add_script(doctor, CharacterAnimation::descriptor()));
        // The controller is told which object carries the walking sound; the tests then watch that
        // object's audio being switched on and off.
        anim->oop = steps;
    }
    rt::World& start() {
        // Scenes are numbered from 0 in the order they are added, so "two" is the scene that
        // request_load(1) asks for.
        tw.scenes.add("one", build);
        tw.scenes.add("two", build);
        rt::World& w = tw.start();
        w.trace().add(trace);
        tw.frames(1);
        return w;
    }
    void TearDown() override {
        if (tw.world) tw->trace().remove(trace);
    }
    // Looked up afresh on each call, so it does not hold on to a doctor from a scene that has been
    // replaced. It needs a world that has started and has a doctor.
    CharacterAnimation& doctor() { return *tw->find_first<CharacterAnimation>(); }
    // Reads the enabled switch of the audio source, not whether a sound is really playing.
    bool steps_heard() { return tw->audio(tw->find_object("Footsteps"))->enabled; }
};

TEST_F(DoctorTest, FirstRunSilencesTheStepsAndTheDoctorStands) {
    // The fixture's start() is not used because it already steps the first frame, and this test
    // has to see the state before it. walk_bool is set by hand so that the reset can be told from
    // a flag that was false anyway.
    tw.scenes.add("one", build);
    rt::World& w = tw.start();
    CharacterAnimation::walk_bool = true;
    EXPECT_TRUE(steps_heard());
    tw.frames(1);
    EXPECT_FALSE(CharacterAnimation::walk_bool);
    EXPECT_FALSE(steps_heard());
    EXPECT_EQ(w.clips(w.find_object("Doctor"))->playing(), "");
}

TEST_F(DoctorTest, SittingDuringAWalkSilencesTheStepsButNotTheFlag) {
    start();
    doctor().move();
    EXPECT_TRUE(steps_heard());
    doctor().sitting_Player();
    EXPECT_FALSE(steps_heard());
    // Sitting switches off the sound but leaves walk_bool set; it is idle() that clears it. Code
    // that reads the flag must not take it to mean that the steps can be heard.
    EXPECT_TRUE(CharacterAnimation::walk_bool);
    // A few frames make sure that the controller's own per-frame work does not clear the flag
    // either.
    tw.frames(5);
    EXPECT_TRUE(CharacterAnimation::walk_bool);
    doctor().idle();
    EXPECT_FALSE(CharacterAnimation::walk_bool);
    EXPECT_FALSE(steps_heard());
}

TEST_F(DoctorTest, MoveTwiceKeepsOneWalk) {
    rt::World& w = start();
    doctor().move();
    tw.frames(10);
    doctor().move();
    EXPECT_EQ(w.clips(w.find_object("Doctor"))->playing(), "walk");
    EXPECT_TRUE(CharacterAnimation::walk_bool);
    EXPECT_TRUE(steps_heard());
    EXPECT_EQ(trace.fades, (std::vector<test::Fade>{{"Doctor", "walk", 0.3f, 1}}));
    // "disabled" comes from the first run, which the trace sees because it joined before that
    // frame, and "enabled" from the first move(). The second move() adds neither a fade nor an
    // audio change.
    EXPECT_EQ(trace.audio, (std::vector<std::string>{"Footsteps:disabled", "Footsteps:enabled"}));
}

TEST_F(DoctorTest, ANewSceneStartsWithTheDoctorStanding) {
    rt::World& w = start();
    doctor().move();
    w.request_load(1);
    tw.frames(1);
    ASSERT_EQ(w.active_scene_name(), "two");
    // The frame before this one switched the scene; this one lets the new doctor have his first
    // run, which clears the flag left over from the walk in the old scene.
    tw.frames(1);
    EXPECT_FALSE(CharacterAnimation::walk_bool);
    EXPECT_FALSE(steps_heard());
}

TEST_F(DoctorTest, ANewRunStartsWithTheDoctorStanding) {
    CharacterAnimation::walk_bool = true;
    tw.classes.assign(game_classes().begin(), game_classes().end());
    tw.scenes.add("one", build);
    // No frame is stepped, so the doctor's first run cannot be what clears the flag. Starting the
    // world with the game's classes listed has to do it.
    tw.start();
    EXPECT_FALSE(CharacterAnimation::walk_bool);
}

TEST_F(DoctorTest, TheJoystickStartsAndStopsTheWalk) {
    rt::World& w = start();
    rt::ObjectId me = w.find_object("Doctor");
    auto* stick = w.script_on<rt::MovementInput>(me);
    stick->steer({1, 0, 0});
    tw.frames(1);
    EXPECT_GT(w.position(me).x, 0);
    EXPECT_EQ(w.clips(me)->playing(), "walk");
    EXPECT_TRUE(CharacterAnimation::walk_bool);
    EXPECT_TRUE(steps_heard());
    // With the frame above, the stick is held for 21 frames, or 0.35 s, so the 0.3 s fade to walk
    // is over before the release.
    tw.frames(20);
    stick->release();
    tw.frames(1);
    EXPECT_EQ(w.clips(me)->playing(), "idle");
    EXPECT_FALSE(CharacterAnimation::walk_bool);
    EXPECT_FALSE(steps_heard());
    std::vector<std::string> clips;
    for (const test::Fade& f : trace.fades)
        clips.push_back(f.clip);
    // Holding the stick asks for the walk on the first frame only as far as the trace shows, and
    // the resting stick before it causes no fade to idle.
    EXPECT_EQ(clips, (std::vector<std::string>{"walk", "idle"}));
}

} // namespace
