/*
 * Feeds JSON scenarios to the parser and the runner and compares the result with exact text: the
 * failure message, the frame count or the trace. Two small scripts and a two-scene build made in
 * code give known starting values, from which the expected numbers follow. Checking happens in two
 * stages: parse_scenario has only the script classes and refuses wrong shapes, names and types,
 * while run_scenario has the scenes and reports what a step could not find or do. The fixture's
 * helpers follow that split: refusal() parses, run() does both, and trace_of() also collects the
 * trace. The preference store belongs to the fixture and outlives a run.
 */
#include "app/classes.h"
#include "app/lib/scenario.h"
#include "app/lib/scenario_values.h"
#include "engine/movement_input.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The values run from 0 without gaps because they index mood_names: a scenario may write "busy" or
// 1 for the same mood.
enum class Mood : int32_t { calm, busy, tired };
// Must keep the order of the enumerators. Error messages list these names in this order too, as in
// "one of calm, busy, tired or a value 0 to 2".
const char* const mood_names[] = {"calm", "busy", "tired"};

// A character that answers the joystick with clips and offers steps to call.
class Stepper final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();

    // Starts from the preference "start", so a scenario that gives "prefs": {"start": 3} finds 3
    // here before its first step.
    int32_t count = 0;
    // 1.5 has an exact float value, so an expectation of 1.5 needs no tolerance, while 1.4 within
    // 0.01 fails.
    float rate = 1.5f;
    bool on = false;
    Mood mood = Mood::busy;
    // Set to the Nurse by the Ward scene. A scenario reads and writes it by object name, with null
    // for none.
    rt::ObjectId partner;

    // Runs when the scene creates the script, so the preferences a scenario gives must be in the
    // store before its scene is loaded. A key without a value reads 0.
    void on_create() override { count = world().pref("start"); }
    // The fade of 0.3 s is part of what the scenarios check: an expectation of "walk" over 0.2 s
    // fails and names 0.3.
    void move() { world().cross_fade(object(), "walk", 0.3f); }
    void idle() { world().cross_fade(object(), "idle", 0.3f); }
    void bump() { count += 1; }
    // The one operation of this class with a parameter. The int in the signature is what makes a
    // call step without "arg" fail with "takes an integer".
    void add(int n) { count += n; }
    // Puts a number from the world's random source into the log, and so into the trace; that is
    // how the tests see whether two runs shared a seed.
    void roll() { world().log("rolled " + std::to_string(world().random().range(0, 1000000))); }
    void start_ads() { world().ads().initialise(); }
    // Goes through the world and not straight to the store, so the write reaches the trace and can
    // be refused by "prefs_refused".
    void save() { world().set_pref("saved", count); }
    // Plays "ding" on the same source that carries the theme, which raises the source's count of
    // clips heard from 0 to 1.
    void chime() { world().play_once(world().find_object("Music"), "ding", 1); }
    void hush() { world().set_volume(world().find_object("Music"), 0); }
    // Locks the Bell against presses while it stays visible, which gives a different refusal from
    // the HiddenBell: "not selectable" instead of "not shown".
    void lock() { world().set_selectable(world().find_object("Bell"), false); }
    void leave() { world().quit(); }
    // The player's clip list has "idle" and "walk" but no "fall", so this produces a diagnostic
    // line and no clip, for the no_diagnostic expectation to find.
    void stumble() { world().cross_fade(object(), "fall", 0.3f); }
    // Creates a banner without showing or loading it, so the banner expectation can tell "exists"
    // from "shown", "loaded" and "on_screen". The two flags are joined with |, and a scenario may
    // name them in either order: "left|bottom" matches what the messages print as "bottom|left".
    void banner() {
        world().ads().create_banner(rt::BannerSize::large, rt::align_bottom | rt::align_left);
    }
    // Colour is set before the draw and depth after it, yet the gui expectations find the badge
    // with both alpha 0.5 and depth -5. Without a frame there is no GUI pass: an expectation at
    // step 0 finds nothing drawn.
    void on_gui() override {
        rt::Gui& gui = world().gui();
        gui.color.a = 0.5f;
        gui.draw_texture(1, 2, 3, 4, "badge");
        gui.depth = -5;
    }
};

// The table gives scenarios their field names, and messages list a class's fields in this order:
// count, rate, on, mood, partner. The mood needs enum_field with its names, so that it can be
// written and shown as a word.
const rt::FieldDesc stepper_fields[] = {
    rt::field<&Stepper::count>("count", rt::Need::optional),
    rt::field<&Stepper::rate>("rate", rt::Need::optional),
    rt::field<&Stepper::on>("on", rt::Need::optional),
    rt::enum_field<&Stepper::mood>("mood", mood_names),
    rt::field<&Stepper::partner>("partner", rt::Need::optional),
};
// The names here are what a call step gives as "method", and what a step event in the trace
// carries as its name. Whether an operation takes an argument follows from the method's own
// signature.
const rt::OpDesc stepper_ops[] = {
    rt::op<&Stepper::move>("move"),   rt::op<&Stepper::idle>("idle"),
    rt::op<&Stepper::bump>("bump"),   rt::op<&Stepper::add>("add"),
    rt::op<&Stepper::roll>("roll"),   rt::op<&Stepper::start_ads>("start_ads"),
    rt::op<&Stepper::save>("save"),   rt::op<&Stepper::chime>("chime"),
    rt::op<&Stepper::hush>("hush"),   rt::op<&Stepper::lock>("lock"),
    rt::op<&Stepper::leave>("leave"),   rt::op<&Stepper::stumble>("stumble"),
    rt::op<&Stepper::banner>("banner"),
};
// The class is described once, in a static made at the first call, so its address identifies it:
// the button binding, the scene and the class list refer to the same object.
const rt::ScriptClass& Stepper::descriptor() {
    static const rt::ScriptClass cls =
        rt::make_script_class<Stepper>("Stepper", stepper_fields, stepper_ops);
    return cls;
}

// Stands in for the level controller: the runner knows it only by its name and its
// `level_items` field.
class Panels final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    // A panel's place in this list is the number that "expect panel" speaks of, so the order in
    // which the scene fills it matters.
    std::vector<rt::ObjectId> level_items;
    int32_t rate = 0; // a name that Stepper gives a number
    static inline int32_t last_shown = -1; // one copy for the program, as the game's statics
    // Switches on the panel at this place and switches the others off. A value outside the list
    // matches none, so show(7) with three panels hides them all and "expect panel" then reads -1,
    // although last_shown still records 7.
    void show(int value) {
        last_shown = value;
        shows += 1;
        for (size_t i = 0; i < level_items.size(); ++i)
            world().set_active(level_items[i], static_cast<int>(i) == value);
    }
    void show_two() { // a faulty controller, to see the runner say so
        for (rt::ObjectId p : level_items)
            world().set_active(p, true);
    }

  private:
    // These three are private and are not in the field table. Scenarios reach them through the
    // state table in descriptor(), which lists them for "expect field" and, apart from the
    // reference, for "set".
    int32_t shows = 0;
    // A reference kept as state can be named in an expectation but not written: "set" refuses it
    // while the scenario is parsed.
    rt::ObjectId last_panel;
    // Declared as state within 0 to 1, so a "set" to 0.25 is taken and one to 1.5 is refused at
    // parse time with the range in the message.
    float share = 0;
};

// "rate" is an integer here and a float in Stepper. For a set step that names an object, the
// parser cannot know which class is meant, so 1.5 is accepted there and refused when the step runs
// on the Controller.
const rt::FieldDesc panel_fields[] = {rt::field<&Panels::level_items>("level_items"),
                                      rt::field<&Panels::rate>("rate", rt::Need::optional)};
const rt::OpDesc panel_ops[] = {rt::op<&Panels::show>("show"),
                                rt::op<&Panels::show_two>("show_two")};
// The state table is built inside a member function because it takes pointers to private members.
// It is static, like the class description below that refers to it.
const rt::ScriptClass& Panels::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&Panels::last_shown>("last_shown"),
        rt::state<&Panels::shows>("shows"),
        rt::state<&Panels::last_panel>("last_panel"),
        rt::state<&Panels::share>("share").within(0, 1),
    };
    // The class is registered as "GamePlay" whatever its C++ name, and scenarios use the
    // registered name. The small function puts last_shown back to -1, since a static would
    // otherwise carry a value from one run into the next; a load within a run leaves it alone.
    static const rt::ScriptClass cls = rt::make_script_class<Panels>(
        "GamePlay", panel_fields, panel_ops, [] { last_shown = -1; }, {}, state);
    return cls;
}

