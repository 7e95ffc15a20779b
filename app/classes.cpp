#include "app/classes.h"

#include "engine/movement_input.h"

namespace {
const rt::ScriptClass* const all[] = {
    &rt::MovementInput::descriptor(),
};
} // namespace

std::span<const rt::ScriptClass* const> game_classes() { return all; }
