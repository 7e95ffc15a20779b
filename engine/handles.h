#pragma once

#include <cstdint>

namespace rt {

// A handle names a slot and the generation it was issued for. Once the object or
// script in that slot is removed the generation moves on, so old handles read empty.
struct ObjectId {
    uint32_t slot = 0;
    uint32_t gen = 0; // 0 is never issued: a default handle is empty
    explicit operator bool() const { return gen != 0; }
    friend bool operator==(ObjectId, ObjectId) = default;
};

struct ScriptId {
    uint32_t slot = 0;
    uint32_t gen = 0;
    explicit operator bool() const { return gen != 0; }
    friend bool operator==(ScriptId, ScriptId) = default;
};

// A script handle that remembers which class it refers to.
template <class T> struct Ref {
    ScriptId id;
    explicit operator bool() const { return bool(id); }
};

} // namespace rt
