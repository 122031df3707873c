/*
 * Renders one note or MIDI sequence of an instrument slot into a titled sound with the DNA that
 * describes it. Both public entry points lead to renderWith, which lets one render through at a
 * time, gets a job from the slot's backend, settles the note and prepares the job before
 * rendering. Settings are read from the slot outside the render closures, which run on the pool
 * with copies only. Failures are reported here and give no sound, while a silent result is retried
 * for a slot not yet judged and may still be returned.
 */
#include "engine/InstrumentNoteRenderer.h"

#include "chain/BufferOperations.h"
#include "chain/NonFiniteOutputError.h"
#include "chain/NoteRenderJob.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/HostDiagnostics.h"
#include "core/RandomSource.h"
#include "core/RenderThreadPool.h"
#include "core/Tempo.h"
#include "engine/ChainRender.h"
#include "engine/RenderPostProcessing.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

constexpr auto busyWaitStep = std::chrono::milliseconds(30);

// A uniform number in −d…+d (53 random bits), d clamped to 0…1.
double spread(double deviation)
{
    // The result is −d + 2d · k / 2^53. For d = 0.25, k = 0 gives −0.25, k = 2^52 gives 0 and k =
    // 2^53 gives +0.25. A deviation that is not finite counts as 0, yet a random number is still
    // drawn, so the sequence of draws does not depend on the deviation.
    constexpr uint64_t steps = uint64_t { 1 } << 53;
    const double d = std::isfinite(deviation) ? std::clamp(deviation, 0.0, 1.0) : 0.0;
    const uint64_t k = systemRandom().uniformInclusive(steps);
    return -d + 2.0 * d * std::ldexp(static_cast<double>(k), -53);
}

int rounded(double value)
{
    // Converting NaN or a value beyond the range of int is undefined in C++, so the first becomes
    // 0 and the second is limited to a range that fits.
    return std::isfinite(value) ? static_cast<int>(std::clamp(std::round(value), -1e9, 1e9)) : 0;
}

void logLine(const std::string& name, const std::string& text)
{
    if (HostDiagnostics::isEnabled())
        HostDiagnostics::logCategory("instrument-render", name + text);
}

bool isSilent(const AudioBufferPtr& buffer)
{
    // A missing buffer or one without channels counts as silent; a peak exactly at the threshold
    // counts as sound.
    return !buffer || buffer->channelCount() < 1 || peakLevel(*buffer) < InstrumentNoteRenderer::silenceThreshold;
}

void showRenderAlert(const QString& title, const QString& text)
{
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath"))
        return;
    presentAlert(Alert(Alert::Style::warning, title, text));
}

void showFailureAlert(PluginModuleInstance& slot, const QString& name, const QString& reason)
{
    if (slot.midi().silentNoticeShown())
        return;
    // The notice about a silent instrument uses the same flag, so whichever comes first holds back
    // the other until the flag is cleared.
    slot.midi().setSilentNoticeShown(true);
    showRenderAlert(name + QStringLiteral(" could not make a sound"),
        name + QStringLiteral(" could not be rendered (") + reason
            + QStringLiteral("). Try loading it again, or choose another instrument. The Plugin Manager (Settings) "
                             "lists plugins that do not work, with the reason."));
}

// What one render plays.
struct NotePlan {
    // Pitch and velocity serve a single note; a sequence takes only the transposition.
    int pitch = 60;
    int velocity = 100;
    int transpose = 0;
};

// A render whose sound is not a number fails: it must never be played or drawn.
// Called on a render thread.
AudioBufferPtr finiteOrThrow(AudioBufferPtr buffer)
{
    if (buffer && !allSamplesFinite(*buffer))
        throw NonFiniteOutputError();
    return buffer;
}

