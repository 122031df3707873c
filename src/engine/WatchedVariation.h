#pragma once

#include "core/AudioBuffer.h"
#include "core/CancelToken.h"
#include "engine/ChainRender.h"
#include "engine/DNA.h"
#include "engine/EvolutionInput.h"
#include "engine/EvolveProgress.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RenderWatch;

// Everything the render of one variation starts from, handed whole to a render
// thread.
struct VariationWork {
    // The input's sound when the main thread made it, else what makes it.
    std::optional<EvolutionInputResult> sound;
    EvolutionInput::VariationRender makeSound;
    std::shared_ptr<const ChainRenderPlan> chain;
    QPointer<EvolveProgress> progress;
    CancelTokenPtr token;
    // The seed of the draws the variation makes, so that a seeded run makes the
    // same renders whichever thread renders them; none: the thread's own draws.
    std::optional<uint64_t> seed;
};

struct VariationOutcome {
    // False when the input gave nothing, the run was cancelled first or the
    // render was given up.
    bool rendered = false;
    AudioBufferPtr buffer;
    DNA dna;
    std::vector<std::string> failureLines;
};

// One variation rendering on the render pool: the input's sound (unless made
// already), the chain and post-processing, watched so that a cancelled run can
// give it up when its plug-in stops answering.
struct WatchedVariation {
    // A call into plug-in code that has not returned this long after it began,
    // once the run is cancelled, is given up: its plug-in stopped answering. A
    // render merely slow never is: it stops at its next block.
    static constexpr std::chrono::milliseconds defaultStoppedAnsweringAfter { 3000 };

    QFuture<VariationOutcome> rendering;
    std::shared_ptr<RenderWatch> watch;

    // Starts the render on the pool. Main thread.
    static WatchedVariation start(VariationWork work);
};

// The variation's outcome once its render returns; or, once the run is
// cancelled and a call the render made into plug-in code has not returned
// `stoppedAnsweringAfter` after it began, an outcome of nothing rendered whose
// failure line names the slot the call hangs in ("the sound's input" outside
// the chain): the render is given up, its job is never used again, and the pool
// runs another thread in place of its own until it returns. Main thread.
QCoro::Task<VariationOutcome> variationOutcome(WatchedVariation variation, QPointer<EvolveProgress> progress,
    CancelTokenPtr token, std::chrono::milliseconds stoppedAnsweringAfter);
