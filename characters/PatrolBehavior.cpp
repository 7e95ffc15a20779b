/*
 * Moves a character along its waypoints with a two-state machine that runs one branch a frame.
 * Walking turns and steps towards the current waypoint until it is near enough, then draws a
 * waiting time and fades to an idle clip; waiting counts that time down, picks the next waypoint
 * and fades back to a walking clip. The index and the timer carry over between frames, so a patrol
 * goes on from where it stood.
 */
#include "characters/PatrolBehavior.h"

namespace {

constexpr rt::FieldDesc fields[] = {
    rt::field<&PatrolBehavior::patrolPoints>("patrolPoints"),
    rt::field<&PatrolBehavior::patrolWalkSpeed>("patrolWalkSpeed", rt::Need::optional),
    rt::field<&PatrolBehavior::patrolWalkAnimationList, rt::FieldKind::clip_list>(
        "patrolWalkAnimationList"),
    rt::field<&PatrolBehavior::patrolIdleAnimationList, rt::FieldKind::clip_list>(
        "patrolIdleAnimationList"),
    rt::field<&PatrolBehavior::delayAtPatrolPointMin>("delayAtPatrolPointMin", rt::Need::optional),
    rt::field<&PatrolBehavior::delayAtPatrolPointMax>("delayAtPatrolPointMax", rt::Need::optional),
};

// In the order of the enum's values, 0 then 1; a new state needs its name at the matching place.
constexpr const char* states[] = {"MovingToNextPatrolPoint", "WaitingForNextMove"};

} // namespace

const rt::ScriptClass& PatrolBehavior::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&PatrolBehavior::patrolBehaviorState>("patrolBehaviorState", states),
        rt::state<&PatrolBehavior::patrolPointIndex>("patrolPointIndex")
            .indexing([](const rt::Script& s) {
                // The index counts into this instance's own route, so its limit is read from the
                // script and not fixed in the table.
                return static_cast<const PatrolBehavior&>(s).patrolPoints.size();
            }),
        rt::state<&PatrolBehavior::timeToWaitBeforeNextMove>("timeToWaitBeforeNextMove"),
    };
    static const rt::ScriptClass cls =
        rt::make_script_class<PatrolBehavior>("PatrolBehavior", fields, {}, nullptr, {}, state);
    return cls;
}

void PatrolBehavior::on_first_run() {
    patrolBehaviorState = PatrolBehaviorState::MovingToNextPatrolPoint;
    patrolPointIndex = 0;
    timeToWaitBeforeNextMove = -1.0f;
    // A character without a route stands where it is, so it does not walk on the spot.
    if (!patrolPoints.empty()) PlayRandomWalkAnimation();
}

void PatrolBehavior::on_frame() {
    switch (patrolBehaviorState) {
    case PatrolBehaviorState::MovingToNextPatrolPoint:
        UpdateMovingToNextPatrolPoint();
        break;
    case PatrolBehaviorState::WaitingForNextMove:
        UpdateWaitingForNextMove();
        break;
    }
}

void PatrolBehavior::play_random(const std::vector<std::string>& clips) {
    if (clips.empty()) return;
    // The pick is used as an index unchecked, so this relies on range leaving out its upper bound:
    // three clips must give 0, 1 or 2.
    int pick = world().random().range(0, static_cast<int>(clips.size()));
    world().cross_fade(object(), clips[static_cast<size_t>(pick)], fade);
}

bool PatrolBehavior::has_destination() const {
    // A negative index turns into a huge unsigned value here and fails the size test below.
    auto i = static_cast<size_t>(patrolPointIndex);
    return i < patrolPoints.size() && world().alive(patrolPoints[i]);
}

rt::Vec3 PatrolBehavior::GetCurrentDestination() const {
    // Indexes without a check, so callers must have seen has_destination return true first.
    return world().position(patrolPoints[static_cast<size_t>(patrolPointIndex)]);
}

void PatrolBehavior::ChooseNextDestination() {
    patrolPointIndex += 1;
    // With three waypoints the index goes 0, 1, 2 and back to 0; with one it stays 0, and the
    // character stops there again and again.
    if (patrolPointIndex >= static_cast<int32_t>(patrolPoints.size())) patrolPointIndex = 0;
}

void PatrolBehavior::UpdateMovingToNextPatrolPoint() {
    // No route, or a waypoint that is gone: nowhere to walk to, so the character stays.
    if (!has_destination()) return;
    rt::World& w = world();
    rt::ObjectId me = object();
    rt::Vec3 here = w.position(me);
    rt::Vec3 towards = GetCurrentDestination() - here;
    // Standing on the waypoint gives no direction to face; it has arrived without a step.
    if (rt::length(towards) > 0) {
        w.set_forward(me, towards);
        // At the default speed of 2 and a frame of 1/60 s the factor is about 0.033, small beside
        // the arrival distance of 0.5.
        w.set_position(me, here + w.forward(me) * (patrolWalkSpeed * w.frame_time()));
    }
    // The position is read again because the step above has moved the character, so arrival counts
    // in the same frame.
    if (rt::distance(w.position(me), GetCurrentDestination()) < arrival_distance) {
        timeToWaitBeforeNextMove = w.random().range(delayAtPatrolPointMin, delayAtPatrolPointMax);
        patrolBehaviorState = PatrolBehaviorState::WaitingForNextMove;
        PlayRandomIdleAnimation();
    }
}

void PatrolBehavior::UpdateWaitingForNextMove() {
    timeToWaitBeforeNextMove -= world().frame_time();
    // A wait of exactly zero lasts one more frame, since only a negative remainder ends it.
    if (timeToWaitBeforeNextMove < 0) {
        ChooseNextDestination();
        patrolBehaviorState = PatrolBehaviorState::MovingToNextPatrolPoint;
        PlayRandomWalkAnimation();
    }
}
