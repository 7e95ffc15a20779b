#pragma once

#include <cstdint>

// A countdown as a player reads it: its whole minutes and seconds (truncated toward
// zero) and their text "{0:00}:{1:00}", two digits at least, a minus sign in front of a
// negative number. A count beyond what 32 bits hold shows the nearest one they do.
struct ClockFace {
    int32_t minutes;
    int32_t seconds;
    char text[32];
};

ClockFace clock_face(float seconds_left);
