/*
 * Checks that a single note is rendered as a pair of events, and that objects owned by the main
 * thread are destroyed there whichever thread lets go last. The release from a worker waits in the
 * event loop until events are processed.
 */
#include "core/MainThreadRelease.h"
#include "chain/ModuleBackend.h"
#include "chain/NoteRenderJob.h"
#include "chain/PluginRenderJob.h"
#include "support/WaitForTask.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

class RecordingNoteJob final : public NoteRenderJob {
public:
    std::map<uint64_t, double> startingValues() const override { return { { 3, 0.25 } }; }
    AudioBufferPtr renderEvents(const std::vector<NoteEvent>& given, double seconds, double, double sampleRate) override
    {
        events = given;
        // The length follows from the arguments: 1.5 s at 1000 frames per second gives the 1500
        // frames expected below.
        return AudioBuffer::make(2, static_cast<int64_t>(seconds * sampleRate), sampleRate);
    }
    std::vector<NoteEvent> events;
};

TEST(NoteRenderJob, RenderNoteIsANoteOnAtZeroAndItsNoteOff)
{
    RecordingNoteJob job;
    waitForTask(job.prepareToRender(48000, 120));
    auto buffer = job.renderNote(64, 100, 1.5, 120, 1000);
    EXPECT_EQ(buffer->frameLength(), 1500);
    EXPECT_EQ(job.events, (std::vector<NoteEvent> { { 0, 64, 100 }, { 1.5, 64, 0 } }));
}

// Records the thread its objects are destroyed on.
struct ThreadRecorder {
    explicit ThreadRecorder(QThread** destroyedOn) : destroyedOn_(destroyedOn) { }
    ~ThreadRecorder() { *destroyedOn_ = QThread::currentThread(); }
    QThread** destroyedOn_;
};

TEST(MainThreadRelease, TheLastOwnerOnAnotherThreadHandsTheReleaseToTheMainThread)
{
    QThread* destroyedOn = nullptr;
    auto object = makeMainThreadOwned<ThreadRecorder>(&destroyedOn);
    // The pointer is moved into the worker, so that its reset drops the last reference.
    std::thread worker([owned = std::move(object)]() mutable { owned.reset(); });
    worker.join();
    EXPECT_EQ(destroyedOn, nullptr) << "not released on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());

    auto onMain = makeMainThreadOwned<ThreadRecorder>(&destroyedOn);
    // Cleared so that the thread recorded for the first object cannot satisfy the next check.
    destroyedOn = nullptr;
    onMain.reset();
    EXPECT_EQ(destroyedOn, QThread::currentThread()) << "released at once on the main thread";

    EXPECT_EQ(ModuleBackend::make(ModuleType::delay)->type(), ModuleType::delay);
}

} // namespace
