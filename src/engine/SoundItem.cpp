/*
 * Builds the title a sound shows and compares sounds by it, so equality follows the numbering
 * preference at the time of the call.
 */
#include "engine/SoundItem.h"

#include <QStringList>

QString SoundItem::title() const
{
    if (numbers.empty())
        return plainTitle;
    return numberedTitle(numbers, rootTitle, AppSettings::numberingPosition());
}

QString SoundItem::numberedTitle(const std::vector<int>& numbers, const QString& rootTitle, NumberingPosition position)
{
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    const QString numberText = parts.join(QLatin1Char('.'));
    if (position == NumberingPosition::after)
        return rootTitle + QLatin1Char('.') + numberText;
    return numberText + QLatin1Char('.') + rootTitle;
}

bool SoundItem::operator==(const SoundItem& other) const
{
    // Buffer, DNA and parent are left out: equal items may hold different audio.
    return id == other.id && isChosen == other.isChosen && isExported == other.isExported && title() == other.title();
}
