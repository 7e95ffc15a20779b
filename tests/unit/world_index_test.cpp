// The world keeps indexes in place of searches: the activity of each object, the walks a
// frame makes, the first active instance of a class, objects by name, the camera seen,
// delayed steps by due time. On randomised scenes each must equal a fresh search.

#include "support.h"

#include "engine/bit_index.h"
#include "engine/timetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the test scripts were called for, in order: 'f' first run, 's' frame step, 'g' GUI.
using CallLog = std::vector<std::pair<char, rt::ScriptId>>;

// Overrides all three callbacks, so one instance shows the order of first run, frame step and GUI
// within a frame. The callbacks use `log` without a null check, so an instance must be given its
// log before the world steps a frame.
class Full final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    CallLog* log = nullptr;
    void on_first_run() override { log->push_back({'f', id()}); }
    void on_frame() override { log->push_back({'s', id()}); }
    void on_gui() override { log->push_back({'g', id()}); }
};
class Stepper final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    CallLog* log = nullptr;
    void on_frame() override { log->push_back({'s', id()}); }
};
class Drawer final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    CallLog* log = nullptr;
    void on_gui() override { log->push_back({'g', id()}); }
};
// Has no callbacks, so a frame expects nothing from it, yet class lookup must still find it. That
// also lets it stand in for hundreds of classes further down without a log being set.
class Plain final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();
    CallLog* log = nullptr;
};

const rt::ScriptClass& Full::descriptor() {
    static const rt::ScriptClass c = rt::make_script_class<Full>("Full", {}, {});
    return c;
}
const rt::ScriptClass& Stepper::descriptor() {
    static const rt::ScriptClass c = rt::make_script_class<Stepper>("Stepper", {}, {});
    return c;
}
const rt::ScriptClass& Drawer::descriptor() {
    static const rt::ScriptClass c = rt::make_script_class<Drawer>("Drawer", {}, {});
    return c;
}
const rt::ScriptClass& Plain::descriptor() {
    static const rt::ScriptClass c = rt::make_script_class<Plain>("Plain", {}, {});
    return c;
}

// Scripts are matched to these classes by address, not by name. Each descriptor is a
// function-local static, so it is built on first use and can be called while this array is
// initialised.
const rt::ScriptClass* const kinds[] = {&Full::descriptor(), &Stepper::descriptor(),
                                        &Drawer::descriptor(), &Plain::descriptor()};
// Just six names for a scene that keeps growing, so duplicates are common and a lookup by name has
// to choose the first of several.
const char* const names[] = {"door", "bed", "nurse", "lamp", "chart", "desk"};

// `frame` below relies on these flags to predict calls, so they are checked here on their own
// against the overrides each class really has.
TEST(ScriptClassTable, KnowsWhichFrameCallbacksAClassHas) {
    struct Case {
        const rt::ScriptClass* cls;
        bool first_run, frame, gui;
    } cases[] = {
        {&Full::descriptor(), true, true, true},
        {&Stepper::descriptor(), false, true, false},
        {&Drawer::descriptor(), false, false, true},
        {&Plain::descriptor(), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cls->has_first_run, c.first_run) << c.cls->name;
        EXPECT_EQ(c.cls->has_frame, c.frame) << c.cls->name;
        EXPECT_EQ(c.cls->has_gui, c.gui) << c.cls->name;
    }
}

// A random scene, changed at random, checked against searches over the whole scene.
class RandomScene {
  public:
    // The builder captures `this` and runs again on each later load, not only in `start`. Calling
    // `start` in the constructor body means `rng_`, `order_` and `log_` already exist when the
    // builder uses them. Of the six objects, numbers 0 and 3 ("door" and "lamp") begin inactive.
    explicit RandomScene(uint32_t seed) : rng_(seed) {
        tw_.classes.assign(std::begin(kinds), std::end(kinds));
        tw_.scenes.add("Ward", [this](rt::World& w) {
            for (int i = 0; i < 6; ++i)
                add_script(w.create_object(names[i % 6], {}, i % 3 != 0));
        });
        tw_.start();
    }

    // A failed ASSERT leaves only the helper it stands in, so the loop asks for failures itself.
    // It stops at the first bad change instead of reporting the same broken state hundreds of
    // times.
    void run(int changes) {
        for (int i = 0; i < changes && !::testing::Test::HasFailure(); ++i) {
            change();
            check_lookups();
        }
    }

  private:
    rt::World& w() { return *tw_.world; }

    // `n` must be at least 1: with 0 the upper bound `n - 1` would wrap round to the largest
    // size_t. Callers check for emptiness first.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    // True once in `in` calls on average, so `!coin(4)` is true three times in four.
    bool coin(int in = 2) { return pick(static_cast<size_t>(in)) == 0; }

