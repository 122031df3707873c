#pragma once

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The manual's pictures: loading them from the resources and the numbered
// markers drawn over them.
namespace LearnPicture {

// A numbered marker; its centre in pixels of the picture file, from the
// top-left corner, y downwards.
struct Marker {
    int64_t number = 0;
    double x = 0;
    double y = 0;
    bool operator==(const Marker&) const = default;
};

// Markers by picture file name (exact, case-sensitive), in drawing order.
// Built once; a name without an entry has no markers.
const QHash<QString, std::vector<Marker>>& markers();
// The markers of `fileName`, none when it has no entry.
const std::vector<Marker>& markersOf(const QString& fileName);

struct Loaded {
    QImage image;
    QSizeF points; // half the pixel size: every picture counts as drawn at two pixels per point
};

// The folder the pictures are read from: the compiled-in resources unless a
// test points elsewhere.
QString defaultResourceRoot();
QString resourceRoot();
void setResourceRoot(const QString& root);

// Reads `fileName` afresh from `root`; nothing when the file is missing,
// cannot be read as an image, or has no positive pixel size.
std::optional<Loaded> loadImage(const QString& fileName, const QString& root);
std::optional<Loaded> loadImage(const QString& fileName);

// Where a marker's centre lands on the picture drawn `drawnWidth` wide, and
// the side of its badge: the file's pixel position scaled to the drawn size.
struct Placement {
    double centreX = 0;
    double centreY = 0;
    double badgeSide = 0;
    double numberSize = 0;
};
Placement place(const Marker& marker, double drawnWidth, double naturalWidth);

} // namespace LearnPicture
