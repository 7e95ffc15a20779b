// Every scene of the game, left to run with its countdown going: a steady-state frame
// allocates nothing on the heap.

#include "app/classes.h"
#include "app/lib/session.h"
#include "engine/host/scene_files.h"
#include "engine/movement_input.h"
#include "shell/GamePlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(SteadyFrame, NoSceneAllocatesWhileItRuns) {
    rt::SceneLibrary scenes =
        rt::SceneLibrary::open(std::string(HOSPITAL_SOURCE_DIR) + "/scenes", game_classes());
    for (int index = 0; index < scenes.count(); ++index) {
        rt::MemoryPreferences prefs;
        app::Session session({scenes, game_classes(), prefs});
        rt::World& w = session.world();
        w.load_now(index);
        // The doctor paces on the spot's edge: walking, turning, then standing.
        rt::ObjectId doctor = w.find_object("player");
        if (!doctor) doctor = w.find_object("Player");
        auto* stick = doctor ? w.script_on<rt::MovementInput>(doctor) : nullptr;
        for (int i = 0; i < 120; ++i)
            w.step(1.0f / 60);
        long before = allocations.load();
        for (int i = 0; i < 600; ++i) {
            if (stick) stick->steer(i % 200 < 100 ? rt::Vec3{0.01f, 0, 0} : rt::Vec3{-0.01f, 0, 0});
            w.step(1.0f / 60);
        }
        EXPECT_EQ(allocations.load() - before, 0) << scenes.name(index);
    }
}

} // namespace
