#pragma once

#include "app/commands/KeyboardActions.h"
#include "app/commands/KeyboardFocus.h"
#include "app/source/FileBrowserModel.h"
#include "app/source/SourceMode.h"
#include "core/Guarded.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AudioPlaybackEngine;
class EvolveSession;
class ModuleStore;
class PluginModuleInstance;
class RenderColumns;
class RenderExport;

// The keyboard of the main window: the panel the arrow keys drive (the renders,
// the effect chain, the file browser or the source panel), the moves between
// them, and the closures the keyboard controller calls for each kind of key.
//
// Main thread only. The focus has a change signal, emitted only when it really
// changes.
class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    // The window's objects the keys act on; each must outlive the navigation.
    struct Parts {
        RenderColumns& renderColumns;
        RenderExport& renderExport;
        EvolveSession& evolveSession;
        ModuleStore& moduleStore;
        AudioPlaybackEngine& audioEngine;
        FileBrowserModel& browser;
        std::shared_ptr<PluginModuleInstance> instrument;
    };

    // What the other sections of the window lend the keyboard; the owner wires them.
    struct Links {
        std::function<SourceMode()> sourceMode;
        std::function<void(SourceMode)> setSourceMode;
        // In instrument mode a loaded instrument, otherwise a loaded sample.
        std::function<bool()> hasSource;
        // In browser mode an audio file chosen in the browser, otherwise hasSource.
        std::function<bool()> canEvolveFromSource;
        // The browser's selection when it is a listed sound file in browser mode.
        std::function<std::optional<QString>()> browserAudioSelection;
        // The loaded sample's sound plays and is not paused.
        std::function<bool()> isOriginalPlaying;
        // A chain slot or the instrument slot.
        std::function<std::optional<QUuid>()> selectedModuleID;
        std::function<void(std::optional<QUuid>)> setSelectedModuleID;
        // The chain slot, else the instrument slot, that selectedModuleID names.
        std::function<std::shared_ptr<PluginModuleInstance>()> selectedSlot;
        // The chain list's "Add Plugin" row is the keyboard selection.
        std::function<bool()> isAddPluginSelected;
        std::function<void(bool)> setAddPluginSelected;
        // Opens the effect picker for the slot.
        std::function<void(std::shared_ptr<PluginModuleInstance>)> setPluginPickerTarget;
        std::function<void(bool)> setShowInstrumentPicker;
        // Plays a sound file of the browser without making it the source.
        std::function<void(const QString&)> previewBrowserFile;
        // The browser's double click or Return key on the entry.
        std::function<void(const FileBrowserModel::Entry&)> activateBrowserEntry;
    };

    KeyboardNavigation(Parts parts, Links links, QObject* parent = nullptr);

    // `action` run on this object while it exists (guardedBy).
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(this, std::move(action));
    }

    KeyboardFocus keyFocus() const { return keyFocus_; }
    void setKeyFocus(KeyboardFocus focus);

    // The closures for the keyboard controller, each inert (answering false)
    // once the navigation is gone. Each answers whether it handled its key.
    KeyboardActions keyboardActions();

    // ---- Navigation

    // Selects the render alone and plays it from its start. The column and the
    // row must exist.
    void selectRender(size_t column, size_t row);
    // Keyboard on the renders: the selected render when it is in a column,
    // else the first render of the first column that has one (not played).
    // Nothing when no column has a render.
    void focusRenders();
    // Keyboard on the source tab shown; the browser gets a selection (its
    // first entry, previewed when it is a sound file) when it had none.
    void focusSource();
    // Keyboard on the chain: the selected slot when it is a chain slot, else
    // the first; the "Add Plugin" row when the chain is empty.
    void focusEffectChain();
    // Keyboard on the chain's first slot, or on its "Add Plugin" row when empty.
    void focusEffectChainTop();
    // The arrow keys in the renders and in the chain: across columns and
    // rows, and over the edges into the neighbouring panels; never wrapping.
    bool moveInRenders(ArrowKey key);
    bool moveInEffectChain(ArrowKey key);

    // ---- The actions, one per kind of key press; see KeyboardActions.

    bool arrowKey(ArrowKey key);
    bool enterKey();
    bool evolveKey();
    bool switchSourceTab(int step);
    bool selectColumn(int column);
    // The Deviation moved by `step` and rounded to whole per cents, within 0…1.
    bool adjustDeviation(double step);
    bool commandArrowKey(ArrowKey key);
    bool spaceKey();
    // Every render of the selected render's column.
    bool selectColumnRenders();
    // A new empty chain slot with its plug-in picker open.
    bool addPluginSlot();
    // The first open editor window of the selected slot, the chain's slots and
    // the instrument slot.
    bool closePluginWindow();
    // The selected chain slot on or off, while the chain has the keyboard.
    bool toggleSlotEnabled();

signals:
    void keyFocusChanged();

private:
    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    EvolveSession& evolveSession_;
    ModuleStore& moduleStore_;
    AudioPlaybackEngine& audioEngine_;
    FileBrowserModel& browser_;
    std::shared_ptr<PluginModuleInstance> instrument_;
    Links links_;

    KeyboardFocus keyFocus_ = KeyboardFocus::renders;
};
