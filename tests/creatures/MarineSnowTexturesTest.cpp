/*
 * Checks the loading of numbered marine snow pictures from a root directory and its "Marine Snow"
 * folder. The first tests write small pictures into a temporary directory and use the width of
 * each as its identity, so the widths that come back show which files were loaded and in what
 * order. The last test inspects the pixels of the application's own set.
 */
#include "creatures/MarineSnowTextures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Writes marine_snow_NN.png for every number but the missing ones, each
// `number` pixels wide so that the list shows its order; odd numbers at the
// top, even ones in "Marine Snow"; unreadable ones hold text.
void writeTextures(const QDir& root, const std::set<int>& missing, const std::set<int>& unreadable)
{
    // The folder is made even when no picture goes into it, so the "none" case has an empty folder
    // and not an absent one.
    ASSERT_TRUE(root.mkpath(QStringLiteral("Marine Snow")));
    for (int number = 1; number <= 20; ++number) {
        if (missing.contains(number))
            continue;
        const QString name = QString::asprintf("marine_snow_%02d.png", number);
        const QString path = number % 2 ? root.filePath(name) : root.filePath(QStringLiteral("Marine Snow/") + name);
        if (unreadable.contains(number)) {
            // The name fits the pattern but the content cannot be decoded, which separates an
            // unreadable file from a missing one.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
            continue;
        }
        QImage image(number, 4, QImage::Format_ARGB32);
        image.fill(qRgba(255, 255, 255, 128));
        ASSERT_TRUE(image.save(path, "PNG"));
    }
}

TEST(MarineSnowTextures, LoadsWhatIsThereInNumberOrder)
{
    struct Case {
        const char* name;
        std::set<int> missing;
        std::set<int> unreadable;
        std::vector<int> expected;
    };
    std::vector<int> all;
    for (int number = 1; number <= 20; ++number)
        all.push_back(number);
    // A skipped number leaves no placeholder: without 12, the list has 19 entries and 13 follows
    // 11 directly.
    std::vector<int> without3And7 = all;
    std::erase_if(without3And7, [](int number) { return number == 3 || number == 7; });
    std::vector<int> without12 = all;
    std::erase(without12, 12);
    std::set<int> everyNumber(all.begin(), all.end());
    const Case cases[] = {
        { "all twenty, top and folder", {}, {}, all },
        { "03 and 07 missing", { 3, 7 }, {}, without3And7 },
        { "12 unreadable", {}, { 12 }, without12 },
        { "none", everyNumber, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, removed at the end of the pass, so no pictures carry
        // over into the next one.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // A failed assertion inside the helper leaves only the helper; this wrapper ends the test
        // too.
        ASSERT_NO_FATAL_FAILURE(writeTextures(QDir(root.path()), c.missing, c.unreadable));
        const std::vector<QImage> textures = loadMarineSnowTextures(root.path());
        std::vector<int> numbers;
        for (const QImage& texture : textures)
            numbers.push_back(texture.width());
        EXPECT_EQ(numbers, c.expected);
    }
}

TEST(MarineSnowTextures, AFileAtTheTopComesBeforeTheFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("Marine Snow")));
    // Both files carry number 01, 5 pixels wide at the top and 9 in the folder. One texture of
    // width 5 shows that the top file is used and the folder's is not added as a second.
    QImage small(5, 5, QImage::Format_ARGB32);
    small.fill(Qt::white);
    ASSERT_TRUE(small.save(dir.filePath(QStringLiteral("marine_snow_01.png"))));
    ASSERT_TRUE(small.scaled(9, 9).save(dir.filePath(QStringLiteral("Marine Snow/marine_snow_01.png"))));
    const std::vector<QImage> textures = loadMarineSnowTextures(root.path());
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures.front().width(), 5);
}

// The application's own textures: twenty soft specks, at twice the point
// resolution, opaque nowhere and invisible at their edges.
TEST(MarineSnowTextures, ApplicationShipsTwentySoftSpecks)
{
    const std::vector<QImage>& textures = marineSnowTextures();
    ASSERT_EQ(textures.size(), 20u);
    EXPECT_EQ(&marineSnowTextures(), &textures) << "loaded once";
    std::set<QByteArray> pictures;
    for (const QImage& texture : textures) {
        EXPECT_EQ(texture.devicePixelRatio(), 2);
        EXPECT_EQ(texture.format(), QImage::Format_ARGB32_Premultiplied);
        int centreAlpha = 0;
        int edgeAlpha = 0;
        // One index walks all four borders, as x along the top and bottom rows and as y along the
        // left and right columns, which takes the textures to be square.
        for (int i = 0; i < texture.width(); ++i) {
            edgeAlpha = std::max({ edgeAlpha, qAlpha(texture.pixel(i, 0)), qAlpha(texture.pixel(0, i)),
                qAlpha(texture.pixel(i, texture.height() - 1)), qAlpha(texture.pixel(texture.width() - 1, i)) });
        }
        const int middle = texture.width() / 2;
        // Takes the strongest alpha in the middle 32 by 32 pixels, so a speck need not peak at the
        // exact centre.
        for (int y = middle - 16; y < middle + 16; ++y) {
            for (int x = middle - 16; x < middle + 16; ++x)
                centreAlpha = std::max(centreAlpha, qAlpha(texture.pixel(x, y)));
        }
        EXPECT_EQ(edgeAlpha, 0);
        EXPECT_GT(centreAlpha, 100);
        // The bytes are copied into the array, and 32-bit rows have no padding, so two arrays are
        // equal only when the pixels are. Inserting a repeated picture into the set then reports
        // false.
        const QByteArray bytes(reinterpret_cast<const char*>(texture.constBits()), texture.sizeInBytes());
        EXPECT_TRUE(pictures.insert(bytes).second) << "every speck differs";
    }
}

} // namespace
