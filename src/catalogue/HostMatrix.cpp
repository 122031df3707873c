/*
 * Puts one plug-in through a numbered series of checks and prints a verdict line for each. A text
 * spec becomes a descriptor, the descriptor becomes a backend, and one Run value carries that
 * backend and its render job through steps 2 to 5, whose order matters; the load-unload and window
 * steps make instances of their own. The steps are coroutines whose waits keep the event loop
 * running, while the renders go to a thread pool and come back as a buffer or a caught exception.
 * Verdicts pass through reportStep, which also remembers a failure for anyStepFailed. A shorter
 * path, runClassCheck, does only loading, preparing and processing.
 */
#include "catalogue/HostMatrix.h"

#include "catalogue/PluginProbe.h"
#include "catalogue/ProtocolLines.h"
#include "chain/ModulationSetup.h"
#include "chain/NonFiniteOutputError.h"
#include "chain/NoteRenderJob.h"
#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "chain/PluginRenderJob.h"
#include "core/HostDiagnostics.h"
#include "core/RenderThreadPool.h"
#include "engine/ChainRender.h"
#include "engine/OfflinePluginRendering.h"
#include "engine/RenderPostProcessing.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/audiounit/AudioUnitComponent.h"
#include "hosting/audiounit/AudioUnitComponentManager.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <numbers>

#include <sys/resource.h>
#include <unistd.h>

