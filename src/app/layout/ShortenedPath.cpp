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
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype start = lastNameStart(path);
    const QString tail = path.mid(start);
    const double headRoom = width - metrics.horizontalAdvance(tail);
    if (start > 0 && headRoom >= metrics.horizontalAdvance(path.left(1) + ellipsis)) {
        // The folders before the last one give way after the path's beginning.
        const QString head = metrics.elidedText(path.left(start), Qt::ElideRight, headRoom);
        const QString shown = head + tail;
        if (!head.isEmpty() && metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    const QString shown = metrics.elidedText(path, Qt::ElideMiddle, width);
    return shown.isEmpty() ? ellipsis : shown;
}

} // namespace ShortenedPath
