#pragma once

#include "app/commands/KeyboardCommand.h"
#include "app/services/Guarded.h"
#include "app/window/KeyboardFocus.h"

#include <QObject>

#include <cstddef>
#include <utility>

class AudioPlaybackEngine;
class ChainPanelState;
class CommandRegistry;
class EvolveSession;
class ModuleStore;
class RenderColumns;
class RenderExport;
class RunState;
class SourcePanelState;

// The main window's keyboard: the commands the keyboard controller's keys run, and
// the moves of the keyboard focus (which panel the arrow keys drive) between
// the renders, the effect chain, the file browser and the source panel. The
// panels show the focus from it and give it the keyboard on a click.
//
// Main thread only.
class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    // The window's objects the keys act on; each must outlive the navigation.
    struct Parts {
        RenderColumns& renderColumns;
        RenderExport& renderExport;
        EvolveSession& evolveSession;
        SourcePanelState& sourcePanel;
        ChainPanelState& chainPanel;
        ModuleStore& moduleStore;
        AudioPlaybackEngine& audioEngine;
        const RunState& runState;
        KeyboardFocus& focus;
        // E asks the rules of the commands it runs.
        const CommandRegistry& commands;
    };

    explicit KeyboardNavigation(Parts parts, QObject* parent = nullptr);

    // `action` run on this navigation while it exists (guardedBy); every
    // closure installed in a view or a shared object is made through it.
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(*this, std::move(action));
    }

    // Which panel has the keyboard; the panels show it and move it on a click.
    KeyboardFocus& focus() const { return focus_; }

    // Registers the keyboard controller's commands (the keys of the command
    // table), each inert (answering false) once the navigation is gone. Each
    // answers whether it took its key.
    void registerCommands(CommandRegistry& commands);

    // ---- Navigation

    // Keyboard on the chain's first slot, or on its "Add Plugin" row when empty.
    void focusEffectChainTop();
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
    // The arrow keys in the renders and in the chain: across columns and
    // rows, and over the edges into the neighbouring panels; never wrapping.
    bool moveInRenders(ArrowKey key);
    bool moveInEffectChain(ArrowKey key);

    // ---- The keys' commands, one per kind of key press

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

private:
    RenderColumns& renderColumns_;
    RenderExport& renderExport_;
    EvolveSession& evolveSession_;
    SourcePanelState& sourcePanel_;
    ChainPanelState& chainPanel_;
    ModuleStore& moduleStore_;
    AudioPlaybackEngine& audioEngine_;
    const RunState& runState_;
    KeyboardFocus& focus_;
    const CommandRegistry& commands_;
};
