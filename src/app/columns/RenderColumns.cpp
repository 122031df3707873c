/*
 * Keeps the grid of renders and a selection in two parts, one anchor and a set, and passes their
 * changes on to the creature world and to listeners. The setters emit only on a real change; both
 * selection signals lead back to updateHighlight, and the audio engine's signal leads to
 * updateWaveform. Selecting, deleting and clearing go through these setters, so the highlight
 * follows without a call of its own. Signals go out in the middle of an operation, so the order of
 * its steps decides what a listener sees.
 */
#include "app/columns/RenderColumns.h"

#include "app/creatures/CreatureWorld.h"
#include "app/window/KeyboardFocus.h"
#include "app/window/RunState.h"
#include "audio/AudioPlaybackEngine.h"
#include "core/AlertPresenter.h"
#include "core/MemoryTrimmer.h"
#include "core/SetIfChanged.h"

#include <QLocale>

#include <algorithm>

RenderColumns::RenderColumns(AudioPlaybackEngine& audioEngine, CreatureWorld& creatureWorld, const RunState& runState,
    KeyboardFocus& keyboardFocus, DiscardQuestion confirmDiscardUnexportedRenders, QObject* parent)
    : QObject(parent)
    , audioEngine_(audioEngine)
    , creatureWorld_(creatureWorld)
    , runState_(runState)
    , keyboardFocus_(keyboardFocus)
    , confirmDiscardUnexportedRenders_(std::move(confirmDiscardUnexportedRenders))
{
    // Anchor and set have separate signals, yet the highlight is drawn from both, so either one
    // must refresh it.
    connect(this, &RenderColumns::selectedSoundIDChanged, this, &RenderColumns::updateHighlight);
    connect(this, &RenderColumns::selectedSoundIDsChanged, this, &RenderColumns::updateHighlight);
    connect(&audioEngine_, &AudioPlaybackEngine::currentlyPlayingIDChanged, this, &RenderColumns::updateWaveform);
}

void RenderColumns::setColumns(Columns columns)
{
    // The comparison needs the old value still in columns_, so callers edit a copy and hand it in.
    // A listener that sets an equal value again causes no further signal.
    if (setIfChanged(columns_, std::move(columns)))
        emit columnsChanged();
}

void RenderColumns::setSelectedSoundID(std::optional<QUuid> id)
{
    if (setIfChanged(selectedSoundID_, id))
        emit selectedSoundIDChanged();
}

void RenderColumns::setSelectedSoundIDs(std::set<QUuid> ids)
{
    if (setIfChanged(selectedSoundIDs_, std::move(ids)))
        emit selectedSoundIDsChanged();
}

void RenderColumns::selectAlone(const QUuid& id)
{
    // Two signals may go out, the anchor's first. With A selected and B chosen, the highlight is
    // briefly A and B, then B alone.
    setSelectedSoundID(id);
    setSelectedSoundIDs({ id });
}

// ---- Queries

std::vector<SoundItem> RenderColumns::selectedRenders() const
{
    // The order comes from the walk over the columns, not from the set, which is sorted by
    // identifier. Identifiers whose render is no longer in a column simply yield nothing.
    std::vector<SoundItem> renders;
    for (const std::vector<SoundItem>& column : columns_) {
        for (const SoundItem& render : column) {
            if (selectedSoundIDs_.contains(render.id))
                renders.push_back(render);
        }
    }
    return renders;
}

std::optional<std::vector<SoundItem>> RenderColumns::selectedColumnRenders() const
{
    if (!selectedSoundID_)
        return std::nullopt;
    // The anchor may name a render that has left the columns; the lookup then fails and the answer
    // is empty. A column that is found came from the same grid, so its index is in range.
    if (const std::optional<std::pair<SoundItem, int>> found = renderWithColumn(*selectedSoundID_))
        return columns_[static_cast<size_t>(found->second)];
    return std::nullopt;
}

std::optional<std::pair<SoundItem, int>> RenderColumns::renderWithColumn(const QUuid& id) const
{
    for (size_t column = 0; column < columns_.size(); ++column) {
        for (const SoundItem& render : columns_[column]) {
            // The render is copied out, so the result stays good when the columns change later.
            if (render.id == id)
                return std::pair(render, static_cast<int>(column));
        }
    }
    return std::nullopt;
}

