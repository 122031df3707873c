#pragma once

#include "chain/PluginDescriptor.h"
#include "core/AudioBuffer.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The host test matrix: one plug-in put through the hosting layer the way the
// application uses it, each stage reported as one numbered line
// "STEP:<number>:<name>:<result>:<detail>" on the helper protocol's output
// (ProtocolLines). The scan helper reads these lines to judge a plug-in class;
// run by hand, the matrix is a test harness steered by MATRIX_* variables.
//
// Everything here runs on the main thread inside a running Qt event loop; waits
// are timers, so the loop, the editor audio thread and the plug-in's own threads
// keep running during them. Renders run on the render thread pool.
class NoteRenderJob;
class PluginRenderJob;

namespace HostMatrix {

// "vst3", bundle path, class identifier or "-", kind; or "au", type, subtype,
// manufacturer (decimal 32-bit codes), kind. Later fields are ignored.
using PluginSpec = std::vector<std::string>;

// The descriptor the command-line fields name, or none (too few fields, an unknown
// format, unreadable codes, or no such Audio Unit component).
std::optional<PluginDescriptor> pluginDescriptorFromSpec(const PluginSpec& spec);

// Runs the matrix on one plug-in and returns when the run ends; never throws.
// `withWindows` makes step 7 the editor-window test instead of a skip line.
QCoro::Task<> runHostMatrix(PluginSpec spec, bool withWindows);

// The short check every further class of a bundle gets: the plug-in made (step
// 1, load), a render job made (2, prepare), one render judged (5, process), and
// everything released before it returns. Never throws.
QCoro::Task<> runClassCheck(PluginSpec spec);

// Render `job` on the render thread pool while the event loop runs, with the
// matrix's tempo (120) and sample rate (44100 Hz); none when the render threw,
// and what it threw in `failure` when given (null when it did not throw; the
// caller keeps it alive). Main thread.
QCoro::Task<AudioBufferPtr> renderNoteDetached(std::shared_ptr<NoteRenderJob> job, int pitch, int velocity,
    double seconds, std::exception_ptr* failure = nullptr);
QCoro::Task<AudioBufferPtr> renderInputDetached(
    std::shared_ptr<PluginRenderJob> job, AudioBufferPtr input, std::exception_ptr* failure = nullptr);

// Prints one STEP line (line breaks in the detail become blanks); "fail" sets
// anyStepFailed.
void reportStep(int number, std::string_view name, std::string_view result, std::string_view detail);

// Whether any STEP line of this process so far said "fail".
bool anyStepFailed();

// The user plus system CPU time of the whole process, in seconds. Any thread.
double processCPUSeconds();
// The number of threads of the process; -1 when it cannot be read. Any thread.
int currentThreadCount();
// The resident memory of the process in whole mebibytes; -1 when it cannot be read.
// Any thread.
long long residentMegabytes();

// A stereo buffer of `seconds` × `sampleRate` frames (truncated) holding a 440 Hz
// sine at amplitude 0.5 on both channels; none when that frame count is not finite
// or lies outside 0…2^32. Any thread.
AudioBufferPtr makeTestToneBuffer(double seconds, double sampleRate);

// How a rendered buffer judges: finite is false as soon as one sample is NaN or
// infinite; the peak is the largest magnitude among the finite samples.
struct BufferAnalysis {
    bool finite = true;
    float peak = 0;
};
BufferAnalysis analyseBuffer(const AudioBuffer* buffer);

// Strict readers of the MATRIX_* values: an optional sign and digits only for
// whole numbers; a whole decimal number (C locale, no leading blanks) otherwise.
std::optional<long long> wholeNumber(std::string_view text);
std::optional<double> decimalNumber(std::string_view text);

} // namespace HostMatrix
