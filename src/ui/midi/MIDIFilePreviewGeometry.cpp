#include "ui/midi/MIDIFilePreviewGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr int beatsPerBar = 4;
constexpr double minimumNoteSide = 2;
constexpr double largestCornerRadius = 2;
// Half the widest line, a bar line of 1 point.
constexpr double lineReach = 0.5;

bool isDrawable(const MIDINote& note)
{
    return std::isfinite(note.start) && std::isfinite(note.duration);
}

} // namespace

MIDIFilePreviewGeometry::MIDIFilePreviewGeometry(MIDISequence sequence, double visibleWidth)
    : sequence_(std::move(sequence))
{
    const std::vector<MIDINote>& notes = sequence_.notes;
    byStart_.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        if (isDrawable(notes[i]))
            byStart_.push_back(i);
    }
    const auto earlier = [&notes](size_t a, size_t b) { return notes[a].start < notes[b].start; };
    // Files and the editor keep notes by start; only hand-made data needs the sort.
    if (!std::is_sorted(byStart_.begin(), byStart_.end(), earlier)) {
        std::stable_sort(byStart_.begin(), byStart_.end(), earlier);
        byStartIsSequenceOrder_ = false;
    }
    reachLeaves_ = std::bit_ceil(std::max<size_t>(1, byStart_.size()));
    reachTree_.assign(2 * reachLeaves_, -std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < byStart_.size(); ++i) {
        const MIDINote& note = notes[byStart_[i]];
        reachTree_[reachLeaves_ + i] = note.start + std::max(0.0, note.duration);
    }
    for (size_t node = reachLeaves_ - 1; node >= 1; --node)
        reachTree_[node] = std::max(reachTree_[2 * node], reachTree_[2 * node + 1]);

    const MIDIPitchRange range = sequence_.pitchRange();
    const auto lowest = static_cast<double>(range.lowest);
    const auto highest = static_cast<double>(range.highest);
    rows_ = std::max(12.0, highest - lowest + 1);
    rowHeight_ = (height - 2 * rowInset) / rows_;
    offset_ = rows_ / 2 - (lowest + highest) / 2;
    setVisibleWidth(visibleWidth);
}

void MIDIFilePreviewGeometry::setVisibleWidth(double visibleWidth)
{
    const double length = sequence_.lengthBeats;
    const double visible = std::max(0.0, visibleWidth);
    width_ = std::isfinite(length) ? std::min(std::max(visible, length * naturalPointsPerBeat), maximumWidth) : visible;
    const double beats = std::isfinite(length) ? std::max(1.0, length) : 1.0;
    // width ÷ max(beats, width ÷ 28), written so that the natural scale comes out exact.
    pointsPerBeat_ = std::min(naturalPointsPerBeat, width_ / beats);
}

std::vector<MIDIFilePreviewGeometry::BeatLine> MIDIFilePreviewGeometry::beatLines(const QRectF& exposed) const
{
    const double length = sequence_.lengthBeats;
    if (!std::isfinite(length) || pointsPerBeat_ <= 0)
        return {};
    const double lastIndex = std::floor(std::max(1.0, length));
    double step = 1;
    if (pointsPerBeat_ < smallestLineSpacing)
        step = beatsPerBar * std::ceil(smallestLineSpacing / (beatsPerBar * pointsPerBeat_));
    double first = std::max(0.0, std::ceil((exposed.left() - lineReach) / pointsPerBeat_));
    first = std::ceil(first / step) * step;
    const double last = std::min(lastIndex, std::floor((exposed.right() + lineReach) / pointsPerBeat_));

    std::vector<BeatLine> lines;
    if (last >= first)
        lines.reserve(static_cast<size_t>((last - first) / step) + 1);
    for (double i = first; i <= last; i += step)
        lines.push_back({ i * pointsPerBeat_, std::fmod(i, beatsPerBar) == 0 });
    return lines;
}

MIDIFilePreviewGeometry::NoteShape MIDIFilePreviewGeometry::noteShape(const MIDINote& note) const
{
    const double x = note.start * pointsPerBeat_;
    const double y = (rows_ - (static_cast<double>(note.pitch) + offset_) - 1) * rowHeight_ + rowInset;
    const double noteWidth = std::max(minimumNoteSide, note.duration * pointsPerBeat_ - 1);
    const double noteHeight = std::max(minimumNoteSide, rowHeight_ - 1);
    return { QRectF(x, y, noteWidth, noteHeight), std::min(noteHeight / 2, largestCornerRadius),
        noteOpacity(note.velocity) };
}

