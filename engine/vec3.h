#pragma once

#include <cmath>

namespace rt {

// Positions, directions and speeds in scene units, as 32-bit floats.
struct Vec3 {
    float x = 0, y = 0, z = 0;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

inline float length_squared(Vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

inline float length(Vec3 v) { return std::sqrt(length_squared(v)); }

inline float distance(Vec3 a, Vec3 b) { return length(a - b); }

// A zero vector has no direction; it stays zero.
inline Vec3 normalized(Vec3 v) {
    float len = length(v);
    return len > 0 ? v * (1.0f / len) : Vec3{};
}

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

} // namespace rt
