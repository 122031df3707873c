// tidewhelk_app_icon_maker OUT_DIR: draws the application's icon, one
// tidewhelk-N.png per size, into OUT_DIR. Run by hand when the icon changes;
// the pictures are kept with the sources (resources/icons).
//
// The icon is one creature of a fixed DNA, drawn by CreatureDrawing, over the
// sea's gradient on a rounded tile. Every size is drawn from the shapes, not
// scaled from a larger picture, so small icons stay sharp.

#include "app/creatures/SeaBackground.h"
#include "creatures/CreatureDNA.h"
#include "creatures/CreatureDrawing.h"
#include "creatures/GenePool.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

constexpr int sizes[] { 16, 32, 48, 64, 128, 256 };

// The creature: a faceted body with branching spikes, in teal, coral and gold.
CreatureDNA iconCreature()
{
    const std::vector<double> genes { 0.5, 0.3, 0.2, 0.7, 0.7, 0.6, 0.6, 0.5, 0.05, 0.0, 0.5, 0.5, 0.3, 0.12, 0.0,
        0.0 };
    return CreatureDNA(genes,
        { ColorShades::of(QColor(38, 196, 186)), ColorShades::of(QColor(255, 128, 96)),
            ColorShades::of(QColor(250, 206, 92)) },
        GenePool());
}

QImage makeIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 256.0, side / 256.0);

    // The tile: the sea's own gradient, a little lighter so that it holds on
    // dark panels, with a faint light edge.
    const QRectF tile(12, 12, 232, 232);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 52, 52);
    SeaBackground sea;
    sea.brightness1 = 0.20;
    sea.brightness2 = 0.34;
    const auto [start, end] = seaGradientPoints(sea.angle);
    QLinearGradient gradient(tile.left() + start.x() * tile.width(), tile.top() + start.y() * tile.height(),
        tile.left() + end.x() * tile.width(), tile.top() + end.y() * tile.height());
    gradient.setColorAt(0, sea.color2());
    gradient.setColorAt(1, sea.color1());
    painter.fillPath(rounded, gradient);
    QRadialGradient light(QPointF(150, 70), 150);
    light.setColorAt(0, QColor(120, 190, 255, 46));
    light.setColorAt(1, QColor(120, 190, 255, 0));
    painter.fillPath(rounded, light);
    painter.strokePath(rounded, QPen(QColor(255, 255, 255, 40), 2));

    // The creature, stretched as it swims, centred and filling most of the tile.
    const CreatureDNA dna = iconCreature();
    const double r = CreatureDrawing::radius(dna);
    CreatureShapes shapes = CreatureDrawing::makeBody(dna, r);
    const CreatureShapes spikes = CreatureDrawing::addSpikes(dna, r);
    shapes.insert(shapes.begin(), spikes.begin(), spikes.end());
    const double stretch = std::sqrt(std::max(dna.bodyElongation, 1e-6));
    const QRectF frame = CreatureDrawing::frameOf(shapes);
    const QSizeF drawn(frame.width() * stretch, frame.height() / stretch);
    const double scale = 168 / std::max(drawn.width(), drawn.height());
    painter.save();
    painter.setClipPath(rounded);
    painter.translate(128, 130);
    painter.scale(scale * stretch, -scale / stretch); // the shapes have y up
    painter.translate(-frame.center());
    for (const CreatureShape& shape : shapes) {
        const QPainterPath path = shape.path();
        if (shape.fill.alpha() > 0)
            painter.fillPath(path, shape.fill);
        if (shape.lineWidth > 0 && shape.stroke.alpha() > 0)
            painter.strokePath(path, QPen(shape.stroke, shape.lineWidth, Qt::SolidLine, shape.cap, shape.join));
    }
    painter.restore();
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tidewhelk_app_icon_maker OUT_DIR\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tidewhelk_app_icon_maker: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const int side : sizes) {
        const QString path = output.filePath(QStringLiteral("tidewhelk-%1.png").arg(side));
        if (!makeIcon(side).save(path, "PNG")) {
            std::fprintf(stderr, "tidewhelk_app_icon_maker: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