// Each test gets a new fixture, hence an empty preference store and the two scenes below. A test
// that runs many scenarios shares them between its runs.
struct ScenarioTest : ::testing::Test {
    // Messages that list the game's script classes follow this order: MovementInput, Stepper,
    // GamePlay.
    std::vector<const rt::ScriptClass*> classes{&rt::MovementInput::descriptor(),
                                                &Stepper::descriptor(), &Panels::descriptor()};
    // The order of the add calls gives the build index: Ward is 0 and Hall is 1, so {"load": 5} is
    // refused with "below 2".
    test::CodeScenes scenes;
    // Kept outside the run, so a test can look at what a scenario left behind, and has to clear it
    // when a later run must start empty.
    rt::MemoryPreferences prefs;

    ScenarioTest() {
        // The builder runs whenever the Ward is loaded, so a run begins with new objects and with
        // the values set here.
        scenes.add("Ward", [](rt::World& w) {
            rt::ObjectId player = w.create_object("player");
            w.add_script(player, rt::MovementInput::descriptor());
            // The descriptor is Stepper's own, which makes the cast valid. The pointer is needed
            // further down, once the Nurse exists, to set the partner.
            auto* st = static_cast<Stepper*>(w.add_script(player, Stepper::descriptor()));
            w.add_clips(player).clips = {"idle", "walk"};
            // 5 away from the player at the origin (3, 4, 5), so the expected walking times come
            // out as whole numbers of frames.
            w.set_position(w.create_object("place_1"), {4, 0, 3});
            // Straight above the player: no movement along the floor brings the 3 units of height
            // any closer.
            w.set_position(w.create_object("roof"), {0, 3, 0});
            // Carries no script, so she is the object for steps that must fail for lack of one:
            // steering her, reading a field on her, disabling a Stepper on her.
            st->partner = w.create_object("Nurse");
            rt::ObjectId bell = w.create_object("Bell");
            // A press of the Bell calls bump on the player, so the count shows how many presses
            // went through: from 3, two presses make 5.
            w.add_button(bell).bindings.push_back(
                {player, &Stepper::descriptor(), Stepper::descriptor().find_op("bump"), 0});
            // Created inactive, so a press on it is refused until a scenario activates it.
            rt::ObjectId hidden = w.create_object("HiddenBell", {}, false);
            w.add_button(hidden);
            w.add_text(w.create_object("Sign")).text = "Welcome";
            // The theme is already marked as playing, but that does not count as a clip heard:
            // "plays" stays 0 until chime() plays one over it.
            rt::AudioSource& music = w.add_audio(w.create_object("Music"));
            music.clip = "theme";
            music.playing = true;
            w.set_camera(w.create_object("Cam"), true);
            // Parent of the three panels. Deactivating it leaves no panel shown, so "expect panel"
            // reads -1, and removing it removes the panels as well.
            rt::ObjectId canvas = w.create_object("Canvas");
            auto* panels = static_cast<Panels*>(
                w.add_script(w.create_object("Controller"), Panels::descriptor()));
            // Created inactive in the order p0, p1, p2. The first is then switched on, which is
            // why a fresh Ward shows panel 0.
            for (const char* name : {"p0", "p1", "p2"})
                panels->level_items.push_back(w.create_object(name, canvas, false));
            w.set_active(panels->level_items[0], true);
        });
        // Has no player and no GamePlay. After a load of the Hall, a field that needs an instance
        // cannot be read, while the program-wide last_shown still can.
        scenes.add("Hall", [](rt::World& w) { w.create_object("Porter"); });
    }

    // Parses and runs in one go; a refused scenario leaves here as a ScenarioError, while a failed
    // step comes back as a result with a message. A seed given here takes the place of the
    // scenario's own.
    app::RunResult run(const std::string& text, std::optional<uint64_t> seed = {},
                       rt::TraceOutput* trace = nullptr) {
        app::Scenario s = app::parse_scenario(text, "test.json", classes);
        // The store is handed over from the fixture, so writes made by the scenario are still
        // there after the return.
        return app::run_scenario(s, {scenes, classes, prefs, seed, trace});
    }

    // Uses EXPECT and not ASSERT because a googletest ASSERT needs a function that returns void.
    // On a failed run the text recorded so far is still returned.
    std::string trace_of(const std::string& text, std::optional<uint64_t> seed = {}) {
        rt::TraceText out;
        app::RunResult r = run(text, seed, &out);
        EXPECT_TRUE(r.passed) << r.message;
        return out.text();
    }

    // Only parses, so what it returns are faults that can be seen without a scene. The text for an
    // accepted scenario starts unlike any expected message, so a fault that slips through fails
    // the comparison.
    std::string refusal(const std::string& text) {
        try {
            app::parse_scenario(text, "test.json", classes);
        } catch (const app::ScenarioError& e) {
            return e.what();
        }
        return "(accepted)";
    }
};

TEST_F(ScenarioTest, WalkToArrivesWithinTheDistanceAtWalkingSpeedAndLetsGo) {
    struct Case {
        const char* step;
        const char* at; // where the walker must stand afterwards
        float near;
        uint64_t frames; // the least the walk can take, from 5 away at 3 units per second
    };
    // At 60 frames a second the walker moves 0.05 a frame. From 5 away to within 0.5 is 4.5 units,
    // 1.5 s or 90 frames; to within 2 is 3 units, 1 s or 60 frames. The Nurse is put on the
    // player's own spot, so that walk takes none.
    const Case cases[] = {
        {R"({"walk_to": "place_1"})", "[4, 0, 3]", 0.5f, 90},
        {R"({"walk_to": "place_1", "object": "player", "within": 2})", "[4, 0, 3]", 2, 60},
        {R"({"walk_to": "Nurse", "within": 0.01})", "[0, 0, 0]", 0.01f, 0},
    };
    for (const Case& c : cases) {
        // Makes a scenario of five steps: two puts, the walk, then the position and the clip. The
        // clip check is therefore step 4, the number that the failure message below carries. Both
        // puts come first so that distances are measured from the origin.
        std::string text = R"({"scene": "Ward", "steps": [
            {"put": "player", "at": [0, 0, 0]}, {"put": "Nurse", "near": "player", "offset": [0, 0, 0]},
            )" + std::string(c.step) +
                           R"(,
            {"expect": "position", "object": "player", "at": )" +
                           c.at + R"(, "near": )" + std::to_string(c.near) + R"(},
            {"expect": "anim", "object": "player", "clip": ")" +
                           (c.frames ? "idle" : "walk") + R"("}]})";
        // Standing on the target already, nothing walks and no clip plays; the expectation
        // of "walk" then must fail, which shows the check is real.
        app::RunResult r = run(text);
        // The third case is meant to fail at its last step, and its frame count of 0 confirms that
        // the walk step advanced no time.
        if (c.frames == 0) {
            EXPECT_FALSE(r.passed);
            EXPECT_EQ(r.message, R"(step 4 (expect anim): expected "walk", found no clip yet)");
            EXPECT_EQ(r.frames, 0u);
            continue;
        }
        EXPECT_TRUE(r.passed) << c.step << ": " << r.message;
        EXPECT_GE(r.frames, c.frames) << c.step;
        // Two frames of slack above the least: whole steps may overshoot the limit a little, and
        // the stick has to be let go before the idle clip is asked for.
        EXPECT_LE(r.frames, c.frames + 2) << c.step;
    }
}

