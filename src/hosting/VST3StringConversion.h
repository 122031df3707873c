#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The VST3 interfaces carry text as zero-terminated UTF-16 in fixed arrays
// (String128 and the like); the rest of the application speaks UTF-8. These
// conversions keep no state: any thread.

// The UTF-8 form of the UTF-16 text in `text`, which ends at its first zero or
// after `capacity` units, whichever comes first. None when the text is not valid
// UTF-16 (an unpaired surrogate) or `text` is null.
std::optional<std::string> utf8FromUtf16(const char16_t* text, size_t capacity);

// A plug-in's UTF-16 text as the application shows it: utf8FromUtf16, cleaned
// with cleanPluginText. None when it cannot be read.
std::optional<std::string> readablePluginText(const char16_t* text, size_t capacity);

// The UTF-16 form of UTF-8 text; a byte sequence that is not valid UTF-8 becomes
// U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

// A plug-in's 8-bit text as UTF-8: as it stands when it is valid UTF-8, else read
// byte by byte as Latin-1 (which every byte sequence is), so that it can always
// be encoded and shown.
std::string utf8FromPluginText(std::string_view text);

// Writes `text` as zero-terminated UTF-16 into `destination` of `capacity` units
// (at least 1), cut at a whole character when it does not fit.
void copyUtf16(std::string_view text, char16_t* destination, size_t capacity);
