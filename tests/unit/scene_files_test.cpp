/*
 * Checks how JSON scene files become a running world and how faulty ones are refused. Two small
 * script classes, Holder and Plain, describe their fields and operations in tables, and the list
 * built from them is what the loader resolves script names against. The fixture gives a test its
 * own directory, where build.json and the scenes it lists must be written before
 * SceneLibrary::open reads them. One good scene is loaded into a world and inspected piece by
 * piece, while a table of faulty ones is opened in three ways that must agree on the error text.
 * The remaining tests cover scenes read on demand and the pose table with its stride.
 */
#include "engine/host/scene_files.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

// Values run from 0 without gaps because a scene may give a side by number as well as by name: 1
// loads as Right, and 3 is refused as outside 0 to 2.
enum class Side : int32_t { Left, Right, Up };
// Indexed by the enumerator's value, so the order must match Side; with two entries swapped, "Up"
// in a scene would load as another member. The error text expected in the bad cases quotes both
// these names and the range 0 to 2.
constexpr const char* side_names[] = {"Left", "Right", "Up"};

// A script with a field of every kind a scene can fill, and operations with and
// without an argument for buttons to call.
class Holder final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    // Registered without Need::optional, so a scene that leaves it out is refused. That is why
    // nearly all Holder entries in the bad cases give a target: without one, a second fault would
    // stand beside the one being tested.
    rt::ObjectId target;
    std::vector<rt::ObjectId> crowd;
    // The defaults here differ from what the good scene gives the nurse, so a field that was never
    // filled shows up. Bell's Holder leaves speed out and must still read 1.5.
    float speed = 1.5f;
    int32_t count = 7;
    bool on = false;
    Side side = Side::Left;
    std::string idle = "none";
    std::vector<std::string> walks;
    rt::ObjectId music;
    std::string sound;
    rt::ObjectId label;
    std::string picture = "default.png";
    // Not listed in holder_fields, so a scene cannot fill it. The operations append to it, which
    // lets a test see both which calls arrived and in what order.
    std::vector<std::string> calls;

    void poke() { calls.push_back("poke"); }
    // The argument becomes part of the record, so a press with "arg": 3 leaves "pick 3" and a lost
    // or altered argument is noticed.
    void pick(int n) { calls.push_back("pick " + std::to_string(n)); }
};

// The order matters to the tests: the message for an unknown field lists the names as they stand
// here. Several members are plain strings or object ids, so FieldKind is what tells the loader
// which check applies, such as a clip having to be held by the object's animation component, or a
// label having to point at an object with a text.
const rt::FieldDesc holder_fields[] = {
    rt::field<&Holder::target>("target"),
    rt::field<&Holder::crowd>("crowd", rt::Need::optional),
    rt::field<&Holder::speed>("speed", rt::Need::optional),
    rt::field<&Holder::count>("count", rt::Need::optional),
    rt::field<&Holder::on>("on", rt::Need::optional),
    rt::enum_field<&Holder::side>("side", side_names),
    rt::field<&Holder::idle, rt::FieldKind::clip>("idle", rt::Need::optional),
    rt::field<&Holder::walks, rt::FieldKind::clip_list>("walks", rt::Need::optional),
    rt::field<&Holder::music, rt::FieldKind::audio_source>("music", rt::Need::optional),
    rt::field<&Holder::sound, rt::FieldKind::audio_clip>("sound", rt::Need::optional),
    rt::field<&Holder::label, rt::FieldKind::ui_text>("label", rt::Need::optional),
    rt::field<&Holder::picture, rt::FieldKind::texture>("picture", rt::Need::optional),
};
// One operation takes no argument and one takes an int, so that a binding can be wrong in both
// directions: pick without "arg" and poke with one.
const rt::OpDesc holder_ops[] = {rt::op<&Holder::poke>("poke"), rt::op<&Holder::pick>("pick")};

const rt::ScriptClass& Holder::descriptor() {
    // A function-local static gives one descriptor per class with a fixed address. Bindings are
    // compared by that address, as in the check against &Plain::descriptor().
    static const rt::ScriptClass cls =
        rt::make_script_class<Holder>("Holder", holder_fields, holder_ops);
    return cls;
}

// A second class with an operation of the same name, so that a binding's class matters.
class Plain final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    std::vector<std::string> calls;
    void poke() { calls.push_back("poke"); }
};

// The name poke is shared with Holder on purpose; the nurse carries both classes, and the binding
// has to reach the right one.
const rt::OpDesc plain_ops[] = {rt::op<&Plain::poke>("poke")};

