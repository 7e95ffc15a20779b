// The browser host's C API, built natively over a stand-in browser store: the joystick's
// contract for any float the page may send, and recordings that are always files the
// runner reads back.
#include "app/classes.h"
#include "app/lib/scenario.h"
#include "tests/web/native_host_support.h"
#include "web/host/api.h"
#include "web/host/native_stand_in.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace {

using native_host::number;
using native_host::word;
using nlohmann::json;

struct NativeHost : ::testing::Test {
    static void SetUpTestSuite() { native_host::hand_over_scenes(HOSPITAL_SCENES_DIR); }
    void SetUp() override { web::stand_in::storage() = {}; }

    static void press(const std::string& name) {
        ASSERT_EQ(hospital_press(native_host::index_of(name)), 0) << name << ": " << hospital_error();
    }
    static rt::Vec3 position(int index) {
        int at = word(HS_OBJECTS) + index * HO_WORDS + HO_POSITION;
        return {number(at), number(at + 1), number(at + 2)};
    }
    // The direction of the recording's last steer step.
    static json last_steer() {
        std::string text = hospital_recording();
        EXPECT_FALSE(text.empty()) << hospital_error();
        json steps = json::parse(text)["steps"];
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (it->contains("steer")) return (*it)["steer"];
        return nullptr;
    }
    static void into_level_1() {
        ASSERT_EQ(hospital_start(3), 0) << hospital_error();
        hospital_step(70);
        press("PlayButton");
        hospital_step(5);
        press("Level1Button");
        for (int i = 0; i < 400 && std::string(hospital_scene()) != "Level1"; ++i)
            hospital_step(1);
        ASSERT_EQ(std::string(hospital_scene()), "Level1");
        hospital_step(120);
    }
};

// Longer than 1 counts as 1, scaled before it is quantised so a huge deflection keeps its
// direction; a part that is no number lets go. The recording holds what the world got.
TEST_F(NativeHost, TheJoystickKeepsItsContractForAnyFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float max = std::numeric_limits<float>::max();
    struct Case {
        float x, z;
        float got_x, got_z; // as recorded; (0, 0): let go
    } cases[] = {
        {0.5f, 0, 0.5f, 0},
        {2, 0, 1, 0},
        {1e30f, 0, 1, 0},
        {0, -3e38f, 0, -1},
        {3e38f, -3e38f, 724 / 1024.0f, -724 / 1024.0f},
        {-max, max, -724 / 1024.0f, 724 / 1024.0f},
        {nan, 0.5f, 0, 0},
        {inf, 0, 0, 0},
        {0.3f, -inf, 0, 0},
    };
    into_level_1();
    int player = native_host::index_of("player");
    ASSERT_GE(player, 0);
    for (const Case& c : cases) {
        hospital_steer(0.25f, 0.25f); // a deflection of its own before each case
        hospital_step(5);
        hospital_steer(c.x, c.z);
        json got = last_steer();
        ASSERT_TRUE(got.is_array()) << c.x << ", " << c.z << ": " << got;
        EXPECT_EQ(got, json({c.got_x, 0.0f, c.got_z})) << c.x << ", " << c.z;
        hospital_step(1); // the deflection held until then still moves this frame
        rt::Vec3 from = position(player);
        hospital_step(30);
        rt::Vec3 to = position(player);
        float dx = to.x - from.x, dz = to.z - from.z;
        if (c.got_x == 0 && c.got_z == 0) {
            EXPECT_LT(std::hypot(dx, dz), 0.01f) << c.x << ", " << c.z << ": let go";
        } else {
            // Walls may stop the doctor; he never walks against the deflection.
            EXPECT_GE(dx * c.got_x + dz * c.got_z, 0) << c.x << ", " << c.z;
            EXPECT_GT(std::hypot(dx, dz), 0.05f) << c.x << ", " << c.z << ": he walks";
        }
    }
}

// Whatever the store held at the start, the recording is a file the scenario reader takes,
// or nothing, with an error saying why: never a file `hospital run` would refuse.
TEST_F(NativeHost, ARecordingIsOfferedOnlyWhenTheReaderTakesItBack) {
    for (const char* key : {"unlock1", "", "a\"b", "\x01", "\xff\xfe"}) {
        web::stand_in::storage().items = {{std::string("hospital.pref.") + key, "3"}};
        ASSERT_EQ(hospital_start(5), 0) << hospital_error();
        hospital_step(3);
        std::string recording = hospital_recording();
        if (recording.empty()) {
            EXPECT_NE(std::string(hospital_error()).find("recording"), std::string::npos) << key;
        } else {
            EXPECT_NO_THROW(app::parse_scenario(recording, "recording", game_classes())) << key;
        }
    }
    // A store of plain keys gives a recording.
    web::stand_in::storage().items = {{"hospital.pref.unlock1", "1"}};
    ASSERT_EQ(hospital_start(5), 0) << hospital_error();
    EXPECT_FALSE(std::string(hospital_recording()).empty()) << hospital_error();
}

} // namespace
