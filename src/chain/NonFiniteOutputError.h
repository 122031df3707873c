#pragma once

#include <stdexcept>

// A render whose output holds a sample that is not finite (NaN or infinite). Such
// a sound would play, draw and export as full-scale noise, so it counts as a
// failed render. Its text is the reason that failure lines and the plug-in
// check give.
class NonFiniteOutputError : public std::runtime_error {
public:
    static constexpr const char* reason = "NaN or Inf in the output";

    NonFiniteOutputError()
        : std::runtime_error(reason)
    {
    }
};
