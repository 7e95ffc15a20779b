#include "app/lib/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// What the native standard library prints; the browser's has no float to_chars.
std::string native(float v) {
    char buf[80];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

float from_bits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(ShortestFixed, WritesNumbersAsScenariosGiveThem) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {0.0f, "0"},         {-0.0f, "-0"},      {0.5f, "0.5"},           {1.0f / 60, "0.016666668"},
        {3.0f, "3"},         {-2.25f, "-2.25"},  {0.1f, "0.1"},           {1e-10f, "0.0000000001"},
        {1e20f, "100000002004087734272"},        {16777216.0f, "16777216"}, {123.456f, "123.456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::shortest_fixed(c.v), c.text) << "for " << native(c.v);
}

// Digits one step from printf's rounding read back next to a power of two (2^-96), and
// exact ties go to the even digit (2^-12).
TEST(ShortestFixed, PrintsWhatToCharsPrintsAtTheEdges) {
    for (uint32_t exponent = 0; exponent < 255; ++exponent)
        for (uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7ffffeu, 0x7fffffu})
            for (uint32_t sign : {0u, 0x80000000u}) {
                float v = from_bits(sign | exponent << 23 | mantissa);
                ASSERT_EQ(app::shortest_fixed(v), native(v));
            }
    EXPECT_EQ(app::shortest_fixed(std::numeric_limits<float>::max()), native(std::numeric_limits<float>::max()));
}

TEST(ShortestFixed, PrintsWhatToCharsPrintsOnManyValues) {
    std::mt19937 bits(20261224);
    for (int i = 0; i < 300000; ++i) {
        float v = from_bits(static_cast<uint32_t>(bits()));
        if (v != v || v - v != 0) continue; // not finite
        ASSERT_EQ(app::shortest_fixed(v), native(v));
    }
    for (int i = -20000; i <= 20000; ++i) {
        ASSERT_EQ(app::shortest_fixed(i / 1024.0f), native(i / 1024.0f));
        ASSERT_EQ(app::shortest_fixed(i * 0.01f), native(i * 0.01f));
    }
}

// Options such as --limit read numbers as from_chars does; the browser's library lacks it.
TEST(ReadNumber, AcceptsWhatFromCharsAcceptsOfTheWholeText) {
    for (const char* text : {"0", "12", "-3", "0.5", ".5", "5.", "1e3", "1E-3", "2.5e+2", "-0",
                             "inf", "INF", "-Infinity", "nan", "", "-", ".", "+1", " 1", "1 ",
                             "1e", "1e+", "0x10", "1.2.3", "e5", "1e999", "-1e999", "abc", "1,5"}) {
        std::string_view t(text);
        double expected = 0;
        auto [stop, error] = std::from_chars(t.data(), t.data() + t.size(), expected);
        bool whole = error == std::errc{} && stop == t.data() + t.size();
        double found = 0;
        ASSERT_EQ(app::read_number(t, found), whole) << '"' << text << '"';
        if (whole && !std::isnan(expected)) {
            EXPECT_EQ(found, expected) << text;
        }
    }
}

// At the edges of the doubles: subnormals are numbers; only what rounds to zero or to
// infinity is out of range. Each text is read as from_chars reads it, to the same bits.
TEST(ReadNumber, ReadsTheEdgesOfTheDoublesAsFromCharsDoes) {
    for (const char* text :
         {"1e-310", "-1e-310", "4.9406564584124654e-324", "4.9e-324", "5e-324",
          "2.4703282292062328e-324", "2.4703282292062327e-324", "2e-324", "1e-324", "1e-400",
          "-1e-400", "0e-999", "-0e-400", "0.000", "2.2250738585072011e-308",
          "2.2250738585072014e-308", "2.225073858507201e-308", "1e308", "1.7976931348623157e308",
          "1.7976931348623158e308", "1.797693134862316e308", "1e309", "-1e309",
          "1e-4000000000000", "1e4000000000000", "9007199254740993", "0.1e-309",
          "123456789012345678901234567890e-340"}) {
        std::string_view t(text);
        double expected = 0;
        auto [stop, error] = std::from_chars(t.data(), t.data() + t.size(), expected);
        bool whole = error == std::errc{} && stop == t.data() + t.size();
        double found = 0;
        ASSERT_EQ(app::read_number(t, found), whole) << text;
        if (whole) {
            EXPECT_EQ(std::memcmp(&found, &expected, sizeof found), 0)
                << text << ": " << found << " instead of " << expected;
        }
    }
}

} // namespace
