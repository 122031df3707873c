#pragma once

#include "chain/LFOCurve.h"
#include "core/AudioBuffer.h"
#include "engine/DNA.h"
#include "engine/SoundItem.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PluginModuleInstance;

// The sound of one variation before it enters the effect chain, and the DNA that
// sound brings with it. The buffer may be absent (a parent without audio).
struct EvolutionInputResult {
    AudioBufferPtr buffer;
    DNA dna;
};

// What makes the sound of each variation of a run. An input keeps no state
// between renders, so one value serves every parent and variation of its
// generations. Main thread: `render` is awaited there, one render at a time,
// and `variationRender` is asked there.
class EvolutionInput {
public:
    // Makes the sound of one variation (none means no sound for it) on a render
    // thread; several may run side by side. Never fails; a render cancelled
    // meanwhile stops with RenderCancelled (RenderContext).
    using VariationRender = std::function<std::optional<EvolutionInputResult>()>;

    virtual ~EvolutionInput() = default;

    // Progress steps the input's own render counts, advanced after each render.
    virtual int inputSteps() const = 0;

    // The sound of one variation made from `parent`; none means no sound for this
    // variation. Never fails. The input must outlive the returned task.
    virtual QCoro::Task<std::optional<EvolutionInputResult>> render(
        SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation) const = 0;

    // What renders the variations of `parent` on render threads, from the slots
    // as they are now; empty for an input that renders on the main thread,
    // through `render`, one variation after another (the default).
    virtual VariationRender variationRender(
        const SoundItem& parent, const std::vector<LFOCurve>& lfoCurves, double deviation) const;
};

using EvolutionInputPtr = std::shared_ptr<const EvolutionInput>;

// Plays a sample through the sampler's pitch slot: `original` when present (the
// source sound again, every generation), else the parent's audio. Brings the
// parent's instrument entries and note, then the pitch slot's values.
class SampleInput final : public EvolutionInput {
public:
    SampleInput(std::shared_ptr<PluginModuleInstance> samplerPitch, std::optional<SoundItem> original = std::nullopt);

    const std::shared_ptr<PluginModuleInstance>& samplerPitch() const { return samplerPitch_; }
    const std::optional<SoundItem>& original() const { return original_; }

    int inputSteps() const override { return 0; }
    QCoro::Task<std::optional<EvolutionInputResult>> render(
        SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation) const override;
    // Plays the sample through a job prepared from the pitch slot as it is now.
    VariationRender variationRender(
        const SoundItem& parent, const std::vector<LFOCurve>& lfoCurves, double deviation) const override;

private:
    std::shared_ptr<PluginModuleInstance> samplerPitch_;
    std::optional<SoundItem> original_;
};

// Has the instrument play its note or sequence through the window's action. The
// action is bound to the main thread and reads the window's own Deviation and
// curves; it gets the parent but the note renderer does not use it. Counts one
// step per render, whatever the renderer does inside.
class InstrumentInput final : public EvolutionInput {
public:
    using RenderAction = std::function<QCoro::Task<std::optional<SoundItem>>(SoundItem parent)>;

    explicit InstrumentInput(RenderAction render);

    int inputSteps() const override { return 1; }
    // None when the action gives no render or a render without audio.
    QCoro::Task<std::optional<EvolutionInputResult>> render(
        SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation) const override;

private:
    RenderAction render_;
};

// Passes the parent's audio on unchanged, with the parent's instrument entries
// and note.
class ParentRenderInput final : public EvolutionInput {
public:
    int inputSteps() const override { return 0; }
    QCoro::Task<std::optional<EvolutionInputResult>> render(
        SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation) const override;
    VariationRender variationRender(
        const SoundItem& parent, const std::vector<LFOCurve>& lfoCurves, double deviation) const override;
};
