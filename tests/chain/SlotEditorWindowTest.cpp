// The slot's editor window and configure mode, with a presenter whose windows
// record what is done to them and backends that script the editor.

#include "chain/ConfigureSnapshot.h"
#include "chain/EditorWindowPresenter.h"
#include "chain/PluginModuleInstance.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shared by the presenter and the window, so a test can still read the final state, `destroyed`
// included, after the slot has deleted the window itself.
struct WindowRecord {
    QString title;
    QSizeF contentSize;
    QPointF origin;
    bool visible = false;
    int closes = 0;
    int fronts = 0;
    bool destroyed = false;
};

class RecordingWindow final : public EditorWindow {
public:
    explicit RecordingWindow(std::shared_ptr<WindowRecord> record)
        : record_(std::move(record))
    {
    }
    // Kept apart from `closes`, because a window can be closed and still exist to be shown again.
    ~RecordingWindow() override { record_->destroyed = true; }

    void setTitle(const QString& title) override { record_->title = title; }
    QSizeF contentSize() const override { return record_->contentSize; }
    void setContentSize(QSizeF size) override { record_->contentSize = size; }
    QSizeF viewFrameSize() const override { return frameSize; }
    QSizeF viewFittingSize() const override { return fittingSize; }
    // A title bar of 20 points above the content.
    QRectF frame() const override
    {
        // Only the height grows: content of 300 × 200 gives a frame of 300 × 220.
        return QRectF(record_->origin, record_->contentSize + QSizeF(0, 20));
    }
    void moveTo(QPointF topLeft) override { record_->origin = topLeft; }
    void bringToFront() override
    {
        record_->visible = true;
        ++record_->fronts;
    }
    void orderOut() override { record_->visible = false; }
    void close() override
    {
        record_->visible = false;
        ++record_->closes;
        // Runs after the record is updated, so a handler that looks at the window already finds it
        // hidden.
        if (onClosed)
            onClosed();
    }
    bool isVisible() const override { return record_->visible; }

    QSizeF frameSize;
    QSizeF fittingSize;

private:
    std::shared_ptr<WindowRecord> record_;
};

// Tells the presenter when it dies: `slot_` refers to the presenter's own `click` pointer, which
// the destructor clears. A null `click` therefore means that no monitor is alive. The presenter
// has to outlive the monitor for that reference to stay valid.
class RecordingClickMonitor final : public ClickMonitor {
public:
    explicit RecordingClickMonitor(std::function<void(bool)>*& slot)
        : slot_(slot)
    {
    }
    ~RecordingClickMonitor() override { slot_ = nullptr; }
    std::function<void(bool)> handler;

private:
    std::function<void(bool)>*& slot_;
};

// Installed while it lives. Every window it makes is recorded in `windows`.
class RecordingPresenter final : public EditorWindowPresenter {
public:
    // The presenter is global while installed, so two of these must not overlap: the first one
    // destroyed would uninstall the other.
    RecordingPresenter() { install(this); }
    ~RecordingPresenter() override { install(nullptr); }

    std::unique_ptr<EditorWindow> makeWindow(const std::shared_ptr<PluginEditorView>&) override
    {
        // Returns before anything is recorded, so a refused window leaves `windows` empty.
        if (!makesWindows)
            return nullptr;
        windows.push_back(std::make_shared<WindowRecord>());
        auto window = std::make_unique<RecordingWindow>(windows.back());
        // The sizes are copied as the window is made. A test has to set them on the presenter
        // before it opens the editor.
        window->frameSize = viewFrameSize;
        window->fittingSize = viewFittingSize;
        // Not owned. The pointer is good only until the slot destroys the window, and it isn't
        // cleared then; `windows` keeps the records that can be read afterwards.
        lastWindow = window.get();
        return window;
    }
    std::optional<MainWindowGeometry> mainWindowGeometry(const EditorWindow&) const override { return main; }
    std::unique_ptr<ClickMonitor> monitorClicks(std::function<void(bool)> handler) override
    {
        auto monitor = std::make_unique<RecordingClickMonitor>(click);
        monitor->handler = std::move(handler);
        // Points into the monitor itself. That holds when the unique_ptr is moved to the caller,
        // since the monitor stays at the same heap address.
        click = &monitor->handler;
        return monitor;
    }

