#pragma once

#include "engine/EvolveRequest.h"
#include "engine/SoundItem.h"
#include "engine/SourceSample.h"

#include "chain/LFOCurve.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LFOState;
class ModuleStore;
class PluginModuleInstance;
class RenderColumns;
class SourcePanelState;

// What the window makes an Evolve run's inputs from: the sample as set, the
// instrument's note, the identity of the source and the whole window state a
// request is made of. It reads the Deviation, the source panel, the columns
// and the chain at each call. Main thread only.
class EvolveInputs : public QObject {
    Q_OBJECT
public:
    // Renders the instrument slot's note or MIDI sequence; `vary` moves its lit
    // parameters and note within the Deviation. None when no render came out.
    // `isStillWanted` is set for a note made only to be listened to: the
    // renderer asks it (on the main thread) before it renders and before each
    // retry of a silent start, and gives up once it answers false. Evolve and
    // Preview leave it empty.
    using NoteRenderer = std::function<QCoro::Task<std::optional<SoundItem>>(
        std::shared_ptr<PluginModuleInstance> instrument, std::vector<LFOCurve> curves, bool vary, double deviation,
        std::function<bool()> isStillWanted)>;

    // What the inputs read; each must outlive them.
    struct Parts {
        // The Deviation as its owner holds it: an instrument note reads it when
        // it renders.
        const double& deviation;
        const SourcePanelState& sourcePanel;
        const RenderColumns& renderColumns;
        const ModuleStore& moduleStore;
        const LFOState& lfoState;
    };

    // `noteRenderer`: renders nothing when empty.
    EvolveInputs(Parts parts, NoteRenderer noteRenderer);

    // The sample as a sound with the sampler's trim, fades and reverse applied.
    SoundItem sourceSound(const SourceSample& sample) const;
    // The same, played once through the sampler's pitch slot when asked; the
    // pitch slot's failure keeps the trimmed sound.
    QCoro::Task<SoundItem> sourceSound(SourceSample sample, bool throughPitchSlot) const;
    // What an instrument input calls: the note renderer with the instrument slot
    // and the curves and Deviation of the moment of the call.
    InstrumentInput::RenderAction renderInstrumentNote(bool vary);
    // The instrument's note as set, without the Deviation, to be listened to
    // while `isStillWanted` answers true.
    QCoro::Task<std::optional<SoundItem>> renderNoteToHear(std::function<bool()> isStillWanted) const;
    // The render's DNA names the plug-in now in the instrument slot.
    bool parentCameFromInstrument(const SoundItem& render) const;
    // The loaded instrument slot in instrument mode, else the loaded sample's sound.
    std::optional<QUuid> sourceIdentity() const;
    // What makeEvolveRequest takes for an Evolve from the selected render, else
    // from the source, with these options and the slots a render's DNA goes to.
    EvolveWindowState evolveWindowState(
        const EvolveOptions& options, std::vector<std::shared_ptr<PluginModuleInstance>> dnaReceivingSlots);

private:
    const double& deviation_;
    const SourcePanelState& sourcePanel_;
    const RenderColumns& renderColumns_;
    const ModuleStore& moduleStore_;
    const LFOState& lfoState_;
    NoteRenderer noteRenderer_;
};
