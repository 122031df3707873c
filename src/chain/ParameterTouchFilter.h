#pragma once

#include <cstdint>

// Thins the raw parameter events of a plug-in's own editor into touches: the
// first event of a parameter is a touch, and so is every further event of the
// same parameter while it is being touched; other parameters' events are
// ignored meanwhile (a knob that moves others along reports only itself). A
// touch ends with its gesture end, or after 0.5 s without events (1 s for a
// touch that began with a value change rather than a gesture).
//
// One per installed edit handler; used on the main thread only.
class ParameterTouchFilter {
public:
    enum class Event { valueChange, gestureBegin, gestureEnd };

    // Whether the event counts as a touch to report. `now` is seconds of a
    // monotonic clock.
    bool registerEvent(Event event, uint64_t eventAddress, double now);

    uint64_t address() const { return address_; }
    bool isIdle() const { return idle_; }

private:
    uint64_t address_ = 0;
    bool idle_ = true;
    bool startedByChange_ = false;
    double time_ = 0;
};
