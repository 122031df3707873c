#pragma once

#include <chrono>
#include <optional>

// Counts presses on a slot's title: a press strictly less than the window
// after the last counted one completes a double press, and the count starts
// over, so a third quick press is a first press again.
class TitleDoublePress {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds window { 400 };

    // True when this press completes a double press.
    bool press(TimePoint now);

private:
    std::optional<TimePoint> lastTapTime_;
};
