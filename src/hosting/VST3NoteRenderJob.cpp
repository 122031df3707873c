/*
 * Renders note events through a plug-in instance that the job has to itself. make turns a job
 * source into that instance plus the parameter values it started from, or logs why it could not.
 * prepareToRender sets the instance up on a render thread ahead of time, and renderEvents makes
 * sure of the preparation before it uses the plug-in. Rendering queues the modulated values, plays
 * the silent pre-roll, and then lets renderInstrumentInBlocks drive the plug-in through three
 * callbacks: note on, note off and audio.
 */
#include "hosting/VST3NoteRenderJob.h"

#include "chain/BufferOperations.h"
#include "core/HostDiagnostics.h"
#include "core/PluginWork.h"
#include "core/RenderContext.h"
#include "core/RenderThreadPool.h"
#include "engine/OfflinePluginRendering.h"
#include "engine/PluginRenderError.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3RenderInstance.h"
#include "hosting/VST3RenderJobSource.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace {

void logFailure(const VST3RenderJobSource& source, const char* text)
{
    if (HostDiagnostics::isEnabled())
        HostDiagnostics::logCategory("instrument-render", source.pluginName() + text);
}

// Pitch 130 becomes 127 and -3 becomes 0, so the narrowing to 16 bits loses nothing.
int16_t notePitch(int64_t pitch)
{
    return static_cast<int16_t>(std::clamp<int64_t>(pitch, 0, 127));
}

// Frame of an event: the nearest whole frame (halves away from zero), never before 0.
int64_t eventFrame(double seconds, double sampleRate)
{
    // 0.5 s at 48000 Hz gives frame 24000. A NaN or infinite product gives 0, because converting
    // it to an integer would be undefined.
    const double frame = std::round(seconds * sampleRate);
    return std::isfinite(frame) && frame > 0 ? static_cast<int64_t>(frame) : 0;
}

} // namespace

std::shared_ptr<VST3NoteRenderJob> VST3NoteRenderJob::make(const VST3RenderJobSource& source,
    const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation)
{
    if (!source.isInstrument()) {
        logFailure(source, " (VST3): not an instrument backend");
        return nullptr;
    }
    std::map<uint64_t, double> startingValues;
    VST3RenderInstance::Failure failure {};
    std::unique_ptr<VST3RenderInstance> instance
        = VST3RenderInstance::make(source, parameterIDs, deviation, modulation, startingValues, failure);
    if (!instance) {
        switch (failure) {
        case VST3RenderInstance::Failure::noComponentState:
            logFailure(source, " (VST3): the component state of the editor instance gave nothing");
            break;
        case VST3RenderInstance::Failure::noInstance:
            logFailure(source, " (VST3): the second (render) instance could not be made");
            break;
        case VST3RenderInstance::Failure::stateRefused:
            logFailure(source, " (VST3): loading the component state into the render instance failed");
            break;
        }
        return nullptr;
    }
    return std::make_shared<VST3NoteRenderJob>(std::move(instance), std::move(startingValues));
}

VST3NoteRenderJob::VST3NoteRenderJob(std::unique_ptr<VST3RenderInstance> instance,
    std::map<uint64_t, double> startingValues)
    : instance_(std::move(instance))
    , startingValues_(std::move(startingValues))
{
}

// Defined here because the header only forward-declares VST3RenderInstance, and unique_ptr needs
// the complete type to delete it.
VST3NoteRenderJob::~VST3NoteRenderJob() = default;

QCoro::Task<> VST3NoteRenderJob::prepareToRender(double sampleRate, double tempo)
{
    // A statement of its own: see RenderThreadPool::run.
    QFuture<void> preparing
        = RenderThreadPool::run([instance = instance_.get(), sampleRate, tempo] {
              // The instance is captured as a raw pointer, which is why the job has to outlive
              // this work.
              const PluginWork::Scope work(PluginWork::Kind::renderingNote, instance->host().workPlugin());
              instance->prepare(sampleRate, tempo);
          });
    co_await preparing;
}

AudioBufferPtr VST3NoteRenderJob::renderEvents(const std::vector<NoteEvent>& events, double seconds, double tempo,
    double sampleRate)
{
    // The negated comparison also catches NaN; infinity passes it and needs the second test.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        throw PluginRenderError::couldNotAllocateOutputBuffer();
    const PluginWork::Scope rendering(PluginWork::Kind::renderingNote, instance_->host().workPlugin());
    instance_->ensurePrepared(sampleRate, tempo);
    // Read after the preparation, since a plug-in's latency can depend on the sample rate.
    const int64_t latency = instance_->latencyFrames();
    VST3PluginHost& host = instance_->host();
    // Queued before the pre-roll, so that the values for position 0 are waiting when the plug-in
    // processes its first silent block, ahead of any note.
    instance_->queueModulatedValues(0, sampleRate);

    constexpr int32_t block = VST3RenderInstance::blockFrames;
    std::vector<float> scratchLeft(block, 0.0f);
    std::vector<float> scratchRight(block, 0.0f);
    // A pre-roll of 10000 frames runs as blocks of 4096, 4096 and 1808. The output lands in the
    // scratch buffers, which each block overwrites and nothing here reads.
    for (int64_t left = wholeFrames(notePreRollSeconds(), sampleRate); left >= 1;) {
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(left, block));
        RenderContext::throwIfCancelled();
        const RenderContext::PluginCall preRolling;
        if (!host.processInstrumentLeftOut(scratchLeft.data(), scratchRight.data(), frames))
            throw PluginRenderError::renderFailed();
        left -= frames;
    }

    std::vector<TimedNoteEvent> timed;
    timed.reserve(events.size());
    for (const NoteEvent& event : events)
        timed.push_back({ eventFrame(event.time, sampleRate), event });

    int64_t position = 0;
    size_t nextEvent = 0;
    // Counts the frames given to the audio callback. It starts at 0 after the pre-roll, so
    // modulation positions are measured from the first rendered frame and the pre-roll does not
    // shift them.
    int64_t samplePosition = 0;
    return renderInstrumentInBlocks(AudioFormat { sampleRate, 2 }, wholeFrames(seconds, sampleRate), latency, block,
        position, nextEvent, timed,
        [&](int64_t pitch, int64_t velocity) {
            // Velocity 127 gives 1.0 and 64 about 0.504.
            const double level = std::clamp(static_cast<double>(velocity) / 127.0, 0.0, 1.0);
            host.sendNoteOn(notePitch(pitch), static_cast<float>(level));
        },
        [&](int64_t pitch, int64_t) { host.sendNoteOff(notePitch(pitch)); },
        [&](int64_t frameCount, float* left, float* right) {
            // One call may be split into pieces; offset places each piece within this call's
            // channel buffers, while samplePosition places the whole call within the render.
            instance_->processPieces(
                samplePosition, frameCount,
                [&](int64_t offset, int32_t frames) {
                    return host.processInstrumentLeftOut(left + offset, right + offset, frames);
                },
                sampleRate);
            samplePosition += frameCount;
        });
}
