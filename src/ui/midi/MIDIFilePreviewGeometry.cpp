#include "ui/midi/MIDIFilePreviewGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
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
    groupByPitch();

    const MIDIPitchRange range = sequence_.pitchRange();
    const auto lowest = static_cast<double>(range.lowest);
    const auto highest = static_cast<double>(range.highest);
    rows_ = std::max(12.0, highest - lowest + 1);
    rowHeight_ = (height - 2 * rowInset) / rows_;
    offset_ = rows_ / 2 - (lowest + highest) / 2;
    setVisibleWidth(visibleWidth);
}

void MIDIFilePreviewGeometry::groupByPitch()
{
    if (byStart_.empty())
        return;
    // The notes are read in start order twice and written pitch by pitch: a
    // million notes cost a few passes over memory, not a sort.
    const std::vector<MIDINote>& notes = sequence_.notes;
    const auto shape = [](const MIDINote& note) {
        return RunNote { note.start, note.duration, static_cast<float>(noteOpacity(note.velocity)) };
    };
    const size_t total = byStart_.size();
    const auto grouped = std::make_unique_for_overwrite<RunNote[]>(total);
    // MIDI's pitches (below 128, a few more from the editor) take a counting
    // sort, stable, so starts stay in order; any others a stable sort.
    constexpr int64_t countedPitches = 4096;
    std::vector<size_t> next(countedPitches, 0);
    bool counted = true;
    for (size_t index : byStart_) {
        const int64_t pitch = notes[index].pitch;
        if (pitch < 0 || pitch >= countedPitches) {
            counted = false;
            break;
        }
        ++next[static_cast<size_t>(pitch)];
    }
    if (counted) {
        size_t first = 0;
        for (size_t pitch = 0; pitch < next.size(); ++pitch) {
            const size_t count = next[pitch];
            if (count > 0)
                pitchRuns_.push_back({ static_cast<int64_t>(pitch), first, count });
            next[pitch] = first;
            first += count;
        }
        for (size_t index : byStart_)
            grouped[next[static_cast<size_t>(notes[index].pitch)]++] = shape(notes[index]);
    } else {
        std::vector<size_t> byPitch = byStart_;
        std::stable_sort(byPitch.begin(), byPitch.end(),
            [&notes](size_t a, size_t b) { return notes[a].pitch < notes[b].pitch; });
        for (size_t position = 0; position < total; ++position) {
            const MIDINote& note = notes[byPitch[position]];
            if (pitchRuns_.empty() || pitchRuns_.back().pitch != note.pitch)
                pitchRuns_.push_back({ note.pitch, position, 0 });
            ++pitchRuns_.back().count;
            grouped[position] = shape(note);
        }
    }

    // Notes of one pitch and start lie over one another: a note no longer
    // and no stronger than one kept before it adds nothing to the merge, at
    // any width. Longest first, only ever stronger ones are kept.
    runNotes_.reserve(total);
    for (PitchRun& run : pitchRuns_) {
        const size_t first = runNotes_.size();
        RunNote* const runEnd = grouped.get() + run.first + run.count;
        for (RunNote* from = grouped.get() + run.first; from != runEnd;) {
            RunNote* to = from + 1;
            while (to != runEnd && to->start == from->start)
                ++to;
            if (to - from > 1)
                std::sort(from, to, [](const RunNote& a, const RunNote& b) {
                    return a.duration != b.duration ? a.duration > b.duration : a.opacity > b.opacity;
                });
            float strongest = -1;
            for (; from != to; ++from) {
                if (from->opacity > strongest) {
                    strongest = from->opacity;
                    runNotes_.push_back(*from);
                }
            }
        }
        run.first = first;
        run.count = runNotes_.size() - first;
    }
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
                if (meets(shape.rect) && !visit(index, shape))
                    return;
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
    visitNotesMeeting(exposed, [&meeting](size_t index, const NoteShape&) {
        meeting.push_back(index);
        return true;
    });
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

// The pixels whose centres lie in [from, to) points, as indices counted from
// `origin`, cut to `count`.
std::pair<size_t, size_t> centresIn(double from, double to, int origin, size_t count, double ratio)
{
    const auto index = [&](double points) {
        const double pixel = std::ceil(points * ratio - 0.5) - origin;
        return static_cast<size_t>(std::clamp(pixel, 0.0, static_cast<double>(count)));
    };
    return { index(from), index(to) };
}

// Merges runs of pixels on one line, keeping each pixel's strongest opacity,
// then lays the line over the rows of a band. A run [a, b) writes its opacity
// at the two blocks of 2^k pixels that cover it (2^k ≤ b − a < 2^(k+1)), one
// plane per k, and the blocks are split down to single pixels once per band:
// one step per note, however long the note, in a line small enough to stay
// in the cache.
class LineMerge {
public:
    LineMerge(int origin, size_t columns, double devicePixelRatio)
        : origin_(origin)
        , ratio_(devicePixelRatio)
        , columns_(columns)
        , blocks_(static_cast<size_t>(std::bit_width(columns)) * columns, 0.0f)
    {
    }

    // A note from `from` to `to` points.
    void add(double from, double to, float strength)
    {
        const auto [left, right] = centresIn(from, to, origin_, columns_, ratio_);
        if (left >= right)
            return;
        const size_t k = static_cast<size_t>(std::bit_width(right - left)) - 1;
        const size_t block = size_t { 1 } << k;
        float* line = blocks_.data() + k * columns_;
        line[left] = std::max(line[left], strength);
        line[right - block] = std::max(line[right - block], strength);
        planesUsed_ = std::max(planesUsed_, k + 1);
    }

    // Lays what was added over rows [first, last) of `opacity` (rows of the
    // line's width) and empties the line for the next band.
    void finishInto(std::vector<float>& opacity, std::pair<size_t, size_t> rows)
    {
        if (planesUsed_ == 0)
            return;
        for (size_t k = planesUsed_ - 1; k >= 1; --k) {
            const size_t block = size_t { 1 } << k;
            const size_t half = block / 2;
            const float* upper = blocks_.data() + k * columns_;
            float* lower = blocks_.data() + (k - 1) * columns_;
            for (size_t column = 0; column + block <= columns_; ++column) {
                if (upper[column] > 0) {
                    lower[column] = std::max(lower[column], upper[column]);
                    lower[column + half] = std::max(lower[column + half], upper[column]);
                }
            }
        }
        for (size_t row = rows.first; row < rows.second; ++row) {
            float* target = opacity.data() + row * columns_;
            for (size_t column = 0; column < columns_; ++column)
                target[column] = std::max(target[column], blocks_[column]);
        }
        std::fill(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(planesUsed_ * columns_), 0.0f);
        planesUsed_ = 0;
    }

private:
    int origin_;
    double ratio_;
    size_t columns_;
    std::vector<float> blocks_;
    size_t planesUsed_ = 0;
};

} // namespace