// Four ways a walk cannot end well: out of time, out of reach in height, an object that cannot be
// steered, and a target that does not exist. The messages must tell them apart.
TEST_F(ScenarioTest, WalkToGivesUpClearlyWhenItCannotArrive) {
    struct Case {
        const char* step;
        const char* message;
    };
    // With a limit of 1 s the walker covers 3 of the 5 units and is left about 2 away. The
    // expected text stops after that 2, since the digits that follow depend on rounding.
    const Case cases[] = {
        {R"({"walk_to": "place_1", "limit": 1})",
         R"(step 0 (walk_to): "player" did not come within 0.5 of "place_1" in 1 s: it stands 2)"},
        {R"({"walk_to": "roof"})",
         R"(step 0 (walk_to): "player" did not come within 0.5 of "roof": it stands 3 away, and walking cannot close the difference in height)"},
        {R"({"walk_to": "place_1", "object": "Nurse"})",
         R"(step 0 (walk_to): "Nurse" has no MovementInput to steer)"},
        {R"({"walk_to": "nowhere"})",
         R"(step 0 (walk_to): no object named "nowhere" in scene "Ward")"},
    };
    for (const Case& c : cases) {
        // The player starts at the origin here, as no put step moves it.
        app::RunResult r = run(R"({"scene": "Ward", "steps": [)" + std::string(c.step) + "]}");
        EXPECT_FALSE(r.passed);
        // Compares the beginning of the message, as long as the expected text is, so a case can
        // leave out a tail that is not fixed.
        EXPECT_EQ(r.message.substr(0, std::string(c.message).size()), c.message);
    }
}