// Starts one render of the note or the sequence on a render thread; the future
// throws what the job throws, and NonFiniteOutputError for a sound that is not
// a number. Not a coroutine, so that the closures own copies of what they use.
QFuture<AudioBufferPtr> renderOnce(std::shared_ptr<NoteRenderJob> job, const PluginModuleInstance& slot,
    NotePlan plan, double tempo, double maxSeconds)
{
    if (slot.midi().usesMIDISequence()) {
        // The event list is built before the work goes to the pool, so the closure does not need
        // the slot.
        const NoteEventList list
            = slot.midiSequence()->noteEvents(plan.transpose, slot.midi().midiLoop(), 60.0 / tempo, maxSeconds);
        return RenderThreadPool::run([job, list, tempo, maxSeconds] {
            AudioBufferPtr buffer
                = job->renderEvents(list.events, list.seconds, tempo, InstrumentNoteRenderer::sampleRate);
            // The limit is counted at the buffer's own rate, which need not be the one asked for:
            // 10 seconds at 44,100 Hz allow 441,000 frames. Shorter sounds stay as they are.
            const int64_t longest = wholeFrames(maxSeconds, buffer ? buffer->sampleRate() : 0.0);
            if (buffer && buffer->frameLength() > longest)
                buffer = truncateWithFade(buffer, longest, cutFadeSeconds);
            return finiteOrThrow(std::move(buffer));
        });
    }
    const LFOSyncValue& length = slot.midi().noteLength();
    // A whole note is four beats of 60 / tempo seconds. Exponent −2 with factor 1 at tempo 120
    // gives 0.25 · 4 · 0.5 = 0.5 seconds. The maximum limits the length handed to the job; the
    // resulting buffer is not cut here as it is for a sequence.
    const double seconds = std::min(maxSeconds,
        std::ldexp(1.0, length.exponent) * noteLengthFactor(length.kind) * 4.0 * 60.0 / tempo);
    return RenderThreadPool::run([job, plan, seconds, tempo] {
        return finiteOrThrow(
            job->renderNote(plan.pitch, plan.velocity, seconds, tempo, InstrumentNoteRenderer::sampleRate));
    });
}