MIDIFilePreviewGeometry::PixelCoverage MIDIFilePreviewGeometry::mergedCoverage(
    const QRectF& exposed, double devicePixelRatio) const
{
    const QRect pixels = pixelsOf(exposed, devicePixelRatio);
    const auto columns = static_cast<size_t>(pixels.width());
    const auto rows = static_cast<size_t>(pixels.height());
    std::vector<float> opacity(rows * columns, 0.0f);
    LineMerge line(pixels.left(), columns, devicePixelRatio);
    const double left = exposed.left(), right = exposed.right(), top = exposed.top(), bottom = exposed.bottom();
    const double pointsPerBeat = pointsPerBeat_;
    std::pair<size_t, size_t> band { 0, 0 };
    for (const PitchRun& run : pitchRuns_) {
        // Every note of a pitch lies in the same rows, which noteShape places.
        const QRectF row = noteShape({ 0, 1, run.pitch, 0 }).rect;
        if (!(row.top() < bottom && top < row.bottom()))
            continue;
        const std::pair<size_t, size_t> rowsOfRun = centresIn(row.top(), row.bottom(), pixels.top(), rows, devicePixelRatio);
        if (rowsOfRun.first >= rowsOfRun.second)
            continue;
        if (rowsOfRun != band) {
            line.finishInto(opacity, band);
            band = rowsOfRun;
        }
        const RunNote* first = runNotes_.data() + run.first;
        const RunNote* end = first + run.count;
        // Not the notes that start right of the rectangle, as noteShape places them.
        if (pointsPerBeat > 0)
            end = std::partition_point(first, end, [&](const RunNote& note) { return note.start * pointsPerBeat < right; });
        for (const RunNote* note = first; note != end; ++note) {
            const double x = note->start * pointsPerBeat;
            const double noteRight = x + std::max(minimumNoteSide, note->duration * pointsPerBeat - 1);
            if (x < right && left < noteRight)
                line.add(x, noteRight, note->opacity);
        }
    }
    line.finishInto(opacity, band);
    return { pixels, std::move(opacity) };
}

MIDIFilePreviewGeometry::NoteDrawing MIDIFilePreviewGeometry::noteDrawing(
    const QRectF& exposed, double devicePixelRatio) const
{
    const QRect pixels = pixelsOf(exposed, devicePixelRatio);
    const auto pixelCount = static_cast<size_t>(pixels.width()) * static_cast<size_t>(pixels.height());
    NoteDrawing drawing;
    bool outnumbered = false;
    // The notes are kept until they outnumber the pixels; then they are
    // merged, pitch by pitch.
    visitNotesMeeting(exposed, [&](size_t index, const NoteShape&) {
        drawing.notes.push_back(index);
        outnumbered = drawing.notes.size() > pixelCount;
        return !outnumbered;
    });
    if (outnumbered) {
        drawing.notes = {};
        drawing.merged = mergedCoverage(exposed, devicePixelRatio);
    } else if (!byStartIsSequenceOrder_) {
        std::sort(drawing.notes.begin(), drawing.notes.end());
    }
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