// A table of short scenarios, one per rule, with the passing and failing forms of an expectation
// mostly side by side. A failing case also pins down the step number, counted from 0, and what was
// found, because a person reads that message to learn what went wrong.
TEST_F(ScenarioTest, StepsAndExpectationsCheckWhatTheyName) {
    struct Case {
        // The inside of the "steps" array, without its brackets. The count starts at 3: three
        // presses of the Bell in one list make 6 with no time passed, while a list that meets the
        // HiddenBell second stops there and reports press 2 of 3.
        const char* steps;
        // Where the text is cut short, what follows is not fixed, such as the random number after
        // "rolled" or the frame at which a walker came too near.
        const char* message; // empty: the run passes
    };
    // Some numbers behind the cases. Steering along x moves the player 3 units in 1 s, so after
    // 0.4 s from x 1 it is at 2.2, still 0.8 from the point at 3, and "never within 0.5" holds; 60
    // frames from 0 reach the point and break it. Events "within": "step" are those of the step
    // just before the expectation. Before the first frame, "frame" also takes in the loading of
    // the scene, hence six events where two calls make four.
    const Case cases[] = {
        {R"({"expect": "panel", "is": 0})", ""},
        {R"({"call": "GamePlay", "method": "show", "arg": 2}, {"expect": "panel", "is": 2})", ""},
        {R"({"call": "GamePlay", "method": "show", "arg": 7}, {"expect": "panel", "is": -1})", ""},
        {R"({"call": "GamePlay", "method": "show", "arg": 1}, {"expect": "panel", "is": 2})",
         "step 1 (expect panel): expected 2, found 1"},
        {R"({"call": "Controller", "method": "show_two"}, {"expect": "panel", "is": 1})",
         "step 1 (expect panel): expected 1, found 3 panels active at once (positions 0, 1, 2)"},
        {R"({"deactivate": "Canvas"}, {"expect": "panel", "is": 0})",
         "step 1 (expect panel): expected 0, found -1"},
        {R"({"expect": "field", "class": "Stepper", "field": "count", "is": 3})", ""},
        {R"({"press": "Bell"}, {"press": "Bell"}, {"expect": "field", "object": "player", "field": "count", "is": 4})",
         "step 2 (expect field): expected 4, found 5"},
        {R"({"call": "player", "method": "add", "arg": -3}, {"expect": "field", "class": "Stepper", "field": "count", "is": 0})",
         ""},
        {R"({"expect": "field", "class": "Stepper", "field": "rate", "is": 1.5})", ""},
        {R"({"expect": "field", "class": "Stepper", "field": "rate", "is": 1.4, "near": 0.01})",
         "step 0 (expect field): expected 1.4, found 1.5"},
        {R"({"expect": "field", "class": "Stepper", "field": "mood", "is": "busy"})", ""},
        {R"({"expect": "field", "class": "Stepper", "field": "mood", "is": 1})", ""},
        {R"({"expect": "field", "class": "Stepper", "field": "mood", "is": "tired"})",
         R"(step 0 (expect field): expected "tired", found "busy")"},
        {R"({"expect": "field", "object": "player", "field": "partner", "is": "Nurse"})", ""},
        {R"({"expect": "field", "object": "player", "field": "partner", "is": "Porter"})",
         R"(step 0 (expect field): expected "Porter", found "Nurse")"},
        {R"({"expect": "field", "object": "Nurse", "field": "count", "is": 0})",
         R"(step 0 (expect field): no script on "Nurse" has a field "count")"},
        {R"({"press": "HiddenBell"})", "step 0 (press): 'HiddenBell' is not shown"},
        {R"({"activate": "HiddenBell"}, {"expect": "active", "object": "HiddenBell", "is": true})",
         ""},
        {R"({"expect": "active", "object": "p1", "is": true})",
         "step 0 (expect active): expected true, found false"},
        {R"({"expect": "active", "object": "ghost", "is": true})",
         "step 0 (expect active): expected true, found false (no such object)"},
        {R"({"expect": "exists", "object": "ghost", "is": false})", ""},
        {R"({"expect": "enabled", "object": "player", "component": "MovementInput", "is": false})",
         "step 0 (expect enabled): expected false, found true"},
        {R"({"expect": "text", "object": "Sign", "is": "Welcome"})", ""},
        {R"({"expect": "text", "object": "Sign", "is": "Goodbye"})",
         R"(step 0 (expect text): expected "Goodbye", found "Welcome")"},
        {R"({"expect": "camera", "is": "Cam"})", ""},
        {R"({"expect": "scene", "is": "Hall"})",
         R"(step 0 (expect scene): expected "Hall", found "Ward")"},
        {R"({"load": "Hall"}, {"expect": "scene", "is": "Hall"}, {"expect": "exists", "object": "player", "is": false})",
         ""},
        {R"({"call": "player", "method": "save"}, {"expect": "pref", "key": "saved", "is": 3})",
         ""},
        {R"({"expect": "pref", "key": "saved", "is": 3})",
         "step 0 (expect pref): expected 3, found 0"},
        {R"({"call": "player", "method": "roll"}, {"call": "player", "method": "roll"}, {"expect": "log", "contains": "rolled", "count": 2})",
         ""},
        {R"({"expect": "log", "contains": "rolled"})",
         R"(step 0 (expect log): expected a log line containing "rolled", found none among 0 lines)"},
        {R"({"call": "player", "method": "roll"}, {"expect": "log", "contains": "rolled", "count": 2})",
         R"(step 1 (expect log): expected 2 log line(s) containing "rolled", found 1)"},
        {R"({"call": "player", "method": "roll"}, {"expect": "no_log", "contains": "roll"})",
         "step 1 (expect no_log): expected no log line containing \"roll\", found \"rolled"},
        {R"({"call": "player", "method": "nothing"})",
         R"(step 0 (call): no script on "player" has the operation "nothing" (and no script class is named "player"))"},
        {R"({"call": "player", "method": "add"})",
         "step 0 (call): Stepper.add takes an integer: give \"arg\""},
        {R"({"call": "player", "method": "start_ads"}, {"expect": "sdk", "call": "initialise", "count": 1})",
         ""},
        {R"({"expect": "sdk", "call": "initialise", "count": 1})",
         R"(step 0 (expect sdk): expected 1 call(s) of "initialise", found 0)"},
        {R"({"expect": "selectable", "object": "Bell", "is": true})", ""},
        {R"({"call": "player", "method": "lock"}, {"expect": "selectable", "object": "Bell", "is": true})",
         "step 1 (expect selectable): expected true, found false"},
        {R"({"call": "player", "method": "lock"}, {"press": "Bell"})",
         "step 1 (press): 'Bell' is not selectable"},
        {R"({"call": "player", "method": "chime"}, {"expect": "audio", "object": "Music", "plays": 1, "playing": true, "volume": 1, "enabled": true})",
         ""},
        {R"({"call": "player", "method": "hush"}, {"expect": "audio", "object": "Music", "volume": 1})",
         "step 1 (expect audio): expected volume 1, found volume 0"},
        {R"({"expect": "audio", "object": "Music", "plays": 1})",
         "step 0 (expect audio): expected 1 clip(s) heard, found 0"},
        {R"({"expect": "audio", "object": "Sign", "plays": 0})",
         R"(step 0 (expect audio): "Sign" has no audio source)"},
        {R"({"expect": "quit", "is": false}, {"call": "player", "method": "leave"}, {"expect": "quit", "is": true})",
         ""},
        {R"({"expect": "quit", "is": true})", "step 0 (expect quit): expected true, found false"},
        {R"({"steer": [1, 0, 0]}, {"wait": 1}, {"expect": "position", "object": "player", "at": [3, 0, 0], "near": 0.001})",
         ""},
        {R"({"frames": 30}, {"expect": "time", "is": 0.5})", ""},
        {R"({"wait": 0.25}, {"expect": "time", "is": 0.5})",
         "step 1 (expect time): expected 0.500000 s, found 0.250000 s"},
        {R"({"put": "player", "at": [1, 2, 3]}, {"expect": "position", "object": "player", "at": [1, 2, 4]})",
         "step 1 (expect position): expected [1, 2, 4] (within 0.0001), found [1, 2, 3]"},
        // What a class keeps itself: a program-wide value needs no instance.
        {R"({"call": "GamePlay", "method": "show", "arg": 2}, {"expect": "field", "class": "GamePlay", "field": "last_shown", "is": 2}, {"expect": "field", "object": "Controller", "field": "shows", "is": 1})",
         ""},
        {R"({"call": "GamePlay", "method": "show", "arg": 2}, {"load": "Hall"}, {"expect": "field", "class": "GamePlay", "field": "last_shown", "is": 2})",
         ""},
        {R"({"load": "Hall"}, {"expect": "field", "class": "GamePlay", "field": "shows", "is": 0})",
         "step 1 (expect field): no active object carries a GamePlay"},
        {R"({"expect": "field", "class": "GamePlay", "field": "last_shown", "is": 0})",
         "step 0 (expect field): expected 0, found -1"},
        // Setting fields, with what only the scene can tell checked as the step runs.
        {R"({"set": "count", "class": "Stepper", "to": 9}, {"expect": "field", "class": "Stepper", "field": "count", "is": 9})",
         ""},
        {R"({"set": "mood", "object": "player", "to": "tired"}, {"set": "rate", "object": "player", "to": 2.25}, {"expect": "field", "class": "Stepper", "field": "mood", "is": 2}, {"expect": "field", "class": "Stepper", "field": "rate", "is": 2.25})",
         ""},
        {R"({"set": "partner", "object": "player", "to": null}, {"expect": "field", "object": "player", "field": "partner", "is": null})",
         ""},
        {R"({"set": "partner", "object": "player", "to": "Porter"})",
         R"(step 0 (set): no object named "Porter" in scene "Ward")"},
        {R"({"set": "rate", "object": "Controller", "to": 1.5})",
         "step 0 (set): expected a 32-bit integer for GamePlay.rate, found 1.5"},
        {R"({"set": "rate", "object": "Controller", "to": 4}, {"expect": "field", "class": "GamePlay", "field": "rate", "is": 4})",
         ""},
        {R"({"set": "speed", "object": "Nurse", "to": 1})",
         R"(step 0 (set): no script on "Nurse" has a field "speed")"},
        // Enabling, disabling, removing.
        {R"({"disable": "player", "component": "MovementInput"}, {"expect": "enabled", "object": "player", "component": "MovementInput", "is": false}, {"enable": "MovementInput"}, {"expect": "enabled", "object": "player", "component": "MovementInput", "is": true})",
         ""},
        {R"({"disable": "Nurse", "component": "Stepper"})",
         R"(step 0 (disable): "Nurse" carries no Stepper)"},
        {R"({"remove": "Canvas"}, {"expect": "exists", "object": "p1", "is": false}, {"expect": "panel", "is": -1})",
         ""},
        {R"({"remove": "ghost"})", R"(step 0 (remove): no object named "ghost" in scene "Ward")"},
        // Counts and negations.
        {R"({"expect": "exists", "object": "p1", "count": 1}, {"expect": "exists", "object": "ghost", "count": 0})",
         ""},
        {R"({"expect": "exists", "object": "p1", "count": 2})",
         R"(step 0 (expect exists): expected 2 object(s) named "p1", found 1)"},
        {R"({"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "clip": "walk", "fade": 0.3, "again": false}, {"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "clip": "walk", "again": true})",
         ""},
        {R"({"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "clip": "walk", "fade": 0.2})",
         R"(step 1 (expect anim): expected "walk" faded in over 0.2 s, found over 0.3 s)"},
        {R"({"call": "player", "method": "move"}, {"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "clip": "walk", "again": false})",
         R"(step 2 (expect anim): expected "walk" asked for once, found it asked for 2 times)"},
        {R"({"expect": "no_diagnostic", "contains": "fall"}, {"call": "player", "method": "stumble"}, {"expect": "no_diagnostic", "contains": "fall"})",
         R"(step 2 (expect no_diagnostic): expected no diagnostic line containing "fall", found "no clip 'fall' on 'player'")"},
        // Ad calls with their arguments and their order.
        {R"({"call": "player", "method": "banner"}, {"expect": "sdk", "call": "create_banner", "args": {"size": "large", "align": "left|bottom"}, "count": 1})",
         ""},
        {R"({"call": "player", "method": "banner"}, {"expect": "sdk", "call": "create_banner", "args": {"align": "bottom|right"}, "count": 1})",
         R"(step 1 (expect sdk): expected 1 call(s) of "create_banner" with align=bottom|right, found 0)"},
        {R"({"call": "player", "method": "start_ads"}, {"call": "player", "method": "banner"}, {"expect": "sdk", "calls": ["initialise", {"call": "create_banner", "args": {"size": "large"}}]}, {"expect": "sdk", "within": "step", "calls": ["create_banner"]})",
         ""},
        {R"({"call": "player", "method": "start_ads"}, {"call": "player", "method": "banner"}, {"expect": "sdk", "calls": ["create_banner", "initialise"]})",
         "step 2 (expect sdk): expected the calls create_banner, initialise, found initialise, "
         "create_banner(size=large align=bottom|left)"},
        // The last GUI pass.
        {R"({"frames": 1}, {"expect": "gui", "texture": "badge", "color": [1, 1, 1, 0.5], "depth": -5, "rect": [1, 2, 3, 4], "count": 1}, {"expect": "gui", "texture": "cover", "count": 0})",
         ""},
        {R"({"expect": "gui", "texture": "badge"})",
         R"(step 0 (expect gui): expected a draw of texture "badge" in the last GUI pass, found nothing drawn)"},
        {R"({"frames": 1}, {"expect": "gui", "alpha": 1})",
         R"(step 1 (expect gui): expected a draw of alpha 1 in the last GUI pass, found 0 among "badge" colour [1, 1, 1, 0.5] depth -5 rect [1, 2, 3, 4])"},
        // The trace's events, in order, of the step or of the frame.
        {R"({"press": "Bell"}, {"expect": "events", "exactly": true, "is": [{"ev": "step", "class": "Stepper", "name": "bump"}]})",
         ""},
        {R"({"call": "player", "method": "move"}, {"call": "player", "method": "idle"}, {"expect": "events", "within": "frame", "is": [{"ev": "anim", "clip": "walk", "fade": 0.3}, {"ev": "anim", "clip": "idle"}]}, {"expect": "events", "is": [{"ev": "anim", "clip": "walk"}]})",
         R"(step 3 (expect events): expected event 1 of 1 {"ev":"anim","clip":"walk"} of the step, found none among 2 event(s): {"ev":"step","class":"Stepper","name":"idle"}, {"ev":"anim","object":"player","clip":"idle","fade":0.3})"},
        {R"({"call": "player", "method": "idle"}, {"call": "player", "method": "move"}, {"expect": "events", "within": "frame", "is": [{"ev": "anim", "clip": "walk"}, {"ev": "anim", "clip": "idle"}]})",
         R"(step 2 (expect events): expected event 2 of 2 {"ev":"anim","clip":"idle"} of the frame after the ones before it, found none among 6 event(s): {"ev":"active","object":"p0","on":true}, {"ev":"load","name":"Ward","index":0}, {"ev":"step","class":"Stepper","name":"idle"})"},
        {R"({"press": "Bell"}, {"expect": "events", "exactly": true, "is": []})",
         R"(step 1 (expect events): expected exactly 0 event(s) of the step: , found 1 event(s): {"ev":"step","class":"Stepper","name":"bump"})"},
        // What a class keeps itself, seeded; a program-wide value without an instance.
        {R"({"set": "shows", "object": "Controller", "to": 5}, {"expect": "field", "object": "Controller", "field": "shows", "is": 5}, {"set": "share", "class": "GamePlay", "to": 0.25}, {"expect": "field", "class": "GamePlay", "field": "share", "is": 0.25})",
         ""},
        {R"({"load": "Hall"}, {"set": "last_shown", "class": "GamePlay", "to": 7}, {"expect": "field", "class": "GamePlay", "field": "last_shown", "is": 7})",
         ""},
        // Events counted, and events that must not come.
        {R"({"press": "Bell"}, {"press": "Bell"}, {"expect": "events", "event": {"ev": "step", "name": "bump"}, "count": 2, "within": "run"}, {"expect": "events", "event": {"ev": "step", "name": "bump"}, "count": 1})",
         ""},
        {R"({"press": "Bell"}, {"press": "Bell"}, {"expect": "events", "event": {"ev": "step", "name": "bump"}, "count": 1, "within": "run"})",
         R"(step 2 (expect events): expected 1 event(s) {"ev":"step","name":"bump"} of the run, found 2)"},
        {R"({"press": ["Bell", "Bell"]}, {"expect": "events", "event": {"ev": "step"}, "count": {"at_least": 2}}, {"expect": "events", "event": {"ev": "step"}, "count": {"at_most": 1}})",
         R"(step 2 (expect events): expected at most 1 event(s) {"ev":"step"} of the step, found 2)"},
        {R"({"press": "Bell"}, {"expect": "events", "none": [{"ev": "anim"}, {"ev": "step", "name": "move"}]}, {"expect": "events", "none": [{"ev": "step"}]})",
         R"(step 2 (expect events): expected no event {"ev":"step"} of the step, found {"ev":"step","class":"Stepper","name":"bump"})"},
        // Presses in one frame, in order; the list stops at the first that cannot be pressed.
        {R"({"press": ["Bell", "Bell", "Bell"]}, {"expect": "field", "object": "player", "field": "count", "is": 6}, {"expect": "time", "is": 0})",
         ""},
        {R"({"press": ["Bell", "HiddenBell", "Bell"]}, {"expect": "field", "object": "player", "field": "count", "is": 4})",
         R"(step 0 (press): press 2 of 3 ("HiddenBell"): 'HiddenBell' is not shown)"},
        // No ad call at all, or none of some.
        {R"({"frames": 1}, {"expect": "sdk", "within": "step", "calls": []}, {"call": "player", "method": "banner"}, {"expect": "sdk", "none": ["show_banner", {"call": "create_banner", "args": {"size": "smart"}}]})",
         ""},
        {R"({"call": "player", "method": "banner"}, {"expect": "sdk", "within": "step", "calls": []})",
         "step 1 (expect sdk): expected no ad service call in the step, found "
         "create_banner(size=large align=bottom|left)"},
        {R"({"call": "player", "method": "banner"}, {"expect": "sdk", "none": [{"call": "create_banner", "args": {"size": "large"}}]})",
         "step 1 (expect sdk): expected none of the calls create_banner(size=large), found "
         "create_banner(size=large align=bottom|left)"},
        // A banner view as the ad service holds it.
        {R"({"call": "player", "method": "banner"}, {"expect": "banner", "view": 1, "exists": true, "shown": false, "loaded": false, "on_screen": false, "size": "large", "align": "left|bottom"})",
         ""},
        {R"({"call": "player", "method": "banner"}, {"expect": "banner", "view": 1, "align": "top|left"})",
         "step 1 (expect banner): expected view 1 placed top|left, found bottom|left"},
        {R"({"expect": "banner", "view": 2, "exists": true})",
         "step 0 (expect banner): expected view 2 exists true, found false"},
        // Not a clip, or no clip yet.
        {R"({"expect": "anim", "object": "player", "clip": null}, {"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "not": ["idle"]})",
         ""},
        {R"({"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "not": "walk"})",
         R"(step 1 (expect anim): expected a clip other than "walk", found "walk")"},
        {R"({"call": "player", "method": "move"}, {"expect": "anim", "object": "player", "clip": null})",
         R"(step 1 (expect anim): expected no clip yet, found "walk")"},
        // Near a point now; never near it over a span of frames.
        {R"({"put": "player", "at": [1, 0, 0]}, {"expect": "near", "object": "player", "to": [0, 0, 0], "within": 1}, {"steer": [1, 0, 0]}, {"expect": "near", "object": "player", "to": [3, 0, 0], "within": 0.5, "never": true, "wait": 0.4}, {"expect": "time", "is": 0.4, "near": 0.01})",
         ""},
        {R"({"steer": [1, 0, 0]}, {"expect": "near", "object": "player", "to": [3, 0, 0], "within": 0.5, "never": true, "frames": 60})",
         R"(step 1 (expect near): expected "player" never within 0.5 of [3, 0, 0], found)"},
        // Longer frames.
        {R"({"frames": 2, "dt": 12}, {"expect": "time", "is": 24}, {"frames": 1}, {"expect": "time", "is": 24.0166667, "near": 0.001})",
         ""},
        // Waiting until an expectation holds.
        {R"({"steer": [1, 0, 0]}, {"wait_until": {"expect": "position", "object": "player", "at": [1.5, 0, 0], "near": 0.03}, "limit": 2}, {"expect": "time", "is": 0.5, "near": 0.01})",
         ""},
        {R"({"wait_until": {"expect": "panel", "is": 0}}, {"expect": "time", "is": 0})", ""},
        {R"({"wait_until": {"expect": "quit", "is": true}, "limit": 0.5}, {"expect": "time", "is": 0.5, "near": 0.01})",
         "step 0 (wait_until): expect quit did not hold within 0.5 s: expected true, found false"},
    };
    // Cases share the fixture but not a world: each run loads the Ward again, so an operation
    // called in one case leaves no mark on the next.
    for (const Case& c : cases) {
        // The starting preference of 3 makes count differ from its default of 0, so a check that
        // read the default by mistake would fail.
        std::string text =
            R"({"scene": "Ward", "prefs": {"start": 3}, "steps": [)" + std::string(c.steps) + "]}";
        // Without this the store would keep "saved" from the case that calls save, and the case
        // after it, which must find 0, would find 3.
        prefs = {};
        app::RunResult r = run(text);
        // An empty text marks a case that must pass. On a surprise failure the runner's own
        // message is printed under the steps.
        if (*c.message == 0) {
            EXPECT_TRUE(r.passed) << c.steps << "\n  " << r.message;
        } else {
            EXPECT_FALSE(r.passed) << c.steps;
            // The steps are printed with a mismatch, since the line number in the report is the
            // same for the whole table.
            EXPECT_EQ(r.message.substr(0, std::string(c.message).size()), c.message) << c.steps;
        }
    }
}

