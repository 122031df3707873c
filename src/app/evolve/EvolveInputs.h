#pragma once

#include "engine/EvolveRequest.h"
#include "engine/SoundItem.h"
#include "engine/SourceSample.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <optional>

class EvolveSession;

// What the window makes an Evolve run's inputs from: the sample as set, the
// instrument's note, the identity of the source and the whole window state a
// request is made of. Part of an EvolveSession, whose Deviation, options,
// slots and links it reads live at each call. Main thread only.
class EvolveInputs : public QObject {
    Q_OBJECT
public:
    explicit EvolveInputs(EvolveSession& session);

    // The sample as a sound with the sampler's trim, fades and reverse applied.
    SoundItem sourceSound(const SourceSample& sample) const;
    // The same, played once through the sampler's pitch slot when asked; the
    // pitch slot's failure keeps the trimmed sound.
    QCoro::Task<SoundItem> sourceSound(SourceSample sample, bool throughPitchSlot) const;
    // What an instrument input calls: the note renderer with the instrument slot
    // and the curves and Deviation of the moment of the call.
    InstrumentInput::RenderAction renderInstrumentNote(bool vary);
    // The render's DNA names the plug-in now in the instrument slot.
    bool parentCameFromInstrument(const SoundItem& render) const;
    // The loaded instrument slot in instrument mode, else the loaded sample's sound.
    std::optional<QUuid> sourceIdentity() const;
    // What makeEvolveRequest takes for an Evolve from the selected render, else
    // from the source.
    EvolveWindowState evolveWindowState();

private:
    EvolveSession& session_;
};
