/*
 * Checks picture loading and marker placement with real files in temporary folders. Loading must
 * give the picture at half its pixel size, or nothing when the file can't be read as named.
 * Markers are looked up by exact file name, then placed from the shown and natural widths.
 */
#include "ui/help/LearnPicture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// The assertion needs a void function and returns from this one alone, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE. The file is closed on return, before a test loads it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LearnPicture, LoadsAtHalfThePixelSizeWhateverTheFileClaims)
{
    const QTemporaryDir folder;
    QImage image(2400, 1600, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setDotsPerMeterX(11811); // 300 dpi: must not count
    image.setDotsPerMeterY(11811);
    ASSERT_TRUE(image.save(folder.filePath("big.png")));
    // Odd sides show that halving keeps the fraction: 3 x 5 pixels become 1.5 x 2.5 points.
    QImage small(3, 5, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(folder.filePath("odd.jpg")));

    const auto big = LearnPicture::loadImage("big.png", folder.path());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->points, QSizeF(1200, 800));
    EXPECT_EQ(big->image.size(), QSize(2400, 1600));
    const auto odd = LearnPicture::loadImage("odd.jpg", folder.path());
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->points, QSizeF(1.5, 2.5));
}

TEST(LearnPicture, GivesNothingForMissingCorruptOrEmptyFiles)
{
    const QTemporaryDir folder;
    // The bytes begin with a genuine PNG signature, so recognising the format is not enough to
    // pass.
    ASSERT_NO_FATAL_FAILURE(writeFile(folder.filePath("corrupt.png"),
        "\x89PNG\r\n\x1a\n but then nothing of a picture"));
    ASSERT_NO_FATAL_FAILURE(writeFile(folder.filePath("empty.jpg"), ""));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(folder.filePath("right.png")));
    // "Right.png" must fail even on file systems that ignore case.
    for (const char* name : { "missing.jpg", "corrupt.png", "empty.jpg", "", "Right.png", "right" })
        EXPECT_FALSE(LearnPicture::loadImage(name, folder.path())) << name;
    EXPECT_TRUE(LearnPicture::loadImage("right.png", folder.path()));
}

TEST(LearnPicture, OverviewAloneHasItsSevenMarkersInOrder)
{
    const std::vector<LearnPicture::Marker>& markers = LearnPicture::markersOf("overview.jpg");
    ASSERT_EQ(markers.size(), 7u);
    for (size_t index = 0; index < markers.size(); ++index)
        EXPECT_EQ(markers[index].number, static_cast<int64_t>(index + 1));
    EXPECT_EQ(LearnPicture::markers().size(), 1);
    for (const char* other : { "Overview.jpg", "overview", "overview.JPG", "quickstart.jpg", "" })
        EXPECT_TRUE(LearnPicture::markersOf(other).empty()) << other;
}

TEST(LearnPicture, MarkersShrinkAndMoveWithThePicture)
{
    const LearnPicture::Marker marker { 3, 400, 200 };
    // Marker positions are in pixels: 400 is halved to 200 at natural width, then scaled by 320 /
    // 640 to 100 below.
    const LearnPicture::Placement natural = LearnPicture::place(marker, 640, 640);
    EXPECT_DOUBLE_EQ(natural.centreX, 200);
    EXPECT_DOUBLE_EQ(natural.centreY, 100);
    EXPECT_DOUBLE_EQ(natural.badgeSide, 20);
    EXPECT_DOUBLE_EQ(natural.numberSize, 12);
    const LearnPicture::Placement half = LearnPicture::place(marker, 320, 640);
    EXPECT_DOUBLE_EQ(half.centreX, 100);
    EXPECT_DOUBLE_EQ(half.centreY, 50);
    EXPECT_DOUBLE_EQ(half.badgeSide, 10);
    EXPECT_DOUBLE_EQ(half.numberSize, 6);
}

} // namespace
