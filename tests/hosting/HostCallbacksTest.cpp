// The host as a plug-in sees it: the component handler's answers to edits and
// restart requests, and the frame's resize protocol.

#include "hosting/HostCallbacks.h"

#include "core/HostDiagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// HostCallbacks has several interface bases, and a cast to each can give a different address, so
// every answer is compared with one exact base pointer. FUnknown is inherited through both
// IComponentHandler and IPlugFrame; the IComponentHandler side is the one pinned here.
TEST(HostCallbacks, AnswersForItsFacesAndItsRunLoopOnly)
{
    HostCallbacks callbacks;
    void* object = nullptr;
    EXPECT_EQ(callbacks.queryInterface(Steinberg::Linux::IRunLoop::iid.toTUID(), &object), kResultOk);
    EXPECT_EQ(object, static_cast<Steinberg::Linux::IRunLoop*>(&callbacks.runLoop));
    EXPECT_EQ(callbacks.queryInterface(FUnknown::iid.toTUID(), &object), kResultOk);
    EXPECT_EQ(object, static_cast<IComponentHandler*>(&callbacks));
    EXPECT_EQ(callbacks.queryInterface(IComponentHandler::iid.toTUID(), &object), kResultOk);
    EXPECT_EQ(object, static_cast<IComponentHandler*>(&callbacks));
    EXPECT_EQ(callbacks.queryInterface(IPlugFrame::iid.toTUID(), &object), kResultOk);
    EXPECT_EQ(object, static_cast<IPlugFrame*>(&callbacks));
    // The pointer still holds the IPlugFrame answer from the query above, so the null check shows
    // that a refused interface clears it.
    EXPECT_EQ(callbacks.queryInterface(IEditController::iid.toTUID(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    // The same constant from both calls means that references held by a plug-in do not decide the
    // object's lifetime; here it lives on the stack.
    EXPECT_EQ(callbacks.addRef(), 1000u);
    EXPECT_EQ(callbacks.release(), 1000u);
}

// The answer and the hand-over are judged separately. One unhandled flag turns the whole answer
// into kNotImplemented, yet the handled flags beside it still reach the closure: kIoChanged |
// kReloadComponent is refused and passes on kIoChanged alone.
TEST(HostCallbacks, PassesOnTheRestartFlagsItHandles)
{
    struct Case {
        int32 flags;
        tresult result;
        // Empty means that the closure must not be called at all, which differs from a call with
        // zero flags.
        std::optional<int32> passedOn;
    };
    const Case cases[] = {
        { kLatencyChanged, kResultOk, kLatencyChanged },
        { kParamValuesChanged | kParamTitlesChanged, kResultOk, kParamValuesChanged | kParamTitlesChanged },
        { kIoChanged | kReloadComponent, kNotImplemented, kIoChanged },
        { kReloadComponent, kNotImplemented, std::nullopt },
        { kRoutingInfoChanged | kLatencyChanged, kNotImplemented, kLatencyChanged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HostCallbacks callbacks;
        std::optional<int32> passedOn;
        callbacks.setOnRestart([&](int32 flags) { passedOn = flags; });
        EXPECT_EQ(callbacks.restartComponent(c.flags), c.result);
        EXPECT_EQ(passedOn, c.passedOn);
    }
}

// While the host syncs the controller, edits and restart requests arriving on that thread are
// answered with kResultOk but reach no closure. The three counters separate the closures, so a
// wrongly forwarded call shows up in its own sum.
TEST(HostCallbacks, IgnoresTheControllersEchoOnTheThreadThatSyncsWhileItDoes)
{
    HostCallbacks callbacks;
    std::atomic<std::thread::id> syncing { std::this_thread::get_id() };
    // The callbacks hold a pointer to this atomic, so the later store that ends the sync takes
    // effect without another call on them, and the atomic has to outlive their use.
    callbacks.syncingThread = &syncing;
    int edits = 0;
    int processorEdits = 0;
    int restarts = 0;
    callbacks.setOnEdit([&](ParamID) { ++edits; });
    callbacks.setOnProcessorEdit([&](ParamID, ParamValue) { ++processorEdits; });
    callbacks.setOnRestart([&](int32) { ++restarts; });

    EXPECT_EQ(callbacks.beginEdit(1), kResultOk);
    EXPECT_EQ(callbacks.performEdit(1, 0.5), kResultOk);
    // Outside a sync kReloadComponent would make the answer kNotImplemented; during one the flags
    // are not judged.
    EXPECT_EQ(callbacks.restartComponent(kParamValuesChanged | kReloadComponent), kResultOk);
    EXPECT_EQ(edits + processorEdits + restarts, 0);
    // The count of performEdit calls goes up even for an ignored echo.
    EXPECT_EQ(callbacks.performEditCount.load(), 1);

    // From another thread the same calls are the plug-in's own.
    std::thread([&] { callbacks.performEdit(1, 0.25); }).join();
    // The join orders the other thread's increments before these reads, so plain ints are enough.
    // One performEdit raises both the edit and the processor-edit counter.
    EXPECT_EQ(processorEdits, 1);
    EXPECT_EQ(edits, 1);

    // A default-constructed id belongs to no running thread, so from here on this thread's calls
    // count as the plug-in's own.
    syncing = std::thread::id();
    callbacks.beginEdit(1);
    callbacks.performEdit(1, 0.75);
    // One edit came from the other thread, then one each from beginEdit and performEdit, which
    // makes 3. Only performEdit reaches the processor closure, hence 2 there. The call count of 3
    // includes the ignored echo.
    EXPECT_EQ(edits, 3);
    EXPECT_EQ(processorEdits, 2);
    EXPECT_EQ(callbacks.performEditCount.load(), 3);

    // Dropped closures are never called again.
    callbacks.dropPluginRequestClosures();
    callbacks.performEdit(1, 0.5);
    callbacks.restartComponent(kParamValuesChanged);
    // Still 3 edits, 2 processor edits and no restart: the two calls after the drop added nothing.
    EXPECT_EQ(edits + processorEdits + restarts, 5);
}

// The diagnostics are shared by the whole process, so they are emptied before use, then switched
// off and emptied again. No restart closure is set, so logging does not depend on one.
TEST(HostCallbacks, LogsRestartRequestsByName)
{
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::clear();
    HostCallbacks callbacks;
    callbacks.label = "Test Sine";
    callbacks.restartComponent(kIoChanged | kLatencyChanged);
    // Bit 12 has no name in the log, so the expected text falls back to hexadecimal: 1 << 12 is
    // 4096, or 0x1000.
    callbacks.restartComponent(1 << 12);
    const std::vector<std::string> lines = HostDiagnostics::lines();
    HostDiagnostics::setEnabled(false);
    HostDiagnostics::clear();
    // The assertion comes after the clean-up because a failure returns at once and would otherwise
    // leave recording on for later tests.
    ASSERT_EQ(lines.size(), 2u);
    // kIoChanged is 2 and kLatencyChanged is 8, which gives the 10 in brackets. Only the end of
    // the line is compared; whatever precedes it is left open.
    EXPECT_THAT(lines[0], ::testing::EndsWith("restartComponent: Test Sine flags=kIoChanged|kLatencyChanged (10) mainThread=1"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("restartComponent: Test Sine flags=0x1000 (4096) mainThread=1"));
}

// A view that records the sizes it is given and may ask for another size from
// inside its own resize, as some editors do.
class RecordingView final : public IPlugView {
public:
    // The frame is kept by reference and must outlive the view.
    explicit RecordingView(HostCallbacks& frame)
        : frame_(frame)
    {
    }

    int onSizeCalls = 0;
    ViewRect lastSize {};
    // Stays empty until a nested request has been made, so a missing request cannot pass for a
    // refused one.
    std::optional<tresult> answerToNestedRequest;
    bool asksAgainInsideOnSize = false;

    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        ++onSizeCalls;
        lastSize = *newSize;
        // The flag is not reset, so a frame that granted the nested request by calling onSize
        // again would recurse without end.
        if (asksAgainInsideOnSize) {
            ViewRect other { 0, 0, 10, 10 };
            answerToNestedRequest = frame_.resizeView(this, &other);
        }
        return kResultOk;
    }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString) override { return kResultOk; }
    tresult PLUGIN_API attached(void*, FIDString) override { return kResultOk; }
    tresult PLUGIN_API removed() override { return kResultOk; }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect*) override { return kResultFalse; }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame*) override { return kResultOk; }
    tresult PLUGIN_API canResize() override { return kResultOk; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // A constant count keeps release from deleting the view, which the test owns on its stack.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    HostCallbacks& frame_;
};

TEST(HostCallbacks, ResizesTheWindowFirstThenTheView)
{
    HostCallbacks callbacks;
    RecordingView view(callbacks);
    QSize container(400, 300);
    std::vector<QSize> windowSizes;
    callbacks.setContainerSize([&] { return container; });
    // The closure plays the window: it records the size and updates the container, so a later
    // container query sees the new size.
    callbacks.setOnResize([&](int32 width, int32 height) {
        windowSizes.emplace_back(width, height);
        container = QSize(width, height);
    });

    // 410 - 10 is 400 and 320 - 20 is 300, the container's size. The shifted origin shows that
    // sizes are compared, not corners.
    ViewRect same { 10, 20, 410, 320 };
    EXPECT_EQ(callbacks.resizeView(&view, &same), kResultOk);
    EXPECT_TRUE(windowSizes.empty()) << "the plug-in only confirmed the current size";
    EXPECT_EQ(view.onSizeCalls, 0);

    ViewRect larger { 0, 0, 640, 480 };
    view.asksAgainInsideOnSize = true;
    EXPECT_EQ(callbacks.resizeView(&view, &larger), kResultOk);
    // A single entry also shows that the nested 10 by 10 request never reached the window.
    EXPECT_EQ(windowSizes, std::vector<QSize> { QSize(640, 480) });
    EXPECT_EQ(view.onSizeCalls, 1);
    EXPECT_EQ(view.lastSize.right, 640);
    EXPECT_EQ(view.answerToNestedRequest, kResultFalse);

    EXPECT_EQ(callbacks.resizeView(nullptr, &larger), kInvalidArgument);
    EXPECT_EQ(callbacks.resizeView(&view, nullptr), kInvalidArgument);
}

} // namespace
