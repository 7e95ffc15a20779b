#pragma once

#include "engine/script.h"

#include <span>

// Every script class that a scene file may name: the game's and the runtime's own.
std::span<const rt::ScriptClass* const> game_classes();
