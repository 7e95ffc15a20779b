#include "shell/clock_face.h"

#include <cstdint>
#include <limits>

namespace {

int32_t whole_seconds(float t) {
    constexpr float limit = 2147483648.0f; // 2^31, exact in a float
    if (t >= limit) return std::numeric_limits<int32_t>::max();
    if (t < -limit) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// Written by hand: the countdown is shown every frame, and a formatted print costs
// several times more in the browser build than here.
int two_digits(char* out, int32_t v) {
    uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (n < 2) digits[n++] = '0';
    int len = 0;
    if (v < 0) out[len++] = '-';
    while (n > 0)
        out[len++] = digits[--n];
    out[len] = '\0';
    return len;
}

} // namespace

ClockFace clock_face(float seconds_left) {
    ClockFace face{};
    int32_t s = whole_seconds(seconds_left);
    face.minutes = s / 60;
    face.seconds = s - 60 * face.minutes;
    int n = two_digits(face.text, face.minutes);
    face.text[n++] = ':';
    two_digits(face.text + n, face.seconds);
    return face;
}
