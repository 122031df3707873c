/*
 * Loads help pictures from a replaceable root folder and works out where their numbered markers
 * land when drawn. Pictures hold two pixels per point, so loading and placing both halve pixel
 * values and must change together. The root is shared by the whole process, and a new one affects
 * only later loads that name no root.
 */
#include "ui/help/LearnPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace LearnPicture {

namespace {

QString& currentRoot()
{
    static QString root = defaultResourceRoot();
    return root;
}

} // namespace

const QHash<QString, std::vector<Marker>>& markers()
{
    // Measured on our own overview picture (scripts/learn-pictures prints
    // them): the middle of each panel's top, beside its title.
    static const QHash<QString, std::vector<Marker>> table {
        { QStringLiteral("overview.jpg"),
            {
                { 1, 254, 74 },
                { 2, 254, 498 },
                { 3, 254, 1238 },
                { 4, 1002, 74 },
                { 5, 1002, 906 },
                { 6, 2112, 74 },
                { 7, 2112, 678 },
            } },
    };
    return table;
}

const std::vector<Marker>& markersOf(const QString& fileName)
{
    // Both this empty list and the table are static, so the returned reference stays valid.
    static const std::vector<Marker> none;
    const auto found = markers().constFind(fileName);
    return found == markers().cend() ? none : *found;
}

QString defaultResourceRoot()
{
    return QStringLiteral(":/learn");
}

QString resourceRoot()
{
    return currentRoot();
}

void setResourceRoot(const QString& root)
{
    currentRoot() = root;
}

std::optional<Loaded> loadImage(const QString& fileName, const QString& root)
{
    if (fileName.isEmpty())
        return std::nullopt;
    const QString path = QDir(root).filePath(fileName);
    // Turns away directories as well as missing files.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QImageReader reader(path);
    // The file's own resolution and orientation do not count: pixels are pixels.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    image.setDevicePixelRatio(1);
    // Must be measured before the move below empties the image.
    const QSizeF points(image.width() * 0.5, image.height() * 0.5);
    return Loaded { std::move(image), points };
}

std::optional<Loaded> loadImage(const QString& fileName)
{
    return loadImage(fileName, resourceRoot());
}

Placement place(const Marker& marker, double drawnWidth, double naturalWidth)
{
    // A zero or negative natural width collapses the placement to zeros instead of dividing by it.
    // Drawing 1200 points at 600 gives 0.5, so x 1002 lands at 250.5.
    const double scale = naturalWidth > 0 ? drawnWidth / naturalWidth : 0;
    return { marker.x * 0.5 * scale, marker.y * 0.5 * scale, 20 * scale, 12 * scale };
}

} // namespace LearnPicture
