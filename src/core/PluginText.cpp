/*
 * Returns printable ASCII unchanged after a byte scan; other text is decoded to code points,
 * filtered one at a time and encoded as UTF-8 again.
 */
#include "core/PluginText.h"

#include <QList>
#include <QString>

namespace {

bool isBreak(char32_t character)
{
    return character == U'\t' || character == U'\n' || character == U'\r' || character == 0x2028 || character == 0x2029;
}

// The 66 noncharacters: U+FDD0 to U+FDEF and the last two code points of every plane.
bool isNoncharacter(char32_t character)
{
    // The mask ignores the plane and the lowest bit, so 0x1FFFE and 0x1FFFF both match.
    return (character >= 0xFDD0 && character <= 0xFDEF) || (character & 0xFFFE) == 0xFFFE;
}

bool isDropped(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character <= 0x9F) || (character >= 0x202A && character <= 0x202E)
        || (character >= 0x2066 && character <= 0x2069) || isNoncharacter(character);
}

} // namespace

std::string cleanPluginText(std::string_view text)
{
    // Most texts are plain: they go back as they came.
    bool plain = true;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value >= 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain)
        return std::string(text);

    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString cleaned;
    cleaned.reserve(decoded.size());
    bool inBreak = false;
    for (const char32_t character : decoded.toUcs4()) {
        // Tested before isDropped, whose range below 0x20 also holds tab, line feed and carriage
        // return.
        if (isBreak(character)) {
            if (!inBreak)
                cleaned += QLatin1Char(' ');
            inBreak = true;
            continue;
        }
        // Leaves inBreak as it is, so two line feeds with a dropped control character between them
        // still give one space.
        if (isDropped(character))
            continue;
        inBreak = false;
        cleaned += QString::fromUcs4(&character, 1);
    }
    return cleaned.toStdString();
}