// A recording of a play whose browser store refused writes: the same writes are refused in
// the replay, the trace says so, and the refused value still reads back for the run.
TEST_F(ScenarioTest, TheStoreRefusesTheWritesTheScenarioNames) {
    // Three saves of 3, 4 and 5, of which the second is refused. Writes are counted from 1 as the
    // scenario makes them, and the "start" value given in "prefs" is not one of them: if it were,
    // the save of 3 would be number 2.
    std::string trace = trace_of(R"({"scene": "Ward", "prefs": {"start": 3}, "prefs_refused": [2],
        "steps": [{"call": "player", "method": "save"}, {"call": "player", "method": "bump"},
                  {"call": "player", "method": "save"}, {"expect": "pref", "key": "saved", "is": 4},
                  {"call": "player", "method": "bump"}, {"call": "player", "method": "save"}]})");
    std::vector<std::string> writes;
    std::istringstream lines(trace);
    // Keeps the trace lines for preference writes and cuts away what stands before "key", so that
    // the comparison does not depend on the fields in front.
    for (std::string line; std::getline(lines, line);)
        if (line.find(R"("ev":"pref")") != std::string::npos)
            writes.push_back(line.substr(line.find(R"("key")")));
    // "stored":false appears on the refused write alone; a write that went through says nothing
    // about it.
    EXPECT_EQ(writes, (std::vector<std::string>{R"("key":"saved","value":3})",
                                                R"("key":"saved","value":4,"stored":false})",
                                                R"("key":"saved","value":5})"}));
    // The third write went to the store after a refused one, so a refusal holds for that write and
    // does not close the store.
    EXPECT_EQ(prefs.get("saved"), 5);
    EXPECT_EQ(prefs.get("start"), 3);
}