    // Plays one click in two halves: the handler gets true, then `change` runs, then the handler
    // gets false. The change thus falls between what is seen before and after. A failed assertion
    // leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void clickWith(const std::function<void()>& change)
    {
        ASSERT_TRUE(click) << "no click monitor";
        (*click)(true);
        change();
        (*click)(false);
    }

    bool makesWindows = true;
    QSizeF viewFrameSize;
    QSizeF viewFittingSize;
    std::optional<MainWindowGeometry> main;
    std::vector<std::shared_ptr<WindowRecord>> windows;
    RecordingWindow* lastWindow = nullptr;
    std::function<void(bool)>* click = nullptr;
};

// Never suspends, and a QCoro task starts at once, so the view is ready as soon as the call
// returns. That lets tests check the window straight after openEditorWindow without running the
// event loop.
QCoro::Task<std::shared_ptr<PluginEditorView>> viewOfSize(QSizeF size)
{
    auto view = std::make_shared<PluginEditorView>();
    view->setPreferredContentSize(size);
    co_return view;
}

// A view of `size` that the test keeps in `kept`.
QCoro::Task<std::shared_ptr<PluginEditorView>> keptView(std::shared_ptr<PluginEditorView>* kept, QSizeF size)
{
    *kept = std::make_shared<PluginEditorView>();
    (*kept)->setPreferredContentSize(size);
    // A copy: QCoro moves from whatever co_return names.
    co_return std::shared_ptr<PluginEditorView>(*kept);
}

// A slot holding a scripted VST3 (or Audio Unit) plug-in with an editor of 300 × 200.
struct EditorSlot {
    // The maker's lambda reads `backend` through `this` on each call. A test can therefore replace
    // the member and load again to give the slot a second backend. For the same reason the fixture
    // must not be copied or moved.
    explicit EditorSlot(PluginDescriptor descriptor = vst3Descriptor("Verb"))
        : backend(std::make_shared<ScriptedBackend>(numberedParameters(3)))
        , maker(descriptor.format, makerGiving([this](const PluginDescriptor&) { return backend; }))
    {
        // Set after construction but before any editor is opened; tests that need another view
        // overwrite it.
        backend->makeView = [] { return viewOfSize(QSizeF(300, 200)); };
        waitForTask(slot.load(descriptor, false));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // slot goes while the presenter its windows and click monitor report to is still there.
    std::shared_ptr<ScriptedBackend> backend;
    ScopedHostedMaker maker;
    RecordingPresenter presenter;
    PluginModuleInstance slot;
};

// Runs the event loop until the condition holds, for at most five seconds. On a timeout the
// assertion returns from this helper only, hence the ASSERT_NO_FATAL_FAILURE around its calls.
void runUntil(const std::function<bool()>& condition)
{
    ASSERT_TRUE(QTest::qWaitFor(condition, 5000));
}

TEST(SlotEditorWindow, OpeningShowsTheEditorInAWindowSizedAndPlacedBesideTheMainWindow)
{
    EditorSlot fixture;
    fixture.presenter.main = MainWindowGeometry { QRectF(100, 50, 1000, 800), QRectF(0, 0, 1920, 1080), 255 };
    QSignalSpy openChanges(&fixture.slot.editor(), &SlotEditorWindow::openChanged);

    fixture.slot.openEditorWindow();

    ASSERT_EQ(fixture.presenter.windows.size(), 1u);
    const WindowRecord& window = *fixture.presenter.windows[0];
    EXPECT_EQ(window.title, "Verb");
    EXPECT_EQ(window.contentSize, QSizeF(300, 200));
    // To the right of the 255-point left column with a gap of 8, and a quarter of the way down the
    // main window: x is 363 and y is 250.
    EXPECT_EQ(window.origin, QPointF(100 + 255 + 8, 50 + 800 / 4));
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(fixture.slot.isEditorWindowOpen());
    EXPECT_EQ(openChanges.count(), 1);
    EXPECT_EQ(fixture.backend->attachCalls, 1);
    EXPECT_EQ(fixture.backend->editorAudioCalls, std::vector<bool> { true }) << "editor audio runs while open";

    // Opening again only brings the same window to the front.
    fixture.slot.openEditorWindow();
    EXPECT_EQ(fixture.presenter.windows.size(), 1u);
    EXPECT_EQ(window.fronts, 2);
    // No second view was requested from the backend, so the reopened window still shows the first
    // one.
    EXPECT_EQ(fixture.backend->viewsMade, 1);
}

TEST(SlotEditorWindow, AQuickReopenKeepsTheVST3WindowAndALaterOneMakesANewWindow)
{
    EditorSlot fixture;
    fixture.slot.openEditorWindow();
    ASSERT_TRUE(fixture.presenter.lastWindow);

    // The close button hides the window; it is torn down a moment later.
    fixture.presenter.lastWindow->onCloseRequest();
    EXPECT_FALSE(fixture.slot.isEditorWindowOpen());
    EXPECT_FALSE(fixture.presenter.windows[0]->visible);
    EXPECT_TRUE(fixture.slot.editor().isTeardownPending());
    fixture.slot.openEditorWindow();
    // Reopening withdraws the pending teardown. Were it left to run, it would take away the window
    // that has just been shown again.
    EXPECT_FALSE(fixture.slot.editor().isTeardownPending());
    EXPECT_TRUE(fixture.presenter.windows[0]->visible);
    EXPECT_EQ(fixture.presenter.windows.size(), 1u);
    EXPECT_EQ(fixture.backend->closeEditorCalls, 0) << "the editor stays attached";

    fixture.slot.closeEditorWindow(true);
    // Nobody reopens this time, so the delayed teardown runs from the event loop and destroys the
    // window.
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return !fixture.slot.editor().isTeardownPending(); }));
    EXPECT_TRUE(fixture.presenter.windows[0]->destroyed);
    EXPECT_EQ(fixture.backend->closeEditorCalls, 1);
    EXPECT_FALSE(fixture.slot.editor().window());

    fixture.slot.openEditorWindow();
    EXPECT_EQ(fixture.presenter.windows.size(), 2u);
    // One entry per switch: opened, hidden by its button, reopened, closed, opened in a new
    // window. Editor audio stops on each hide, even though the first one kept the editor attached.
    EXPECT_EQ(fixture.backend->editorAudioCalls, (std::vector<bool> { true, false, true, false, true }));
}