const rt::ScriptClass& Plain::descriptor() {
    // The empty braces stand for the field table: Plain offers a scene nothing to fill, so it can
    // be attached with no "fields" entry at all.
    static const rt::ScriptClass cls = rt::make_script_class<Plain>("Plain", {}, plain_ops);
    return cls;
}

// Keep this below the field and operation tables. Its initialiser calls both descriptor functions,
// and namespace-scope objects that need run-time initialisation are set up in the order they are
// defined in the file.
const rt::ScriptClass* const classes[] = {&Holder::descriptor(), &Plain::descriptor()};

// A directory named "scenes" of its own per test, removed afterwards.
struct SceneFilesTest : ::testing::Test {
    // The process id and the test's name keep test processes running side by side out of each
    // other's files. The name is available here because the fixture is constructed while its test
    // is already the current one.
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("scene_files_test_" + std::to_string(getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Must be declared after root, which its initialiser reads. The last component matters too:
    // the expected messages begin with "scenes/".
    std::filesystem::path dir = root / "scenes";

    // Clears what an interrupted run with the same process id may have left. The directory usually
    // does not exist yet, which remove_all accepts without an error.
    void SetUp() override { std::filesystem::remove_all(root); }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Takes a path relative to the scenes directory and creates the folders it needs, so
    // "levels/Level.json" works directly. An existing file is replaced. The stream is a temporary,
    // so the text is flushed and closed before the function returns and the loader can read it at
    // once.
    void write(const std::string& file, const std::string& text) {
        std::filesystem::path p = dir / file;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
};

// References point both ways on purpose: the nurse names Bell and Sign, which come later in the
// file, and Bell names Root, which comes earlier. Loading therefore cannot depend on the target
// having been read first. Bell gives its side as the number 1 where the nurse uses the name "Up".
const char* const good_level = R"({
  "name": "Level",
  "objects": [
    { "name": "Root", "position": [1, 2, 3], "forward": [0, 0, -2],
      "children": [
        { "name": "Nurse", "position": [0.5, 0, 0.25], "clips": ["idle", "walk", "talk"],
          "audio": { "clip": "theme", "loop": true, "playing": true, "volume": 0.5,
                     "enabled": false },
          "scripts": [
            { "class": "Holder", "fields": {
                "target": "Bell", "crowd": ["Bell", "Root", "Nurse"], "speed": 2.25,
                "count": -4, "on": true, "side": "Up", "idle": "talk", "walks": ["walk", "idle"],
                "music": "Nurse", "sound": "ding", "label": "Sign", "picture": "door.png" } },
            { "class": "Plain", "enabled": false }
          ],
          "children": [ { "name": "Hidden", "active": false, "camera": true, "modal": true } ] }
      ] },
    { "name": "Bell",
      "look": { "shape": "box", "colour": "red", "label": "Ring", "size": [0.5, 1, 2] },
      "button": { "press": [
        { "object": "Nurse", "call": "poke" },
        { "object": "Nurse", "call": "poke", "class": "Plain" },
        { "object": "Nurse", "call": "pick", "arg": 3 } ] },
      "scripts": [ { "class": "Holder", "fields": { "target": "Root", "side": 1 } } ] },
    { "name": "Sign", "text": "Welcome", "camera": true, "button": { "selectable": false } }
  ]
})";

// The level is loaded by index and compared with good_level value by value. The float comparisons
// can be exact because the numbers chosen, such as 0.5, 2.25 and 3.25, have exact binary forms.
TEST_F(SceneFilesTest, GoodSceneIsCreatedWithHierarchyFacilitiesFieldsAndBindings) {
    // The order of this list sets the scene indices: Menu becomes 0 and Level becomes 1, the
    // number that load_now is given below.
    write("build.json", R"({ "scenes": ["Menu.json", "levels/Level.json"] })");
    write("Menu.json", R"({ "name": "Menu", "objects": [ { "name": "Title", "text": "Hi" } ] })");
    write("levels/Level.json", good_level);
    rt::SceneLibrary lib = rt::SceneLibrary::open(dir, classes);
    ASSERT_EQ(lib.count(), 2);
    EXPECT_EQ(lib.name(0), "Menu");
    // Scenes are found by the "name" inside the file, not by the file's path; an unknown name
    // gives -1 rather than an exception.
    EXPECT_EQ(lib.index_of("Level"), 1);
    EXPECT_EQ(lib.index_of("Nowhere"), -1);
    EXPECT_EQ(lib.file(1), dir / "levels/Level.json");

    test::TestWorld tw;
    rt::World w({classes, tw.prefs, tw.null_ads, lib, 1});
    w.load_now(1);
    for (int round = 0; round < 2; ++round) { // a second start of the level sees the same scene
        SCOPED_TRACE(round);
        std::vector<std::string> names;
        for (rt::ObjectId id : w.objects())
            names.emplace_back(w.name(id));
        // Objects are listed parent first, then its children, then the next sibling. Hidden is
        // inactive but still appears, so inactive objects are created like the others.
        EXPECT_EQ(names, (std::vector<std::string>{"Root", "Nurse", "Hidden", "Bell", "Sign"}));
        // Ids are looked up afresh in each round, because the load at the end of the loop builds
        // the scene again.
        rt::ObjectId root = w.find_object("Root"), nurse = w.find_object("Nurse"),
                     hidden = w.find_object("Hidden"), bell = w.find_object("Bell"),
                     sign = w.find_object("Sign");

        EXPECT_EQ(w.parent(nurse), root);
        EXPECT_EQ(w.parent(hidden), nurse);
        // Bell stands at the top level, so its parent is an id that tests false.
        EXPECT_FALSE(w.parent(bell));
        ASSERT_EQ(w.children(root).size(), 1u);
        EXPECT_EQ(w.position(root), (rt::Vec3{1, 2, 3}));
        // A child's position in the file is an offset from its parent: 1 + 0.5, 2 + 0 and 3 +
        // 0.25. The parent's forward does not turn the offset; Root faces -z, and a turned offset
        // would give 0.5 and 2.75 instead.
        EXPECT_EQ(w.position(nurse), (rt::Vec3{1.5f, 2, 3.25f}));
        // Hidden gives no position, which counts as a zero offset and puts it exactly where the
        // nurse is.
        EXPECT_EQ(w.position(hidden), (rt::Vec3{1.5f, 2, 3.25f}));
        // The file says [0, 0, -2]; the loader scales a direction to length 1. This is also why an
        // all-zero forward has to be refused.
        EXPECT_EQ(w.forward(root), (rt::Vec3{0, 0, -1}));
        // An object that gives no forward faces +z, even when its parent faces elsewhere.
        EXPECT_EQ(w.forward(nurse), (rt::Vec3{0, 0, 1}));
        EXPECT_FALSE(w.active_self(hidden));
        EXPECT_TRUE(w.active(nurse));
        EXPECT_TRUE(w.is_camera(hidden));
        EXPECT_TRUE(w.is_modal(hidden));
        EXPECT_FALSE(w.is_modal(bell));
        // Hidden is marked as a camera too and comes first in the scene, but it is inactive, so
        // the view falls to Sign.
        EXPECT_EQ(w.seen_camera(), sign);

        // A component the file does not mention is a null pointer, as for Root just below. The
        // ASSERT forms end the test before a missing one could be dereferenced.
        ASSERT_NE(w.clips(nurse), nullptr);
        EXPECT_EQ(w.clips(nurse)->clips, (std::vector<std::string>{"idle", "walk", "talk"}));
        EXPECT_EQ(w.clips(root), nullptr);
        ASSERT_NE(w.audio(nurse), nullptr);
        EXPECT_EQ(w.audio(nurse)->clip, "theme");
        EXPECT_TRUE(w.audio(nurse)->loop);
        EXPECT_TRUE(w.audio(nurse)->playing);
        EXPECT_FALSE(w.audio(nurse)->enabled);
        EXPECT_EQ(w.audio(nurse)->volume, 0.5f);
        ASSERT_NE(w.text(sign), nullptr);
        EXPECT_EQ(w.text(sign)->text, "Welcome");
        EXPECT_EQ(w.text(bell), nullptr);
        EXPECT_EQ(w.look(bell)->shape, "box");
        EXPECT_EQ(w.look(bell)->colour, "red");
        EXPECT_EQ(w.look(bell)->label, "Ring");
        EXPECT_EQ(w.look(bell)->size, (rt::Vec3{0.5f, 1, 2}));
        ASSERT_NE(w.button(sign), nullptr);
        EXPECT_FALSE(w.button(sign)->selectable);
        EXPECT_TRUE(w.button(sign)->bindings.empty());

        ASSERT_EQ(w.scripts_of(nurse).size(), 2u);
        auto* h = w.script_on<Holder>(nurse);
        auto* plain = w.script_on<Plain>(nurse);
        ASSERT_TRUE(h && plain);
        // Scripts keep the order of the file, so Holder is first. The order has an effect: it
        // decides which script a binding without a class reaches.
        EXPECT_EQ(w.get(w.scripts_of(nurse)[0]), h);
        EXPECT_TRUE(h->enabled());
        EXPECT_FALSE(plain->enabled());
        EXPECT_EQ(h->target, bell);
        EXPECT_EQ(h->crowd, (std::vector<rt::ObjectId>{bell, root, nurse}));
        EXPECT_EQ(h->speed, 2.25f);
        EXPECT_EQ(h->count, -4);
        EXPECT_TRUE(h->on);
        EXPECT_EQ(h->side, Side::Up);
        EXPECT_EQ(h->idle, "talk");
        EXPECT_EQ(h->walks, (std::vector<std::string>{"walk", "idle"}));
        // A field may refer to the object that carries its own script, and it holds the object's
        // id rather than the audio source itself.
        EXPECT_EQ(h->music, nurse);
        EXPECT_EQ(h->sound, "ding");
        EXPECT_EQ(h->label, sign);
        EXPECT_EQ(h->picture, "door.png");

        auto* on_bell = w.script_on<Holder>(bell);
        ASSERT_NE(on_bell, nullptr);
        EXPECT_EQ(on_bell->target, root);
        // The scene gave the number 1 here, which must arrive as the same kind of value as a name
        // would.
        EXPECT_EQ(on_bell->side, Side::Right);
        EXPECT_EQ(on_bell->speed, 1.5f); // fields left out keep the class's defaults
        EXPECT_EQ(on_bell->picture, "default.png");
        EXPECT_TRUE(on_bell->crowd.empty());

        ASSERT_NE(w.button(bell), nullptr);
        const auto& bindings = w.button(bell)->bindings;
        ASSERT_EQ(bindings.size(), 3u);
        EXPECT_EQ(bindings[0].target, nurse);
        // Null means that the scene named no class for this binding. The next one did, and holds
        // the address of that class's descriptor.
        EXPECT_EQ(bindings[0].script, nullptr);
        EXPECT_STREQ(bindings[0].op->name, "poke");
        EXPECT_EQ(bindings[1].script, &Plain::descriptor());
        EXPECT_STREQ(bindings[2].op->name, "pick");
        EXPECT_EQ(bindings[2].arg, 3);
        // Runs the three bindings in their listed order, so the press has to come before the call
        // records are compared.
        EXPECT_EQ(w.press(bell), std::nullopt);
        // Exactly one "poke" here shows that the binding without a class went to Holder, the first
        // script with that operation, and not to both scripts. The records would double in the
        // second round if the reload kept the old script objects.
        EXPECT_EQ(h->calls, (std::vector<std::string>{"poke", "pick 3"}));
        // This one comes from the binding that names Plain. The script is disabled in the scene,
        // and a press reaches it all the same.
        EXPECT_EQ(plain->calls, (std::vector<std::string>{"poke"}));
        w.load_now(1);
    }
}

// Rows are filled by position, so the members' order is part of the table's format. The last two
// may be left out, but a row that needs other must also give build, both because of its position
// and because the build list has to mention Other.json.
struct BadCase {
    std::string what;
    std::string level;      // Level.json
    std::string file;       // the file the message must name
    // Compared in full, up to the colon that follows it in the message, whereas expected may match
    // anywhere in the text.
    std::string where;      // the JSON path (or line and column) it must name
    std::string expected;   // a fragment of what it must say
    std::string build = ""; // build.json, when not just Level.json
    std::string other = ""; // Other.json, when the case needs a second scene
};

// A scene whose first object has children nested `depth` deep, and the path where the
// nesting goes one level too deep for the loader.
std::string nested_scene(int depth) {
    // Starts with the innermost object and wraps it outwards, so the highest number ends up on the
    // outside. A depth of 2 gives o2 holding o1 holding o0, that is depth + 1 objects.
    std::string object = R"({"name": "o0"})";
    for (int i = 1; i <= depth; ++i)
        object = R"({"name": "o)" + std::to_string(i) + R"(", "children": [)" + object + "]}";
    return R"({"name": "L", "objects": [)" + object + "]}";
}

std::string nested_path(int depth) {
    // Follows the first child down and stops at the "children" key of the last object that has
    // one. A depth of 2 gives objects[0].children[0].children; a depth of 65 has 64 steps of
    // .children[0] before that final key, one level past the 64 allowed.
    std::string path = "objects[0]";
    for (int i = 1; i < depth; ++i)
        path += ".children[0]";
    return path + ".children";
}

// Each row is a small scene with one fault.
const BadCase bad_cases[] = {
    {"syntax", "{\"name\": \"L\",\n \"objects\": [}", "Level.json", "line 2, column 14",
     "invalid JSON, syntax error"},
    {"key given twice",
     R"({"name": "L", "objects": [{"name": "a", "active": true, "active": false}]})", "Level.json",
     "objects[0].active", "expected each key once, found it twice"},
    {"unknown object key", R"({"name": "L", "objects": [{"name": "a", "postion": [0, 0, 0]}]})",
     "Level.json", "objects[0]", "expected one of the keys name, active, position"},
    {"scene without name", R"({"objects": []})", "Level.json", "name",
     "expected the scene's name, found nothing"},
    {"object name not a string", R"({"name": "L", "objects": [{"name": 4}]})", "Level.json",
     "objects[0].name", "expected the object's name, found 4"},
    {"unknown class",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [{"class": "Ghost"}]}]})", "Level.json",
     "objects[0].scripts[0].class", "found \"Ghost\" (no such class)"},
    {"binding to a class that does not exist",
     R"({"name": "L", "objects": [{"name": "b", "button": {"press": [
        {"class": "Ghost", "call": "poke"}]}}]})",
     "Level.json", "objects[0].button.press[0].class", "found \"Ghost\" (no such class)"},
    {"binding to neither object nor class",
     R"({"name": "L", "objects": [{"name": "b", "button": {"press": [{"call": "poke"}]}}]})",
     "Level.json", "objects[0].button.press[0].object", "or a class whose one instance is meant"},
    {"walkthrough step of no kind",
     R"({"name": "L", "objects": [{"name": "a"}], "walkthrough": [{"within": 1}]})", "Level.json",
     "walkthrough[0]", "expected one of walk_to, press or leave, found none"},
    {"walkthrough press on no button",
     R"({"name": "L", "objects": [{"name": "a"}], "walkthrough": [{"press": "a"}]})", "Level.json",
     "walkthrough[0].press", "(it is no button)"},
    {"walkthrough to nothing",
     R"({"name": "L", "objects": [{"name": "a"}], "walkthrough": [{"walk_to": "b"}]})",
     "Level.json", "walkthrough[0].walk_to", "(no object of that name)"},
    {"unknown field",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "speeed": 1}}]}]})",
     "Level.json", "objects[0].scripts[0].fields",
     "expected a field of Holder (target, crowd, speed, count, on, side, idle, walks, music, "
     "sound, label, picture), found \"speeed\""},
    {"number given a string",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "speed": "fast"}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.speed", "expected a number, found \"fast\""},
    {"integer given a fraction",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "count": 2.5}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.count", "expected a 32-bit integer, found 2.5"},
    {"integer beyond 32 bits",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "count": 3000000000}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.count",
     "expected a 32-bit integer, found 3000000000"},
    {"flag given a number",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "on": 1}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.on", "expected true or false, found 1"},
    {"position of two numbers", R"({"name": "L", "objects": [{"name": "a", "position": [1, 2]}]})",
     "Level.json", "objects[0].position", "expected [x, y, z] (three numbers), found [1,2]"},
    {"forward of no direction",
     R"({"name": "L", "objects": [{"name": "a", "forward": [0, 0, 0]}]})", "Level.json",
     "objects[0].forward", "expected a direction (not all zero), found [0,0,0]"},
    {"volume above 1", R"({"name": "L", "objects": [{"name": "a", "audio": {"volume": 2}}]})",
     "Level.json", "objects[0].audio.volume", "expected a volume from 0 to 1, found 2"},
    {"enumeration name outside the members",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "side": "Down"}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.side",
     "expected one of Left, Right, Up or a value 0 to 2, found \"Down\""},
    {"enumeration value outside the members",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "side": 3}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.side", "or a value 0 to 2, found 3"},
    {"reference to a missing object",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "nobody"}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.target",
     "expected the name of an object in the scene, found \"nobody\" (no object of that name)"},
    {"list naming a missing object",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "crowd": ["a", "nobody"]}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.crowd[1]", "found \"nobody\" (no object"},
    {"duplicate object name in a child",
     R"({"name": "L", "objects": [{"name": "a", "children": [{"name": "b"}, {"name": "a"}]}]})",
     "Level.json", "objects[0].children[1].name",
     "expected a name no other object of the scene has, found \"a\" (also objects[0])"},
    {"required field left out",
     R"({"name": "L", "objects": [{"name": "a"}, {"name": "b", "children": [{"name": "c",
        "scripts": [{"class": "Plain"}, {"class": "Holder", "fields": {"speed": 1}}]}]}]})",
     "Level.json", "objects[1].children[0].scripts[1].fields.target",
     "expected the name of an object in the scene (a field of Holder that the game reads), "
     "found nothing"},
    {"audio source without audio",
     R"({"name": "L", "objects": [{"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "music": "a"}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.music",
     "expected the name of an object with an audio source, found \"a\" (it has none)"},
    {"UI text without text",
     R"({"name": "L", "objects": [{"name": "t", "audio": {}}, {"name": "a", "scripts": [
        {"class": "Holder", "fields": {"target": "a", "label": "t"}}]}]})",
     "Level.json", "objects[1].scripts[0].fields.label",
     "expected the name of an object with a UI text, found \"t\" (it has none)"},
    {"clip the component does not hold",
     R"({"name": "L", "objects": [{"name": "a", "clips": ["idle", "sit"], "scripts": [
        {"class": "Holder", "fields": {"target": "a", "idle": "run"}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.idle",
     "expected a clip of the animation component on \"a\", found \"run\" (it holds idle, sit)"},
    {"clip list on an object without clips",
     R"({"name": "L", "objects": [{"name": "a", "children": [{"name": "b", "clips": ["idle"]}],
        "scripts": [{"class": "Holder", "fields": {"target": "a", "walks": ["idle"]}}]}]})",
     "Level.json", "objects[0].scripts[0].fields.walks[0]", "found \"idle\" (it has none)"},
    {"binding to an object without scripts",
     R"({"name": "L", "objects": [{"name": "a", "button": {"press": [
        {"object": "a", "call": "poke"}]}}]})",
     "Level.json", "objects[0].button.press[0].object",
     "expected the name of an object with a script, found \"a\" (it carries none)"},
    {"binding class not on the object",
     R"({"name": "L", "objects": [{"name": "a", "button": {"press": [
        {"object": "h", "call": "poke", "class": "Plain"}]}},
        {"name": "h", "scripts": [{"class": "Holder", "fields": {"target": "a"}}]}]})",
     "Level.json", "objects[0].button.press[0].class",
     "expected a script class on \"h\" (Holder), found \"Plain\""},
    {"binding to an unknown operation",
     R"({"name": "L", "objects": [{"name": "a", "button": {"press": [
        {"object": "h", "call": "shout"}]}},
        {"name": "h", "scripts": [{"class": "Holder", "fields": {"target": "a"}}, {"class": "Plain"}]}]})",
     "Level.json", "objects[0].button.press[0].call",
     "expected an operation of a script on \"h\" (poke, pick), found \"shout\""},
    {"binding without the argument its operation takes",
     R"({"name": "L", "objects": [{"name": "a", "button": {"press": [{"object": "a", "call": "pick"}]},
        "scripts": [{"class": "Holder", "fields": {"target": "a"}}]}]})",
     "Level.json", "objects[0].button.press[0].arg",
     "expected an integer argument, as Holder.pick takes one, found nothing"},
    {"binding with an argument its operation does not take",
     R"({"name": "L", "objects": [{"name": "a", "button": {"press": [
        {"object": "a", "call": "poke", "arg": 1, "class": "Holder"}]},
        "scripts": [{"class": "Holder", "fields": {"target": "a"}}]}]})",
     "Level.json", "objects[0].button.press[0].arg",
     "expected no argument, as Holder.poke takes none, found 1"},
    {"build list naming a missing file", R"({"name": "L"})", "build.json", "scenes[1]",
     "found \"Gone.json\" (no such file)", R"({"scenes": ["Level.json", "Gone.json"]})"},
    {"build list naming a file twice", R"({"name": "L"})", "build.json", "scenes[1]",
     "expected a file not listed before, found \"./Level.json\" (also scenes[0])",
     R"({"scenes": ["Level.json", "./Level.json"]})"},
    {"build list leaving the directory", R"({"name": "L"})", "build.json", "scenes[0]",
     "found \"../Level.json\" (outside the directory)", R"({"scenes": ["../Level.json"]})"},
    {"children nested too deep", nested_scene(65), "Level.json", nested_path(65),
     "expected objects nested at most 64 deep"},
    {"values nested deep enough to exhaust the stack of a recursive walk",
     R"({"name": "L", "objects": [{"name": "a", "position": )" + std::string(1'000'000, '[') +
         std::string(1'000'000, ']') + "}]}",
     "Level.json", "objects[0].position[0][0][0][0][0]...",
     "expected values nested at most 256 deep, found deeper ones"},
    {"a rest height below the floor", R"({"name": "L", "objects": [{"name": "a", "look": {"rest": -0.5}}]})",
     "Level.json", "objects[0].look.rest", "expected a height from 0 to 100, found -0.5"},
    {"a person's own pose that is no pose kind",
     R"({"name": "L", "objects": [{"name": "a", "look": {"poses": {"Bow": "bow"}}}]})", "Level.json",
     "objects[0].look.poses.Bow", "expected a pose (idle, walk, sit, talk, sit_talk, write, lie, wave, check), found \"bow\""},
    {"a clip the build list's pose table leaves out",
     R"({"name": "L", "objects": [{"name": "a", "clips": ["Walking", "Dancing"]}]})", "Level.json",
     "objects[0].clips[1]", "expected a clip that the build list's poses give a pose, found \"Dancing\" (not among them)",
     R"({"scenes": ["Level.json"], "poses": {"Walking": "walk"}})"},
    {"a pose table naming no pose kind", R"({"name": "L"})", "build.json", "poses.Walking",
     "expected a pose (idle, walk, sit, talk, sit_talk, write, lie, wave, check), found 3",
     R"({"scenes": ["Level.json"], "poses": {"Walking": 3}})"},
    {"a pose table that is a list", R"({"name": "L"})", "build.json", "poses",
     "expected an object naming the pose of each clip", R"({"scenes": ["Level.json"], "poses": ["walk"]})"},
    {"a stride of no length", R"({"name": "L"})", "build.json", "stride",
     "expected a stride length from 0.2 to 5, found 0", R"({"scenes": ["Level.json"], "stride": 0})"},
    {"two scenes of one name", R"({"name": "L"})", "Other.json", "name",
     "expected a scene name no other scene of the build has, found \"L\" (also scenes/Level.json)",
     R"({"scenes": ["Level.json", "Other.json"]})", R"({"name": "L"})"},
};