// The failed expectation is step 1, so one step counts as run, and the 2 frames of that step are
// all that passed: the 50 after it were not begun.
TEST_F(ScenarioTest, AnUnmetExpectationStopsTheRun) {
    app::RunResult r = run(R"({"scene": "Ward", "steps": [
        {"frames": 2}, {"expect": "panel", "is": 4}, {"frames": 50}]})");
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.message, "step 1 (expect panel): expected 4, found 0");
    EXPECT_EQ(r.steps_run, 1u);
    EXPECT_EQ(r.frames, 2u);
}

// Each message must begin with the file's name and the path to the faulty value, such as
// steps[1].walk_to, so that a person can find the place in a long file. A fault of the JSON syntax
// itself gives a line and a column instead.
TEST_F(ScenarioTest, BadScenariosAreRefusedNamingTheFileAndPath) {
    struct Case {
        // A std::string and not a pointer, because the last case is put together while the test
        // runs.
        std::string text;
        const char* message;
    };
    const size_t runaway = 1'000'000; // deep enough to exhaust the stack of a recursive walk
    // Several cases hold a fault that could also be taken for something milder: a fraction for a
    // whole number, a number too large for its type, two keys that exclude each other, a key that
    // belongs to another step. In the "wait_until" case with both a bad "is" and a limit of 0, the
    // inner expectation is reported first.
    const Case cases[] = {
        {R"({"steps": [{"wait": 1}, {"walk_to": 3}]})",
         "test.json: steps[1].walk_to: expected the name of an object to walk to, found 3"},
        {R"({"steps": []  , "stepz": 1})", R"(test.json: stepz: unknown key; a scenario takes)"},
        {R"({"scene": "Ward"})", "test.json: steps: expected an array of steps, found nothing"},
        {"{\"steps\": [\n  {\"wait\": 1,}\n]}", "test.json: parse error at line 2, column 14"},
        {R"({"steps": [{"frames": 1}, {"wait": 1, "wait": 2}]})",
         "test.json: steps[1].wait: the key is given twice"},
        {R"({"steps": [{"wait": 1, "press": "Bell"}]})",
         R"(test.json: steps[0]: one step per object: found both "wait" and "press")"},
        {R"({"steps": [{"hop": 1}]})",
         "test.json: steps[0]: expected a step: an object with one of wait, frames"},
        {R"({"steps": [{"wait": -1}]})",
         "test.json: steps[0].wait: expected seconds of game time, from 0, found -1"},
        {R"({"steps": [{"wait": 1, "frames_after": 2}]})",
         R"(test.json: steps[0].frames_after: unknown key; a wait step takes "wait")"},
        {R"({"steps": [{"expect": "colour"}]})",
         "test.json: steps[0].expect: expected a kind of expectation: active, "},
        {R"({"steps": [{"expect": "panel"}]})",
         "test.json: steps[0].is: expected a panel position (-1 for none), found nothing"},
        {R"({"steps": [{"call": "GamePlay", "method": "hide"}]})",
         "test.json: steps[0].method: expected an operation of GamePlay (show, show_two), found "
         "\"hide\""},
        {R"({"steps": [{"call": "GamePlay", "method": "show"}]})",
         "test.json: steps[0]: GamePlay.show takes an integer: give \"arg\""},
        {R"({"steps": [{"call": "GamePlay", "method": "show_two", "arg": 1}]})",
         "test.json: steps[0].arg: GamePlay.show_two takes no argument"},
        {R"({"steps": [{"expect": "enabled", "object": "x", "component": "Nurse", "is": true}]})",
         "test.json: steps[0].component: expected a script class of the game (MovementInput, "
         "Stepper, GamePlay), found \"Nurse\""},
        {R"({"steps": [{"expect": "field", "class": "Stepper", "field": "speed", "is": 1}]})",
         "test.json: steps[0].field: expected a field of Stepper (count, rate, on, mood, partner), "
         "found \"speed\""},
        {R"({"prefs": {"unlock1": 4294967296}, "steps": []})",
         "test.json: prefs.unlock1: expected a 32-bit integer, found 4294967296"},
        {R"({"prefs_refused": 2, "steps": []})",
         "test.json: prefs_refused: expected an array of write numbers, found 2"},
        {R"({"prefs_refused": [0], "steps": []})",
         "test.json: prefs_refused[0]: expected a write's number from 1, above the one before, found 0"},
        {R"({"prefs_refused": [2, 2], "steps": []})",
         "test.json: prefs_refused[1]: expected a write's number from 1, above the one before, found 2"},
        {R"({"prefs_refused": [1, 1.5], "steps": []})",
         "test.json: prefs_refused[1]: expected a write's number from 1, above the one before, found 1.5"},
        {R"({"dt": 0, "steps": []})",
         "test.json: dt: expected a frame time in seconds, from 0.001 to 1, found 0"},
        {R"({"dt": 1e-50, "steps": [{"wait": 1}]})",
         "test.json: dt: expected a frame time in seconds, from 0.001 to 1, found 1e-50"},
        {R"({"steps": [{"put": "player", "at": [1, 2, 3], "near": "Nurse"}]})",
         R"(test.json: steps[0]: a put step takes either "at" or "near")"},
        {R"({"steps": [{"put": "player", "at": [1, 2]}]})",
         "test.json: steps[0].at: expected a position [x, y, z], found [1,2]"},
        {R"({"steps": [{"ads_event": "meteor"}]})",
         "test.json: steps[0].ads_event: expected an ad network event"},
        {R"({"device": {"online": true, "reach": "none"}, "steps": []})",
         R"(test.json: device: give either "online" or "reach", not both)"},
        {R"({"steps": [{"device": {"reach": "wifi"}}]})",
         R"(test.json: steps[0].device.reach: expected "none", "mobile_data" or "local_network", found "wifi")"},
        {R"({"steps": [{"expect": "audio", "object": "Music"}]})",
         R"(test.json: steps[0]: an expect audio step checks at least one of "plays", "volume", "playing" and "enabled")"},
        {R"([1, 2])", "test.json: expected a JSON object holding a scenario, found [1,2]"},
        {R"({"steps": [{"set": "count", "to": 1}]})",
         R"(test.json: steps[0]: a set step takes either "object" or "class")"},
        {R"({"steps": [{"set": "count", "class": "Stepper"}]})",
         "test.json: steps[0].to: expected the field's new value, found nothing"},
        {R"({"steps": [{"set": "count", "class": "Stepper", "to": 1.5}]})",
         "test.json: steps[0].to: expected a 32-bit integer, found 1.5"},
        {R"({"steps": [{"set": "mood", "class": "Stepper", "to": "angry"}]})",
         R"(test.json: steps[0].to: expected one of calm, busy, tired or a value 0 to 2, found "angry")"},
        {R"({"steps": [{"set": "partner", "class": "Stepper", "to": 3}]})",
         "test.json: steps[0].to: expected the name of an object, or null for none, found 3"},
        {R"({"steps": [{"set": "rate", "class": "Stepper", "to": 1e300}]})",
         "test.json: steps[0].to: expected a number, found 1e+300"},
        {R"({"steps": [{"set": "speed", "class": "Stepper", "to": 1}]})",
         R"(test.json: steps[0].set: expected a field of Stepper (count, rate, on, mood, partner), found "speed")"},
        {R"({"steps": [{"set": "shows", "class": "GamePlay", "to": 1.5}]})",
         "test.json: steps[0].to: expected a 32-bit integer, found 1.5"},
        {R"({"steps": [{"set": "shows", "object": "Controller", "to": true}]})",
         "test.json: steps[0].to: expected a 32-bit integer, found true"},
        {R"({"steps": [{"set": "last_panel", "class": "GamePlay", "to": "Panel0"}]})",
         "test.json: steps[0].set: GamePlay.last_panel is a reference the class forms itself: set "
         "cannot write it"},
        {R"({"steps": [{"set": "share", "class": "GamePlay", "to": 1.5}]})",
         "test.json: steps[0].to: expected a number from 0 to 1, found 1.5"},
        {R"({"steps": [{"set": "pace", "object": "player", "to": 1}]})",
         "test.json: steps[0].set: expected the name of a script field, or of what a class keeps "
         "itself, found \"pace\""},
        {R"({"steps": [{"set": "count", "object": "player", "to": 1.5}]})",
         "test.json: steps[0].to: expected a 32-bit integer, found 1.5"},
        {R"({"steps": [{"expect": "field", "class": "GamePlay", "field": "shown", "is": 1}]})",
         "test.json: steps[0].field: expected a field of GamePlay (level_items, rate; kept by the "
         "class itself: last_shown, shows, last_panel, share), found \"shown\""},
        {R"({"steps": [{"enable": "Nurse"}]})",
         R"(test.json: steps[0].enable: expected a script class of the game (or an object's name with "component"), found "Nurse")"},
        {R"({"steps": [{"remove": 1}]})", "test.json: steps[0].remove: expected the name of an object, found 1"},
        {R"({"steps": [{"wait_until": {"frames": 1}}]})",
         R"(test.json: steps[0].wait_until: expected an expectation: an object with "expect", found {"frames":1})"},
        {R"({"steps": [{"wait_until": {"expect": "panel", "is": "x"}, "limit": 0}]})",
         R"(test.json: steps[0].wait_until.is: expected a panel position (-1 for none), found "x")"},
        {R"({"steps": [{"wait_until": {"expect": "panel", "is": 1}, "limit": 0}]})",
         "test.json: steps[0].limit: expected seconds above 0, found 0"},
        {R"({"steps": [{"expect": "exists", "object": "x", "is": true, "count": 1}]})",
         R"(test.json: steps[0]: an expect exists step takes either "is" or "count")"},
        {R"({"steps": [{"expect": "anim", "object": "x", "clip": "walk", "again": 1}]})",
         "test.json: steps[0].again: expected true or false, found 1"},
        {R"({"steps": [{"expect": "events", "is": [{"ev": "walk"}]}]})",
         "test.json: steps[0].is[0].ev: expected a kind of trace event: load, active, enabled, step, "
         "panel, anim, text, pref, sdk, subscribe, unsubscribe, log, audio, spawn, remove, quit, "
         "found \"walk\""},
        {R"({"steps": [{"expect": "events", "is": [{"ev": "panel", "object": "x"}]}]})",
         R"(test.json: steps[0].is[0].object: unknown key; a panel event has "ev", "scene", "value")"},
        {R"({"steps": [{"expect": "events", "is": [{"ev": "active", "on": 1}]}]})",
         "test.json: steps[0].is[0].on: expected true or false, found 1"},
        {R"({"steps": [{"expect": "events", "is": [], "within": "scene"}]})",
         R"(test.json: steps[0].within: expected "step", "frame" or "run", found "scene")"},
        {R"({"steps": [{"expect": "sdk", "call": "create_banner", "args": {"size": "huge"}, "count": 1}]})",
         R"(test.json: steps[0].args.size: expected a banner size kind: "standard", "large", "medium_rectangle", "smart", "adaptive")"},
        {R"({"steps": [{"expect": "sdk", "call": "create_banner", "args": {"align": "top|middle"}, "count": 1}]})",
         "test.json: steps[0].args.align: expected alignment flags joined by |"},
        {R"({"steps": [{"expect": "sdk", "call": "show_banner", "args": {"colour": 1}, "count": 1}]})",
         "test.json: steps[0].args.colour: unknown argument; ad service calls take \"size\""},
        {R"({"steps": [{"expect": "sdk", "calls": ["show_banner"], "count": 1}]})",
         R"(test.json: steps[0].count: "calls" gives the calls whole, with their arguments: "count" does not go with it)"},
        {R"({"steps": [{"expect": "sdk", "none": []}]})",
         "test.json: steps[0].none: expected a non-empty array of ad service calls, found []"},
        {R"({"steps": [{"expect": "sdk", "calls": [], "none": ["show_banner"]}]})",
         R"(test.json: steps[0]: an expect sdk step takes either "calls" or "none")"},
        {R"({"steps": [{"expect": "events", "event": {"ev": "load"}}]})",
         R"(test.json: steps[0]: "event" and "count" go together)"},
        {R"({"steps": [{"expect": "events", "event": {"ev": "load"}, "count": {"at_least": 2, "at_most": 1}}]})",
         R"(test.json: steps[0].count: "at_least" is more than "at_most")"},
        {R"({"steps": [{"expect": "events", "is": [], "none": [{"ev": "load"}]}]})",
         R"(test.json: steps[0]: an expect events step takes one of "is" (events in order), "event" (with "count") and "none")"},
        {R"({"steps": [{"expect": "anim", "object": "x", "not": "walk", "fade": 0.3}]})",
         R"(test.json: steps[0].fade: "fade" goes with a "clip")"},
        {R"({"steps": [{"expect": "near", "object": "x", "to": "y", "within": 1, "frames": 5}]})",
         R"(test.json: steps[0].frames: a span goes with "never")"},
        {R"({"steps": [{"wait_until": {"expect": "near", "object": "x", "to": [0, 0, 0], "within": 1, "never": true, "wait": 1}}]})",
         "test.json: steps[0].wait_until: wait_until tries its expectation before each frame"},
        {R"({"steps": [{"expect": "banner", "view": 0, "shown": true}]})",
         "test.json: steps[0].view: expected a banner view number from 1"},
        {R"({"steps": [{"expect": "banner", "view": 1}]})",
         R"(test.json: steps[0]: an expect banner step checks at least one of)"},
        {R"({"steps": [{"frames": 1, "dt": 4000}]})",
         "test.json: steps[0].dt: expected a frame time in seconds, from 0.001 to 3600, found 4000"},
        {R"({"steps": [{"press": []}]})",
         "test.json: steps[0].press: expected a list of the button objects pressed in one frame"},
        {R"({"gui_passes": 2, "device": {"gui_passes": 3}, "steps": []})",
         R"(test.json: gui_passes: give the GUI passes once)"},
        {R"({"device": {"screen": [1080]}, "steps": []})",
         "test.json: device.screen: expected a screen size [width, height] in pixels"},
        {R"({"steps": [{"expect": "events", "is": [{"ev": "sdk", "args": {"view": 0}}]}]})",
         "test.json: steps[0].is[0].args.view: expected a banner view number, from 1"},
        {R"({"steps": [{"expect": "gui", "color": [1, 1, 1]}]})",
         "test.json: steps[0].color: expected a colour [r, g, b, a], each from 0 to 1, found [1,1,1]"},
        {R"({"steps": [{"expect": "gui", "color": [1, 1, 1, 1], "alpha": 1}]})",
         R"(test.json: steps[0]: give either "color" (with its alpha) or "alpha", not both)"},
        {R"({"steps": [{"expect": "field", "class": "Stepper", "field": "count", "is": )" +
             std::string(runaway, '[') + std::string(runaway, ']') + "}]}",
         "test.json: steps[0].is[0][0][0][0][0]...: expected values nested at most 256 deep, "
         "found deeper ones"},
    };
    // Parsing alone decides these cases. No scene is loaded, so names like "x" that exist nowhere
    // are no fault here.
    for (const Case& c : cases) {
        std::string error = refusal(c.text);
        // Prints at most the first 200 characters of a failing text; the deeply nested case is two
        // million characters long.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message)
            << c.text.substr(0, 200);
    }
}