bool RenderColumns::hasUnexportedRenders() const
{
    return std::any_of(columns_.begin(), columns_.end(), [](const std::vector<SoundItem>& column) {
        // A render without a buffer has no audio to lose and does not count, whatever its export
        // mark says.
        return std::any_of(column.begin(), column.end(),
            [](const SoundItem& render) { return render.buffer && !render.isExported; });
    });
}

// ---- Marks and additions

size_t RenderColumns::appendToColumn(const std::vector<SoundItem>& renders, size_t column)
{
    // The answer can differ from the column asked for: with two columns, asking for 5 adds a new
    // one at index 2 and answers 2, so no gap of empty columns arises.
    size_t added = column;
    if (column < columns_.size()) {
        columns_[column].insert(columns_[column].end(), renders.begin(), renders.end());
    } else {
        added = columns_.size();
        columns_.push_back(renders);
    }
    emit columnsChanged();
    return added;
}

void RenderColumns::markChosen(size_t column, const std::set<QUuid>& chosen)
{
    if (column >= columns_.size())
        return;
    bool changed = false;
    for (SoundItem& render : columns_[column]) {
        const bool isChosen = chosen.contains(render.id);
        // The old mark must be compared before the next line overwrites it. One difference
        // anywhere is enough, and the signal then goes out once for the whole column.
        changed = changed || render.isChosen != isChosen;
        render.isChosen = isChosen;
    }
    if (changed)
        emit columnsChanged();
}

void RenderColumns::markExported(const std::set<QUuid>& ids, const std::map<QUuid, QString>& urls)
{
    // Built whole and assigned once. A changed file alone counts as a change,
    // which the renders' own comparison would not see.
    Columns marked = columns_;
    bool changed = false;
    for (std::vector<SoundItem>& column : marked) {
        for (SoundItem& render : column) {
            if (!ids.contains(render.id))
                continue;
            changed = changed || !render.isExported;
            render.isExported = true;
            // Only renders in `ids` get this far, so a file listed for another render is ignored.
            // A render in `ids` without a listed file keeps the file it had.
            if (const auto url = urls.find(render.id); url != urls.end()) {
                changed = changed || render.exportedURL != url->second;
                render.exportedURL = url->second;
            }
        }
    }
    if (!changed)
        return;
    // Assigned directly rather than through setColumns, whose comparison would drop a change of
    // the file alone.
    columns_ = std::move(marked);
    emit columnsChanged();
}

// ---- Render and column operations

bool RenderColumns::deleteRenders()
{
    if (!keyboardFocus_.is(FocusedPanel::renders) || runState_.isEvolving())
        return false;
    // The anchor is added because it can lie outside the set, and the highlight shows it as
    // selected too.
    std::set<QUuid> doomed = selectedSoundIDs_;
    if (selectedSoundID_)
        doomed.insert(*selectedSoundID_);

    // Where each doomed render sits, column by column, top to bottom.
    std::vector<std::pair<size_t, size_t>> positions;
    for (size_t column = 0; column < columns_.size(); ++column) {
        for (size_t row = 0; row < columns_[column].size(); ++row) {
            if (doomed.contains(columns_[column][row].id))
                positions.emplace_back(column, row);
        }
    }
    if (positions.empty())
        return false;

    // Counts the renders found in the columns, not the identifiers. Three selected identifiers of
    // which one has left the columns ask about 2 renders.
    const QString message = positions.size() == 1
        ? QStringLiteral("Delete this render?")
        : QStringLiteral("Delete these %1 renders?").arg(QLocale().toString(static_cast<qulonglong>(positions.size())));
    const Alert question { Alert::Style::warning, message,
        QStringLiteral("This can't be undone. Files that were exported to disk are not deleted."),
        { QStringLiteral("Delete"), QStringLiteral("Cancel") } };
    // Only the first button, index 0, goes on to delete. Any other answer changes nothing, but
    // still returns true because the key press has been dealt with.
    if (runAlert(question) != 0)
        return true;

    // Playback stops while the render is still in the columns, before its creature goes.
    if (const std::optional<QUuid> playing = audioEngine_.currentlyPlayingID(); playing && doomed.contains(*playing))
        audioEngine_.stop();

    // Works on a copy so that setColumns can compare old with new and listeners hear of one
    // finished change instead of each removal.
    Columns remaining = columns_;
    for (std::vector<SoundItem>& column : remaining)
        std::erase_if(column, [&](const SoundItem& render) { return doomed.contains(render.id); });
    // An empty column before a full one keeps its place; empty ones at the end go.
    while (!remaining.empty() && remaining.back().empty())
        remaining.pop_back();
    // From here until selectAlone or clearColumns the selection still names the deleted renders,
    // so a listener to columnsChanged must expect identifiers that no column holds.
    setColumns(std::move(remaining));
    creatureWorld_.removeCreatures(doomed);

    // The render that took the first doomed one's place, else the first left.
    const auto [anchorColumn, anchorRow] = positions.front();
    // Example: in a column A, B, C, deleting B (row 1) leaves A, C and picks row 1, C. Deleting C
    // (row 2) leaves two, so the row is capped at 1 and picks B. If the column is now empty or
    // gone, the loop below takes the top render of the first column that has one.
    const SoundItem* next = nullptr;
    if (anchorColumn < columns_.size() && !columns_[anchorColumn].empty())
        next = &columns_[anchorColumn][std::min(anchorRow, columns_[anchorColumn].size() - 1)];
    for (auto column = columns_.begin(); !next && column != columns_.end(); ++column) {
        if (!column->empty())
            next = &column->front();
    }
    if (next) {
        // `next` points into columns_, and selectAlone emits signals while it still needs the
        // identifier, so it is copied first.
        const QUuid id = next->id;
        selectAlone(id);
    } else if (confirmDiscardUnexportedRenders()) {
        // With nothing left there is nothing to ask about.
        clearColumns();
    }
    return true;
}