double MIDIFilePreviewGeometry::noteOpacity(int64_t velocity)
{
    return std::clamp(static_cast<double>(velocity) * 0.65 / 127 + 0.35, 0.0, 1.0);
}

template<typename Visit>
void MIDIFilePreviewGeometry::visitNotesMeeting(const QRectF& exposed, Visit&& visit) const
{
    const std::vector<MIDINote>& notes = sequence_.notes;
    double fromBeat = -std::numeric_limits<double>::infinity();
    size_t end = byStart_.size();
    if (pointsPerBeat_ > 0) {
        // A note's right edge lies at most 2 points past its end in beats (the
        // smallest width), and never left of its start.
        fromBeat = (exposed.left() - minimumNoteSide) / pointsPerBeat_;
        const double toBeat = exposed.right() / pointsPerBeat_;
        end = static_cast<size_t>(std::upper_bound(byStart_.begin(), byStart_.end(), toBeat,
                                      [&notes](double beat, size_t index) { return beat < notes[index].start; })
            - byStart_.begin());
    }

    // Depth first through the reach tree, left before right, skipping every
    // subtree whose notes all end before the rectangle; small subtrees are
    // read straight from their leaves.
    constexpr size_t leafRun = 64;
    // QRectF::intersects for a note's rectangle, which always has a positive
    // size, written out: it is the inner loop of a million-note paint.
    const double left = exposed.left(), right = exposed.right(), top = exposed.top(), bottom = exposed.bottom();
    const auto meets = [&](const QRectF& rect) {
        return rect.left() < right && left < rect.right() && rect.top() < bottom && top < rect.bottom();
    };
    struct Span {
        size_t node, first, count;
    };
    std::vector<Span> pending { { 1, 0, reachLeaves_ } };
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        if (span.first >= end || reachTree_[span.node] < fromBeat)
            continue;
        if (span.count <= leafRun) {
            const size_t last = std::min(end, span.first + span.count);
            for (size_t i = span.first; i < last; ++i) {
                if (reachTree_[reachLeaves_ + i] < fromBeat)
                    continue;
                const size_t index = byStart_[i];
                const NoteShape shape = noteShape(notes[index]);
                if (meets(shape.rect))
                    visit(index, shape);
            }
            continue;
        }
        const size_t half = span.count / 2;
        pending.push_back({ 2 * span.node + 1, span.first + half, half });
        pending.push_back({ 2 * span.node, span.first, half });
    }
}

std::vector<size_t> MIDIFilePreviewGeometry::notesMeeting(const QRectF& exposed) const
{
    std::vector<size_t> meeting;
    visitNotesMeeting(exposed, [&meeting](size_t index, const NoteShape&) { meeting.push_back(index); });
    if (!byStartIsSequenceOrder_)
        std::sort(meeting.begin(), meeting.end());
    return meeting;
}

QRect MIDIFilePreviewGeometry::pixelsOf(const QRectF& exposed, double devicePixelRatio)
{
    const auto left = static_cast<int>(std::floor(exposed.left() * devicePixelRatio));
    const auto top = static_cast<int>(std::floor(exposed.top() * devicePixelRatio));
    const auto right = static_cast<int>(std::ceil(exposed.right() * devicePixelRatio));
    const auto bottom = static_cast<int>(std::ceil(exposed.bottom() * devicePixelRatio));
    return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
}

namespace {

// Merges note rectangles onto device pixels, keeping each pixel's strongest
// opacity. Each row of a note's pixels is a run [a, b); its opacity is written
// at the two blocks of 2^k pixels that cover the run (2^k ≤ b − a < 2^(k+1)),
// one plane per k, and the blocks are split down to single pixels once at the
// end: one step per note and row, however long the note.
class CoverageBuilder {
public:
    CoverageBuilder(const QRect& pixels, double devicePixelRatio)
        : pixels_(pixels)
        , ratio_(devicePixelRatio)
        , columns_(static_cast<size_t>(pixels.width()))
        , rows_(static_cast<size_t>(pixels.height()))
        , planes_(static_cast<size_t>(std::bit_width(columns_)))
        , plane_(rows_ * columns_)
        , blocks_(planes_ * plane_, 0.0f)
    {
    }