// A scenario within the size limit may hold a great many keys: checking them for repeats
// takes time in proportion to their number (a search through every earlier key took
// minutes for a few megabytes), and a key given twice among them is still found.
TEST_F(ScenarioTest, ManyKeysAreCheckedForRepeatsInTimeInProportionToTheirNumber) {
    // Builds "k0": 1, "k1": 1 and so on without the braces, so that a caller can put one more key
    // behind them. The names differ by their number, so there is no repeat to stop at and the
    // check has to go through them all.
    auto prefs_of = [](int keys) {
        std::string prefs;
        for (int i = 0; i < keys; ++i)
            prefs += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
        return prefs;
    };
    // Takes the shortest of three readings: other work on the machine can only lengthen a reading,
    // so the shortest is nearest to the true cost.
    auto fastest_read = [&](const std::string& text) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            // The steady clock does not jump when the system time is set, which could otherwise
            // give a negative or huge time.
            auto start = std::chrono::steady_clock::now();
            app::parse_scenario(text, "test.json", classes);
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        return best;
    };
    std::string few = R"({"prefs": {)" + prefs_of(6'250) + R"(}, "steps": []})";
    // Sixteen times the keys: a linear check takes about 16 times as long, a search through
    // the earlier keys 256 times; the bound between them leaves room for a busy machine.
    std::string many_prefs = prefs_of(100'000);
    std::string many = R"({"prefs": {)" + many_prefs + R"(}, "steps": []})";
    double few_time = fastest_read(few), many_time = fastest_read(many);
    // Comparing two times from the same machine needs no limit in seconds, which would depend on
    // its speed. 64 lies four times above the 16 of a linear check and four times below the 256 of
    // a quadratic one.
    EXPECT_LT(many_time, 64 * few_time)
        << "6250 keys: " << few_time << " s, 100000 keys: " << many_time << " s";
    // The full count shows that the fast check did not get its speed by dropping keys.
    EXPECT_EQ(app::parse_scenario(many, "test.json", classes).prefs.size(), 100'000u);
    // The repeat sits at the very end and its first use near the start, so a check that compared
    // neighbours alone would miss it. The path names the key, as for any other preference.
    EXPECT_EQ(refusal(R"({"prefs": {)" + many_prefs + R"(, "k7": 2}, "steps": []})"),
              "test.json: prefs.k7: the key is given twice");
}

TEST_F(ScenarioTest, ScenesOutsideTheBuildAndMissingFilesAreRefused) {
    // Runs the scenario instead of only parsing it, because the scene list is not known to the
    // parser. The errors still arrive as a ScenarioError with the file and the path, not as a
    // failed step.
    auto run_error = [&](const std::string& text) -> std::string {
        try {
            run(text);
        } catch (const app::ScenarioError& e) {
            return e.what();
        }
        return "(ran)";
    };
    EXPECT_EQ(run_error(R"({"scene": "Roof", "steps": []})"),
              R"(test.json: scene: expected a scene of the build, found "Roof")");
    // The build holds two scenes, so an index must be 0 or 1. The path names the step although the
    // wait before it is in order.
    EXPECT_EQ(run_error(R"({"steps": [{"wait": 1}, {"load": 5}]})"),
              "test.json: steps[1].load: expected a build index below 2, found 5");

    // The process id in the name keeps test processes that run side by side from meeting each
    // other's files.
    std::filesystem::path missing = std::filesystem::temp_directory_path() /
                                    ("no-such-scenario-" + std::to_string(getpid()) + ".json");
    try {
        app::load_scenario(missing, classes);
        // Reached if nothing was thrown. Without it the test would pass silently when a missing
        // file is accepted.
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const app::ScenarioError& e) {
        // Position 0 means that the message starts with the path, in the same way as the messages
        // about faults inside a file.
        EXPECT_EQ(std::string(e.what()).find(missing.string()), 0u) << e.what();
    }
}

// A scenario from a pipe has no size to check first: reading stops at the limit instead
// of going on while memory lasts (as it would for /dev/zero).
TEST_F(ScenarioTest, AScenarioFromAPipeIsReadNoFurtherThanTheSizeLimit) {
    std::filesystem::path pipe =
        std::filesystem::temp_directory_path() / ("scenario-pipe-" + std::to_string(getpid()));
    // mkfifo fails on a name that exists, so a pipe left by an earlier process with the same id
    // has to go first.
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the whole process.
    // Ignored, it lets write() return an error that the loop below can act on.
    auto ignored = std::signal(SIGPIPE, SIG_IGN); // the reader leaves before the writer ends
    // Opening a pipe for writing waits until someone opens it for reading, so the writer needs a
    // thread of its own while load_scenario reads on this one.
    std::thread writer([&] {
        int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd < 0) return;
        // 17 MiB of spaces, 1 MiB over the limit, with a valid scenario behind them. Spaces before
        // a JSON value are allowed, so the size is the one thing wrong with this text.
        std::string text = std::string(17u << 20, ' ') + R"({"steps": []})";
        // A pipe takes a large text in pieces: write() returns how much it took, and the loop goes
        // on from there.
        for (size_t done = 0; done < text.size();) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            // Ends the loop once the reader has closed its end. Without this a return of -1 would
            // be added to done as a huge unsigned number.
            if (n <= 0) break; // the reader has gone
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    std::string error = "(accepted)";
    try {
        app::load_scenario(pipe, classes);
    } catch (const app::ScenarioError& e) {
        error = e.what();
    }
    // The writer must be finished before the old signal handling comes back, or a late write could
    // still end the process.
    writer.join();
    std::signal(SIGPIPE, ignored);
    std::filesystem::remove(pipe);
    // The message says "more" and no size: reading ended at the limit, so the full length is not
    // known.
    EXPECT_EQ(error, pipe.string() + ": expected a scenario of at most 16 MiB, found more");
}

TEST_F(ScenarioTest, TheSameScenarioAndSeedGiveTheSameTraceByteForByte) {
    // The steps are chosen to touch many kinds of event, and to draw a random number both before
    // and after a walk, so a difference in timing or in the order of draws would show in the text.
    const std::string text = R"({"scene": "Ward", "seed": 7, "steps": [
        {"call": "player", "method": "roll"}, {"call": "player", "method": "start_ads"},
        {"walk_to": "place_1"}, {"press": "Bell"}, {"call": "GamePlay", "method": "show", "arg": 1},
        {"call": "player", "method": "roll"}, {"wait": 1}, {"load": "Hall"}]})";
    std::string first = trace_of(text);
    // The second run happens in the same process, so this also shows that nothing left over from
    // the first, such as a static or the store, reaches the trace.
    EXPECT_EQ(trace_of(text), first);
    for (const char* event :
         {R"("ev":"load")", R"("ev":"anim")", R"("ev":"active")", R"("ev":"step")", R"("ev":"log")",
          R"("ev":"sdk","call":"initialise")"})
        EXPECT_NE(first.find(event), std::string::npos) << event << " missing from\n" << first;
    // Giving the scenario's own seed from outside changes nothing, so both ways of seeding lead to
    // the same source.
    EXPECT_EQ(trace_of(text, 7), first);
    // The text still says seed 7, so a difference here also proves that the seed from outside
    // takes precedence.
    EXPECT_NE(trace_of(text, 8), first); // the seed reaches the game's random source
}

} // namespace

