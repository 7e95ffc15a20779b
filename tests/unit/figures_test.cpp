// Figures inside furniture, as the sets check finds them: a seated doctor at his desk, a
// patient in bed, and the ways either goes wrong.

#include "app/lib/figure_check.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

struct FigureCase {
    const char* what;
    const char* person; // the look of "Doctor", standing at (0, 0, 0) facing +x
    // Compared whole and in order with what the check returns; empty means the figure is accepted.
    std::vector<std::string> clashes;
};

// The chair's rest height is 0.5, so a figure resting at 0.5 may overlap it, while 0.3 matches no
// surface and is reported twice: inside the chair, and resting on nothing. The desk is solid, yet
// a sitter's legs may go under it; a lying figure's may not.
const FigureCase figure_cases[] = {
    {"seated on his chair, legs under the desk", R"("pose": "sit", "rest": 0.5)", {}},
    {"sunk through his chair", R"("pose": "sit", "rest": 0.3)",
     {"Doctor (sit) at (0.00, 0.00, 0.00) is inside Chair", "Doctor (sit) rests on nothing at the height 0.30"}},
    {"seated with no height to rest at", R"("pose": "sit")", {"Doctor (sit) sits or lies with no rest height"}},
    {"standing up at his chair", R"("pose": "idle", "rest": 0.5)", {}},
    {"standing in a chair that is not his", R"("pose": "idle")",
     {"Doctor (idle) at (0.00, 0.00, 0.00) is inside Chair"}},
    {"lying on the chair as if a bed, his legs in the desk", R"("pose": "lie", "rest": 0.5)",
     {"Doctor (lie) at (0.00, 0.00, 0.00) is inside Desk"}},
};

TEST(FigureCheck, FindsFiguresInsideFurnitureTheyDoNotRestOn) {
    // The process id keeps parallel runs apart.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("figures_test_" + std::to_string(getpid())) / "scenes";
    for (const FigureCase& c : figure_cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(dir);
        // Each stream is a temporary, closed at the end of its statement, so both files are
        // complete before the library opens them.
        std::ofstream(dir / "build.json") << R"({"scenes": ["Office.json"]})";
        // The case's text lands inside the look object after a comma, so it must be bare key-value
        // pairs without braces.
        std::ofstream(dir / "Office.json") << R"({"name": "Office", "objects": [
            {"name": "Chair", "look": {"shape": "chair", "size": [0.6, 1, 0.6], "rest": 0.5}},
            {"name": "Desk", "position": [0.9, 0, 0],
             "look": {"shape": "desk", "size": [0.8, 0.8, 1.4], "solid": true}},
            {"name": "Doctor", "forward": [1, 0, 0], "look": {"shape": "person", )"
                                            << c.person << "}}]}";
        rt::SceneLibrary scenes = rt::SceneLibrary::open(dir, {});
        test::TestWorld tw;
        // Index 0 is the only scene build.json lists.
        tw.scenes.add("Office", [&](rt::World& w) { scenes.instantiate(0, w); });
        rt::World& w = tw.start();
        EXPECT_EQ(figure_clashes(w, scenes), c.clashes);
    }
    // Removing the parent takes the per-process folder along with scenes.
    std::filesystem::remove_all(dir.parent_path());
}

} // namespace