// One render, or none after a failure was reported (console, diagnostics, alert).
QCoro::Task<std::optional<AudioBufferPtr>> renderOrReport(std::shared_ptr<NoteRenderJob> job,
    PluginModuleInstance& slot, NotePlan plan, double tempo, double maxSeconds)
{
    std::string failure;
    try {
        // A null buffer comes back as a present value holding null, which renderWith treats as
        // silence. Only an exception leads to the empty result below.
        co_return co_await renderOnce(job, slot, plan, tempo, maxSeconds);
    } catch (...) {
        failure = renderFailureReason(std::current_exception()).value_or("an unknown failure");
    }
    const std::string name = slot.displayName();
    std::printf("Instrument render failed for %s: %s\n", name.c_str(), failure.c_str());
    std::fflush(stdout);
    logLine(name, ": the render threw " + failure + " (path 3)");
    showFailureAlert(slot, QString::fromStdString(name), QString::fromStdString(failure));
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<SoundItem>> InstrumentNoteRenderer::render(std::shared_ptr<PluginModuleInstance> slot,
    std::vector<LFOCurve> lfoCurves, bool evolve, double deviation)
{
    // The empty check means this render is never dropped as unwanted.
    return renderWith(std::move(slot), std::move(lfoCurves), evolve, deviation, {});
}

QCoro::Task<std::optional<SoundItem>> InstrumentNoteRenderer::renderVariant(
    std::shared_ptr<PluginModuleInstance> slot, std::vector<LFOCurve> lfoCurves, bool evolve, double deviation,
    StillWanted isStillWanted)
{
    return renderWith(std::move(slot), std::move(lfoCurves), evolve, deviation,
        isStillWanted ? std::move(isStillWanted) : StillWanted([] { return true; }));
}

QCoro::Task<std::optional<SoundItem>> InstrumentNoteRenderer::renderWith(std::shared_ptr<PluginModuleInstance> slot,
    std::vector<LFOCurve> lfoCurves, bool evolve, double deviation, StillWanted isStillWanted)
{
    // Several callers may wake here, so each looks at the flag again. Nothing suspends between
    // leaving this loop and setting the flag, which keeps renders apart as long as all callers
    // share one thread.
    while (isBusy_)
        co_await QCoro::sleepFor(busyWaitStep);
    // Asked after the wait, since the wish for this render may have gone while another one was
    // running.
    if (isStillWanted && !isStillWanted())
        co_return std::nullopt;
    if (!slot)
        co_return std::nullopt;
    isBusy_ = true;
    // Clears the flag on every way out, including an exception; otherwise later callers would wait
    // forever. It refers to a member, so the renderer must outlive this coroutine.
    struct ClearBusy {
        bool& busy;
        ~ClearBusy() { busy = false; }
    } clearBusy { isBusy_ };

    const std::string name = slot->displayName();
    const QString title = QString::fromStdString(name);
    std::vector<uint64_t> parameterIDs;
    if (evolve) {
        for (const TrackedParameter& parameter : slot->trackedParameters())
            if (parameter.isIncluded)
                parameterIDs.push_back(parameter.id);
    }
    // The local shared pointer keeps the backend alive across the awaits, even if the slot lets go
    // of it meanwhile.
    const std::shared_ptr<PluginBackend> backend = slot->backend();
    if (!backend) {
        logLine(name, ": gave nothing because the slot has no backend (nil path 1)");
        co_return std::nullopt;
    }
    const double jobDeviation = evolve ? deviation : 0.0;
    const ModulationSetup modulation = slot->tracking().modulationSetup(lfoCurves, 60.0 / Tempo::shared().bpm());
    const std::shared_ptr<NoteRenderJob> job
        = co_await backend->makeNoteRenderJob(parameterIDs, jobDeviation, modulation);
    if (!job) {
        logLine(name,
            ": gave nothing because prepareForNoteRender returned nil (nil path 2; the backend's own line says which "
            "part)");
        showFailureAlert(*slot, title, QStringLiteral("the plugin could not be prepared"));
        co_return std::nullopt;
    }

    NotePlan plan { rounded(slot->midi().notePitch()), rounded(slot->midi().noteVelocity()),
        rounded(slot->midi().midiTranspose()) };
    // Deviation 0.1 moves pitch by up to 12.7, so 60 ends between 47 and 73, and velocity by up to
    // 12.6, so 100 ends between 87 and 113. Velocity stops at 1 because a MIDI note-on with
    // velocity 0 means note-off.
    if (evolve) {
        if (slot->midi().evolvePitch())
            plan.pitch = std::clamp(rounded(plan.pitch + spread(deviation) * 127.0), 0, 127);
        if (slot->midi().evolveVelocity())
            plan.velocity = std::clamp(rounded(plan.velocity + spread(deviation) * 126.0), 1, 127);
    }

    // Read once, so retries use the same tempo and length limit as the first try.
    const double tempo = Tempo::shared().bpm();
    const double maxSeconds = AppSettings::maxFileSeconds();
    co_await job->prepareToRender(sampleRate, tempo);
    // A sequence ignores the pitch drawn above, so its transposition gets a draw of its own:
    // deviation 0.25 shifts it by up to 12 semitones. This must come before the plan is passed by
    // value to the render.
    if (evolve && slot->midi().evolvePitch() && slot->midi().usesMIDISequence())
        plan.transpose = std::clamp(plan.transpose + rounded(spread(deviation) * 48.0), -48, 48);

    std::optional<AudioBufferPtr> buffer = co_await renderOrReport(job, *slot, plan, tempo, maxSeconds);
    if (!buffer)
        co_return std::nullopt;

    if (!slot->midi().instrumentStartJudged()) {
        // Retries reuse the job and the plan, so they play the same note again after each delay.
        // The slot is marked as judged even if the last try was silent, and later renders then
        // make a single attempt. A failed try returns before the mark is set.
        for (const std::chrono::milliseconds delay : silentRetryDelays) {
            if (!isSilent(*buffer))
                break;
            co_await QCoro::sleepFor(delay);
            if (isStillWanted && !isStillWanted())
                break;
            buffer = co_await renderOrReport(job, *slot, plan, tempo, maxSeconds);
            if (!buffer)
                co_return std::nullopt;
        }
        slot->midi().setInstrumentStartJudged(true);
    }

    // The notice does not end the render: the silent sound is still returned.
    if (isSilent(*buffer) && !slot->midi().silentNoticeShown()) {
        slot->midi().setSilentNoticeShown(true);
        showRenderAlert(title + QStringLiteral(" gave no sound"),
            title
                + QStringLiteral(" did not make any sound for this note. Some instruments need a sound or preset to "
                                 "be chosen first, or play other notes (a drum machine puts its sounds on different "
                                 "keys). Open the instrument's window (double-click its name), choose a sound, and "
                                 "try again."));
    }

    SoundItem item;
    item.plainTitle = title;
    item.rootTitle = title;
    item.buffer = *buffer;
    // The DNA takes the job's starting values and the note as played, after any variation, rather
    // than the slot's note settings.
    item.dna.slotEntries.push_back(DNA::Slot::capture(*slot, DNA::Role::instrument, job->startingValues()));
    item.dna.note = DNA::Note { plan.pitch, plan.velocity, plan.transpose };
    co_return item;
}