    void add(const QRectF& rect, double opacity)
    {
        const auto [left, right] = centresIn(rect.left(), rect.right(), pixels_.left(), columns_);
        const auto [top, bottom] = centresIn(rect.top(), rect.bottom(), pixels_.top(), rows_);
        if (left >= right || top >= bottom)
            return;
        const size_t k = static_cast<size_t>(std::bit_width(right - left)) - 1;
        const size_t block = size_t { 1 } << k;
        const auto strength = static_cast<float>(opacity);
        for (size_t row = top; row < bottom; ++row) {
            float* line = blocks_.data() + k * plane_ + row * columns_;
            line[left] = std::max(line[left], strength);
            line[right - block] = std::max(line[right - block], strength);
        }
    }

    MIDIFilePreviewGeometry::PixelCoverage finish() &&
    {
        for (size_t k = planes_ - 1; k >= 1; --k) {
            const size_t block = size_t { 1 } << k;
            const size_t half = block / 2;
            for (size_t row = 0; row < rows_; ++row) {
                const float* upper = blocks_.data() + k * plane_ + row * columns_;
                float* lower = blocks_.data() + (k - 1) * plane_ + row * columns_;
                for (size_t column = 0; column + block <= columns_; ++column) {
                    if (upper[column] > 0) {
                        lower[column] = std::max(lower[column], upper[column]);
                        lower[column + half] = std::max(lower[column + half], upper[column]);
                    }
                }
            }
        }
        blocks_.resize(plane_);
        return { pixels_, std::move(blocks_) };
    }

private:
    // The pixels whose centres lie in [from, to) points, as indices counted
    // from `origin`, cut to `count`.
    std::pair<size_t, size_t> centresIn(double from, double to, int origin, size_t count) const
    {
        const auto index = [&](double points) {
            const double pixel = std::ceil(points * ratio_ - 0.5) - origin;
            return static_cast<size_t>(std::clamp(pixel, 0.0, static_cast<double>(count)));
        };
        return { index(from), index(to) };
    }

    QRect pixels_;
    double ratio_;
    size_t columns_;
    size_t rows_;
    size_t planes_;
    size_t plane_;
    std::vector<float> blocks_;
};

} // namespace

MIDIFilePreviewGeometry::NoteDrawing MIDIFilePreviewGeometry::noteDrawing(
    const QRectF& exposed, double devicePixelRatio) const
{
    const QRect pixels = pixelsOf(exposed, devicePixelRatio);
    const auto pixelCount = static_cast<size_t>(pixels.width()) * static_cast<size_t>(pixels.height());
    NoteDrawing drawing;
    std::optional<CoverageBuilder> merging;
    // One walk: the notes are kept until they outnumber the pixels, then
    // poured into the merge with everything after them.
    visitNotesMeeting(exposed, [&](size_t index, const NoteShape& shape) {
        if (merging) {
            merging->add(shape.rect, shape.opacity);
            return;
        }
        drawing.notes.push_back(index);
        if (drawing.notes.size() <= pixelCount)
            return;
        merging.emplace(pixels, devicePixelRatio);
        for (size_t kept : drawing.notes) {
            const NoteShape keptShape = noteShape(sequence_.notes[kept]);
            merging->add(keptShape.rect, keptShape.opacity);
        }
        drawing.notes = {};
    });
    if (merging)
        drawing.merged = std::move(*merging).finish();
    else if (!byStartIsSequenceOrder_)
        std::sort(drawing.notes.begin(), drawing.notes.end());
    return drawing;
}

QString midiFileSummary(const MIDISequence& sequence)
{
    const double bars = sequence.lengthBeats / beatsPerBar;
    QString length;
    if (std::isfinite(bars) && bars == std::floor(bars))
        length = QString::number(bars, 'f', 0) + (bars == 1 ? QStringLiteral(" bar") : QStringLiteral(" bars"));
    else
        length = QString::number(bars, 'f', 2) + QStringLiteral(" bars");
    return sequence.name + QStringLiteral(" · ") + QString::number(sequence.notes.size())
        + QStringLiteral(" notes · ") + length;
}
