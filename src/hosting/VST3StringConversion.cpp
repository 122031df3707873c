/*
 * Converts text between the UTF-16 of plug-in interfaces and the UTF-8 used elsewhere, one code
 * point at a time. Text from a plug-in is refused when its UTF-16 is ill-formed, while UTF-8 going
 * the other way has its bad bytes replaced, so that direction has no failure result. The 8-bit
 * plug-in text path uses the same decoder merely as a validity test and falls back to Latin-1.
 */
#include "hosting/VST3StringConversion.h"

#include "core/PluginText.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The range of the code picks the number of bytes, and each continuation byte carries six bits.
// U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. Surrogates are not checked for here, so
// callers must pass whole code points.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t code)
{
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give D83D and the lower ten,
        // 0x200, give DE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

// Decodes one character at `position` and moves past it; an ill-formed sequence
// (bad lead byte, missing continuation, overlong form, surrogate or beyond
// U+10FFFF) yields U+FFFD and moves one byte on.
char32_t decodeUtf8(std::string_view text, size_t& position)
{
    const auto lead = static_cast<uint8_t>(text[position]);
    size_t length = 0;
    char32_t code = 0;
    // The least code that needs a sequence of this length; anything below it is an overlong form.
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++position;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++position;
        return replacementCharacter;
    }
    // Checked before the loop, which would otherwise read past the end of a truncated sequence.
    if (text.size() - position < length) {
        ++position;
        return replacementCharacter;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto continuation = static_cast<uint8_t>(text[position + i]);
        if ((continuation & 0xC0) != 0x80) {
            ++position;
            return replacementCharacter;
        }
        code = (code << 6) | (continuation & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, so it is refused. As just C0 is consumed, the stray 80 then
    // yields a second U+FFFD.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++position;
        return replacementCharacter;
    }
    position += length;
    return code;
}

} // namespace

std::optional<std::string> utf8FromUtf16(const char16_t* text, size_t capacity)
{
    if (!text)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const char32_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 >= capacity || !isLowSurrogate(text[i + 1]))
                return std::nullopt;
            const char32_t low = text[++i];
            // The inverse of appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> readablePluginText(const char16_t* text, size_t capacity)
{
    const std::optional<std::string> converted = utf8FromUtf16(text, capacity);
    if (!converted)
        return std::nullopt;
    return cleanPluginText(*converted);
}

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for any input: a four-byte sequence becomes two units, and a shorter sequence or a
    // bad byte becomes one.
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size())
        appendUtf16(out, decodeUtf8(text, position));
    return out;
}

std::string utf8FromPluginText(std::string_view text)
{
    for (size_t position = 0; position < text.size();) {
        const size_t start = position;
        // Text may hold a genuine U+FFFD, which decodes to the same value as an error, so its
        // three bytes are compared to tell the two apart.
        if (decodeUtf8(text, position) == replacementCharacter && text.substr(start, 3) != "\xEF\xBF\xBD") {
            std::string latin1;
            latin1.reserve(text.size() + text.size() / 2);
            // One bad byte turns the whole text into Latin-1, including sequences before it that
            // were valid. The cast to an unsigned byte matters where char is signed: a byte from
            // 0x80 up would otherwise widen to a huge code.
            for (const char byte : text)
                appendUtf8(latin1, static_cast<uint8_t>(byte));
            return latin1;
        }
    }
    return std::string(text);
}

void copyUtf16(std::string_view text, char16_t* destination, size_t capacity)
{
    if (capacity == 0)
        return;
    const std::u16string converted = utf16FromUtf8(text);
    // One unit is kept for the terminating zero. With a capacity of 4, "ab" followed by U+1F600
    // converts to 4 units and is cut to 3; the third is a high surrogate, so the step below leaves
    // 2.
    size_t length = std::min(converted.size(), capacity - 1);
    // Never leave half of a surrogate pair at the cut.
    if (length > 0 && length < converted.size() && isHighSurrogate(converted[length - 1]))
        --length;
    converted.copy(destination, length);
    destination[length] = 0;
}