    std::vector<rt::ObjectId> live() { return w().objects(); }

    // Gives a null id when the scene is empty, which the callers that need an object test for
    // before they use it.
    rt::ObjectId any_object() {
        std::vector<rt::ObjectId> all = live();
        return all.empty() ? rt::ObjectId{} : all[pick(all.size())];
    }

    // Adds a script that is enabled three times in four. Its id goes to the end of `order_`, the
    // reference order for the frame and class checks, so a script added without this note would
    // make those checks fail.
    void add_script(rt::ObjectId id) {
        const rt::ScriptClass& cls = *kinds[pick(std::size(kinds))];
        rt::Script* s = w().add_script(id, cls, !coin(4));
        set_log(*s);
        order_.push_back(s->id());
    }

    // At most one cast succeeds. Plain is left out because it has no callback that would write to
    // a log.
    void set_log(rt::Script& s) {
        if (auto* f = dynamic_cast<Full*>(&s)) f->log = &log_;
        if (auto* f = dynamic_cast<Stepper*>(&s)) f->log = &log_;
        if (auto* f = dynamic_cast<Drawer*>(&s)) f->log = &log_;
    }

    // The copy's scripts come in the order the copy is made: the tree from its top, each
    // object's scripts in order.
    void note_copy(rt::ObjectId id) {
        // Parent before children, matching the order stated above. Only ids are noted here and no
        // log is set, so a copy's callbacks can write only if the pointer came along with the
        // copy.
        for (rt::ScriptId sid : w().scripts_of(id))
            order_.push_back(sid);
        for (rt::ObjectId child : w().children(id))
            note_copy(child);
    }

    // The slow answer that `active` is compared with: climb from the object to the top and fail at
    // the first inactive ancestor. The climb ends when `parent` gives an id that is not alive, as
    // it does for a top-level object. A dead id counts as inactive.
    bool climbed_active(rt::ObjectId id) {
        if (!w().alive(id)) return false;
        for (rt::ObjectId o = id; w().alive(o); o = w().parent(o))
            if (!w().active_self(o)) return false;
        return true;
    }

    // Makes one random change. Creation and activation get two of the ten cases each, so scenes
    // grow and switch often, while removal happens in about one change in twenty.
    void change() {
        switch (pick(10)) {
        case 0:
        case 1: {
            // A null parent puts the object at the top level; otherwise it hangs under a random
            // object, which is how deep chains come about.
            rt::ObjectId parent = coin() ? any_object() : rt::ObjectId{};
            rt::ObjectId id = w().create_object(names[pick(std::size(names))], parent, !coin(3));
            if (coin()) add_script(id);
            break;
        }
        case 2:
            if (rt::ObjectId id = any_object()) add_script(id);
            break;
        case 3:
        case 4:
            if (rt::ObjectId id = any_object()) w().set_active(id, coin());
            break;
        case 5:
            if (rt::ObjectId id = any_object(); id && !w().scripts_of(id).empty()) {
                auto scripts = w().scripts_of(id);
                // The scripts of an object are picked by id, and the id is resolved before use
                // because `get` can return null.
                if (rt::Script* s = w().get(scripts[pick(scripts.size())]))
                    w().set_enabled(*s, coin());
            }
            break;
        case 6:
            // The removed ids stay in `order_`. The checks skip them because `get` returns null
            // for a removed script.
            if (rt::ObjectId id = any_object(); id && coin()) w().remove(id);
            break;
        case 7:
            // Copying is held to one try in three because it duplicates a whole subtree, which may
            // itself contain earlier copies.
            if (rt::ObjectId id = any_object(); id && coin(3)) note_copy(w().spawn_copy(id));
            break;
        case 8:
            if (rt::ObjectId id = any_object()) w().set_camera(id, coin());
            break;
        case 9:
            // One in eight of these is a reload and the rest are frames. Over 1500 changes that
            // makes about 19 loads and 131 frames.
            if (coin(8)) {
                // Half the reloads first mark a survivor. Its scripts keep their early places in
                // `order_`, while the rebuilt scene's scripts are appended, so survivors are
                // expected ahead of the new scene.
                if (rt::ObjectId id = any_object(); id && coin()) w().keep_across_loads(id);
                w().load_now(0);
            } else {
                frame();
            }
            break;
        }
    }

