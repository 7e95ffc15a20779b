/*
 * Gathers the descriptors of the script classes in one fixed table and hands it out as a span.
 */
#include "app/classes.h"

#include "ads/AdsManager.h"
#include "ads/Loadingadsoff.h"
#include "characters/CharacterAnimation.h"
#include "characters/PatrolBehavior.h"
#include "characters/npc_animation.h"
#include "engine/movement_input.h"
#include "levels/Distance.h"
#include "levels/Level_2.h"
#include "levels/Level_3.h"
#include "levels/Level_4.h"
#include "levels/Level_5.h"
#include "levels/Level_6.h"
#include "levels/Level_7.h"
#include "levels/Level_8.h"
#include "levels/Level_9.h"
#include "levels/Level_10.h"
#include "shell/GamePlay.h"
#include "shell/MENU.h"
#include "shell/fadescript.h"

namespace {
// The table keeps pointers, so each descriptor must outlive it; AdsManager and Loadingadsoff, for
// example, return a function-local static. A new script class needs its own entry here.
// Doctor2_Animation and Doctor2_animation differ only in the case of one letter and are two
// classes, so neither entry is a duplicate.
const rt::ScriptClass* const all[] = {
    &rt::MovementInput::descriptor(),
    &GamePlay::descriptor(),
    &MENU::descriptor(),
    &fadescript::descriptor(),
    &Distance::descriptor(),
    &Level_2::descriptor(),
    &Level_3::descriptor(),
    &Level_4::descriptor(),
    &Level_5::descriptor(),
    &Level_6::descriptor(),
    &Level_7::descriptor(),
    &Level_8::descriptor(),
    &Level_9::descriptor(),
    &Level_10::descriptor(),
    &Nurse_Animation::descriptor(),
    &Maid_Animation::descriptor(),
    &Patient_Animation::descriptor(),
    &Patient_Animation_Level_9::descriptor(),
    &Person_Animation::descriptor(),
    &Player_Animation::descriptor(),
    &Shopekeeper_Animation::descriptor(),
    &Ward_Nurse_Animation::descriptor(),
    &Doctor2_Animation::descriptor(),
    &Doctor2_animation::descriptor(),
    &CharacterAnimation::descriptor(),
    &PatrolBehavior::descriptor(),
    &AdsManager::descriptor(),
    &Loadingadsoff::descriptor(),
};
} // namespace

// The span points at the static table and copies nothing.
std::span<const rt::ScriptClass* const> game_classes() { return all; }
