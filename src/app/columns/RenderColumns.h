#pragma once

#include "engine/SoundItem.h"

#include <QObject>
#include <QRectF>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class AudioPlaybackEngine;
class CreatureWorld;
class KeyboardFocus;
class RunState;

// The columns of renders and their selection, with what is done to them besides
// evolving, exporting and applying to the chain (Delete, Clear Columns) and
// what a click in the creature world does. The creature world mirrors the
// selection as its highlight and shows the waveform of the render that plays.
//
// Main thread only. Each published value has a change signal, emitted only
// when the value really changes.
class RenderColumns : public QObject {
    Q_OBJECT
public:
    using Columns = std::vector<std::vector<SoundItem>>;

    // Asks the user before renders are discarded when some of them were never
    // exported; true when they may go. None: they may.
    using DiscardQuestion = std::function<bool()>;

    // The shared objects must outlive the columns.
    RenderColumns(AudioPlaybackEngine& audioEngine, CreatureWorld& creatureWorld, const RunState& runState,
        KeyboardFocus& keyboardFocus, DiscardQuestion confirmDiscardUnexportedRenders, QObject* parent = nullptr);

    const Columns& columns() const { return columns_; }
    void setColumns(Columns columns);
    // The selected render, the anchor of the selection.
    const std::optional<QUuid>& selectedSoundID() const { return selectedSoundID_; }
    void setSelectedSoundID(std::optional<QUuid> id);
    const std::set<QUuid>& selectedSoundIDs() const { return selectedSoundIDs_; }
    void setSelectedSoundIDs(std::set<QUuid> ids);

    // The selected renders, column by column, top to bottom.
    std::vector<SoundItem> selectedRenders() const;
    // The renders of the column holding the selected render.
    std::optional<std::vector<SoundItem>> selectedColumnRenders() const;
    // The first render with the identifier, column by column, top to bottom,
    // with the index of its column.
    std::optional<std::pair<SoundItem, int>> renderWithColumn(const QUuid& id) const;
    // Some render in the columns has audio and was never exported.
    bool hasUnexportedRenders() const;

    // Adds the renders at the end of the column, or as a new last column when
    // there is no such column; answers the column they went into.
    size_t appendToColumn(const std::vector<SoundItem>& renders, size_t column);
    // Marks the renders of the column that are in `chosen` as chosen, the
    // others as not.
    void markChosen(size_t column, const std::set<QUuid>& chosen);
    // Marks the renders exported, with the file of each that `urls` names.
    void markExported(const std::set<QUuid>& ids, const std::map<QUuid, QString>& urls);

    // The Delete key: asks, then removes the selected renders and selects the
    // render that took the first one's place. False (the key goes on) when the
    // renders do not have the keyboard, during a run, or when no selected
    // render is in the columns.
    bool deleteRenders();
    // Stops playback and empties the columns, the selection and the creature
    // world; the starting point, the source and the chain stay. Asks nothing:
    // a caller that may lose unexported renders asks first.
    void clearColumns();
    // The Evolve menu's Clear Columns: clearColumns when there are columns, no
    // run, and the user agrees to lose unexported renders.
    void resetColumns();
    // A creature was clicked: its render is selected, takes the keyboard and plays.
    void selectCreatureRender(const QUuid& id);
    // Selects the render alone and gives the renders the keyboard; false when
    // no column holds it.
    bool selectWithKeyboard(const QUuid& id);
    // Where a column lies on screen, in the window's coordinates.
    void noteColumnFrame(const QRectF& frame, int column);
    // A new start creature: its colours and genes go into a project document.
    void randomizeCreature();
    // Selects the render alone: the anchor and the whole selection.
    void selectAlone(const QUuid& id);
    // Asks before renders never exported are discarded; true when they may go.
    bool confirmDiscardUnexportedRenders() const;

signals:
    void columnsChanged();
    void selectedSoundIDChanged();
    void selectedSoundIDsChanged();
    void startCreatureChanged();

private:
    void updateHighlight();
    void updateWaveform();

    AudioPlaybackEngine& audioEngine_;
    CreatureWorld& creatureWorld_;
    const RunState& runState_;
    KeyboardFocus& keyboardFocus_;
    DiscardQuestion confirmDiscardUnexportedRenders_;

    Columns columns_;
    std::optional<QUuid> selectedSoundID_;
    std::set<QUuid> selectedSoundIDs_;
};