void RenderColumns::clearColumns()
{
    // Playback ends before its render disappears. The selection is emptied after the columns, and
    // its signals then give the creature world, already reset, an empty highlight.
    audioEngine_.stop();
    setColumns({});
    creatureWorld_.reset(false);
    setSelectedSoundID(std::nullopt);
    setSelectedSoundIDs({});
    MemoryTrimmer::shared().request();
}

void RenderColumns::resetColumns()
{
    // Checked before the question, so the user is not asked when there is nothing to clear or a
    // run is still filling the columns.
    if (columns_.empty() || runState_.isEvolving())
        return;
    if (confirmDiscardUnexportedRenders())
        clearColumns();
}

bool RenderColumns::confirmDiscardUnexportedRenders() const
{
    // An empty function means consent; calling it unchecked would throw std::bad_function_call.
    return !confirmDiscardUnexportedRenders_ || confirmDiscardUnexportedRenders_();
}

// ---- The creature world

void RenderColumns::selectCreatureRender(const QUuid& id)
{
    // The lookup gives a copy, so the render can still be played last, even if a listener to the
    // selection changes the columns. An unknown identifier leaves selection, focus and playback
    // alone.
    const std::optional<std::pair<SoundItem, int>> found = renderWithColumn(id);
    if (!found)
        return;
    selectAlone(id);
    keyboardFocus_.setPanel(FocusedPanel::renders);
    audioEngine_.play(found->first);
}

bool RenderColumns::selectWithKeyboard(const QUuid& id)
{
    // Unlike a click on a creature, this starts no playback.
    if (!renderWithColumn(id))
        return false;
    selectAlone(id);
    keyboardFocus_.setPanel(FocusedPanel::renders);
    return true;
}

void RenderColumns::noteColumnFrame(const QRectF& frame, int column)
{
    // A rectangle with negative width has its left edge right of its right edge; normalizing puts
    // them in order. Only the horizontal extent is passed on.
    const QRectF normalized = frame.normalized();
    creatureWorld_.setColumnFrame(column, normalized.left(), normalized.right());
}

void RenderColumns::randomizeCreature()
{
    creatureWorld_.randomize();
    emit startCreatureChanged();
}

void RenderColumns::updateHighlight()
{
    // The union keeps the anchor lit even when the set lacks it.
    std::set<QUuid> highlighted = selectedSoundIDs_;
    if (selectedSoundID_)
        highlighted.insert(*selectedSoundID_);
    creatureWorld_.setHighlightedSoundIDs(highlighted);
}

void RenderColumns::updateWaveform()
{
    if (const std::optional<QUuid> playing = audioEngine_.currentlyPlayingID()) {
        // The column index goes along with the render, so both come from one lookup.
        if (const std::optional<std::pair<SoundItem, int>> found = renderWithColumn(*playing)) {
            creatureWorld_.showWaveform(found->first, found->second);
            return;
        }
    }
    // Nothing plays, or a sound outside the columns (the original sample).
    creatureWorld_.fadeOutWaveform();
}
