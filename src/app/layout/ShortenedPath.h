#pragma once

#include <QString>

class QFontMetricsF;

// A folder's path on one line in a given width: whole where it fits, else
// shortened in the middle with "…", keeping its beginning and, whole, the
// name of its last folder for as long as that fits; then that name alone
// after "…"; narrower still, Qt's own middle shortening of the whole path.
// Never empty for a path that is not.
namespace ShortenedPath {

// The shortest form that still names the last folder whole: the path's first
// character, "…" and the last folder with its separator ("/…/Kick"); the path
// itself where that is no shorter.
QString leastReadable(const QString& path);

QString fit(const QString& path, const QFontMetricsF& metrics, double width);

} // namespace ShortenedPath
