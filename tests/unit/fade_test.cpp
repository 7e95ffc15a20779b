/*
 * Steps a one-object world holding the fade script and checks both the opacity it keeps and the
 * overlay it draws. Each GUI pass takes 0.1 times the frame's seconds off an opacity that starts
 * at 1 and stops at 0. Tests call start() first, since the scene callback sets the fade pointer,
 * then adjust the GUI before stepping.
 */
#include "shell/fadescript.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

struct FadeTest : ::testing::Test {
    test::TestWorld tw{{&fadescript::descriptor()}};
    fadescript* fade = nullptr;

    rt::World& start(int passes = 1) {
        tw.scenes.add("one", [&](rt::World& w) {
            rt::ObjectId id = w.create_object("ScreenFade");
            fade = static_cast<fadescript*>(w.add_script(id, fadescript::descriptor()));
            fade->myGUITexture = "fade_black";
        });
        rt::World& w = tw.start();
        w.gui().passes_per_frame = passes;
        return w;
    }
};

TEST_F(FadeTest, CoversTheScreenAlmostOpaqueThenClearsInTenSeconds) {
    rt::World& w = start();
    w.gui().screen_width = 800;
    w.gui().screen_height = 600;
    w.step(1.0f / 60);
    ASSERT_EQ(w.gui().draws.size(), 1u);
    const rt::GuiDraw& d = w.gui().draws[0];
    EXPECT_EQ(d.texture, "fade_black");
    EXPECT_EQ(d.w, 800);
    EXPECT_EQ(d.h, 600);
    EXPECT_EQ(d.depth, -1000);
    EXPECT_NEAR(d.color.a, 1 - 0.1f / 60, 1e-6);
    // With the step above this makes 600 frames, and 600 × 0.1/60 = 1, the whole opacity; the
    // tolerance absorbs rounding summed over the frames.
    tw.frames(599);
    EXPECT_NEAR(fade->opacity(), 0, 1e-4);
    tw.frames(600);
    EXPECT_EQ(fade->opacity(), 0); // stays clear, and keeps drawing the clear overlay
    EXPECT_EQ(w.gui().draws.size(), 1u);
    EXPECT_EQ(w.gui().draws[0].color.a, 0);
}

TEST_F(FadeTest, AVeryLongFrameClearsInOnePassWithoutGoingBelowZero) {
    rt::World& w = start();
    // 12 × 0.1 = 1.2 exceeds the full opacity, so the result must be clamped.
    w.step(12.0f);
    EXPECT_EQ(fade->opacity(), 0);
    EXPECT_EQ(w.gui().draws[0].color.a, 0);
}

TEST_F(FadeTest, EveryGuiPassMovesTheFadeOn) {
    rt::World& w = start(3);
    // Three passes of 0.1 each leave 0.7.
    w.step(1.0f);
    EXPECT_NEAR(fade->opacity(), 0.7f, 1e-5);
}

TEST_F(FadeTest, KeepsTheGuiColourButItsAlpha) {
    rt::World& w = start();
    w.gui().color = {0.2f, 0.4f, 0.6f, 1};
    w.step(1.0f);
    const rt::Color& c = w.gui().draws[0].color;
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.g, 0.4f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_NEAR(c.a, 0.9f, 1e-6);
}

} // namespace
