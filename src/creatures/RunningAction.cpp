/*
 * Moves one run of an action forward by a slice of time and hands back the part of the slice it
 * did not use. advance() prepares the run once, then picks a helper by kind: interval kinds work
 * out an eased share of their change, while sequences, groups and repeats call advance() on the
 * child runs they own in parts_. A negative result means "still running" and travels up through
 * the nesting. A result of zero or more is the time that whatever follows may spend in the same
 * step.
 */
#include "creatures/RunningAction.h"

#include "creatures/SceneNode.h"

#include <algorithm>

namespace {

double eased(ActionTiming timing, double progress)
{
    switch (timing) {
    case ActionTiming::linear:
        return progress;
    case ActionTiming::easeIn:
        return progress * progress;
    case ActionTiming::easeInOut:
        return progress * progress * (3 - 2 * progress);
    }
    return progress;
}

} // namespace

RunningAction::RunningAction(SceneAction::Pointer action)
    : action_(std::move(action))
{
}

double RunningAction::advance(SceneNode& node, double seconds)
{
    if (!node.scene())
        return -1;
    // Start values are read at the first advance inside a scene, not at construction, so a fade
    // later in a sequence begins from the alpha the earlier parts left behind.
    if (!started_) {
        started_ = true;
        start(node);
    }
    switch (action_->kind_) {
    case SceneAction::Kind::block:
        if (action_->block_)
            action_->block_(node);
        return seconds;
    case SceneAction::Kind::remove:
        node.removeFromParent();
        return seconds;
    case SceneAction::Kind::sequence:
        return advanceSequence(node, seconds);
    case SceneAction::Kind::group:
        return advanceGroup(node, seconds);
    case SceneAction::Kind::repeat:
        return advanceRepeat(node, seconds);
    case SceneAction::Kind::fade:
    case SceneAction::Kind::move:
    case SceneAction::Kind::rotate:
    case SceneAction::Kind::scale:
    case SceneAction::Kind::wait:
    case SceneAction::Kind::custom:
        return advanceInterval(node, seconds);
    }
    return seconds;
}

void RunningAction::start(SceneNode& node)
{
    switch (action_->kind_) {
    case SceneAction::Kind::fade:
        startX_ = node.alpha();
        break;
    case SceneAction::Kind::scale:
        startX_ = node.xScale();
        startY_ = node.yScale();
        break;
    case SceneAction::Kind::sequence:
    case SceneAction::Kind::repeat:
        // An empty list leaves parts_ empty; the sequence loop then never runs, and advanceRepeat
        // checks for it before touching front().
        if (!action_->actions_.empty())
            parts_.push_back(std::make_unique<RunningAction>(action_->actions_.front()));
        break;
    case SceneAction::Kind::group:
        for (const SceneAction::Pointer& part : action_->actions_)
            parts_.push_back(std::make_unique<RunningAction>(part));
        partEnded_.assign(parts_.size(), false);
        break;
    default:
        break;
    }
}

double RunningAction::advanceInterval(SceneNode& node, double seconds)
{
    const SceneAction& action = *action_;
    elapsed_ += seconds;
    const double duration = action.duration_;
    const bool ended = elapsed_ >= duration - tolerance;
    // A duration of 0 counts as ended at once, which keeps this division from ever seeing 0 / 0.
    const double progress = ended ? 1.0 : std::clamp(elapsed_ / duration, 0.0, 1.0);
    const double share = eased(action.timing_, progress);
    switch (action.kind_) {
    case SceneAction::Kind::fade:
        node.setAlpha(startX_ + (action.amount_ - startX_) * share);
        break;
    case SceneAction::Kind::scale:
        node.setXScale(startX_ + (action.amount_ - startX_) * share);
        node.setYScale(startY_ + (action.amount_ - startY_) * share);
        break;
    case SceneAction::Kind::move:
        // Adds only what is new since the last step: with ease-in, half the time has applied 0.25
        // of the delta, and the last step brings the total to 1.
        node.setPosition(node.position() + action.delta_ * (share - applied_));
        applied_ = share;
        break;
    case SceneAction::Kind::rotate:
        node.setZRotation(node.zRotation() + action.amount_ * (share - applied_));
        applied_ = share;
        break;
    case SceneAction::Kind::custom:
        if (action.body_)
            action.body_(node, share * duration);
        break;
    default:
        break;
    }
    // An action ended by the tolerance may have elapsed slightly below its duration; without the
    // max that tiny negative difference would read as "still running".
    return ended ? std::max(0.0, elapsed_ - duration) : -1;
}

double RunningAction::advanceSequence(SceneNode& node, double seconds)
{
    const std::vector<SceneAction::Pointer>& actions = action_->actions_;
    // Several parts can finish in one step: given 0.016 s, a 0.01 s wait leaves 0.006 s, and a
    // block after it runs at once and passes the 0.006 s on.
    while (index_ < actions.size()) {
        const double left = parts_.front()->advance(node, seconds);
        if (left < 0)
            return -1;
        seconds = left;
        if (++index_ < actions.size())
            parts_.front() = std::make_unique<RunningAction>(actions[index_]);
    }
    return seconds;
}

double RunningAction::advanceGroup(SceneNode& node, double seconds)
{
    double left = seconds;
    bool allEnded = true;
    for (size_t i = 0; i < parts_.size(); ++i) {
        // An ended part must not be advanced again, or a block would run a second time.
        if (partEnded_[i])
            continue;
        const double partLeft = parts_[i]->advance(node, seconds);
        if (partLeft < 0) {
            allEnded = false;
            continue;
        }
        partEnded_[i] = true;
        // The group ends with its last part: what that part leaves is what the group leaves.
        left = std::min(left, partLeft);
    }
    return allEnded ? left : -1;
}

double RunningAction::advanceRepeat(SceneNode& node, double seconds)
{
    const int count = action_->count_;
    if (count == 0 || parts_.empty())
        return seconds;
    const SceneAction::Pointer& part = action_->actions_.front();
    for (;;) {
        const double left = parts_.front()->advance(node, seconds);
        if (left < 0)
            return -1;
        ++repeats_;
        if (count > 0 && repeats_ >= count)
            return left;
        // A fresh run resets elapsed time and start values. It is put in place before the endless
        // case returns, so the next step does not meet a finished run.
        parts_.front() = std::make_unique<RunningAction>(part);
        // An endless repeat of something instant runs once per step, not without end.
        if (count < 0 && part->duration() <= tolerance)
            return -1;
        seconds = left;
    }
}