TEST(SlotEditorWindow, LoadingOrUnloadingTearsTheWindowDownAtOnce)
{
    EditorSlot fixture;
    fixture.slot.openEditorWindow();
    // Unlike a close, this must not wait: the checks follow with no event loop in between, since
    // the plug-in behind the view is going away.
    fixture.slot.unload();
    EXPECT_TRUE(fixture.presenter.windows[0]->destroyed);
    EXPECT_EQ(fixture.backend->closeEditorCalls, 1);
    EXPECT_FALSE(fixture.slot.isEditorWindowOpen());
    EXPECT_FALSE(fixture.slot.editor().isTeardownPending());
}

TEST(SlotEditorWindow, AnAudioUnitWindowIsOnlyHiddenByItsCloseButtonAndShownAgain)
{
    EditorSlot fixture(audioUnitDescriptor("Unit"));
    fixture.slot.openEditorWindow();
    fixture.presenter.lastWindow->onCloseRequest();
    EXPECT_FALSE(fixture.slot.isEditorWindowOpen());
    EXPECT_FALSE(fixture.presenter.windows[0]->visible);
    // Here lies the difference from VST3: no teardown is scheduled, so the window can stay hidden
    // for any length of time and be used again.
    EXPECT_FALSE(fixture.slot.editor().isTeardownPending());
    EXPECT_EQ(fixture.backend->editorAudioCalls, (std::vector<bool> { true, false })) << "editor audio stops";

    fixture.slot.closeEditorWindow(true);
    // An explicit close reaches the window's close(), which the close button did not, yet the
    // object survives and the next opening makes no second window.
    EXPECT_EQ(fixture.presenter.windows[0]->closes, 1);
    EXPECT_FALSE(fixture.presenter.windows[0]->destroyed);
    fixture.slot.openEditorWindow();
    EXPECT_EQ(fixture.presenter.windows.size(), 1u);
    EXPECT_TRUE(fixture.slot.isEditorWindowOpen());
}