    // A frame calls exactly the scripts a walk over the whole scene would, in scene order.
    void frame() {
        // The expected calls are worked out before the step, from the state the step will start
        // with. The test scripts only log, so nothing is switched or removed between the phases of
        // the frame.
        CallLog expected;
        std::vector<rt::ScriptId> running;
        for (rt::ScriptId sid : order_) {
            rt::Script* s = w().get(sid);
            if (!s || !s->enabled() || !climbed_active(s->object())) continue;
            const rt::ScriptClass& cls = s->script_class();
            if (!cls.has_first_run && !cls.has_frame && !cls.has_gui) continue;
            // Slot and generation are packed into one number, distinct while `gen` stays below
            // 4096: slot 3 with gen 2 gives 12290. A reused slot therefore counts as a new script
            // with a first run of its own.
            if (!first_ran_.contains(sid.slot * 4096ull + sid.gen)) {
                // Noted once per script and never taken back, so disabling a script and enabling
                // it again does not lead to a second 'f'.
                first_ran_.insert(sid.slot * 4096ull + sid.gen);
                if (&cls == &Full::descriptor()) expected.push_back({'f', sid});
            }
            running.push_back(sid);
        }
        // All frame steps come before any GUI call. With Full A, Drawer B and Stepper C, all new,
        // the expected log is f A, s A, s C, g A, g B.
        for (rt::ScriptId sid : running)
            if (w().get(sid)->script_class().has_frame) expected.push_back({'s', sid});
        for (rt::ScriptId sid : running)
            if (w().get(sid)->script_class().has_gui) expected.push_back({'g', sid});
        log_.clear();
        w().step(1.0f / 60);
        ASSERT_EQ(log_, expected);
    }

    void check_lookups() {
        std::vector<rt::ObjectId> all = live();
        rt::ObjectId camera;
        for (rt::ObjectId id : all) {
            ASSERT_EQ(w().active(id), climbed_active(id)) << w().name(id);
            // There is no break, so the last active camera in scene order wins. With none,
            // `camera` stays null and `seen_camera` must be null too.
            if (w().is_camera(id) && climbed_active(id)) camera = id;
        }
        EXPECT_EQ(w().seen_camera(), camera);
        for (const rt::ScriptClass* cls : kinds) {
            rt::Script* first = nullptr;
            for (rt::ScriptId sid : order_) {
                rt::Script* s = w().get(sid);
                // `enabled` is deliberately not asked: a disabled script on an active object still
                // counts as the first instance.
                if (s && &s->script_class() == cls && climbed_active(s->object())) {
                    first = s;
                    break;
                }
            }
            ASSERT_EQ(w().find_first(*cls), first) << cls->name;
        }
        // The fixed names are asked for even when no object bears them, and "nobody" is never
        // given to an object, so misses are tested as well as hits.
        std::vector<std::string> asked(std::begin(names), std::end(names));
        for (rt::ObjectId id : all)
            asked.emplace_back(w().name(id));
        asked.emplace_back("nobody");
        for (const std::string& name : asked) {
            rt::ObjectId found;
            // Activity plays no part here, so inactive objects are found by name too. The first in
            // scene order wins among equals.
            for (rt::ObjectId id : all)
                if (w().name(id) == name) {
                    found = id;
                    break;
                }
            ASSERT_EQ(w().find_object(name), found) << name;
        }
    }

    test::TestWorld tw_;
    std::mt19937 rng_;
    std::vector<rt::ScriptId> order_; // every script ever added, in the order it came
    std::set<uint64_t> first_ran_;
    // The scripts hold this log's address and the scene builder holds `this`, so a RandomScene
    // must stay where it was constructed.
    CallLog log_;
};

