/*
 * Checks what a World makes its scripts do, and in what order, over frames, delayed steps, loads,
 * removal, copying and activation. Scenes are builder functions that must be added before `start`,
 * which loads scene 0; `request_load(1)` therefore means the second one added. The probe scripts
 * write "tag:event" lines into one journal shared by the test, and most tests clear it after
 * `start` so that creation events don't mix with the events compared. Script pointers caught by a
 * builder hold only while their script lives, so ids are used to ask about things that may be
 * gone.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A script that writes down what the world made it do.
class Probe final : public rt::Script {
public:
    static const rt::ScriptClass& descriptor();

    // May stay null, in which case `note` writes nothing.
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    float delay = 0;         // what `plan` schedules
    // This flag and the next act once: `on_frame` clears them before acting, so later frames run
    // plainly.
    bool plan_in_frame = false;
    bool load_in_frame = false;
    // Listed in `probe_fields`, which lets a copy's reference be turned to the copy's own part.
    rt::ObjectId other;

    void note(const std::string& what) {
        if (journal) journal->push_back(tag + ":" + what);
    }
    void on_create() override { note("create"); }
    void on_enable() override { note("enable"); }
    void on_first_run() override { note("first"); }
    void on_frame() override {
        note("frame");
        if (plan_in_frame) {
            plan_in_frame = false;
            world().schedule(*this, "a", delay);
            note("frame-end");
        }
        // This is only a request. The current scene stays in place until the end of the frame, so
        // returning into this script afterwards is still valid.
        if (load_in_frame) {
            load_in_frame = false;
            world().request_load(1);
        }
    }
    void on_gui() override { note("gui"); }
    void a() {
        note("a");
        world().schedule(*this, "b", 0); // runs in the next frame
    }
    void b() { note("b"); }
    void c() { note("c"); }
};

const rt::FieldDesc probe_fields[] = {rt::field<&Probe::other>("other", rt::Need::optional)};
// `schedule` names its steps by these strings. A name not listed here, such as "missing", leaves
// nothing pending.
const rt::OpDesc probe_ops[] = {rt::op<&Probe::a>("a"), rt::op<&Probe::b>("b"),
                                rt::op<&Probe::c>("c")};

const rt::ScriptClass& Probe::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Probe>("Probe", probe_fields, probe_ops);
    return cls;
}

// Built anew for each test. `journal` is declared before `tw`, so it is destroyed after the world
// whose scripts point to it.
struct WorldTest : ::testing::Test {
    std::vector<std::string> journal;
    test::TestWorld tw{{&Probe::descriptor()}};

    // Journal and tag are set after the script is added. In a scene builder that is early enough
    // even for creation events, because the world calls them once the builder has returned: a
    // later test expects "new:create" with its tag in place.
    Probe& probe(rt::World& w, const std::string& name, rt::ObjectId parent = {}, bool active = true) {
        rt::ObjectId id = w.create_object(name, parent, active);
        auto* p = static_cast<Probe*>(w.add_script(id, Probe::descriptor()));
        p->journal = &journal;
        p->tag = name;
        return *p;
    }
};

TEST_F(WorldTest, FrameRunsFirstRunFrameDelayedSequenceAndGuiInThatOrder) {
    Probe* p = nullptr;
    tw.scenes.add("one", [&](rt::World& w) { p = &probe(w, "p"); });
    rt::World& w = tw.start();
    journal.clear(); // creation steps ran at load: create, enable
    p->plan_in_frame = true;
    // The sequence is started before the step "a" is scheduled, yet "p:seq" is expected after
    // "p:a": delayed steps run ahead of sequences within a frame.
    w.start_sequence(*p, "seq", 0, [](rt::Script& s) { static_cast<Probe&>(s).note("seq"); });
    w.step(0.1f);
    // delay 0 from a frame step runs in this frame, after the frame steps, never inside;
    // what that step schedules with delay 0 waits for the next frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"p:first", "p:frame", "p:frame-end", "p:a",
                                                 "p:seq", "p:gui"}));
    journal.clear();
    w.step(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"p:frame", "p:b", "p:gui"}));
}

TEST_F(WorldTest, StepsDueTogetherRunInSchedulingOrderAndRepeatAsScheduled) {
    Probe* p = nullptr;
    tw.scenes.add("one", [&](rt::World& w) { p = &probe(w, "p"); });
    rt::World& w = tw.start();
    w.schedule(*p, "c", 1.0f);
    w.schedule(*p, "b", 1.0f);
    w.schedule(*p, "c", 0.5f);
    w.schedule(*p, "c", 1.0f);
    journal.clear();
    // Sixty frames of 1/60 make one second, enough for all four. The 0.5 step comes first though
    // it was scheduled third, then the three at 1.0 in the order c, b, c.
    tw.frames(60);
    std::vector<std::string> steps;
    for (auto& j : journal)
        if (j == "p:b" || j == "p:c") steps.push_back(j);
    EXPECT_EQ(steps, (std::vector<std::string>{"p:c", "p:c", "p:b", "p:c"}));
    EXPECT_EQ(w.pending_steps(), 0u);
}

TEST_F(WorldTest, SceneLoadDropsOldStepsButSurvivorsKeepTheirSequences) {
    Probe* keeper = nullptr;
    Probe* old = nullptr;
    tw.scenes.add("one", [&](rt::World& w) {
        keeper = &probe(w, "keeper");
        old = &probe(w, "old");
    });
    tw.scenes.add("two", [&](rt::World& w) { probe(w, "new"); });
    rt::World& w = tw.start();
    w.keep_across_loads(keeper->object());
    w.schedule(*old, "c", 0.5f);
    w.schedule(*keeper, "c", 0.5f);
    w.start_sequence(*keeper, "seq", 1.0f, [](rt::Script& s) { static_cast<Probe&>(s).note("seq"); });
    // The id is taken now because `old` points to a destroyed script once the load has happened,
    // while a stale id can still be asked about.
    rt::ObjectId old_id = old->object();
    w.request_load(1);
    journal.clear();
    w.step(0.1f); // the load takes effect at the end of this frame
    EXPECT_FALSE(w.alive(old_id));
    EXPECT_EQ(w.active_scene_name(), "two");
    // Another second, 1.1 in all, which takes the clock past the keeper's step at 0.5 and its
    // sequence at 1.0.
    tw.frames(60);
    int seq = 0, old_steps = 0;
    for (auto& j : journal) {
        seq += j == "keeper:seq";
        // Frame steps are counted as well as the delayed one: with a load pending, the old script
        // must not even run its frame in the step that performs the load.
        old_steps += j == "old:c" || j == "old:frame";
    }
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(old_steps, 0);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "keeper:c"), journal.end());
}

TEST_F(WorldTest, NothingOfTheOldSceneRunsAfterALoadRequest) {
    tw.scenes.add("one", [&](rt::World& w) {
        probe(w, "first").load_in_frame = true;
        probe(w, "second");
    });
    tw.scenes.add("two", [&](rt::World& w) { probe(w, "new"); });
    rt::World& w = tw.start();
    journal.clear();
    w.step(0.1f);
    // Both first runs come before any frame step, so "second:first" is there. The request then
    // cuts off second's frame step and all GUI calls. The new scene is created and enabled in the
    // same step, but its first run waits for the next.
    EXPECT_EQ(journal, (std::vector<std::string>{"first:first", "second:first", "first:frame",
                                                 "new:create", "new:enable"}));
}

TEST_F(WorldTest, RemovedObjectsReadEmptyAndTheirScriptsStop) {
    Probe* p = nullptr;
    tw.scenes.add("one", [&](rt::World& w) {
        p = &probe(w, "p");
        probe(w, "child", p->object());
    });
    rt::World& w = tw.start();
    rt::ObjectId id = p->object();
    rt::ScriptId sid = p->id();
    // Looked up before the removal, to show that removing the parent takes the child with it.
    rt::ObjectId child = w.find_object("child");
    w.schedule(*p, "c", 0.1f);
    w.remove(id);
    EXPECT_FALSE(w.alive(id));
    EXPECT_FALSE(w.alive(child));
    EXPECT_EQ(w.get(sid), nullptr);
    journal.clear();
    // Ten frames are about 0.17 seconds, past the 0.1 at which the scheduled step would have run.
    tw.frames(10);
    EXPECT_TRUE(journal.empty());
    // A new object never takes over an old handle.
    rt::ObjectId fresh = w.create_object("fresh");
    EXPECT_FALSE(fresh == id);
    EXPECT_FALSE(w.alive(id));
}

TEST_F(WorldTest, LookupFindsTheFirstActiveInstanceInSceneOrderEnabledOrNot) {
    tw.scenes.add("one", [&](rt::World& w) {
        rt::ObjectId hidden_parent = w.create_object("hidden", {}, false);
        probe(w, "under_hidden", hidden_parent);
        probe(w, "inactive", {}, false);
        probe(w, "disabled");
        probe(w, "later");
    });
    rt::World& w = tw.start();
    Probe* disabled = w.script_on<Probe>(w.find_object("disabled"));
    w.set_enabled(*disabled, false);
    EXPECT_EQ(w.find_first<Probe>(), disabled);
    w.set_active(disabled->object(), false);
    EXPECT_EQ(w.find_first<Probe>()->tag, "later");
    // The child becomes active through its parent alone. It was activated last but stands first in
    // the scene, and scene order decides.
    w.set_active(w.find_object("hidden"), true);
    EXPECT_EQ(w.find_first<Probe>()->tag, "under_hidden");
    w.remove(w.find_object("hidden"));
    EXPECT_EQ(w.find_first<Probe>()->tag, "later");
}

TEST_F(WorldTest, CopiesStandAtTheTopLevelAndReferToTheirOwnParts) {
    tw.scenes.add("one", [&](rt::World& w) {
        rt::ObjectId holder = w.create_object("holder");
        w.set_position(holder, {5, 0, 0});
        Probe& tmpl = probe(w, "template", holder, false);
        rt::ObjectId part = w.create_object("part", tmpl.object());
        tmpl.other = part;
    });
    rt::World& w = tw.start();
    rt::ObjectId tmpl = w.find_object("template");
    journal.clear();
    rt::ObjectId copy = w.spawn_copy(tmpl);
    EXPECT_TRUE(w.active(copy));
    // A top-level object has a parent id that is not alive. The template stood under "holder" at
    // 5, and the copy keeps that place in the world although it leaves the holder.
    EXPECT_FALSE(w.alive(w.parent(copy)));
    EXPECT_EQ(w.position(copy), (rt::Vec3{5, 0, 0}));
    auto* script = w.script_on<Probe>(copy);
    ASSERT_NE(script, nullptr);
    // Had the reference still led to the template's part, its parent would be the template and not
    // the copy.
    EXPECT_EQ(w.parent(script->other), copy);
    // The inactive template makes an active copy, so both events come from the copy. It carries
    // over the template's tag, hence the name in the journal.
    EXPECT_EQ(journal, (std::vector<std::string>{"template:create", "template:enable"}));
    EXPECT_FALSE(w.active(tmpl));
}

TEST_F(WorldTest, ActivationEnablesScriptsOnlyWhenTheirWholeChainIsActive) {
    tw.scenes.add("one", [&](rt::World& w) {
        rt::ObjectId top = w.create_object("top", {}, false);
        probe(w, "kid", top);
    });
    rt::World& w = tw.start();
    journal.clear();
    rt::ObjectId top = w.find_object("top");
    w.set_active(top, true);
    w.set_active(top, true); // already active: nothing
    EXPECT_EQ(journal, (std::vector<std::string>{"kid:enable"}));
    tw.frames(1);
    // GUI calls end a frame, so this last entry shows that the newly enabled script took part in a
    // whole one.
    EXPECT_EQ(journal.back(), "kid:gui");
}

TEST_F(WorldTest, UnknownStepsAndClipsAreReportedNotRun) {
    Probe* p = nullptr;
    tw.scenes.add("one", [&](rt::World& w) {
        p = &probe(w, "p");
        w.add_clips(p->object()).clips = {"idle", "walk"};
    });
    rt::World& w = tw.start();
    w.schedule(*p, "missing", 0);
    EXPECT_EQ(w.pending_steps(), 0u);
    EXPECT_TRUE(w.cross_fade(p->object(), "walk", 0.3f));
    EXPECT_FALSE(w.cross_fade(p->object(), "dance", 0.3f));
    // The refused fade leaves the earlier clip playing.
    EXPECT_EQ(w.clips(p->object())->playing(), "walk");
    // One message for the missing step and one for the unknown clip, in that order; the fade that
    // worked adds none.
    ASSERT_EQ(w.diagnostics().size(), 2u);
    EXPECT_NE(w.diagnostics()[1].find("dance"), std::string::npos);
    // Only one scene exists, so index 7 is refused and no load is left pending.
    w.request_load(7);
    EXPECT_FALSE(w.load_pending());
}

// A facing is the direction made length 1, from however short or long a direction; one
// whose length reads 0, infinite or undefined (its squares run out of range) keeps the
// facing as it was.
TEST_F(WorldTest, AFacingIsTheDirectionMadeLengthOneOrStaysWhenItHasNoLength) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // {3, 0, 4} has length 5 and gives {0.6, 0, 0.8}. The small ones are near the limit: 4e-23
    // squared is 1.6e-45, which still rounds to the smallest float above zero. At the other end,
    // 1e18 squared is 1e36, still in range.
    const rt::Vec3 taken[] = {{3, 0, 4},    {0, 0, -2},        {1e-20f, 0, 0}, {4e-23f, 0, 0},
                              {1e18f, 0, 1}, {-5, 1e-30f, 7.5f}, {0.1f, 0.2f, 0.3f}};
    // Here the squares leave the range: 1e-23 squared is 1e-46 and rounds to 0, and 1e30 squared
    // is 1e60 and becomes infinite.
    const rt::Vec3 kept[] = {{0, 0, 0},   {1e-23f, 0, 0}, {1e30f, 0, 0},
                             {inf, 0, 1}, {0, -inf, 0},   {std::nanf(""), 0, 1}};
    rt::World& w = tw.start();
    rt::ObjectId walker = w.create_object("walker");
    for (rt::Vec3 d : taken) {
        w.set_forward(walker, d);
        EXPECT_EQ(w.forward(walker), rt::normalized(d)) << d.x << " " << d.y << " " << d.z;
    }
    // The loop above left its last direction behind, so a known facing is set for the rejected
    // ones to leave untouched.
    w.set_forward(walker, {0, 0, 1});
    for (rt::Vec3 d : kept) {
        w.set_forward(walker, d);
        EXPECT_EQ(w.forward(walker), (rt::Vec3{0, 0, 1})) << d.x << " " << d.y << " " << d.z;
    }
}

} // namespace
