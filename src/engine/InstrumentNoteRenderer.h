#pragma once

#include "chain/LFOCurve.h"
#include "engine/SoundItem.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PluginModuleInstance;

// Turns the instrument slot's note or MIDI sequence into a render: asks the slot's
// backend for a note render job, lets the instrument's lit parameters, pitch and
// velocity take part in the evolution when asked, renders at 44 100 Hz on a
// render thread, gives a freshly loaded instrument a few more chances to make a
// sound, warns the user once per loaded plug-in when it stays silent or fails, and
// gives back the audio with the DNA it was made with.
//
// Main thread: every operation runs there and only the job's render is awaited on
// a render thread. One render runs at a time; others wait for the renderer.
class InstrumentNoteRenderer {
public:
    using StillWanted = std::function<bool()>;

    static constexpr double sampleRate = 44100.0;
    // A render whose peak stays below this counts as silent.
    static constexpr float silenceThreshold = 1e-6f;

    // The pauses before each further try of a newly loaded instrument that stayed
    // silent (0.5, 1 and 2 s; tests shorten them).
    std::vector<std::chrono::milliseconds> silentRetryDelays { std::chrono::milliseconds(500),
        std::chrono::milliseconds(1000), std::chrono::milliseconds(2000) };

    // The render of the slot's note or sequence, or none when nothing could be
    // rendered. With `evolve` clear no parameter moves and the deviation is 0.
    QCoro::Task<std::optional<SoundItem>> render(std::shared_ptr<PluginModuleInstance> slot,
        std::vector<LFOCurve> lfoCurves, bool evolve, double deviation);
    // The same for the source's play action: gives up (with nothing) when
    // `isStillWanted` answers false after the wait for the renderer, or stops
    // trying again when it answers false during the first judging.
    QCoro::Task<std::optional<SoundItem>> renderVariant(std::shared_ptr<PluginModuleInstance> slot,
        std::vector<LFOCurve> lfoCurves, bool evolve, double deviation, StillWanted isStillWanted);

    bool isBusy() const { return isBusy_; }

private:
    QCoro::Task<std::optional<SoundItem>> renderWith(std::shared_ptr<PluginModuleInstance> slot,
        std::vector<LFOCurve> lfoCurves, bool evolve, double deviation, StillWanted isStillWanted);

    bool isBusy_ = false;
};
