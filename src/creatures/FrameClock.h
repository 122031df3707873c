#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class Scene;

// Turns the time of a monotonic time source into fixed 1/60 s steps of a
// scene, so that motion does not depend on how often frames are drawn. Step
// k after a (re)start falls due at k / 60 s; a tick runs the steps that have
// fallen due since the last one, at most four, and drops the rest (after a
// stall the scene goes on from where it was instead of racing to catch up).
// The time source is injected: an elapsed timer in the application, a
// scripted one in tests. Main thread only.
class FrameClock {
public:
    // Seconds, never decreasing.
    using TimeSource = std::function<double()>;

    static constexpr int maxStepsPerTick = 4;

    explicit FrameClock(TimeSource now);

    // Runs the steps due on `scene`; returns how many ran (0…4). The first
    // tick after a restart runs one at once.
    int tick(Scene& scene);
    // Starts afresh at the next tick, as after a pause.
    void restart() { origin_.reset(); }
    // Seconds until the next step falls due; 0 when one is due or the clock
    // has not started.
    double secondsUntilNextStep() const;

private:
    TimeSource now_;
    std::optional<double> origin_; // time source reading at step 0
    int64_t nextStep_ = 0; // index of the next step to fall due
};
