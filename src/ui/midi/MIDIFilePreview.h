#pragma once

#include "ui/midi/MIDIFilePreviewGeometry.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;
class ThemeColors;

// The MIDI file box's small piano roll: beat lines in the outline colour and
// the notes in the theme's accent, which it reads at every paint. It sizes
// itself to its geometry's width by 96 points inside a horizontally scrolling
// area, and paints only what an exposed rectangle meets. Notes denser than the
// pixels are merged once for a rectangle and kept: painting the same
// rectangle again (a tint fading over the box, a window coming back) costs its
// pixels, not its notes. Main thread only; the colours must outlive it.
class MIDIFilePreview : public QWidget {
    Q_OBJECT
public:
    explicit MIDIFilePreview(const ThemeColors& colors, QWidget* parent = nullptr);

    // None empties the drawing.
    void setSequence(std::optional<MIDISequence> sequence);
    // The width of the area it scrolls in.
    void setVisibleWidth(double visibleWidth);
    const std::optional<MIDIFilePreviewGeometry>& geometry() const { return geometry_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitSize();
    // The merged notes as an image of their pixels in the accent colour.
    QImage mergedImage(const MIDIFilePreviewGeometry::PixelCoverage& coverage, double ratio) const;

    const ThemeColors& colors_;
    std::optional<MIDIFilePreviewGeometry> geometry_;
    double visibleWidth_ = 0;

    // The last merged drawing: for one rectangle of device pixels, at one
    // pixel ratio and accent; dropped when the drawing changes.
    struct MergedNotes {
        QRect pixels;
        double ratio = 0;
        QColor accent;
        QImage image;
    };
    std::optional<MergedNotes> merged_;
};
