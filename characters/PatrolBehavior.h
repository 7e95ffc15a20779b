#pragma once

#include "engine/world.h"

#include <cstdint>
#include <string>
#include <vector>

enum class PatrolBehaviorState : int32_t {
    MovingToNextPatrolPoint = 0,
    WaitingForNextMove = 1,
};

// Walks a character round its route for ever: straight to each waypoint in turn, a stop
// of random length with a random idle clip, then on with a random walking clip. Level
// scripts stop and resume it by disabling and enabling it.
class PatrolBehavior final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();

    std::vector<rt::ObjectId> patrolPoints;
    float patrolWalkSpeed = 2.0f;
    std::vector<std::string> patrolWalkAnimationList;
    std::vector<std::string> patrolIdleAnimationList;
    float delayAtPatrolPointMin = 2.0f;
    float delayAtPatrolPointMax = 5.0f;

    void on_first_run() override;
    void on_frame() override;

    PatrolBehaviorState state() const { return patrolBehaviorState; }
    int32_t destination_index() const { return patrolPointIndex; }
    float stop_left() const { return timeToWaitBeforeNextMove; }

  private:
    static constexpr float fade = 0.2f;
    static constexpr float arrival_distance = 0.5f;

    void PlayRandomWalkAnimation() { play_random(patrolWalkAnimationList); }
    void PlayRandomIdleAnimation() { play_random(patrolIdleAnimationList); }
    void play_random(const std::vector<std::string>& clips);
    bool has_destination() const;
    rt::Vec3 GetCurrentDestination() const;
    void ChooseNextDestination();
    void UpdateMovingToNextPatrolPoint();
    void UpdateWaitingForNextMove();

    PatrolBehaviorState patrolBehaviorState = PatrolBehaviorState::MovingToNextPatrolPoint;
    int32_t patrolPointIndex = 0;
    float timeToWaitBeforeNextMove = -1.0f;
};
