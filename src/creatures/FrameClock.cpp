#include "creatures/FrameClock.h"

#include "creatures/Scene.h"

#include <algorithm>
#include <cmath>

namespace {

// A tick this close before a step's due time runs it: readings that should
// land on a step boundary may fall a hair short of it.
constexpr double dueTolerance = 1e-6;

} // namespace

FrameClock::FrameClock(TimeSource now)
    : now_(std::move(now))
{
}

int FrameClock::tick(Scene& scene)
{
    const double now = now_();
    if (!origin_) {
        origin_ = now;
        nextStep_ = 0;
    }
    const double sinceOrigin = now - *origin_ + dueTolerance;
    if (sinceOrigin < 0)
        return 0;
    // Index of the last step due by now, plus one.
    const auto dueEnd = static_cast<int64_t>(std::floor(sinceOrigin * Scene::stepsPerSecond)) + 1;
    const int64_t due = std::max<int64_t>(0, dueEnd - nextStep_);
    const int runs = static_cast<int>(std::min<int64_t>(due, maxStepsPerTick));
    // The dropped steps are skipped, not owed: the next tick starts from now.
    nextStep_ += due;
    for (int i = 0; i < runs; ++i)
        scene.step();
    return runs;
}

double FrameClock::secondsUntilNextStep() const
{
    if (!origin_)
        return 0;
    const double due = *origin_ + static_cast<double>(nextStep_) / Scene::stepsPerSecond;
    return std::max(0.0, due - now_());
}
