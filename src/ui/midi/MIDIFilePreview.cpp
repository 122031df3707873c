/*
 * Shows a MIDI sequence as beat lines and notes, keeping slow work off the window's thread. A new
 * sequence takes the next serial from a shared counter; small ones are indexed on the spot, large
 * ones on a one-thread pool whose result is shown only if its serial is still the latest. Both
 * ways end in showGeometry, which fits the widget and drops the cached merged image. Painting then
 * draws lines first and notes over them, either one by one or as that image.
 */
#include "ui/midi/MIDIFilePreview.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace {

constexpr double barLineWidth = 1;
constexpr double beatLineWidth = 0.5;
constexpr double beatLineOpacity = 0.45;

// Where large sequences are indexed, one at a time.
QThreadPool& indexingThread()
{
    // Never deleted, so no static destructor waits for its thread when the program ends.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        threads->setObjectName(QStringLiteral("MIDI file preview"));
        return threads;
    }();
    return *pool;
}

} // namespace

MIDIFilePreview::MIDIFilePreview(const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
{
    // The cached image needs no reset here: paintEvent compares its accent with the current one.
    connect(&colors, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
    fitSize();
}

// Tasks on the pool hold their own share of the counter, so they can read it after the widget is
// gone.
MIDIFilePreview::~MIDIFilePreview()
{
    // An index still being made is not wanted any more.
    ++*latest_;
}

void MIDIFilePreview::setSequence(std::optional<MIDISequence> sequence)
{
    const uint64_t serial = ++*latest_;
    indexing_ = false;
    // Freeing a drawing of many notes takes a while too.
    if (geometry_ && geometry_->sequence().notes.size() > notesIndexedAtOnce)
        indexingThread().start([old = std::exchange(geometry_, std::nullopt)]() mutable { old.reset(); });
    // 65,536 notes still take this path; 65,537 go to the pool.
    if (!sequence || sequence->notes.size() <= notesIndexedAtOnce) {
        showGeometry(sequence ? std::optional(MIDIFilePreviewGeometry(std::move(*sequence), visibleWidth_)) : std::nullopt);
        return;
    }
    // The beat lines and the width at once; the notes once indexed.
    showGeometry(MIDIFilePreviewGeometry(MIDISequence { sequence->name, {}, sequence->lengthBeats }, visibleWidth_));
    indexing_ = true;
    auto* watcher = new QFutureWatcher<std::optional<MIDIFilePreviewGeometry>>(this);
    // Connected before setFuture, so the finish cannot be missed. The watcher is a child of the
    // widget, so the handler never runs after its destruction.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        std::optional<MIDIFilePreviewGeometry> indexed = watcher->future().takeResult();
        // A newer sequence may have come after the task's own last check, so the serial is
        // compared once more on this thread.
        if (serial != *latest_ || !indexed)
            return;
        // Cleared before the signal, so its receivers find isIndexing() false.
        indexing_ = false;
        showGeometry(std::move(indexed));
        emit notesIndexed();
    });
    watcher->setFuture(QtConcurrent::run(&indexingThread(),
        [latest = latest_, serial, sequence = std::move(*sequence),
            width = visibleWidth_]() mutable -> std::optional<MIDIFilePreviewGeometry> {
            // A newer sequence came before this one's turn, or while it was indexed.
            if (serial != *latest)
                return std::nullopt;
            MIDIFilePreviewGeometry indexed(std::move(sequence), width);
            // Leaving here also frees the outdated index on the pool's thread.
            if (serial != *latest)
                return std::nullopt;
            return indexed;
        }));
}

void MIDIFilePreview::showGeometry(std::optional<MIDIFilePreviewGeometry> geometry)
{
    geometry_ = std::move(geometry);
    // An index made on the pool carries the width from when it was queued; the area may have been
    // resized since.
    if (geometry_)
        geometry_->setVisibleWidth(visibleWidth_);
    // The cache's key says nothing of the notes, so a new geometry must clear it.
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
    // Rounded up, so a width of 448.2 gets 449 and its last fraction is not cut off.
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
    // Rounded outward to whole pixels: at ratio 1.5, points 1 to 11 become pixels 1 to 17, and the
    // image is placed at 1 / 1.5 points.
    const QRect pixels = MIDIFilePreviewGeometry::pixelsOf(exposed, ratio);
    const auto drawMerged = [&] { painter.drawImage(QPointF(pixels.left() / ratio, pixels.top() / ratio), merged_->image); };
    if (merged_ && merged_->pixels == pixels && merged_->ratio == ratio && merged_->accent == colors_.accent()) {
        drawMerged();
        return;
    }
    // At ratio 2, 100 by 96 points are 38,400 pixels, so the 38,401st note met switches to
    // merging.
    const MIDIFilePreviewGeometry::NoteDrawing drawing = geometry_->noteDrawing(exposed, ratio);
    if (drawing.merged) {
        merged_ = MergedNotes { pixels, ratio, colors_.accent(), mergedImage(*drawing.merged, ratio) };
        drawMerged();
        return;
    }

    // Otherwise the last beat line's pen would outline the notes.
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
    // Matches no pixel's opacity; after that, a colour is computed only where the opacity changes
    // along the pixels.
    float lastOpacity = -1;
    QRgb lastPixel = 0;
    const float* opacity = coverage.opacity.data();
    for (int y = 0; y < image.height(); ++y) {
        // Image rows may be padded, so each is fetched anew, while the opacities run on without
        // gaps.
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
    // Makes 200 pixels at ratio 2 cover 100 points when painted.
    image.setDevicePixelRatio(ratio);
    return image;
}
