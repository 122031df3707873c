/*
 * Turns the registry's two counters into a clamped share of done checks and the texts built from
 * it.
 */
#include "app/settings/ScanProgress.h"

#include <algorithm>
#include <cmath>

double ScanProgress::progressFraction() const
{
    if (isIndeterminate())
        return 0;
    // With total 6 and remaining 2 this is 4/6, shown as "67%"; the casts avoid integer division.
    const double done = static_cast<double>(total - remaining) / static_cast<double>(total);
    return std::clamp(done, 0.0, 1.0);
}

QString ScanProgress::percentText() const
{
    return QString::number(std::lround(progressFraction() * 100)) + QLatin1Char('%');
}

QString ScanProgress::remainingText() const
{
    return QStringLiteral("%1 plugins left").arg(remaining);
}