// Each row is opened whole, then scene by scene, then from texts in memory. The first message is
// checked against the row and the other two against the first, so the three ways of reading cannot
// drift apart in their wording.
TEST_F(SceneFilesTest, BadFileIsRefusedWholeWithFilePathAndExpectation) {
    for (const BadCase& c : bad_cases) {
        SCOPED_TRACE(c.what);
        // The rows share one directory, so it is emptied each time; otherwise an Other.json from
        // an earlier row could remain.
        std::filesystem::remove_all(dir);
        write("build.json", c.build.empty() ? R"({"scenes": ["Level.json"]})" : c.build);
        write("Level.json", c.level);
        if (!c.other.empty()) write("Other.json", c.other);
        // Lands beside the scenes directory, still under root so that TearDown removes it. The
        // file has to exist for the row that lists "../Level.json": the refusal must come from its
        // place outside the directory, not from its absence. It is written last because the path
        // passes through the directory that the earlier writes create.
        write("../Level.json", R"({"name": "Outside"})");
        // Stays empty if open throws nothing, and then both checks below fail, so a faulty scene
        // that is accepted does not pass unnoticed.
        std::string message;
        try {
            // The failure has to arrive as a SceneError even for the row with a million nested
            // brackets, which must stop at the limit of 256 levels instead of using up the stack.
            rt::SceneLibrary::open(dir, classes);
        } catch (const rt::SceneError& e) {
            message = e.what();
        }
        // For the key given twice this is "scenes/Level.json: objects[0].active: ". The closing
        // colon keeps a longer path from passing for the expected one.
        std::string head = "scenes/" + c.file + ": " + c.where + ": ";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(message.rfind(head, 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // Read scene by scene after the first, the same file fails with the same words.
        std::string later;
        try {
            // The throw may come from open, when the fault is in the build list or the first
            // scene, or from check_next, as for two scenes of one name, where the second is still
            // unread after open. The try block covers both.
            rt::SceneLibrary lib = rt::SceneLibrary::open(dir, classes, rt::SceneLibrary::Reading::first_scene);
            while (lib.check_next()) {
            }
        } catch (const rt::SceneError& e) {
            later = e.what();
        }
        EXPECT_EQ(later, message);
        // Handed over as texts (as the page hands them), the files fail alike.
        rt::SceneLibrary::SceneTexts texts;
        for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
            if (f.is_regular_file()) {
                std::ifstream in(f.path(), std::ios::binary);
                // Keys are paths relative to the scenes directory with forward slashes, the form
                // build.json uses. Reading in binary mode keeps the bytes as written, so a line
                // and column in a syntax error stay the same.
                texts[f.path().lexically_relative(dir).generic_string()] =
                    std::string(std::istreambuf_iterator<char>(in), {});
            }
        std::string handed;
        try {
            // The map is given away here, which is why it is filled anew for each row. The
            // directory is still passed, and the messages must still begin with its name.
            rt::SceneLibrary::open(dir, std::move(texts), classes);
        } catch (const rt::SceneError& e) {
            handed = e.what();
        }
        EXPECT_EQ(handed, message);
    }
}

// A build opened on its first scene runs that scene while the others are unread; a bad one
// is named when it is checked or first asked for, whichever comes first, and never loads.
TEST_F(SceneFilesTest, ScenesLeftUnreadAreCheckedWhenAskedFor) {
    std::filesystem::remove_all(dir);
    write("build.json", R"({"scenes": ["Menu.json", "Good.json", "Bad.json"]})");
    write("Menu.json", R"({"name": "Menu", "objects": [{"name": "m"}]})");
    write("Good.json", R"({"name": "Good", "objects": [{"name": "g"}]})");
    write("Bad.json", R"({"name": "Bad", "objects": [{"name": "b", "position": [1, 2]}]})");
    auto open = [&] { return rt::SceneLibrary::open(dir, classes, rt::SceneLibrary::Reading::first_scene); };
    // Returns the text of the error, or a phrase that none of the expectations match, so a call
    // that wrongly succeeds fails the test. The library comes in by reference so that its state
    // can be examined after the failure.
    auto failure = [](rt::SceneLibrary& lib, const std::function<void(rt::SceneLibrary&)>& ask) {
        try {
            ask(lib);
        } catch (const rt::SceneError& e) {
            return std::string(e.what());
        }
        return std::string("nothing thrown");
    };
    rt::SceneLibrary lib = open();
    EXPECT_EQ(lib.count(), 3);
    // Three scenes are listed and opening has read just the first, although count() already knows
    // them all from the build list.
    EXPECT_EQ(lib.unchecked(), 2);
    EXPECT_EQ(lib.name(0), "Menu");
    EXPECT_EQ(lib.index_of("Good"), 1);
    EXPECT_EQ(lib.unchecked(), 1) << "finding Good read the scenes up to it";
    const std::string bad = "scenes/Bad.json: objects[0].position: expected";
    using Ask = std::function<void(rt::SceneLibrary&)>;
    // Four ways to reach the bad scene. The search for "Nowhere" belongs here because a name can
    // be declared absent only after the remaining scenes have been read.
    for (const Ask& ask : {Ask([](rt::SceneLibrary& l) { l.check_next(); }),
                           Ask([](rt::SceneLibrary& l) { (void)l.name(2); }),
                           Ask([](rt::SceneLibrary& l) { (void)l.walkthrough(2); }),
                           Ask([](rt::SceneLibrary& l) { (void)l.index_of("Nowhere"); })}) {
        // Each way gets its own library, since a call may change what has been read. Asking for
        // name(1) first gets Good out of the way, leaving Bad.json as the one unread scene for
        // check_next to meet.
        rt::SceneLibrary fresh = open();
        (void)fresh.name(1);
        std::string message = failure(fresh, ask);
        EXPECT_EQ(message.rfind(bad, 0), 0u) << message;
        EXPECT_EQ(fresh.unchecked(), 1) << "a bad scene stays unread";
    }
    // Replaces the malformed scene with one that is valid by itself but repeats Menu's name. The
    // clash can appear only when the file is read, and the blame falls on the scene listed later.
    write("Bad.json", R"({"name": "Menu"})");
    rt::SceneLibrary twice = open();
    EXPECT_EQ(failure(twice, [](rt::SceneLibrary& l) { (void)l.name(2); }),
              "scenes/Bad.json: name: expected a scene name no other scene of the build has, "
              "found \"Menu\" (also scenes/Menu.json)");
}

// The build list's pose table and stride reach every host; a person's own poses come first.
TEST_F(SceneFilesTest, PosesStrideAndRestAreRead) {
    std::filesystem::remove_all(dir);
    write("build.json", R"({"scenes": ["Level.json"], "stride": 1.5,
                           "poses": {"Sitting": "sit", "Meeting": "talk"}})");
    // Both clips appear in the build list's pose table, as they must once there is one. Meeting
    // also has an entry of the person's own that differs from the table, so the two sources can be
    // told apart.
    write("Level.json", R"({"name": "L", "objects": [
        {"name": "a", "clips": ["Sitting", "Meeting"],
         "look": {"shape": "person", "pose": "sit", "rest": 0.45, "poses": {"Meeting": "sit_talk"}}}]})");
    rt::SceneLibrary lib = rt::SceneLibrary::open(dir, classes);
    EXPECT_EQ(lib.stride(), 1.5f);
    EXPECT_EQ(lib.pose_of("Meeting"), "talk");
    EXPECT_EQ(lib.pose_of("Standing"), "");
    test::TestWorld t;
    // The function holds lib by reference, so lib has to outlive the test world; declaring it
    // first ensures that, as locals are destroyed in reverse order.
    t.scenes.add("L", [&](rt::World& w) { lib.instantiate(0, w); });
    rt::World& w = t.start();
    const rt::Look* look = w.look(w.find_object("a"));
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->rest, 0.45f);
    // With the look passed in, the person's own entry wins: Meeting gives "sit_talk" here, where
    // the table alone gave "talk" above. Sitting has no such entry, and its answer is the one the
    // table holds.
    EXPECT_EQ(lib.pose_of("Meeting", look), "sit_talk");
    EXPECT_EQ(lib.pose_of("Sitting", look), "sit");
}

} // namespace
