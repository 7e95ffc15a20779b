// The ward scene has no patrolling nurse, so the step that stops one is tried on a ward
// built here: a nurse walking between two beds.

#include "support.h"

#include "characters/PatrolBehavior.h"
#include "characters/npc_animation.h"
#include "levels/Level_7.h"

#include <gtest/gtest.h>

namespace {

TEST(Level7, StopPatrolHaltsTheWalkingNurseWhoThenTalksStanding) {
    test::TestWorld tw({&Level_7::descriptor(), &PatrolBehavior::descriptor(),
                        &Ward_Nurse_Animation::descriptor()});
    Level_7* level = nullptr;
    PatrolBehavior* patrol = nullptr;
    rt::ObjectId nurse;
    tw.scenes.add("ward", [&](rt::World& w) {
        rt::ObjectId bed_a = w.create_object("BedA");
        rt::ObjectId bed_b = w.create_object("BedB");
        w.set_position(bed_b, {8, 0, 0});
        nurse = w.create_object("Ward_Nurse1");
        w.add_clips(nurse).clips = {"Walking_Real", "Idle_Real", "Stand_Talking_real"};
        w.add_script(nurse, Ward_Nurse_Animation::descriptor());
        patrol = static_cast<PatrolBehavior*>(w.add_script(nurse, PatrolBehavior::descriptor()));
        patrol->patrolPoints = {bed_b, bed_a};
        patrol->patrolWalkSpeed = 1;
        patrol->patrolWalkAnimationList = {"Walking_Real"};
        patrol->patrolIdleAnimationList = {"Idle_Real"};
        // Only its steps are under test here, not its walk to the ward.
        level = static_cast<Level_7*>(
            w.add_script(w.create_object("Level"), Level_7::descriptor(), false));
    });
    rt::World& w = tw.start();
    tw.frames(4, 0.25f);
    ASSERT_EQ(w.clips(nurse)->playing(), "Walking_Real");
    rt::Vec3 stopped_at = w.position(nurse);
    ASSERT_GT(stopped_at.x, 0.0f);

    ASSERT_TRUE(w.call(*level, "Stop_Patrol"));
    EXPECT_FALSE(patrol->enabled());
    EXPECT_EQ(w.clips(nurse)->playing(), "Stand_Talking_real");

    tw.frames(8, 0.25f);
    EXPECT_EQ(w.position(nurse), stopped_at);
    EXPECT_EQ(w.clips(nurse)->playing(), "Stand_Talking_real");
    EXPECT_TRUE(w.diagnostics().empty());
}

} // namespace
