/*
 * Remembers one press at a time: presses at 0, 300 and 500 ms return false, true and false.
 */
#include "ui/chain/TitleDoublePress.h"

bool TitleDoublePress::press(TimePoint now)
{
    if (lastTapTime_ && now - *lastTapTime_ < window) {
        lastTapTime_.reset();
        return true;
    }
    lastTapTime_ = now;
    return false;
}
