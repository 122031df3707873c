#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

// printf-style formatting into a string, for log lines and descriptions. The
// arguments must match the pattern as they would for printf. Any thread.
inline std::string formatText(const char* pattern, auto... arguments)
{
    const int length = std::snprintf(nullptr, 0, pattern, arguments...);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, arguments...);
    return text;
}
