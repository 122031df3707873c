#include "ui/midi/MIDIFilePreview.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double barLineWidth = 1;
constexpr double beatLineWidth = 0.5;
constexpr double beatLineOpacity = 0.45;

} // namespace

MIDIFilePreview::MIDIFilePreview(const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
{
    connect(&colors, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
    fitSize();
}

void MIDIFilePreview::setSequence(std::optional<MIDISequence> sequence)
{
    if (sequence)
        geometry_.emplace(std::move(*sequence), visibleWidth_);
    else
        geometry_.reset();
    merged_.reset();
    fitSize();
    update();
}

void MIDIFilePreview::setVisibleWidth(double visibleWidth)
{
    visibleWidth_ = visibleWidth;
    if (geometry_) {
        // The notes move only when the drawing's width (and so its scale) does.
        const double width = geometry_->width();
        geometry_->setVisibleWidth(visibleWidth);
        if (geometry_->width() != width)
            merged_.reset();
    }
    fitSize();
}

void MIDIFilePreview::fitSize()
{
    const double width = geometry_ ? geometry_->width() : visibleWidth_;
    resize(static_cast<int>(std::ceil(width)), static_cast<int>(MIDIFilePreviewGeometry::height));
}

void MIDIFilePreview::paintEvent(QPaintEvent* event)
{
    if (!geometry_)
        return;
    const QRectF exposed = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor beatColor = ThemePalette::line;
    beatColor.setAlphaF(static_cast<float>(beatLineOpacity));
    const QPen barPen(ThemePalette::line, barLineWidth);
    const QPen beatPen(beatColor, beatLineWidth);
    for (const MIDIFilePreviewGeometry::BeatLine& line : geometry_->beatLines(exposed)) {
        painter.setPen(line.isBar ? barPen : beatPen);
        painter.drawLine(QLineF(line.x, 0, line.x, MIDIFilePreviewGeometry::height));
    }

    const double ratio = devicePixelRatioF();
    const QRect pixels = MIDIFilePreviewGeometry::pixelsOf(exposed, ratio);
    const auto drawMerged = [&] { painter.drawImage(QPointF(pixels.left() / ratio, pixels.top() / ratio), merged_->image); };
    if (merged_ && merged_->pixels == pixels && merged_->ratio == ratio && merged_->accent == colors_.accent()) {
        drawMerged();
        return;
    }
    const MIDIFilePreviewGeometry::NoteDrawing drawing = geometry_->noteDrawing(exposed, ratio);
    if (drawing.merged) {
        merged_ = MergedNotes { pixels, ratio, colors_.accent(), mergedImage(*drawing.merged, ratio) };
        drawMerged();
        return;
    }

    painter.setPen(Qt::NoPen);
    QColor fill = colors_.accent();
    const std::vector<MIDINote>& notes = geometry_->sequence().notes;
    for (size_t index : drawing.notes) {
        const MIDIFilePreviewGeometry::NoteShape shape = geometry_->noteShape(notes[index]);
        fill.setAlphaF(static_cast<float>(shape.opacity));
        painter.setBrush(fill);
        painter.drawRoundedRect(shape.rect, shape.cornerRadius, shape.cornerRadius);
    }
}

QImage MIDIFilePreview::mergedImage(const MIDIFilePreviewGeometry::PixelCoverage& coverage, double ratio) const
{
    QImage image(coverage.pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied as the painter fills a brush of that colour, so that a
    // merged pixel matches a note's shape painted alone.
    QColor fill = colors_.accent();
    float lastOpacity = -1;
    QRgb lastPixel = 0;
    const float* opacity = coverage.opacity.data();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, ++opacity) {
            if (*opacity != lastOpacity) {
                lastOpacity = *opacity;
                fill.setAlphaF(lastOpacity);
                lastPixel = lastOpacity > 0 ? qPremultiply(fill.rgba64()).toArgb32() : 0;
            }
            line[x] = lastPixel;
        }
    }
    image.setDevicePixelRatio(ratio);
    return image;
}