TEST(SlotEditorWindow, NoWindowWhenNoneCanBeMadeOrTheEditorWillNotAttach)
{
    // The backend refuses to attach in both rounds. In the first the presenter already fails to
    // make a window; in the second a window is made and attaching fails.
    for (const bool presenterMakesWindows : { false, true }) {
        SCOPED_TRACE(presenterMakesWindows);
        EditorSlot fixture;
        fixture.presenter.makesWindows = presenterMakesWindows;
        fixture.backend->attaches = false;
        fixture.slot.openEditorWindow();
        EXPECT_FALSE(fixture.slot.editor().window());
        EXPECT_FALSE(fixture.slot.isEditorWindowOpen());
        EXPECT_TRUE(fixture.backend->editorAudioCalls.empty());
        // The view was prepared before either failure, so the backend must be told to close the
        // editor even though it was never shown.
        EXPECT_EQ(fixture.backend->closeEditorCalls, 1) << "the prepared view goes back";
    }
    EditorSlot withoutView;
    // With no view there is nothing to put in a window, so the presenter isn't even asked for one.
    withoutView.backend->makeView = nullptr;
    withoutView.slot.openEditorWindow();
    EXPECT_TRUE(withoutView.presenter.windows.empty());
}

// The editor's view arrives only when `ready` is emitted.
struct SlowView : QObject {
    Q_OBJECT
signals:
    // The class is declared in a .cpp file, so the signal's body comes from the .moc include at
    // the end; without that include the test would not link.
    void ready();
};

// Suspends until the gate emits, which leaves the slot waiting in the middle of opening. The gate
// is held by raw pointer and has to live until then.
QCoro::Task<std::shared_ptr<PluginEditorView>> viewAfter(SlowView* gate)
{
    co_await qCoro(gate, &SlowView::ready);
    co_return std::make_shared<PluginEditorView>();
}

TEST(SlotEditorWindow, AnEditorThatArrivesAfterAnotherPluginWasLoadedIsNotShown)
{
    // Declared before the fixture so that it is destroyed after it.
    SlowView gate;
    EditorSlot fixture;
    // Keeps the first backend within reach, since the fixture's member is about to be replaced.
    const std::shared_ptr<ScriptedBackend> first = fixture.backend;
    first->makeView = [&gate] { return viewAfter(&gate); };
    fixture.slot.openEditorWindow();

    // The load below takes this backend, because the maker looks the member up when it is called.
    fixture.backend = std::make_shared<ScriptedBackend>(numberedParameters(1));
    fixture.backend->makeView = [] { return viewOfSize(QSizeF(100, 100)); };
    waitForTask(fixture.slot.load(vst3Descriptor("Comp"), false));
    // The old request resumes only now, when the slot already holds the other plug-in. Its view
    // has to go back to the backend that made it, not to the new one.
    emit gate.ready();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return first->closeEditorCalls > 0; }));

    EXPECT_TRUE(fixture.presenter.windows.empty());
    EXPECT_FALSE(fixture.slot.isEditorWindowOpen());
    EXPECT_EQ(first->attachCalls, 0);
    EXPECT_EQ(first->closeEditorCalls, 1) << "the late view goes back";
    EXPECT_TRUE(fixture.backend->editorAudioCalls.empty());
}

TEST(SlotEditorWindow, TheWindowFollowsTheSizeTheEditorAsksForBeyondHalfAPoint)
{
    EditorSlot fixture;
    // The test holds on to the view so that it can change the preferred size the way a running
    // plug-in would.
    std::shared_ptr<PluginEditorView> view;
    fixture.backend->makeView = [&view] { return keptView(&view, QSizeF(300, 200)); };
    fixture.slot.openEditorWindow();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return !fixture.presenter.windows.empty(); }));
    ASSERT_TRUE(view);
    const WindowRecord& window = *fixture.presenter.windows[0];

    // 0.4 points wider is within the tolerance and leaves the window alone. The next size is a
    // full point wider than the window, so it is followed.
    view->setPreferredContentSize(QSizeF(300.4, 200));
    EXPECT_EQ(window.contentSize, QSizeF(300, 200));
    view->setPreferredContentSize(QSizeF(301, 200));
    EXPECT_EQ(window.contentSize, QSizeF(301, 200));
    view->setPreferredContentSize(QSizeF(350, 260));
    EXPECT_EQ(window.contentSize, QSizeF(350, 260));
}

