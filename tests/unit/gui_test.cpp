#include "engine/facilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A draw outlives what its script held: a press that loads another scene ends the script
// while the page still shows, and names, the last pass's draws.
TEST(GuiDraws, KeepTheirTextureNamesWhateverTheDrawingScriptDoesAfter) {
    rt::Gui gui;
    std::string held = "fade_to_black_over_the_whole_screen";
    gui.draw_texture(0, 0, 1080, 1920, held);
    held.assign(held.size(), 'x'); // the script's text changes, or goes with the script
    held.shrink_to_fit();
    ASSERT_EQ(gui.draws.size(), 1u);
    EXPECT_EQ(gui.draws[0].texture, "fade_to_black_over_the_whole_screen");

    // A name drawn again is the one kept, not a new copy each frame.
    gui.draw_texture(0, 0, 1, 1, std::string("fade_to_black_over_the_whole_screen"));
    EXPECT_EQ(gui.draws[1].texture.data(), gui.draws[0].texture.data());
}

} // namespace