namespace HostMatrix {
namespace {

using namespace std::chrono_literals;

// Set by reportStep on a "fail" and not cleared again, so it speaks for every run made in this
// process, not just the latest one.
bool anyFailure = false;
// The bridge instances of the last second-instance state test; they outlive the
// step on purpose (a plug-in that misbehaves only while another instance lives
// shows it in the later steps). Main thread.
std::vector<std::shared_ptr<VST3PluginHost>> stateTestHosts;

constexpr double matrixSampleRate = 44100.0;
constexpr double matrixTempo = 120.0;
// Linear amplitude, about -120 dB relative to full scale. A peak strictly below it counts as
// silence, both for the retries of an instrument and for the verdict of the process step.
constexpr float silenceThreshold = 1e-6F;

// Keeps an unset variable (none) apart from one set to empty text. The value is copied into a
// string, so the result does not depend on the environment staying unchanged.
std::optional<std::string> environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// An unset variable and one that is not a whole number both give none, so callers fall back the
// same way: MATRIX_PITCH=abc plays pitch 60, just as leaving it out does.
std::optional<long long> environmentWholeNumber(const char* name)
{
    const std::optional<std::string> text = environmentText(name);
    return text ? wholeNumber(*text) : std::nullopt;
}

std::optional<double> environmentDecimal(const char* name)
{
    const std::optional<std::string> text = environmentText(name);
    return text ? decimalNumber(*text) : std::nullopt;
}

// The buffer holds 255 characters and the end mark; longer text is cut, not overrun. Text of
// unknown length, such as parameter names, is therefore joined on outside this call. The values go
// through C variable arguments, so each must match its format letter exactly: a std::string cannot
// be passed, and a size_t meant for %d is cast to int first.
std::string formatted(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A wait on the main thread that keeps the event loop running.
QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

// Rounds to the nearest whole millisecond: 0.25 s gives 250 ms, and 0.0004 s gives 0 ms.
std::chrono::milliseconds milliseconds(double seconds)
{
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

// Accepts decimal digits only, and the whole text must be used up. A sign, a trailing character as
// in "12x", letters, empty text and values above 4294967295 all give none.
std::optional<uint32_t> unsignedCode(std::string_view text)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            text += separator;
        text += parts[index];
    }
    return text;
}

// What one run holds from step to step. Main thread.
struct Run {
    // The steps get this struct by reference across their waits. That works because it lives in
    // the coroutine frame of runHostMatrix or runClassCheck, which awaits each step before going
    // on.
    PluginDescriptor descriptor;
    bool isInstrument = false;
    bool quick = false;
    bool withWindows = false;
    std::shared_ptr<PluginBackend> backend;
    // At most one of the two jobs is set: noteJob for an instrument, renderJob for an effect. Both
    // stay null when the backend gave no job, and the process step then reports that.
    std::shared_ptr<NoteRenderJob> noteJob;
    std::shared_ptr<PluginRenderJob> renderJob;
    // Only chooses the wording and verdict of reports. The process step looks at the jobs
    // themselves, so it still renders when this is false but a job was made.
    bool prepared = false;
    // What the last render that gave nothing threw.
    std::exception_ptr renderFailure;
    int pitch = 60;
    int velocity = 100;
    double noteSeconds = 1.0;
    AudioBufferPtr processed;
};

// Makes the render job that stepProcess uses later, so it has to run before that step. The verdict
// needs both halves: an editor instance that was running on entry and a job that was made.
QCoro::Task<> stepPrepare(Run& run)
{
    // Has to be read before the next line, which switches the editor audio off and would make the
    // answer meaningless. runHostMatrix switched it on and waited 300 ms before this step.
    const bool editorPrepared = run.backend->editorIsRunning();
    run.backend->setEditorAudioRunning(false);
    if (run.isInstrument)
        run.noteJob = co_await run.backend->makeNoteRenderJob({}, 0.0, ModulationSetup {});
    else
        run.renderJob = run.backend->makeRenderJob({}, 0.0, ModulationSetup {});
    const bool jobMade = run.noteJob || run.renderJob;
    run.prepared = editorPrepared && jobMade;
    reportStep(2, "prepare", run.prepared ? "ok" : "fail",
        std::string("editor instance ") + (editorPrepared ? "prepared" : "NOT prepared") + "; "
            + (jobMade ? "render instance ok" : "render instance: nil"));
}

// Moves a state directly between two fresh hosts, without the backend. "second-full" uses the full
// state and "second-component" the component state only. Any other "second-" mode still makes both
// instances but moves no state, so it is reported as a failure.
void stepStateSecondInstance(const Run& run, const std::string& mode)
{
    // std::get throws when the descriptor holds another kind of source; stepState calls this only
    // after checking that it is a VST3 one.
    const auto& source = std::get<PluginDescriptor::VST3Source>(run.descriptor.source);
    const std::string path = source.bundleURL.toLocalFile().toStdString();
    const std::string classID = source.classID.value_or("");
    std::shared_ptr<VST3PluginHost> first = VST3PluginHost::hostWithBundlePath(path, run.isInstrument, classID);
    std::shared_ptr<VST3PluginHost> second = VST3PluginHost::hostWithBundlePath(path, run.isInstrument, classID);
    std::vector<std::shared_ptr<VST3PluginHost>> made;
    for (const auto& host : { first, second })
        if (host)
            made.push_back(host);
    // The assignment releases the hosts of an earlier test and keeps those of this one alive past
    // the end of the step. Hosts that could not be made were left out above, so the list holds no
    // null.
    stateTestHosts = std::move(made);

    bool passed = false;
    if (mode == "second-full" || mode == "second-component") {
        const bool full = mode == "second-full";
        const std::optional<QByteArray> blob
            = first ? (full ? first->saveState() : first->saveComponentState()) : std::nullopt;
        if (blob && second)
            passed = full ? second->loadState(*blob) : second->loadComponentState(*blob);
    }
    reportStep(3, "state", passed ? "ok" : "fail", mode + " (MATRIX_STATE_MODE)");
}

// Saves the state of the running backend, loads it into a second backend and compares parameter
// values. MATRIX_STATE_MODE shortens this: "skip" does nothing, "export" only saves, and a
// "second-" mode uses bare VST3 hosts. A quick run is always "skip", whatever the variable says.
QCoro::Task<> stepState(const Run& run)
{
    const std::string mode = run.quick ? "skip" : environmentText("MATRIX_STATE_MODE").value_or("full");
    if (mode == "skip") {
        reportStep(3, "state", "skip", "left out (MATRIX_STATE_MODE)");
        co_return;
    }
    // For a plug-in that is not VST3 a "second-" mode does not apply, and control falls through to
    // the full save, load and compare below.
    if (mode.starts_with("second-") && std::holds_alternative<PluginDescriptor::VST3Source>(run.descriptor.source)) {
        stepStateSecondInstance(run, mode);
        co_return;
    }
    std::optional<QByteArray> state = run.backend->saveState();
    if (mode == "export") {
        reportStep(3, "state", state ? "ok" : "fail", "only saved (MATRIX_STATE_MODE)");
        co_return;
    }
    static constexpr std::string_view noSecond = "no state could be saved, or no second instance could be made";
    if (!state) {
        reportStep(3, "state", "fail", noSecond);
        co_return;
    }
    // Declared outside the try block so that a thrown error and a null result end alike: both
    // leave it null and are reported by the check after it.
    std::shared_ptr<PluginBackend> second;
    try {
        second = co_await makePluginBackend(run.descriptor);
    } catch (const std::exception&) {
    }
    if (!second) {
        reportStep(3, "state", "fail", noSecond);
        co_return;
    }
    if (!second->loadState(*state)) {
        reportStep(3, "state", "fail",
            "the second instance refused the state (" + std::to_string(state->size()) + " bytes)");
        co_return;
    }
    static constexpr size_t comparedAtMost = 3000;
    static constexpr size_t writtenAtMost = 3;
    std::vector<PluginParameterInfo> parameters = run.backend->parameters();
    // Caps the work for plug-ins with very many parameters: of 5000, the first 3000 are looked at.
    // A shorter list keeps its length, because the smaller of the two sizes is taken.
    parameters.resize(std::min(parameters.size(), comparedAtMost));
    int differences = 0;
    std::vector<std::string> written;
    for (const PluginParameterInfo& parameter : parameters) {
        const std::optional<double> mine = run.backend->normalizedValue(parameter.id);
        if (!mine)
            continue;
        const std::optional<double> theirs = second->normalizedValue(parameter.id);
        // Values up to 0.001 apart count as equal, which allows for rounding on the way through
        // the state: 0.5000 against 0.5008 passes, 0.5000 against 0.5020 is a difference. A
        // parameter that the second instance gives no value for is passed over, not counted.
        if (!theirs || std::abs(*mine - *theirs) <= 0.001)
            continue;
        ++differences;
        // Every difference is counted, but only the first three are spelled out, which keeps the
        // line short.
        if (written.size() < writtenAtMost)
            written.push_back(parameter.name + formatted(" %.4f\u2192%.4f", *mine, *theirs));
    }
    std::string detail = std::to_string(state->size()) + " bytes; " + std::to_string(parameters.size())
        + " parameters compared, " + std::to_string(differences) + " differ";
    if (!written.empty())
        detail += " (" + joined(written, "; ") + ")";
    reportStep(3, "state", differences == 0 ? "ok" : "fail", detail);
}

// Prints the step's line; the caller switches the editor audio off after it.
QCoro::Task<> measureParameter(const Run& run, std::optional<long long> index)
{
    if (run.quick) {
        reportStep(4, "parameter", "skip", "quick check");
        co_return;
    }
    // This list must outlive the wait further down, since a reference to one of its entries is
    // used again after it.
    const std::vector<PluginParameterInfo> parameters = run.backend->parameters();
    const long long position = index.value_or(0);
    // A negative index names no parameter, like one past the end.
    const std::optional<double> before = position >= 0 && static_cast<unsigned long long>(position) < parameters.size()
        ? run.backend->normalizedValue(parameters[static_cast<size_t>(position)].id)
        : std::nullopt;
    if (!before) {
        reportStep(4, "parameter", "skip", "the plugin offers no parameters");
        co_return;
    }
    const PluginParameterInfo& parameter = parameters[static_cast<size_t>(position)];
    // Picks a target on the other side of the middle, so the value has to move by at least 0.25
    // and a plug-in that ignores the change cannot pass by chance. A value of 0.3 is sent to 0.75,
    // one of 0.5 to 0.25.
    const double target = *before < 0.5 ? 0.75 : 0.25;
    run.backend->setNormalizedValue(parameter.id, target);
    co_await pause(100ms);
    const std::optional<double> after = run.backend->normalizedValue(parameter.id);
    // Three outcomes. With a start of 0.3 and a target of 0.75, reading back 0.74 is ok. Reading
    // back 0.667 is a warning, since the value moved but landed 0.05 or more away, as a stepped
    // parameter does. Still reading 0.3, or reading nothing, is a failure.
    if (after && std::abs(*after - target) < 0.05)
        reportStep(4, "parameter", "ok",
            parameter.name + formatted(": %.3f \u2192 %.3f read back %.3f", *before, target, *after));
    else if (after && std::abs(*after - *before) > 1e-6)
        reportStep(4, "parameter", "warn",
            parameter.name + formatted(": set %.3f, read back %.3f (probably snapped)", target, *after));
    else
        reportStep(4, "parameter", "fail",
            parameter.name + formatted(": set %.3f, read back ", target)
                + (after ? formatted("%.3f", *after) : std::string("nothing")));
}

// Wraps the measurement so that the editor audio is switched off again whichever way
// measureParameter returns. MATRIX_STEP4_OPEN=1 switches it on for the measurement; otherwise it
// stays off, as stepPrepare left it.
QCoro::Task<> stepParameter(const Run& run)
{
    const std::optional<long long> index = environmentWholeNumber("MATRIX_PARAM_INDEX");
    const bool editorAudio = environmentText("MATRIX_STEP4_OPEN") == "1";
    if (editorAudio) {
        run.backend->setEditorAudioRunning(true);
        co_await pause(200ms);
    }
    co_await measureParameter(run, index);
    if (editorAudio)
        run.backend->setEditorAudioRunning(false);
}

void reportProcessed(const AudioBufferPtr& buffer, std::chrono::steady_clock::time_point start)
{
    const BufferAnalysis analysis = analyseBuffer(buffer.get());
    // A sample rate of 0 would divide by zero, so it counts as no audio. Normally 44100 frames at
    // 44100 Hz read as 1.00 s.
    const double audioSeconds = buffer->sampleRate() > 0
        ? static_cast<double>(buffer->frameLength()) / buffer->sampleRate()
        : 0.0;
    const std::string measure = formatted(
        "%.2f s of audio in %.2f s; peak %.5f", audioSeconds, secondsSince(start), static_cast<double>(analysis.peak));
    // Must come before the silence test. Non-finite samples are left out of the peak, so a buffer
    // full of them could otherwise be reported as silent and lose the marker for unusable sound.
    if (!analysis.finite)
        reportStep(5, "process", "fail",
            std::string(PluginProbe::unusableSoundMarker) + NonFiniteOutputError::reason + "; " + measure);
    else if (analysis.peak < silenceThreshold)
        reportStep(5, "process", "fail", "completely silent; " + measure);
    else
        reportStep(5, "process", "ok", measure);
}

// A failure that every render of the plug-in meets, whatever it is given.
bool failsEveryRender(std::exception_ptr failure)
{
    // Rethrowing a null exception pointer is not allowed, so the case without a failure is
    // answered first.
    if (!failure)
        return false;
    try {
        // An exception_ptr does not reveal its type; throwing it again and catching by type is the
        // way to look inside. Errors of other types are swallowed here, because they only mean
        // "not a failure of every render".
        std::rethrow_exception(failure);
    } catch (const PluginRenderError& error) {
        return error.kind() == PluginRenderError::Kind::latencyTooLong;
    } catch (...) {
    }
    return false;
}

// Puts the marker for unusable sound in front only when a further render could not go better.
// Other failures get plain text, which tells a render that gave nothing from a missing render
// instance by run.prepared.
void reportNoSound(const Run& run)
{
    if (failsEveryRender(run.renderFailure))
        reportStep(5, "process", "fail",
            std::string(PluginProbe::unusableSoundMarker) + renderFailureReason(run.renderFailure).value_or(""));
    else
        reportStep(5, "process", "fail", run.prepared ? "the render gave nothing (threw, or nil)" : "no render instance");
}

// A missing buffer counts as silent too, so a caller may pass the result of a failed render
// without checking it.
bool isSilent(const AudioBufferPtr& buffer)
{
    return !buffer || analyseBuffer(buffer.get()).peak < silenceThreshold;
}

// Needs a job that is already prepared; stepProcess sees to that. The clock started before this
// call, so a warm-up and the waits between retries are part of the render time that is printed.
QCoro::Task<> renderInstrument(Run& run, std::chrono::steady_clock::time_point start)
{
    if (const std::optional<double> warmUp = environmentDecimal("MATRIX_WARMUP_SECONDS"); warmUp && *warmUp > 0)
        co_await pause(milliseconds(*warmUp));
    const AudioBufferPtr first
        = co_await renderNoteDetached(run.noteJob, run.pitch, run.velocity, run.noteSeconds, &run.renderFailure);
    if (!first) {
        reportNoSound(run);
        co_return;
    }
    AudioBufferPtr current = first;
    // Gives a plug-in that still loads its sounds more time. A silent result is rendered again
    // after 0.5, 1 and 2 s, so there are at most four renders and 3.5 s of waiting. The first
    // audible one ends the loop. A quick run or MATRIX_RETRY=0 judges the first render alone.
    if (!run.quick && environmentText("MATRIX_RETRY") != "0") {
        for (const std::chrono::milliseconds wait : { 500ms, 1000ms, 2000ms }) {
            if (!isSilent(current))
                break;
            co_await pause(wait);
            const AudioBufferPtr again
                = co_await renderNoteDetached(run.noteJob, run.pitch, run.velocity, run.noteSeconds);
            // A retry that gives nothing falls back to the first buffer, so current is never null
            // when it is reported below. The loop was entered because that buffer is silent, so
            // the fallback still leads to another retry or to a "completely silent" verdict.
            current = again ? again : first;
        }
    }
    run.processed = current;
    reportProcessed(current, start);
}

// Optional: without MATRIX_NOTE_COUNT, with a count below 1 or for an effect it prints nothing.
// Each note gets a job of its own, made and released within one turn of the loop, and a failed
// note does not stop the series.
QCoro::Task<> stepNoteSeries(const Run& run)
{
    const std::optional<long long> count = environmentWholeNumber("MATRIX_NOTE_COUNT");
    if (!run.isInstrument || !count || *count < 1)
        co_return;
    int failures = 0;
    std::vector<std::string> peaks;
    for (long long note = 0; note < *count; ++note) {
        std::shared_ptr<NoteRenderJob> job = co_await run.backend->makeNoteRenderJob({}, 0.0, ModulationSetup {});
        if (!job) {
            ++failures;
            peaks.emplace_back("nil");
            continue;
        }
        co_await job->prepareToRender(matrixSampleRate, matrixTempo);
        // Cycles through three octaves: notes 0, 1 and 2 play pitches 48, 60 and 72, and note 3
        // starts again at 48.
        const int pitch = 48 + 12 * static_cast<int>(note % 3);
        const AudioBufferPtr buffer = co_await renderNoteDetached(job, pitch, 100, 0.5);
        if (!buffer) {
            ++failures;
            peaks.emplace_back("threw");
        } else {
            peaks.push_back(formatted("%.4f", static_cast<double>(peakLevel(*buffer))));
        }
    }
    reportStep(5, "notes", failures == 0 ? "ok" : "fail",
        std::to_string(*count) + " notes, peaks: " + joined(peaks, " "));
}

// An instrument plays a note, and an effect is fed one second of a test tone. The note series and
// the counters follow in every case, also after a failed render.
QCoro::Task<> stepProcess(Run& run)
{
    const auto start = std::chrono::steady_clock::now();
    if (run.noteJob) {
        co_await run.noteJob->prepareToRender(matrixSampleRate, matrixTempo);
        co_await renderInstrument(run, start);
    } else if (AudioBufferPtr tone = run.renderJob ? makeTestToneBuffer(1.0, matrixSampleRate) : nullptr) {
        // The job has to be prepared before it is handed to the pool. The failure is written into
        // the run, where reportNoSound reads it to choose its wording.
        run.renderJob->prepareToRender(matrixSampleRate);
        const AudioBufferPtr buffer = co_await renderInputDetached(run.renderJob, tone, &run.renderFailure);
        if (buffer) {
            run.processed = buffer;
            reportProcessed(buffer, start);
        } else {
            reportNoSound(run);
        }
    } else {
        reportNoSound(run);
    }
    co_await stepNoteSeries(run);
    if (const std::string counters = run.backend->diagnostics(); !counters.empty())
        ProtocolLines::writeLine("COUNTERS:" + counters);
}

// Writes the counts in the form ["first": 2, "other": 1]; an empty list becomes [:], so the field
// is never blank.
std::string liveInstancesText()
{
    const HostDiagnostics::LiveCounts counts = HostDiagnostics::liveInstances();
    if (counts.empty())
        return "[:]";
    std::vector<std::string> entries;
    for (const auto& [name, count] : counts)
        entries.push_back("\"" + name + "\": " + std::to_string(count));
    return "[" + joined(entries, ", ") + "]";
}

// Loads and releases the plug-in again and again, then compares thread count and resident memory
// with the values from before. The run's own backend stays loaded throughout and so is part of
// both readings.
QCoro::Task<> stepLoadUnload(const Run& run)
{
    static constexpr long long defaultCycles = 50;
    // A negative count makes no cycle, like 0.
    const long long cycles = environmentWholeNumber("MATRIX_LOAD_COUNT").value_or(defaultCycles);
    const int threadsBefore = currentThreadCount();
    const long long memoryBefore = residentMegabytes();
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    for (long long cycle = 0; cycle < cycles; ++cycle) {
        try {
            // The backend is local to the try block, so each one is released before the pause and
            // before the next load. Keeping it longer would turn the test into one of many
            // instances living at once.
            std::shared_ptr<PluginBackend> backend = co_await makePluginBackend(run.descriptor);
            if (!backend)
                ++failures;
        } catch (const std::exception&) {
            ++failures;
        }
        co_await pause(5ms);
    }
    // Lets the event loop run on before the second readings, so that teardown finishing in this
    // time is not taken for a leak. The printed duration includes it: 50 cycles with 5 ms pauses
    // take at least 2.75 s.
    co_await pause(2500ms);
    const int threadsAfter = currentThreadCount();
    const long long memoryAfter = residentMegabytes();
    // Checked from worst to mildest, so a failed load hides the warnings. Going from 40 to 50
    // threads is still ok, 51 warns; memory may grow by 300 MB, and 301 warns.
    const char* result = failures > 0        ? "fail"
        : threadsAfter - threadsBefore > 10  ? "warn"
        : memoryAfter - memoryBefore >= 301  ? "warn"
                                             : "ok";
    reportStep(6, "load-unload", result,
        std::to_string(std::max(cycles, 0LL)) + "\u00d7 in " + formatted("%.1f", secondsSince(start)) + " s, "
            + std::to_string(failures) + " failed; threads " + std::to_string(threadsBefore) + "\u2192"
            + std::to_string(threadsAfter) + "; memory " + std::to_string(memoryBefore) + "\u2192"
            + std::to_string(memoryAfter) + " MB; live instances: " + liveInstancesText());
}

// The share of one core the whole process used during a wait of `duration`, in per cent.
QCoro::Task<double> measureCPUPercent(std::chrono::milliseconds duration)
{
    // Divides by the time that really passed, not by the requested duration, because a busy event
    // loop can wake late. 0.5 s of processor time in 2.0 s gives 25 per cent; several busy threads
    // together can exceed 100.
    const double cpuStart = processCPUSeconds();
    const auto start = std::chrono::steady_clock::now();
    co_await pause(duration);
    co_return (processCPUSeconds() - cpuStart) / secondsSince(start) * 100.0;
}

// The content size of the slot's editor window; 0 by 0 without one.
QSizeF editorContentSizeOf(const PluginModuleInstance& slot)
{
    return slot.editor().window() ? slot.editor().window()->contentSize() : QSizeF(0, 0);
}

// Closes the slot's editor window the way its close button does for an Audio
// Unit, and with the deferred teardown for any other plug-in.
void closeEditorForTest(PluginModuleInstance& slot)
{
    if (slot.isAudioUnit()) {
        if (slot.editor().window())
            slot.editor().window()->orderOut();
        slot.setEditorWindowOpen(false);
    } else {
        slot.closeEditorWindow(true);
    }
}

// The editor-window step: the plug-in in a slot as the application loads it, its
// window opened, asked by the plug-in for a new size and back, closed and
// reopened, with the CPU load measured open and closed. Windows appear only in a
// process that can show them (the windowed application of --with-windows).
QCoro::Task<> runEditorWindowTest(PluginDescriptor descriptor)
{
    // A slot of its own, separate from the backend of the earlier steps, so the plug-in is loaded
    // once more here.
    auto slot = std::make_unique<PluginModuleInstance>();
    co_await slot->load(descriptor, false);
    if (!slot->backend()) {
        reportStep(7, "window", "fail", "the slot did not load the plugin");
        co_return;
    }
    if (!slot->backend()->hasEditor()) {
        reportStep(7, "window", "skip", "the plugin has no window");
        co_return;
    }

    if (!slot->isEditorWindowOpen())
        slot->openEditorWindow();
    co_await pause(1000ms);
    const bool wasOpen = slot->isEditorWindowOpen();

    std::string resizeText;
    bool resizeOK = true;
    // Only a VST3 plug-in with an open window takes part in the resize test. For others resizeOK
    // stays true and no resize text is added, so the verdict rests on opening and closing alone.
    const auto* vst3 = dynamic_cast<const VST3PluginBackend*>(slot->backend().get());
    if (vst3 && slot->editor().window()) {
        const QSizeF start = editorContentSizeOf(*slot);
        // Asks for a size a little larger than the present one, then for the old one again:
        // 400x300 goes to 450x340 and back. The pauses let the event loop carry out each request
        // before the size is read.
        const QSizeF asked = start + QSizeF(50, 40);
        vst3->editorHost()->simulatePluginResizeRequest(asked.toSize());
        co_await pause(300ms);
        const QSizeF got = editorContentSizeOf(*slot);
        vst3->editorHost()->simulatePluginResizeRequest(start.toSize());
        co_await pause(300ms);
        const QSizeF back = editorContentSizeOf(*slot);
        resizeText = formatted("; resize %.0fx%.0f -> asked %.0fx%.0f got %.0fx%.0f, back %.0fx%.0f", start.width(),
            start.height(), asked.width(), asked.height(), got.width(), got.height(), back.width(), back.height());
        resizeOK = got == asked && back == start;
    }

    const double cpuOpen = co_await measureCPUPercent(2000ms);
    closeEditorForTest(*slot);
    co_await pause(300ms);
    // Read before the processor load is measured, and the load is measured before the window is
    // opened again; in another order the "closed" figure would include an open editor.
    const bool stillOpen = slot->isEditorWindowOpen();
    const double cpuClosed = co_await measureCPUPercent(2000ms);

    if (!slot->isEditorWindowOpen())
        slot->openEditorWindow();
    co_await pause(1000ms);
    const bool reopened = slot->isEditorWindowOpen();
    closeEditorForTest(*slot);

    ProtocolLines::writeLine(formatted("WINDOWCPU:window open %.1f%% of one core, closed %.1f%%", cpuOpen, cpuClosed));
    // Opening, closing and reopening decide between pass and failure. A wrong size after a resize
    // is only a warning, and only when those three worked.
    const char* result = (!wasOpen || stillOpen || !reopened) ? "fail" : resizeOK ? "ok" : "warn";
    reportStep(7, "window", result,
        std::string("opened ") + (wasOpen ? "true" : "false") + ", closed " + (stillOpen ? "false" : "true")
            + ", reopened " + (reopened ? "true" : "false") + resizeText);
    slot->unload();
}

// Four blocks of silence in (an effect) or of no notes (an instrument) into
// `left` and `right`; the results are not judged.
void processExperimentBlocks(VST3PluginHost& host, bool isInstrument, std::vector<float>& left, std::vector<float>& right)
{
    // The frame count comes from `left` alone, so `right` must be at least as long. Each block
    // overwrites the one before: with 512 frames, 2048 frames are processed and the last 512
    // remain.
    const auto frames = static_cast<int32_t>(left.size());
    for (int block = 0; block < 4; ++block) {
        if (isInstrument)
            host.processInstrumentLeftOut(left.data(), right.data(), frames);
        else
            host.processLeftIn(nullptr, nullptr, left.data(), right.data(), frames);
    }
}

// Does a first instance of a class still take a parameter value after a second
// instance was made and, by the experiment's name, given the first one's state
// ("process", "keep" and any other name but "create"), processed with ("process",
// "keep") and kept alive meanwhile ("keep")? A crash ends the process; the lines
// printed so far tell how far it got. Main thread.
QCoro::Task<> runInstanceExperiment(std::string name, std::string bundlePath, std::string classID, bool isInstrument)
{
    static constexpr int32_t blockFrames = 512;
    // The text parameters are taken by value because this coroutine suspends further down;
    // references to a caller's temporaries could dangle by then.
    const std::shared_ptr<VST3PluginHost> first = VST3PluginHost::hostWithBundlePath(bundlePath, isInstrument, classID);
    if (!first) {
        reportStep(1, "load", "fail", "no instance");
        co_return;
    }
    first->prepareWithSampleRate(matrixSampleRate, blockFrames, true, nullptr);
    std::vector<Steinberg::Vst::ParamID> parameterIDs;
    for (const VST3ParameterRecord& parameter : first->operableParameters())
        parameterIDs.push_back(parameter.id);
    if (parameterIDs.empty()) {
        reportStep(1, "load", "fail", "no parameter");
        co_return;
    }
    std::vector<float> left(blockFrames, 0.0F);
    std::vector<float> right(blockFrames, 0.0F);
    processExperimentBlocks(*first, isInstrument, left, right);
    first->setControllerValue(0.3, parameterIDs.front());
    reportStep(1, "experiment", "ok", "first value set before the second instance (" + name + ")");

    // Declared outside the block below so that "keep" can hold the second instance until the
    // function ends. In the other experiments the second instance is released at the end of that
    // block, before the pause.
    std::shared_ptr<VST3PluginHost> kept;
    if (std::shared_ptr<VST3PluginHost> second = VST3PluginHost::hostWithBundlePath(bundlePath, isInstrument, classID)) {
        if (name != "create")
            if (const std::optional<QByteArray> state = first->saveComponentState())
                second->loadComponentState(*state);
        if (name == "process" || name == "keep") {
            second->prepareWithSampleRate(matrixSampleRate, blockFrames, nullptr);
            processExperimentBlocks(*second, isInstrument, left, right);
        }
        if (name == "keep")
            kept = std::move(second);
    }
    co_await pause(100ms);
    // The point of the experiment: the first instance gets another value (0.3 before, 0.8 now)
    // after the second one came and perhaps went. The value is not read back; reaching the next
    // line is the result.
    first->setControllerValue(0.8, parameterIDs.front());
    reportStep(2, "experiment", "ok", "the second value was set on the first instance without a crash");
}

// Carries the outcome from the pool thread to the waiting coroutine. A null buffer with a failure
// means the render threw; a null buffer without one means it returned nothing.
struct DetachedRender {
    AudioBufferPtr buffer;
    std::exception_ptr failure;
};

// Writes the failure even when there is none, which clears what an earlier render left there. The
// pointer is used after the wait, so its target must live until this task has ended; null means
// the caller does not want it.
QCoro::Task<AudioBufferPtr> awaitDetached(QFuture<DetachedRender> rendering, std::exception_ptr* failure)
{
    const DetachedRender rendered = co_await rendering;
    if (failure)
        *failure = rendered.failure;
    co_return rendered.buffer;
}

} // namespace

// Not a coroutine itself: the render is handed to the pool during the call, and only the waiting
// is left to the returned task. The lambda holds its own share of the job, so the job stays alive
// while the render runs, even if the caller lets go of it.
QCoro::Task<AudioBufferPtr> renderNoteDetached(
    std::shared_ptr<NoteRenderJob> job, int pitch, int velocity, double seconds, std::exception_ptr* failure)
{
    QFuture<DetachedRender> rendering = RenderThreadPool::run([job, pitch, velocity, seconds]() -> DetachedRender {
        try {
            return { job->renderNote(pitch, velocity, seconds, matrixTempo, matrixSampleRate), nullptr };
        } catch (...) {
            // Caught on the pool thread and passed on as a value, so the awaiting side gets a null
            // buffer instead of an exception.
            return { nullptr, std::current_exception() };
        }
    });
    return awaitDetached(std::move(rendering), failure);
}

QCoro::Task<AudioBufferPtr> renderInputDetached(
    std::shared_ptr<PluginRenderJob> job, AudioBufferPtr input, std::exception_ptr* failure)
{
    QFuture<DetachedRender> rendering = RenderThreadPool::run([job, input]() -> DetachedRender {
        try {
            return { job->render(input), nullptr };
        } catch (...) {
            return { nullptr, std::current_exception() };
        }
    });
    return awaitDetached(std::move(rendering), failure);
}

// Turns the words of the command line into a descriptor: "vst3", path, class or "-", and kind; or
// "au", three codes and kind. Too few words, an unknown format or a code that is no decimal number
// gives none. A kind other than "instrument" counts as an effect, and extra words are ignored.
std::optional<PluginDescriptor> pluginDescriptorFromSpec(const PluginSpec& spec)
{
    if (spec.size() < 4)
        return std::nullopt;
    PluginDescriptor descriptor;
    if (spec[0] == "vst3") {
        const std::string& path = spec[1];
        // The id is built from the path alone, while the class goes only into the source below.
        // The name is the last path part without its extension: "/plugins/Reverb.vst3" is called
        // "Reverb".
        descriptor.id = "vst3:" + path;
        descriptor.name = std::filesystem::path(path).stem().string();
        descriptor.format = PluginDescriptor::Format::vst3;
        descriptor.source = PluginDescriptor::VST3Source {
            QUrl::fromLocalFile(QString::fromStdString(path)),
            spec[2] == "-" ? std::nullopt : std::optional<std::string>(spec[2]),
        };
        descriptor.kind = spec[3] == "instrument" ? PluginDescriptor::Kind::instrument : PluginDescriptor::Kind::effect;
        return descriptor;
    }
    if (spec[0] == "au") {
        if (spec.size() < 5)
            return std::nullopt;
        const std::optional<uint32_t> type = unsignedCode(spec[1]);
        const std::optional<uint32_t> subtype = unsignedCode(spec[2]);
        const std::optional<uint32_t> manufacturer = unsignedCode(spec[3]);
        if (!type || !subtype || !manufacturer)
            return std::nullopt;
        AudioComponentDescription pattern;
        pattern.componentType = *type;
        pattern.componentSubType = *subtype;
        pattern.componentManufacturer = *manufacturer;
        // Unlike a VST3 path, which is taken as given here, an Audio Unit has to be found by the
        // component manager. When several match, the first one is used.
        const auto components = AudioUnitComponentManager::shared().components(pattern);
        if (components.empty())
            return std::nullopt;
        const auto& component = components.front();
        descriptor.id = "au:" + std::to_string(*type) + ":" + std::to_string(*subtype) + ":"
            + std::to_string(*manufacturer);
        descriptor.name = component->name();
        descriptor.manufacturer = component->manufacturerName();
        descriptor.format = PluginDescriptor::Format::au;
        descriptor.source = PluginDescriptor::AudioUnitSource { component };
        descriptor.kind = spec[4] == "instrument" ? PluginDescriptor::Kind::instrument : PluginDescriptor::Kind::effect;
        return descriptor;
    }
    return std::nullopt;
}

// Runs the steps in their fixed order and returns early, with a failed step 1, when the plug-in
// cannot be found or loaded. Later steps run whatever the earlier ones reported, so one failure
// does not hide the rest.
QCoro::Task<> runHostMatrix(PluginSpec spec, bool withWindows)
{
    const std::optional<PluginDescriptor> descriptor = pluginDescriptorFromSpec(spec);
    if (!descriptor) {
        reportStep(1, "load", "fail", "no such plugin: " + joined(spec, " "));
        co_return;
    }
    Run run;
    run.descriptor = *descriptor;
    run.isInstrument = descriptor->kind == PluginDescriptor::Kind::instrument;
    run.withWindows = withWindows;
    // Has three effects in this function's steps: no state or parameter check, no retries of a
    // silent instrument, and an end after step 5 with only a "skip" line for step 6.
    run.quick = environmentText("MATRIX_QUICK") == "1";
    if (const std::optional<double> preRoll = environmentDecimal("MATRIX_PREROLL"))
        setNotePreRollSeconds(*preRoll);
    run.pitch = static_cast<int>(environmentWholeNumber("MATRIX_PITCH").value_or(60));
    run.velocity = static_cast<int>(environmentWholeNumber("MATRIX_VELOCITY").value_or(100));
    run.noteSeconds = environmentDecimal("MATRIX_NOTE_SECONDS").value_or(1.0);
    // An experiment replaces the normal steps altogether and applies to VST3 plug-ins only; for an
    // Audio Unit the variable is ignored and the usual run follows.
    if (const std::optional<std::string> experiment = environmentText("MATRIX_EXPERIMENT")) {
        if (const auto* source = std::get_if<PluginDescriptor::VST3Source>(&run.descriptor.source)) {
            co_await runInstanceExperiment(*experiment, source->bundleURL.toLocalFile().toStdString(),
                source->classID.value_or(""), run.isInstrument);
            co_return;
        }
    }

    const auto loadStart = std::chrono::steady_clock::now();
    try {
        run.backend = co_await makePluginBackend(run.descriptor);
    } catch (const std::exception& error) {
        reportStep(1, "load", "fail", error.what());
        co_return;
    }
    if (!run.backend) {
        reportStep(1, "load", "fail", "no backend");
        co_return;
    }
    const std::vector<PluginParameterInfo> parameters = run.backend->parameters();
    reportStep(1, "load", "ok",
        formatted("%.2f s; has window: %s; %d parameters", secondsSince(loadStart),
            run.backend->hasEditor() ? "yes" : "no", static_cast<int>(parameters.size())));
    if (const std::optional<long long> listed = environmentWholeNumber("MATRIX_LIST_PARAMS"); listed && *listed >= 1) {
        // Lists no more parameters than there are: asking for 100 of a plug-in with 12 prints 12
        // lines. The condition above keeps values below 1 away from this cast to an unsigned type.
        const size_t count = std::min(parameters.size(), static_cast<size_t>(*listed));
        for (size_t index = 0; index < count; ++index)
            ProtocolLines::writeLine("PARAM:" + std::to_string(index) + ":id=" + std::to_string(parameters[index].id)
                + ":" + parameters[index].name);
    }
    // stepPrepare checks that the editor instance is running and then switches it off, so it must
    // be switched on here, with time to start, before that step.
    run.backend->setEditorAudioRunning(true);
    co_await pause(300ms);

    co_await stepPrepare(run);
    co_await stepState(run);
    co_await stepParameter(run);
    co_await stepProcess(run);
    if (run.quick) {
        reportStep(6, "load-unload", "skip", "quick check");
        co_return;
    }
    co_await stepLoadUnload(run);
    if (run.withWindows)
        co_await runEditorWindowTest(run.descriptor);
    else
        reportStep(7, "window", "skip", "run with --with-windows to open, close and reopen the editor window");
}

// The short check of one class: steps 1, 2 and 5 only, without the editor audio, state, parameter,
// reload or window parts. Note, velocity and length keep the defaults of Run, since the variables
// for them are not read here.
QCoro::Task<> runClassCheck(PluginSpec spec)
{
    const std::optional<PluginDescriptor> descriptor = pluginDescriptorFromSpec(spec);
    if (!descriptor) {
        reportStep(1, "load", "fail", "no such plugin: " + joined(spec, " "));
        co_return;
    }
    Run run;
    run.descriptor = *descriptor;
    run.isInstrument = descriptor->kind == PluginDescriptor::Kind::instrument;
    // Makes stepProcess judge an instrument by its first render, without the retries that could
    // add 3.5 s of waiting.
    run.quick = true;
    const auto loadStart = std::chrono::steady_clock::now();
    try {
        run.backend = co_await makePluginBackend(run.descriptor);
    } catch (const std::exception& error) {
        reportStep(1, "load", "fail", error.what());
        co_return;
    }
    if (!run.backend) {
        reportStep(1, "load", "fail", "no backend");
        co_return;
    }
    reportStep(1, "load", "ok",
        formatted("%.2f s; %d parameters", secondsSince(loadStart), static_cast<int>(run.backend->parameters().size())));
    if (run.isInstrument)
        run.noteJob = co_await run.backend->makeNoteRenderJob({}, 0.0, ModulationSetup {});
    else
        run.renderJob = run.backend->makeRenderJob({}, 0.0, ModulationSetup {});
    // Unlike in stepPrepare, the render job alone decides, because no editor instance was started.
    run.prepared = run.noteJob || run.renderJob;
    reportStep(2, "prepare", run.prepared ? "ok" : "fail", run.prepared ? "render instance ok" : "render instance: nil");
    co_await stepProcess(run);
}

// Builds STEP:number:name:result:detail, for example STEP:3:state:skip:quick. The detail comes
// last because it may hold colons itself, so a reader should split off only the first four fields.
// "warn" and "skip" do not count as failures.
void reportStep(int number, std::string_view name, std::string_view result, std::string_view detail)
{
    if (result == "fail")
        anyFailure = true;
    std::string line = "STEP:" + std::to_string(number) + ":";
    line += name;
    line += ":";
    line += result;
    line += ":";
    line += detail;
    ProtocolLines::writeLine(line);
}

bool anyStepFailed()
{
    return anyFailure;
}

// Adds user and system time over all threads of the process, each as whole seconds plus
// microseconds: 2 s and 500000 us give 2.5. Only differences between two calls are of use; a
// failed query gives 0.
double processCPUSeconds()
{
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0.0;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1'000'000.0;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Linux lists one entry per thread of the process in this folder. -1 means the count could not be
// read.
int currentThreadCount()
{
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error)
        return -1;
    int count = 0;
    for (const auto& entry : tasks) {
        (void)entry;
        ++count;
    }
    return count > 0 ? count : -1;
}

// The second number in this file is the resident size in pages. The shift by 20 divides by 1048576
// and drops the remainder: 25600 pages of 4096 bytes are 100 MB. -1 means it could not be read.
long long residentMegabytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return -1;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || pageSize <= 0)
        return -1;
    return (resident * pageSize) >> 20;
}

