/*
 * Keeps the piano roll's zoom, visible size and snap grid in step with the model's length. Zoom
 * and size changes go through the plain setters, then fitZoom, then the model's announcement, so
 * whoever hears that announcement finds the scales already clamped. Grid changes from stepGrid and
 * toggleTripletGrid end in setGrid, which calls the model's change hook directly.
 */
#include "app/midi/MIDIEditorViewport.h"

#include "app/midi/MIDIEditorModel.h"
#include "core/SetIfChanged.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isTriplet(const MIDIGrid& grid)
{
    return grid.value.kind == LFONoteKind::triplet;
}

// The first candidate whose cell length is nearest to `beats`.
std::optional<size_t> nearestGrid(const std::vector<MIDIGrid>& candidates, double beats)
{
    std::optional<size_t> best;
    for (size_t index = 0; index < candidates.size(); ++index) {
        if (!best || std::fabs(candidates[index].beats() - beats) < std::fabs(candidates[*best].beats() - beats))
            best = index;
    }
    return best;
}

} // namespace

MIDIEditorViewport::MIDIEditorViewport(MIDIEditorModel& model)
    : model_(model)
{
}

void MIDIEditorViewport::setGrid(const MIDIGrid& grid)
{
    if (setIfChanged(grid_, grid))
        emit gridChanged();
    // The hook runs even when the grid is unchanged; only the signal depends on a real change.
    if (model_.onChange_)
        model_.onChange_();
}

void MIDIEditorViewport::setPointsPerBeat(double points)
{
    if (setIfChanged(pointsPerBeat_, points))
        emit pointsPerBeatChanged();
}

void MIDIEditorViewport::setRowHeight(double points)
{
    if (setIfChanged(rowHeight_, points))
        emit rowHeightChanged();
}

void MIDIEditorViewport::fitZoom()
{
    const double fit = visibleSize_.width() > 0 ? visibleSize_.width() / (model_.bars() * 4.0) : 0;
    // The lower bound keeps the sequence at least as wide as the view: 4 bars in 800 points give
    // 50 per beat, so a zoom of 40 rises to 50. The upper bound grows with the fit as well, so 1
    // bar in 1000 points settles at 250 despite the 200 limit. Without a size the range is 8 to
    // 200.
    setPointsPerBeat(std::min(std::max(200.0, fit), std::max(pointsPerBeat_, std::max(fit, 8.0))));
    const double fitRow = visibleSize_.height() > 0 ? visibleSize_.height() / 128.0 : 0;
    setRowHeight(std::min(std::max(30.0, fitRow), std::max(rowHeight_, std::max(fitRow, 6.0))));
}

void MIDIEditorViewport::setZoom(double pointsPerBeat, double rowHeight)
{
    setPointsPerBeat(pointsPerBeat);
    setRowHeight(rowHeight);
    fitZoom();
    model_.announce();
}

void MIDIEditorViewport::setVisibleSize(double width, double height)
{
    // Written as negated comparisons so that NaN is refused too.
    if (!(width > 0) || !(height > 0))
        return;
    // Read before the new size is stored, since the ratio needs both widths. Going from 400 to 800
    // points turns 40 per beat into 80, still 10 beats across. The first size has no old width and
    // skips the scaling.
    const double oldWidth = visibleSize_.width();
    if (oldWidth > 0 && std::fabs(width - oldWidth) > 0.5)
        setPointsPerBeat(pointsPerBeat_ * width / oldWidth);
    visibleSize_ = QSizeF(width, height);
    fitZoom();
    model_.announce();
}

int64_t MIDIEditorViewport::gridCellIndex(double beat) const
{
    const double cell = std::floor(std::max(beat, 0.0) / grid_.beats());
    // Also catches NaN and infinity; converting such values to int64_t would be undefined.
    if (!(cell < 9.2e18))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(cell);
}

void MIDIEditorViewport::stepGrid(bool finer)
{
    std::vector<MIDIGrid> candidates;
    for (const MIDIGrid& choice : MIDIGrid::choices()) {
        if (isTriplet(choice) == isTriplet(grid_))
            candidates.push_back(choice);
    }
    // Longest first, so a finer step means a higher index.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const MIDIGrid& a, const MIDIGrid& b) { return a.beats() > b.beats(); });
    if (candidates.empty())
        return;
    // A grid that is not among the choices steps from the nearest one in length. At either end the
    // position stays put.
    const auto found = std::find(candidates.begin(), candidates.end(), grid_);
    const size_t position = found != candidates.end() ? static_cast<size_t>(found - candidates.begin())
                                                      : *nearestGrid(candidates, grid_.beats());
    size_t next = position;
    if (finer && position + 1 < candidates.size())
        next = position + 1;
    else if (!finer && position > 0)
        next = position - 1;
    setGrid(candidates[next]);
}

void MIDIEditorViewport::toggleTripletGrid()
{
    MIDIGrid target = grid_;
    target.value.kind = isTriplet(grid_) ? LFONoteKind::straight : LFONoteKind::triplet;
    const std::vector<MIDIGrid>& choices = MIDIGrid::choices();
    if (std::find(choices.begin(), choices.end(), target) != choices.end()) {
        setGrid(target);
        return;
    }
    // The same exponent is not offered in the other kind, so take that kind's value closest in
    // length.
    std::vector<MIDIGrid> candidates;
    for (const MIDIGrid& choice : choices) {
        if (isTriplet(choice) != isTriplet(grid_))
            candidates.push_back(choice);
    }
    if (const std::optional<size_t> nearest = nearestGrid(candidates, grid_.beats()))
        setGrid(candidates[*nearest]);
}
