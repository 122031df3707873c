#include "app/layout/ShortenedPath.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// Where the last folder's name begins, its separator included; 0 for a path
// of one name. A separator at the very end belongs to the name before it.
qsizetype lastNameStart(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    const qsizetype separator = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return std::max<qsizetype>(separator, 0);
}

} // namespace

namespace ShortenedPath {

QString leastReadable(const QString& path)
{
    const qsizetype start = lastNameStart(path);
    if (start <= 1)
        return path;
    return path.left(1) + ellipsis + path.mid(start);
}

QString fit(const QString& path, const QFontMetricsF& metrics, double width)
{
    const auto fits = [&metrics, width](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(path))
        return path;
    if (const qsizetype start = lastNameStart(path); start > 0) {
        const QString tail = path.mid(start);
        // The folders before the last one give way after the path's beginning,
        // then the beginning itself.
        const QString head
            = metrics.elidedText(path.left(start), Qt::ElideRight, width - metrics.horizontalAdvance(tail));
        if (!head.isEmpty() && head != ellipsis && fits(head + tail))
            return head + tail;
        for (const QString& shorter : { path.left(1) + ellipsis + tail, ellipsis + tail }) {
            if (fits(shorter))
                return shorter;
        }
    }
    const QString shown = metrics.elidedText(path, Qt::ElideMiddle, width);
    return shown.isEmpty() ? ellipsis : shown;
}

} // namespace ShortenedPath