// A name that `expect field` reads means one thing: no class keeps state under the name of
// one of its own public fields, and each kind of state can be shown.
TEST(ScenarioState, EveryClassNamesItsStateApartFromItsFields) {
    // Counts the classes that have a state table, so that the test cannot pass by having nothing
    // to look at.
    size_t tables = 0;
    for (const rt::ScriptClass* cls : game_classes()) {
        tables += !cls->state.empty();
        for (const rt::StateDesc& d : cls->state) {
            // "expect field" looks up both tables by one name, so a name in both would leave open
            // which value is meant.
            EXPECT_EQ(cls->find_field(d.name), nullptr) << cls->name << "." << d.name;
            // The lookup must lead back to this very entry. If two entries shared a name, it would
            // return one of them for both, and the address would be wrong for the other.
            EXPECT_EQ(cls->find_state(d.name), &d) << cls->name << "." << d.name << " twice";
            if (d.kind == rt::StateKind::enumeration) {
                // Without member names an enumeration could not be shown or given as a word.
                EXPECT_FALSE(d.members.empty()) << cls->name << "." << d.name;
            }
            if (d.shared) {
                // Shared state lives outside the instances, so its address must be there without
                // an object; this is what lets a scenario read it after a load has taken the
                // instance away.
                EXPECT_NE(d.address(nullptr), nullptr) << cls->name << "." << d.name;
            }
        }
    }
    EXPECT_GT(tables, 0u);
}

// Expectations name events in the trace's own words: every kind the trace writes.
TEST(ScenarioState, EveryKindOfTraceEventCanBeExpected) {
    // Goes through the enumerators by number, which relies on their values running from 0 to quit
    // without gaps. A kind placed after quit would not be visited.
    for (int k = 0; k <= static_cast<int>(rt::Ev::quit); ++k) {
        const char* name = rt::ev_name(static_cast<rt::Ev>(k));
        // An empty list is how event_keys answers a name it does not know, so a kind that the
        // trace can write but expectations lack shows up here by name.
        EXPECT_FALSE(app::values::event_keys(name).empty()) << name;
    }
    // "walk" is a clip and not an event; without this check an event_keys that gave keys for
    // whatever it was asked would pass.
    EXPECT_TRUE(app::values::event_keys("walk").empty());
}
