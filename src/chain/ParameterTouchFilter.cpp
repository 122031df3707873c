/*
 * Follows one touched parameter at a time and decides which events to report; a stale touch is
 * dropped before each event is judged.
 */
#include "chain/ParameterTouchFilter.h"

bool ParameterTouchFilter::registerEvent(Event event, uint64_t eventAddress, double now)
{
    if (!idle_ && now - time_ > (startedByChange_ ? 1.0 : 0.5)) {
        address_ = 0;
        idle_ = true;
    }
    switch (event) {
    case Event::valueChange:
        if (!idle_ && eventAddress != address_)
            return false;
        // A value change inside a touch begun by a gesture also switches it to the 1 s timeout.
        address_ = eventAddress;
        idle_ = false;
        startedByChange_ = true;
        time_ = now;
        return true;
    case Event::gestureBegin:
        if (idle_) {
            address_ = eventAddress;
            idle_ = false;
            startedByChange_ = false;
            time_ = now;
            return true;
        }
        if (eventAddress != address_)
            return false;
        time_ = now;
        return true;
    case Event::gestureEnd:
        // Only the touched parameter's own end releases the filter; the end itself is never
        // reported.
        if (!idle_ && eventAddress == address_) {
            address_ = 0;
            idle_ = true;
        }
        return false;
    }
    return false;
}