TEST(WorldIndexes, EqualAFreshSearchOnRandomScenes) {
    for (uint32_t seed : {1u, 2u, 3u, 17u, 99u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomScene scene(seed);
        scene.run(1500);
    }
}

// Classes named by the world's setup and classes it first meets on an object are found
// alike, however many there are.
TEST(WorldIndexes, EveryClassIsFoundAmongMany) {
    constexpr int count = 300;
    std::vector<std::string> class_names;
    std::vector<rt::ScriptClass> tables;
    // Class tables are made from `c_str()` pointers. Growing the vector would move short strings
    // and leave a kept pointer dangling, so the space is reserved first.
    class_names.reserve(count);
    tables.reserve(count);
    for (int i = 0; i < count; ++i) {
        class_names.push_back("Kind" + std::to_string(i));
        tables.push_back(rt::make_script_class<Plain>(class_names.back().c_str(), {}, {}));
    }
    test::TestWorld tw;
    // The first 100 classes are named in the setup; the other 200 are first met when a script is
    // added.
    for (int i = 0; i < count / 3; ++i)
        tw.classes.push_back(&tables[static_cast<size_t>(i)]);
    tw.classes.push_back(&tables[0]); // named twice
    tw.scenes.add("Ward", [](rt::World&) {});
    rt::World& w = tw.start();
    std::vector<rt::Script*> made;
    // Going backwards brings in the unnamed classes before the named ones. It also puts the script
    // of class i at `made[count - 1 - i]`: class 298 is at 1 and on an active object, class 299 is
    // at 0 and on an inactive one, so its lookup must give null.
    for (int i = count - 1; i >= 0; --i) {
        rt::ObjectId id = w.create_object("holder", {}, i % 2 == 0);
        made.push_back(w.add_script(id, tables[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < count; ++i) {
        const rt::ScriptClass& cls = tables[static_cast<size_t>(i)];
        rt::Script* on_active = i % 2 == 0 ? made[static_cast<size_t>(count - 1 - i)] : nullptr;
        ASSERT_EQ(w.find_first(cls), on_active) << cls.name;
        ASSERT_EQ(w.find_class(cls.name), &cls);
    }
}

TEST(BitIndex, FirstOnEqualsAScanAfterRandomChanges) {
    // The sizes lie around powers of 64: just below, at and above 64, then 4096 = 64 * 64, and
    // 300000, which is past 64 * 64 * 64 = 262144.
    for (size_t n : {1u, 63u, 64u, 65u, 4096u, 5000u, 300000u}) {
        std::mt19937 rng(static_cast<uint32_t>(n));
        rt::BitIndex index;
        index.grow(n);
        std::vector<bool> on(n, false);
        for (int i = 0; i < 3000; ++i) {
            // Half of these positions are then squeezed into the last 64th. For n = 5000, `at /
            // 64` is at most 78, so they land in 4921 to 4999.
            size_t at = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
            bool value = rng() % 3 != 0;
            // Mostly near the end, so that the first one moves about.
            if (rng() % 2) at = n - 1 - at / 64;
            index.set(at, value);
            on[at] = value;
            auto first = std::find(on.begin(), on.end(), true);
            size_t want =
                first == on.end() ? rt::BitIndex::none : static_cast<size_t>(first - on.begin());
            ASSERT_EQ(index.first(), want) << "n " << n << ", change " << i;
            // Halfway through, everything is cleared without another `grow`, so the index must
            // keep its size and go on taking positions up to n - 1.
            if (i == 1500) {
                index.clear();
                std::fill(on.begin(), on.end(), false);
            }
        }
    }
}

// Entries come out by due time and then in scheduling order, exactly when due, whatever
// their spread: past, now, within the wheel, far beyond it.
TEST(Timetable, TakesWhatIsDueInTheOrderOfASortedList) {
    struct Case {
        const char* what;
        double spread; // seconds ahead
        double step;   // seconds per take
    } cases[] = {
        {"within a frame", 0.02, 1.0 / 60},
        {"within the wheel", 30, 1.0 / 60},
        {"beyond the wheel", 400, 0.5},
        {"long takes", 100, 7.3},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(7);
        rt::Timetable<int> table;
        std::vector<rt::Timetable<int>::Entry> reference;
        // Never reset within a case, so it settles the order of entries with equal due times. It
        // doubles as the item, which lets the comparison identify each entry.
        uint64_t seq = 0;
        double now = 0;
        for (int round = 0; round < 400; ++round) {
            int pushes = static_cast<int>(rng() % 20);
            for (int i = 0; i < pushes; ++i) {
                double due = now + std::uniform_real_distribution<double>(-0.1, c.spread)(rng);
                if (rng() % 5 == 0) due = now; // many due together
                table.push(due, seq, static_cast<int>(seq));
                reference.push_back({due, seq, static_cast<int>(seq)});
                ++seq;
            }
            // Happens at rounds 25, 75 and so on up to 375, while entries are waiting at many
            // distances, so erasing has to reach all of them.
            if (round % 50 == 25) {
                auto odd = [](int item) { return item % 2 == 1; };
                table.erase_if(odd);
                std::erase_if(reference, [&](const auto& e) { return odd(e.item); });
            }
            now += c.step;
            std::vector<rt::Timetable<int>::Entry> taken;
            table.take_due(now, taken);
            std::sort(reference.begin(), reference.end());
            // An entry due exactly at `now` is taken, since only `due > now` ends the range. The
            // sort above makes everything before that point due.
            auto due_end = std::find_if(reference.begin(), reference.end(),
                                        [&](const auto& e) { return e.due > now; });
            std::vector<int> want, got;
            for (auto e = reference.begin(); e != due_end; ++e)
                want.push_back(e->item);
            for (const auto& e : taken)
                got.push_back(e.item);
            reference.erase(reference.begin(), due_end);
            ASSERT_EQ(got, want) << c.what << ", round " << round;
            // Catches entries lost or kept too long without having come due. In the 400-second
            // case the clock reaches only 200, so many entries are never taken and show up only
            // here.
            ASSERT_EQ(table.size(), reference.size()) << c.what;
        }
    }
}

} // namespace
