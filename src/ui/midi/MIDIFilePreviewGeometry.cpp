#include "ui/midi/MIDIFilePreviewGeometry.h"

#include <algorithm>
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
    reach_.reserve(byStart_.size());
    double furthest = -std::numeric_limits<double>::infinity();
    for (size_t index : byStart_) {
        const MIDINote& note = notes[index];
        furthest = std::max(furthest, note.start + std::max(0.0, note.duration));
        reach_.push_back(furthest);
    }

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

std::vector<size_t> MIDIFilePreviewGeometry::notesMeeting(const QRectF& exposed) const
{
    const std::vector<MIDINote>& notes = sequence_.notes;
    auto begin = byStart_.begin();
    auto end = byStart_.end();
    if (pointsPerBeat_ > 0) {
        // A note's right edge lies at most 2 points past its end in beats (the
        // smallest width), and never left of its start.
        const double fromBeat = (exposed.left() - minimumNoteSide) / pointsPerBeat_;
        const double toBeat = exposed.right() / pointsPerBeat_;
        begin = byStart_.begin()
            + (std::lower_bound(reach_.begin(), reach_.end(), fromBeat) - reach_.begin());
        end = std::upper_bound(
            begin, byStart_.end(), toBeat, [&notes](double beat, size_t index) { return beat < notes[index].start; });
    }

    std::vector<size_t> meeting;
    for (auto it = begin; it < end; ++it) {
        if (noteShape(notes[*it]).rect.intersects(exposed))
            meeting.push_back(*it);
    }
    if (!byStartIsSequenceOrder_)
        std::sort(meeting.begin(), meeting.end());
    return meeting;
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
