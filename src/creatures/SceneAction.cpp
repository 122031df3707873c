/*
 * Builds the immutable descriptions that RunningAction plays. The factories fill in a mutable
 * object from make() and return it as a pointer to const, so it can be shared between runs.
 * Composite actions work out their duration from their parts when they are built, so the parts
 * must not be null.
 */
#include "creatures/SceneAction.h"

#include <algorithm>

std::shared_ptr<SceneAction> SceneAction::make(Kind kind, double duration)
{
    std::shared_ptr<SceneAction> action(new SceneAction);
    action->kind_ = kind;
    // Negative durations become 0, so such an action ends at its first step.
    action->duration_ = std::max(0.0, duration);
    return action;
}

SceneAction::Pointer SceneAction::fadeAlpha(double to, double duration)
{
    auto action = make(Kind::fade, duration);
    action->amount_ = to;
    return action;
}

SceneAction::Pointer SceneAction::moveBy(QPointF delta, double duration)
{
    auto action = make(Kind::move, duration);
    action->delta_ = delta;
    return action;
}

SceneAction::Pointer SceneAction::rotateBy(double radians, double duration)
{
    auto action = make(Kind::rotate, duration);
    action->amount_ = radians;
    return action;
}

SceneAction::Pointer SceneAction::scaleTo(double scale, double duration)
{
    auto action = make(Kind::scale, duration);
    action->amount_ = scale;
    return action;
}

SceneAction::Pointer SceneAction::wait(double duration)
{
    return make(Kind::wait, duration);
}

SceneAction::Pointer SceneAction::block(Block block)
{
    auto action = make(Kind::block, 0);
    action->block_ = std::move(block);
    return action;
}

SceneAction::Pointer SceneAction::custom(double duration, Body body)
{
    auto action = make(Kind::custom, duration);
    action->body_ = std::move(body);
    return action;
}

SceneAction::Pointer SceneAction::removeFromParent()
{
    return make(Kind::remove, 0);
}

SceneAction::Pointer SceneAction::sequence(std::vector<Pointer> actions)
{
    double total = 0;
    // One endless part makes the sum infinite; an empty sequence lasts 0 s.
    for (const Pointer& part : actions)
        total += part->duration();
    auto action = make(Kind::sequence, total);
    action->actions_ = std::move(actions);
    return action;
}

SceneAction::Pointer SceneAction::group(std::vector<Pointer> actions)
{
    double longest = 0;
    for (const Pointer& part : actions)
        longest = std::max(longest, part->duration());
    auto action = make(Kind::group, longest);
    action->actions_ = std::move(actions);
    return action;
}

SceneAction::Pointer SceneAction::repeat(Pointer action, int count)
{
    // RunningAction takes a negative count as endless, so one passed in here is turned into no
    // runs at all.
    count = std::max(count, 0);
    // Zero is handled apart because 0 times an endless duration would be NaN. Otherwise a 1.5 s
    // action repeated 4 times lasts 6 s. The duration is read before the pointer is moved away
    // below.
    auto repeated = make(Kind::repeat, count == 0 ? 0 : action->duration() * count);
    repeated->actions_ = { std::move(action) };
    repeated->count_ = count;
    return repeated;
}

SceneAction::Pointer SceneAction::repeatForever(Pointer action)
{
    auto repeated = make(Kind::repeat, endless);
    repeated->actions_ = { std::move(action) };
    repeated->count_ = -1;
    return repeated;
}

SceneAction::Pointer SceneAction::withTiming(ActionTiming timing) const
{
    // The copy is shallow: a sequence or group shares its parts with the original, and they keep
    // their own timing.
    auto copy = std::shared_ptr<SceneAction>(new SceneAction(*this));
    copy->timing_ = timing;
    return copy;
}