// A 440 Hz sine at half of full scale, the same in both channels. One second at 44100 Hz is 44100
// frames, with about 100 frames to a cycle.
AudioBufferPtr makeTestToneBuffer(double seconds, double sampleRate)
{
    const double frames = seconds * sampleRate;
    // Checked before the cast, because converting a double that is not finite or does not fit into
    // an integer is undefined. Lengths below zero or from 2 to the power of 32 frames up give
    // null.
    if (!std::isfinite(frames) || frames < 0 || frames >= 4294967296.0)
        return nullptr;
    const auto frameCount = static_cast<int64_t>(frames);
    AudioBufferPtr buffer = AudioBuffer::make(2, frameCount, sampleRate);
    for (int64_t frame = 0; frame < frameCount; ++frame) {
        const auto sample = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(frame) / sampleRate));
        buffer->channel(0)[frame] = sample;
        buffer->channel(1)[frame] = sample;
    }
    return buffer;
}

// The peak is the largest absolute value among the finite samples of all channels. A NaN or an
// infinity only clears the finite flag and does not touch the peak, so callers have to look at
// both. A null buffer gives the default result.
BufferAnalysis analyseBuffer(const AudioBuffer* buffer)
{
    BufferAnalysis analysis;
    if (!buffer)
        return analysis;
    for (int channel = 0; channel < buffer->channelCount(); ++channel) {
        const float* samples = buffer->channel(channel);
        for (int64_t frame = 0; frame < buffer->frameLength(); ++frame) {
            const float sample = samples[frame];
            if (!std::isfinite(sample))
                analysis.finite = false;
            else
                analysis.peak = std::max(analysis.peak, std::abs(sample));
        }
    }
    return analysis;
}

// The whole text must be one number: "42", "+42" and "-42" are read, while "42x", " 42", "+",
// "+-42" and values too large for the type give none.
std::optional<long long> wholeNumber(std::string_view text)
{
    // from_chars takes a minus but no plus sign; one sign at most either way.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Follows the same rules as wholeNumber but reads decimals and exponents, such as "0.5" or "1e-3".
// The decimal sign is a point in every locale, because from_chars does not consult the locale.
std::optional<double> decimalNumber(std::string_view text)
{
    // from_chars takes a minus but no plus sign; one sign at most either way.
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace HostMatrix
