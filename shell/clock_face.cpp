#include "shell/clock_face.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

int32_t whole_seconds(float t) {
    constexpr float limit = 2147483648.0f; // 2^31, exact in a float
    if (t >= limit) return std::numeric_limits<int32_t>::max();
    if (t < -limit) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

int two_digits(char* out, size_t size, int32_t v) {
    return std::snprintf(out, size, v < 0 ? "-%02lld" : "%02lld", std::llabs(v));
}

} // namespace

ClockFace clock_face(float seconds_left) {
    ClockFace face{};
    int32_t s = whole_seconds(seconds_left);
    face.minutes = s / 60;
    face.seconds = s - 60 * face.minutes;
    int n = two_digits(face.text, sizeof face.text, face.minutes);
    face.text[n++] = ':';
    two_digits(face.text + n, sizeof face.text - static_cast<size_t>(n), face.seconds);
    return face;
}
