// MainState: what is done to the renders and columns besides evolving and
// exporting them (Apply to Chain, Delete, Clear Columns, Restore Starting
// Point) and what the creature world tells the window.

#include "app/MainState.h"

#include "audio/AudioPlaybackEngine.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/MemoryTrimmer.h"
#include "core/PreferenceStore.h"

#include <QLocale>

#include <algorithm>

namespace {

// applyToChain saves this preference once the question's box is ticked and Apply chosen; while it
// is unset the question is shown.
const std::string applyToChainWarningHiddenKey = "applyToChainWarningHidden";

} // namespace

void MainState::applyToChain(const SoundItem& render)
{
    // A render without slot entries has nothing to put back, so not even the question is shown.
    if (isEvolving_ || render.dna.slotEntries.empty())
        return;
    if (!AppSettings::readBool(applyToChainWarningHiddenKey).value_or(false)) {
        const Alert question { Alert::Style::warning, QStringLiteral("Apply this render's settings to the chain?"),
            QStringLiteral("Only what this render remembers is put back on the instrument and the effects: the "
                           "parameters whose frame was lit when it was made, and the instrument's note. All other "
                           "parameters stay as they are now, and so do the frames."),
            { QStringLiteral("Apply"), QStringLiteral("Cancel") },
            Alert::CheckBox { QStringLiteral("Do not show this again") } };
        const AlertAnswer answer = presentAlert(question);
        // Answers count from the first button: 0 is Apply, 1 is Cancel. Cancelling returns before
        // the box is looked at, so ticking it and cancelling does not hide the question next time.
        if (answer.button != 0)
            return;
        if (answer.isChecked)
            PreferenceStore::shared().setValue(applyToChainWarningHiddenKey, true);
    }
    render.dna.apply(dnaReceivingSlots());
}

// The result tells whether the request was taken up here, not whether something was deleted. It is
// false when the focus is elsewhere, an evolve is running or nothing selected is in the columns,
// and true even when the user cancels.
bool MainState::deleteRenders()
{
    if (keyFocus_ != KeyboardFocus::renders || isEvolving_)
        return false;
    // The single selection is merged into the multiple one; being a set, it counts a render found
    // in both once.
    std::set<QUuid> doomed = selectedSoundIDs_;
    if (selectedSoundID_)
        doomed.insert(*selectedSoundID_);

    // Where each doomed render sits, column by column, top to bottom.
    std::vector<std::pair<size_t, size_t>> positions;
    // Walking the columns rather than the ids leaves out selected ids that no longer have a
    // render, so the question shows the real count. It also puts the leftmost column's topmost
    // doomed render at the front, which the new selection relies on.
    for (size_t column = 0; column < columns_.size(); ++column) {
        for (size_t row = 0; row < columns_[column].size(); ++row) {
            if (doomed.contains(columns_[column][row].id))
                positions.emplace_back(column, row);
        }
    }
    if (positions.empty())
        return false;

    const QString message = positions.size() == 1
        ? QStringLiteral("Delete this render?")
        : QStringLiteral("Delete these %1 renders?").arg(QLocale().toString(static_cast<qulonglong>(positions.size())));
    const Alert question { Alert::Style::warning, message,
        QStringLiteral("This can't be undone. Files that were exported to disk are not deleted."),
        { QStringLiteral("Delete"), QStringLiteral("Cancel") } };
    if (runAlert(question) != 0)
        return true;

    if (const std::optional<QUuid> playing = audioEngine_->currentlyPlayingID(); playing && doomed.contains(*playing))
        audioEngine_->stop();

    // The change is made on a copy and handed over whole, so columns_ never holds a half-deleted
    // state.
    Columns remaining = columns_;
    for (std::vector<SoundItem>& column : remaining)
        std::erase_if(column, [&](const SoundItem& render) { return doomed.contains(render.id); });
    // An empty column before a full one keeps its place; empty ones at the end go.
    while (!remaining.empty() && remaining.back().empty())
        remaining.pop_back();
    setColumns(std::move(remaining));
    creatureWorld_->removeCreatures(doomed);

    // The render that took the first doomed one's place, else the first left.
    const auto [anchorColumn, anchorRow] = positions.front();
    const SoundItem* next = nullptr;
    // The row is clamped to what is left. Deleting rows 1 and 3 of four leaves two, and min(1, 1)
    // selects the former row 2; deleting only row 3 gives min(3, 2), the new last row.
    if (anchorColumn < columns_.size() && !columns_[anchorColumn].empty())
        next = &columns_[anchorColumn][std::min(anchorRow, columns_[anchorColumn].size() - 1)];
    // Reached without a result when the anchor column is now empty or was trimmed off the end.
    for (auto column = columns_.begin(); !next && column != columns_.end(); ++column) {
        if (!column->empty())
            next = &column->front();
    }
    if (next) {
        // Copied because next points into columns_, which the selection setters must not depend
        // on.
        const QUuid id = next->id;
        setSelectedSoundID(id);
        setSelectedSoundIDs({ id });
    } else if (confirmDiscardUnexportedRenders()) {
        // With nothing left there is nothing to ask about.
        clearColumns();
    }
    return true;
}

// Asks nothing itself: deleteRenders and resetColumns get the user's consent before calling it.
// Playback stops before the renders go.
void MainState::clearColumns()
{
    audioEngine_->stop();
    setColumns({});
    creatureWorld_->reset(false);
    setSelectedSoundID(std::nullopt);
    setSelectedSoundIDs({});
    MemoryTrimmer::shared().request();
}

void MainState::resetColumns()
{
    if (columns_.empty() || isEvolving_)
        return;
    if (confirmDiscardUnexportedRenders())
        clearColumns();
}

void MainState::restoreStartingPoint()
{
    if (!startingPoint_ || isEvolving_)
        return;
    startingPoint_->apply(moduleStore_->plugins(), *samplerPitch_, *instrument_);
}

// An id whose render is gone does nothing. The lookup returns the render by value, so playback
// does not depend on its place in the columns.
void MainState::selectCreatureRender(const QUuid& id)
{
    const std::optional<std::pair<SoundItem, int>> found = renderWithColumn(id);
    if (!found)
        return;
    setSelectedSoundID(id);
    setSelectedSoundIDs({ id });
    setKeyFocus(KeyboardFocus::renders);
    audioEngine_->play(found->first);
}

// evolve() takes no argument, so the clicked render is made the only selection before the call.
void MainState::evolveCreatureRender(const QUuid& id)
{
    if (!renderWithColumn(id))
        return;
    setSelectedSoundID(id);
    setSelectedSoundIDs({ id });
    setKeyFocus(KeyboardFocus::renders);
    evolve();
}

void MainState::noteColumnFrame(const QRectF& frame, int column)
{
    // Only the horizontal extent is passed on. Normalizing keeps left at or below right: a frame
    // at x 300 with width -100 becomes 200 to 300.
    const QRectF normalized = frame.normalized();
    creatureWorld_->setColumnFrame(column, normalized.left(), normalized.right());
}

void MainState::installCreatureWorldActions()
{
    creatureWorld_->setOnCreatureClicked(guarded(&MainState::selectCreatureRender));
    creatureWorld_->setOnCreatureDoubleClicked(guarded(&MainState::evolveCreatureRender));
}

bool MainState::confirmDiscardUnexportedRenders()
{
    // Without an installed hook the answer is yes, so clearing goes ahead unasked.
    return !hooks_.confirmDiscardUnexportedRenders || hooks_.confirmDiscardUnexportedRenders();
}
