/*
 * Loads a numbered series of PNG files into images and keeps one such list, read from the
 * compiled-in resources, for the whole process.
 */
#include "creatures/MarineSnowTextures.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int textureCount = 20;
constexpr double texturePixelRatio = 2;

} // namespace

std::vector<QImage> loadMarineSnowTextures(const QString& root)
{
    const QDir top(root);
    const QDir folder(top.filePath(QStringLiteral("Marine Snow")));
    std::vector<QImage> textures;
    for (int number = 1; number <= textureCount; ++number) {
        const QString name = QString::asprintf("marine_snow_%02d.png", number);
        const QString atTop = top.filePath(name);
        // Existence alone decides: a file at the top that can't be decoded is skipped, even if the
        // folder has a readable one.
        QImage image(QFile::exists(atTop) ? atTop : folder.filePath(name));
        if (image.isNull())
            continue;
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(texturePixelRatio);
        textures.push_back(std::move(image));
    }
    return textures;
}

const std::vector<QImage>& marineSnowTextures()
{
    // An empty result is kept too; later calls don't load again.
    static const std::vector<QImage> textures = loadMarineSnowTextures(QStringLiteral(":/"));
    return textures;
}