TEST(SlotEditorWindow, TheContentSizeComesFromTheFirstSizeWithArea)
{
    struct Case {
        QSizeF preferred, frame, fitting;
        std::optional<QSizeF> expected;
    };
    // Sizes are tried in the order preferred, frame, fitting, and one counts only if both sides
    // are above zero. In the first row 600 × 0 has no height, so the fitting size wins; in the
    // third 0 × 10 has no width, so the frame size does.
    const Case cases[] = {
        { { 0, 0 }, { 600, 0 }, { 300, 200 }, QSizeF(300, 200) },
        { { 640, 480 }, { 600, 400 }, { 300, 200 }, QSizeF(640, 480) },
        { { 0, 10 }, { 600, 400 }, { 300, 200 }, QSizeF(600, 400) },
        { { 0, 0 }, { 0, 0 }, { -1, -1 }, std::nullopt },
    };
    for (const Case& entry : cases)
        EXPECT_EQ(editorContentSize(entry.preferred, entry.frame, entry.fitting), entry.expected);

    // With none of them, the window gets 480 × 320.
    EditorSlot fixture;
    // A default QSizeF is -1 × -1, not 0 × 0, so it too has to be passed over as having no area.
    fixture.backend->makeView = [] { return viewOfSize(QSizeF()); };
    fixture.presenter.viewFrameSize = QSizeF(600, 0);
    fixture.slot.openEditorWindow();
    EXPECT_EQ(fixture.presenter.windows[0]->contentSize, QSizeF(480, 320));
}

TEST(SlotEditorWindow, TheWindowIsPlacedBesideTheLeftColumnAndKeptOnTheScreen)
{
    const QRectF screen(0, 0, 1600, 1000);
    struct Case {
        QRectF main;
        double leftColumn;
        QSizeF window;
        QPointF expected;
    };
    // The wanted origin is main x + left column + 8 and main y + a quarter of the main height,
    // then held inside the screen. The third row wants (1508, 1000); a 300 × 200 window on a 1600
    // × 1000 screen can start no further than (1300, 800). In the fourth the lowest allowed y
    // would be -200, and the top edge takes precedence, giving 0.
    const Case cases[] = {
        // The left column hidden: 8 points in from the main window's left edge.
        { { 200, 100, 1000, 800 }, 0, { 300, 200 }, { 208, 300 } },
        { { 200, 100, 1000, 800 }, 300, { 300, 200 }, { 508, 300 } },
        // Too far right, too low: pushed back onto the screen.
        { { 1500, 900, 1000, 400 }, 0, { 300, 200 }, { 1300, 800 } },
        // Taller than the screen: the top edge stays on it.
        { { 0, 0, 1000, 800 }, 0, { 300, 1200 }, { 8, 0 } },
        { { -400, 0, 300, 800 }, 0, { 300, 200 }, { 0, 200 } },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.main.x());
        EXPECT_EQ(editorWindowOrigin({ entry.main, screen, entry.leftColumn }, entry.window), entry.expected);
    }
    // Without a screen to hold the window on, there is no origin at all.
    EXPECT_FALSE(editorWindowOrigin({ QRectF(0, 0, 10, 10), std::nullopt, 0 }, QSizeF(1, 1)));
    // A difference of exactly half a point, either way, is still tolerated; 0.6 on one side alone
    // is enough to resize.
    EXPECT_FALSE(editorWindowNeedsResize(QSizeF(300, 200), QSizeF(300.5, 199.5)));
    EXPECT_TRUE(editorWindowNeedsResize(QSizeF(300, 200), QSizeF(300, 200.6)));
}

