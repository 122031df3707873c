// tidewhelk_marine_snow_maker OUT_DIR: writes the twenty marine-snow flake
// textures, marine_snow_01.png … marine_snow_20.png, into OUT_DIR. Run by the
// build; the pictures are compiled into the application as resources.
//
// Each flake is a soft, irregular speck: a few overlapping blurred blobs of
// white, some stretched, clustered round the centre of a 128 px square (64 pt
// at twice the resolution). A fixed seed per picture makes every build write
// the same files.

#include "core/SplitMix64Generator.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int textureCount = 20;
constexpr int side = 128;

class Draws {
public:
    explicit Draws(uint64_t seed) : generator_(seed) { }
    // Uniform in lo…hi.
    double between(double lo, double hi)
    {
        return lo + (hi - lo) * static_cast<double>(generator_.next() >> 11) * 0x1.0p-53;
    }

private:
    SplitMix64Generator generator_;
};

QImage makeFlake(int number)
{
    Draws draws(0x5EA5'0F'1A'4E00ULL + static_cast<uint64_t>(number));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(side / 2.0, side / 2.0);

    // A body of a few blobs, then fainter wisps further out.
    const int blobs = static_cast<int>(draws.between(3, 6.99));
    const int wisps = static_cast<int>(draws.between(2, 5.99));
    for (int i = 0; i < blobs + wisps; ++i) {
        const bool wisp = i >= blobs;
        const double reach = wisp ? draws.between(12, 30) : draws.between(0, 12);
        const double angle = draws.between(0, 2 * std::numbers::pi);
        const double radius = wisp ? draws.between(5, 10) : draws.between(9, 20);
        const double strength = wisp ? draws.between(0.25, 0.5) : draws.between(0.6, 1.0);
        painter.save();
        painter.translate(std::cos(angle) * reach, std::sin(angle) * reach);
        painter.rotate(draws.between(0, 180));
        painter.scale(1, draws.between(0.45, 1.0));
        QRadialGradient gradient(QPointF(0, 0), radius);
        gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, static_cast<float>(strength)));
        gradient.setColorAt(0.45, QColor::fromRgbF(1, 1, 1, static_cast<float>(strength * 0.55)));
        gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(0, 0), radius, radius);
        painter.restore();
    }
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tidewhelk_marine_snow_maker OUT_DIR\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tidewhelk_marine_snow_maker: cannot make %s\n", argv[1]);
        return 1;
    }
    for (int number = 1; number <= textureCount; ++number) {
        const QString path = output.filePath(QString::asprintf("marine_snow_%02d.png", number));
        if (!makeFlake(number).save(path, "PNG")) {
            std::fprintf(stderr, "tidewhelk_marine_snow_maker: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
