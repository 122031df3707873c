#pragma once

#include "ui/midi/MIDIFilePreviewGeometry.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class ThemeColors;

// The MIDI file box's small piano roll: beat lines in the outline colour and
// the notes in the theme's accent, which it reads at every paint. It sizes
// itself to its geometry's width by 96 points inside a horizontally scrolling
// area, and paints only what an exposed rectangle meets. Notes denser than the
// pixels are merged once for a rectangle and kept: painting the same
// rectangle again (a tint fading over the box, a window coming back) costs its
// pixels, not its notes. A sequence of many notes is indexed on a thread of
// its own, so that handing one over never holds the window up: until its
// index is ready the drawing shows its beat lines at its width, then its notes.
// Main thread only; the colours must outlive it.
class MIDIFilePreview : public QWidget {
    Q_OBJECT
public:
    // Sequences up to this many notes are indexed at once, within a frame.
    static constexpr size_t notesIndexedAtOnce = 65'536;

    explicit MIDIFilePreview(const ThemeColors& colors, QWidget* parent = nullptr);
    ~MIDIFilePreview() override;

    // None empties the drawing.
    void setSequence(std::optional<MIDISequence> sequence);
    // Whether the notes of the latest sequence are still being indexed.
    bool isIndexing() const { return indexing_; }
    // The width of the area it scrolls in.
    void setVisibleWidth(double visibleWidth);
    const std::optional<MIDIFilePreviewGeometry>& geometry() const { return geometry_; }

signals:
    // The notes of the latest sequence are indexed and drawn from now on.
    void notesIndexed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws `geometry` (none: nothing) at the current width.
    void showGeometry(std::optional<MIDIFilePreviewGeometry> geometry);
    void fitSize();
    // The merged notes as an image of their pixels in the accent colour.
    QImage mergedImage(const MIDIFilePreviewGeometry::PixelCoverage& coverage, double ratio) const;

    const ThemeColors& colors_;
    std::optional<MIDIFilePreviewGeometry> geometry_;
    double visibleWidth_ = 0;
    // Names the latest sequence; an index made for an older one is dropped,
    // one not yet begun is skipped.
    std::shared_ptr<std::atomic<uint64_t>> latest_ = std::make_shared<std::atomic<uint64_t>>(0);
    bool indexing_ = false;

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