TEST(SlotConfigureMode, EditsReportedByTheEditorAreLearnedLitOnce)
{
    EditorSlot fixture;
    fixture.backend->reportsEdits = true;
    // Starts from an empty list, so whatever is tracked later was learned in configure mode.
    fixture.slot.tracking().setTrackedParameters({});

    fixture.slot.configureMode().begin();
    EXPECT_TRUE(fixture.slot.configureMode().isActive());
    EXPECT_TRUE(fixture.slot.isEditorWindowOpen()) << "configuring opens the editor";
    ASSERT_TRUE(fixture.backend->editHandler);

    // Created after begin(), so it counts only what the edits post.
    NotificationCounter notifications;
    fixture.backend->editHandler(2, "P2");
    fixture.backend->editHandler(2, "P2");
    fixture.backend->editHandler(0, "P0");
    ASSERT_EQ(fixture.slot.trackedParameters().size(), 2u);
    EXPECT_EQ(fixture.slot.trackedParameters()[0], (TrackedParameter { 2, "P2", true, std::nullopt, 0.5, false }));
    EXPECT_EQ(fixture.slot.trackedParameters()[1].id, 0u);
    // Three reports but two new parameters: the repeated edit of parameter 2 neither adds an entry
    // nor posts again. The list keeps the order in which they were learned, 2 before 0.
    EXPECT_EQ(notifications.lfoConnections, 2);

    // Loading ends configure mode and closes the window.
    waitForTask(fixture.slot.load(vst3Descriptor("Other"), false));
    EXPECT_FALSE(fixture.slot.configureMode().isActive());
    EXPECT_FALSE(fixture.slot.editor().window());
    EXPECT_FALSE(fixture.presenter.click) << "the click monitor is gone";
}

TEST(SlotConfigureMode, ABackendThatCannotReportEditsDoesNotConfigure)
{
    EditorSlot fixture;
    fixture.slot.configureMode().begin();
    EXPECT_FALSE(fixture.slot.configureMode().isActive());
    EXPECT_FALSE(fixture.slot.editor().window());
    // The monitor is installed although configure mode did not become active, so a null `click`
    // can't be used to tell whether it is.
    EXPECT_TRUE(fixture.presenter.click) << "clicks are still watched";
}

TEST(SlotConfigureMode, AClickThatChangedExactlyOneParameterLearnsIt)
{
    struct Case {
        const char* name;
        std::map<uint64_t, double> after;
        std::vector<uint64_t> learned;
    };
    // Quarters and halves are exact in binary, so an untouched value compares equal.
    const std::map<uint64_t, double> before { { 0, 0.25 }, { 1, 0.5 }, { 2, 0.75 } };
    // In the first row only parameter 1 moves, from 0.5 to 0.6, and is learned. With two movers
    // the click doesn't say which one was meant, so neither is. A step has to exceed 0.0001 to
    // count.
    const Case cases[] = {
        { "one", { { 0, 0.25 }, { 1, 0.6 }, { 2, 0.75 } }, { 1 } },
        { "two", { { 0, 0.3 }, { 1, 0.6 }, { 2, 0.75 } }, {} },
        { "a step of exactly 0.0001", { { 0, 0.2501 }, { 1, 0.5 }, { 2, 0.75 } }, {} },
        { "none", before, {} },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        EditorSlot fixture;
        fixture.backend->reportsEdits = true;
        // The values must be in place before the click starts, because they are what the changed
        // ones are compared with.
        fixture.backend->values = before;
        fixture.slot.tracking().setTrackedParameters({});
        fixture.slot.configureMode().begin();

        QSignalSpy tracked(&fixture.slot.tracking(), &ParameterTracking::trackedParametersChanged);
        ASSERT_NO_FATAL_FAILURE(fixture.presenter.clickWith([&] { fixture.backend->values = entry.after; }));
        // The comparison comes some time after the click ends, so the result can be read only once
        // nothing is pending.
        EXPECT_TRUE(fixture.slot.configureMode().isComparePending());
        ASSERT_NO_FATAL_FAILURE(runUntil([&] { return !fixture.slot.configureMode().isComparePending(); }));
        std::vector<uint64_t> learned;
        for (const TrackedParameter& parameter : fixture.slot.trackedParameters())
            learned.push_back(parameter.id);
        EXPECT_EQ(learned, entry.learned);
    }
}

TEST(SlotConfigureMode, TheSnapshotCountsChangesAboveOneTenThousandth)
{
    const ConfigureSnapshot snapshot { { { 7, 0.5 }, { 8, 0.25 } } };
    EXPECT_TRUE(snapshot.differs(7, 0.5002));
    EXPECT_FALSE(snapshot.differs(7, 0.5));
    EXPECT_FALSE(snapshot.differs(8, 0.2501)) << "exactly 0.0001";
    // Moving down counts like moving up: the size of the change matters, not its sign.
    EXPECT_TRUE(snapshot.differs(8, 0.0));
    EXPECT_FALSE(snapshot.differs(9, 1.0)) << "a parameter it does not hold";
}

} // namespace

#include "SlotEditorWindowTest.moc"
