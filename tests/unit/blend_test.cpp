// Pose blends as every host shows them: a cross-fade of length L runs its progress from 0
// to 1 over L seconds of game time, from the clip that played before.

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct BlendCase {
    const char* what;
    float fade;
    int frames; // frames stepped after the cross-fade
    float progress;
};

const BlendCase blend_cases[] = {
    {"as the fade starts", 0.3f, 0, 0.0f},
    {"a third of the way", 0.3f, 6, 1.0f / 3},
    {"half way", 0.5f, 15, 0.5f},
    {"at its length", 0.3f, 18, 1.0f},
    {"long after", 0.3f, 300, 1.0f},
    {"a fade of no length", 0.0f, 0, 1.0f},
};

TEST(PoseBlend, ProgressRunsOverTheFadeLengthInGameTime) {
    for (const BlendCase& c : blend_cases) {
        SCOPED_TRACE(c.what);
        test::TestWorld tw;
        tw.scenes.add("ward", [](rt::World& w) {
            w.add_clips(w.create_object("Nurse")).clips = {"idle", "walk", "talk"};
        });
        rt::World& w = tw.start();
        rt::ObjectId nurse = w.find_object("Nurse");
        w.cross_fade(nurse, "idle", 0);
        tw.frames(10);
        ASSERT_TRUE(w.cross_fade(nurse, "walk", c.fade));
        const rt::ClipPlayer& clips = *w.clips(nurse);
        double started = w.now();
        tw.frames(c.frames);
        EXPECT_EQ(clips.faded_from, clips.find("idle"));
        EXPECT_EQ(clips.current, clips.find("walk"));
        EXPECT_NEAR(clips.blend(w.now()), c.progress, 1e-4);
        EXPECT_NEAR(w.now() - started, c.frames / 60.0, 1e-6); // frames of 1/60 s as 32-bit floats
    }
}

// Frame by frame the progress climbs in steps of one frame's share of the fade, and holds 1
// from the frame the fade has run its length.
TEST(PoseBlend, ClimbsEvenlyAndSettles) {
    test::TestWorld tw;
    tw.scenes.add("ward", [](rt::World& w) { w.add_clips(w.create_object("Nurse")).clips = {"idle", "walk"}; });
    rt::World& w = tw.start();
    rt::ObjectId nurse = w.find_object("Nurse");
    w.cross_fade(nurse, "walk", 0.25f);
    const rt::ClipPlayer& clips = *w.clips(nurse);
    EXPECT_EQ(clips.faded_from, -1) << "nothing played before the first clip";
    for (int frame = 0; frame <= 20; ++frame) {
        float expected = std::fmin(1.0f, frame / 15.0f);
        EXPECT_NEAR(clips.blend(w.now()), expected, 1e-4) << "frame " << frame;
        tw.frames(1);
    }
}

// A fade asked for while another runs starts afresh from the clip that was fading in, and
// asking again for the clip that plays changes nothing.
TEST(PoseBlend, AFadeDuringAFadeStartsFromTheClipFadingIn) {
    test::TestWorld tw;
    tw.scenes.add("ward", [](rt::World& w) {
        w.add_clips(w.create_object("Nurse")).clips = {"idle", "walk", "talk"};
    });
    rt::World& w = tw.start();
    rt::ObjectId nurse = w.find_object("Nurse");
    const rt::ClipPlayer& clips = *w.clips(nurse);
    w.cross_fade(nurse, "idle", 0);
    w.cross_fade(nurse, "walk", 0.5f);
    tw.frames(6);
    w.cross_fade(nurse, "talk", 0.2f);
    EXPECT_EQ(clips.faded_from, clips.find("walk"));
    EXPECT_EQ(clips.blend(w.now()), 0.0f);
    tw.frames(6);
    w.cross_fade(nurse, "talk", 0.2f);
    EXPECT_EQ(clips.faded_from, clips.find("walk"));
    EXPECT_NEAR(clips.blend(w.now()), 0.5f, 1e-4);
}

} // namespace
