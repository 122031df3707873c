/*
 * Plays short sequences of timed events through a filter that lets one parameter at a time hold
 * the touch, and checks which events it reports. Each step names an event, its parameter, its time
 * in seconds and the expected answer.
 */
#include "chain/ParameterTouchFilter.h"

#include <gtest/gtest.h>

namespace {

using Event = ParameterTouchFilter::Event;

struct Step {
    Event event;
    uint64_t address;
    double time;
    bool reported;
};

void play(const std::vector<Step>& steps)
{
    // Each sequence gets its own filter, so no touch carries over and times may start again at 0.
    ParameterTouchFilter filter;
    for (const Step& step : steps) {
        EXPECT_EQ(filter.registerEvent(step.event, step.address, step.time), step.reported)
            << "address " << step.address << " at " << step.time;
    }
}

} // namespace

TEST(ParameterTouchFilter, AGestureHoldsItsParameterUntilItEnds)
{
    // At 0.4 only 0.15 s have passed since the last begin, so it is the end at 0.3 that frees the
    // filter for 9.
    play({
        { Event::gestureBegin, 7, 0.0, true },
        { Event::valueChange, 9, 0.2, false },
        { Event::gestureBegin, 7, 0.25, true },
        { Event::gestureEnd, 7, 0.3, false },
        { Event::valueChange, 9, 0.4, true },
    });
}

// A refused event does not prolong the touch: 6 is refused at 10.9 yet accepted at 11.1, which is
// 1.1 s after the change of 5.
TEST(ParameterTouchFilter, ATouchEndsAfterAQuietSpell)
{
    // Begun by a value change: 1 s.
    play({
        { Event::valueChange, 5, 10.0, true },
        { Event::valueChange, 6, 10.9, false },
        { Event::valueChange, 6, 11.1, true },
    });
    // A value change of the touched parameter restarts the spell and counts as
    // the change that began it.
    play({
        { Event::gestureBegin, 5, 0.0, true },
        { Event::valueChange, 5, 0.4, true },
        { Event::valueChange, 6, 1.3, false },
        { Event::valueChange, 6, 1.5, true },
    });
    // Begun by a gesture: 0.5 s.
    play({
        { Event::gestureBegin, 5, 0.0, true },
        { Event::gestureBegin, 6, 0.4, false },
        { Event::gestureBegin, 6, 0.6, true },
    });
}

TEST(ParameterTouchFilter, GestureEndsAreNeverReported)
{
    // The end of 4 at 0.2 does not release 3, which still holds the touch at 0.3.
    play({
        { Event::gestureEnd, 3, 0.0, false },
        { Event::gestureBegin, 3, 0.1, true },
        { Event::gestureEnd, 4, 0.2, false },
        { Event::valueChange, 4, 0.3, false },
        { Event::gestureEnd, 3, 0.4, false },
        { Event::valueChange, 4, 0.5, true },
    });
}
