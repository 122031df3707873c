// Real plug-in editors in real windows on an X server: the zam plug-ins embedded
// in a slot's editor window, resized by the plug-in, learned from in configure
// mode and closed again; and the host matrix's window step.

#include "catalogue/HelperProcess.h"
#include "catalogue/ProtocolLines.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/editor/QtEditorWindow.h"
#include "hosting/editor/QtEditorWindowPresenter.h"

#include "hosting/SimulatingVST3PluginHost.h"
#include "support/WaitForTask.h"
#include "support/X11Windows.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

void runUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    ASSERT_TRUE(QTest::qWaitFor(condition, milliseconds));
}

PluginDescriptor zamDescriptor(const std::string& name)
{
    PluginDescriptor descriptor;
    const QString path = QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/%1.vst3").arg(QString::fromStdString(name));
    descriptor.id = "vst3:" + path.toStdString();
    descriptor.name = name;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.kind = PluginDescriptor::Kind::effect;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(path), std::nullopt };
    return descriptor;
}

// What the screen shows inside the container, as the X server has it.
QImage containerPixels(const QtEditorWindow& window)
{
    const QWidget* container = window.container();
    const QPoint origin = container->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), container->width(), container->height())
        .toImage();
}

// A picture counts as drawn when it holds more than a handful of colours.
int colourCount(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

using X11Windows::connection;
using X11Windows::rootWindows;

// A window's size in device pixels, as the X server has it.
std::optional<QSize> windowSize(xcb_window_t window)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr), &std::free);
    return reply ? std::optional(QSize(reply->width, reply->height)) : std::nullopt;
}

// The size of the first window inside `window`: the plug-in's own.
std::optional<QSize> firstChildSize(xcb_window_t window)
{
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr), &std::free);
    if (!tree || xcb_query_tree_children_length(tree.get()) == 0)
        return std::nullopt;
    return windowSize(xcb_query_tree_children(tree.get())[0]);
}

// The application's surroundings of an editor window: VST3 backends, a presenter
// and a main window to place the editor beside.
class EditorWindowFixture : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "needs a real X server";
        registerVST3BackendMaker();
        setHostedPluginCheck([](const PluginDescriptor&) { return true; });
        EditorWindowPresenter::install(&presenter);
        presenter.setMainWindow(&main);
        main.setWindowTitle(QStringLiteral("Main"));
        main.setGeometry(60, 40, 900, 640);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    void TearDown() override
    {
        EditorWindowPresenter::install(nullptr);
        setHostedPluginCheck({});
    }

    QtEditorWindowPresenter presenter { [] { return 200.0; } };
    QWidget main;
};

TEST_P(EditorWindowFixture, TheEditorOpensDrawsResizesTeachesAndClosesInItsWindow)
{
    PluginModuleInstance slot;
    waitForTask(slot.load(zamDescriptor(GetParam()), false));
    ASSERT_TRUE(slot.backend()) << slot.loadError().value_or("");
    auto* backend = dynamic_cast<VST3PluginBackend*>(slot.backend().get());
    ASSERT_TRUE(backend);
    ASSERT_TRUE(backend->hasEditor());
    VST3PluginHost& host = *backend->editorHost();

    slot.openEditorWindow();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return slot.isEditorWindowOpen(); }));
    auto* window = dynamic_cast<QtEditorWindow*>(slot.editor().window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    EXPECT_TRUE(host.isEditorAttached());
    EXPECT_GE(host.runLoop().timerCount(), 1) << "the editor runs on the host's run loop";
    EXPECT_EQ(window->widget()->windowTitle(), QString::fromStdString(GetParam()));
    EXPECT_EQ(window->widget()->frameGeometry().left(), main.frameGeometry().left() + 200 + 8);
    const QSizeF start = window->contentSize();
    EXPECT_GT(start.width(), 100);
    EXPECT_GT(start.height(), 100);
    EXPECT_EQ(QSizeF(window->container()->size()), start);

    // The plug-in draws its own editor into the container.
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return colourCount(containerPixels(*window)) > 16; }));
    if (const char* shots = std::getenv("TIDEWHELK_EDITOR_SHOT_DIR")) {
        const QString file = QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("%1-editor.png").arg(GetParam()));
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    }

    // Editor audio runs while the window is open.
    EXPECT_TRUE(backend->isPumping());
    const int64_t calls = host.processCallCount();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return host.processCallCount() >= calls + 3; }));

    // The plug-in asks for a new size: window and container take it; and back.
    const QSizeF asked = start + QSizeF(50, 40);
    ASSERT_TRUE(host.simulatePluginResizeRequest(asked.toSize()));
    EXPECT_EQ(window->contentSize(), asked);
    EXPECT_EQ(QSizeF(window->container()->size()), asked);
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return QSizeF(window->widget()->size()) == asked; }));
    ASSERT_TRUE(host.simulatePluginResizeRequest(start.toSize()));
    EXPECT_EQ(window->contentSize(), start);

    // Configure mode learns the parameter the editor reports as edited.
    const std::vector<VST3ParameterRecord> operable = host.operableParameters();
    ASSERT_FALSE(operable.empty());
    slot.tracking().setTrackedParameters({});
    slot.configureMode().begin();
    EXPECT_TRUE(slot.configureMode().isActive());
    SimulatingVST3PluginHost::beginEdit(host, operable[1].id);
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return !slot.trackedParameters().empty(); }));
    EXPECT_EQ(slot.trackedParameters().front().id, operable[1].id);
    EXPECT_EQ(slot.trackedParameters().front().name, operable[1].title);
    EXPECT_TRUE(slot.trackedParameters().front().isIncluded);

    // Closed for good: the editor is detached, its timers gone, the audio stopped.
    slot.configureMode().setActive(false);
    slot.configureMode().stopClickMonitor();
    backend->removeParameterEditHandler();
    slot.closeEditorWindow(false);
    EXPECT_FALSE(slot.editor().window());
    EXPECT_FALSE(slot.isEditorWindowOpen());
    EXPECT_FALSE(host.isEditorAttached());
    EXPECT_EQ(host.runLoop().timerCount(), 0);
    EXPECT_EQ(host.runLoop().watchCount(), 0);
    EXPECT_FALSE(backend->isPumping());

    // And it opens again in a new window.
    slot.openEditorWindow();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return slot.isEditorWindowOpen(); }));
    ASSERT_TRUE(slot.editor().window());
    EXPECT_TRUE(host.isEditorAttached());
    slot.unload();
    EXPECT_FALSE(slot.editor().window());
}

INSTANTIATE_TEST_SUITE_P(Zam, EditorWindowFixture, ::testing::Values("ZamVerb", "ZamCompX2"));

// The editor window belongs to the main window: it is transient for it, which
// keeps it above the main window on a desktop; and at any scale the window is
// the size of the plug-in's own window inside it, in device pixels, whether the
// plug-in draws at the scale or not (the suite runs once more at 2x).
TEST_F(EditorWindowFixture, TheEditorWindowBelongsToTheMainWindowAndFitsTheEditorAtTheScreensScale)
{
    PluginModuleInstance slot;
    waitForTask(slot.load(zamDescriptor("ZamCompX2"), false));
    ASSERT_TRUE(slot.backend()) << slot.loadError().value_or("");
    slot.openEditorWindow();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return slot.isEditorWindowOpen(); }));
    auto* window = dynamic_cast<QtEditorWindow*>(slot.editor().window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    ASSERT_TRUE(window->widget()->windowHandle());
    EXPECT_EQ(window->widget()->windowHandle()->transientParent(), main.windowHandle());

    const auto container = static_cast<xcb_window_t>(window->container()->winId());
    std::optional<QSize> editor;
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return (editor = firstChildSize(container)).has_value(); }));
    const double scale = window->container()->devicePixelRatioF();
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const QSize expected(static_cast<int>(std::ceil(editor->width() / scale)),
        static_cast<int>(std::ceil(editor->height() / scale)));
    EXPECT_EQ(window->container()->size(), expected);
    EXPECT_EQ(window->widget()->size(), expected);
    const std::optional<QSize> pixels = windowSize(container);
    ASSERT_TRUE(pixels);
    EXPECT_LE(std::abs(pixels->width() - editor->width()), 1);
    EXPECT_LE(std::abs(pixels->height() - editor->height()), 1);
    if (const char* shots = std::getenv("TIDEWHELK_EDITOR_SHOT_DIR")) {
        ASSERT_NO_FATAL_FAILURE(runUntil([&] { return colourCount(containerPixels(*window)) > 16; }));
        const QString file = QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("editor-at-%1x.png").arg(scale));
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    }
    slot.unload();
}

// On a desktop (a window manager, openbox) a click into the main window raises
// and focuses it, and the editor window stays above it all the same.
TEST_F(EditorWindowFixture, TheEditorWindowStaysAboveTheMainWindowClickedOnADesktop)
{
    QProcess manager;
    manager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    ASSERT_TRUE(manager.waitForStarted());
    const auto stopManager = qScopeGuard([&manager] {
        manager.terminate();
        manager.waitForFinished();
    });
    ASSERT_NO_FATAL_FAILURE(runUntil([] { return !rootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }));
    // Framed and placed again by the window manager.
    main.hide();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    PluginModuleInstance slot;
    waitForTask(slot.load(zamDescriptor("ZamVerb"), false));
    ASSERT_TRUE(slot.backend()) << slot.loadError().value_or("");
    slot.openEditorWindow();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return slot.isEditorWindowOpen(); }));
    auto* editor = dynamic_cast<QtEditorWindow*>(slot.editor().window());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->widget()));
    const auto mainID = static_cast<xcb_window_t>(main.winId());
    const auto editorID = static_cast<xcb_window_t>(editor->widget()->winId());
    using X11Windows::stackingIndex;
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return stackingIndex(editorID) > stackingIndex(mainID); }));

    // A real click, through the X server, into the main window away from the editor.
    const QPoint inMain = main.mapToGlobal(QPoint(40, main.height() - 40));
    ASSERT_FALSE(editor->widget()->frameGeometry().contains(inMain));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(inMain.x()),
                      QString::number(inMain.y()), QStringLiteral("click"), QStringLiteral("1") }),
        0);
    // The manager raises what it activates, before it says so.
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return X11Windows::activeWindow() == mainID; }));
    EXPECT_GT(stackingIndex(editorID), stackingIndex(mainID)) << "the editor went behind the main window";
    EXPECT_TRUE(editor->isVisible());
    slot.unload();
}

// A plug-in's editor takes the keyboard when it opens: its own X11 window
// inside ours has the focus, and Qt hears none of its keys. Ctrl+W, typed
// there as a user types it, closes the editor's window all the same, as the
// window's close button does (and as it does in every other window).
TEST_F(EditorWindowFixture, CtrlWClosesTheEditorWindowWhileThePluginHasTheKeyboard)
{
    QProcess manager;
    manager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    ASSERT_TRUE(manager.waitForStarted());
    const auto stopManager = qScopeGuard([&manager] {
        manager.terminate();
        manager.waitForFinished();
    });
    ASSERT_NO_FATAL_FAILURE(runUntil([] { return !rootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }));

    PluginModuleInstance slot;
    waitForTask(slot.load(zamDescriptor("ZamDelay"), false));
    ASSERT_TRUE(slot.backend()) << slot.loadError().value_or("");
    slot.openEditorWindow();
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return slot.isEditorWindowOpen(); }));
    auto* editor = dynamic_cast<QtEditorWindow*>(slot.editor().window());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->widget()));
    const auto editorID = static_cast<xcb_window_t>(editor->widget()->winId());
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return X11Windows::activeWindow() == editorID; }));

    // The focus in the plug-in's own window, where an editor puts it.
    const auto container = static_cast<xcb_window_t>(editor->container()->winId());
    xcb_window_t plugin = 0;
    ASSERT_NO_FATAL_FAILURE(runUntil([&] {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), container), nullptr), &std::free);
        if (tree && xcb_query_tree_children_length(tree.get()) > 0)
            plugin = xcb_query_tree_children(tree.get())[0];
        return plugin != 0;
    }));
    const auto focus = [] {
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr), &std::free);
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
    };
    ASSERT_NO_FATAL_FAILURE(runUntil([&] {
        if (focus() != plugin)
            xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT, plugin, XCB_CURRENT_TIME);
        return focus() == plugin;
    }));

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+w") }), 0);
    ASSERT_NO_FATAL_FAILURE(runUntil([&] { return !slot.isEditorWindowOpen(); }));
    EXPECT_FALSE(editor->isVisible());
    slot.unload();
}

TEST(HostMatrixWindowStep, OpensResizesClosesAndReopensARealWindow)
{
    const std::string bundle = TIDEWHELK_ZAM_VST3_DIR "/ZamVerb.vst3";
    const HelperRun run = runHelperProgram(TIDEWHELK_EXECUTABLE,
        { "--host-matrix", "vst3", bundle, "-", "effect", "--with-windows" },
        { { "MATRIX_QUICK", "0" }, { "MATRIX_LOAD_COUNT", "1" }, { "MATRIX_STATE_MODE", "full" } }, 120);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    std::vector<std::string> window;
    std::vector<std::string> cpu;
    for (std::string_view line : ProtocolLines::split(run.output)) {
        if (line.starts_with("STEP:7:"))
            window.emplace_back(line);
        if (line.starts_with("WINDOWCPU:window open "))
            cpu.emplace_back(line);
    }
    ASSERT_EQ(window.size(), 1u) << run.output;
    EXPECT_TRUE(window.front().starts_with("STEP:7:window:ok:opened true, closed true, reopened true; resize "))
        << window.front();
    EXPECT_EQ(cpu.size(), 1u) << run.output;
}

} // namespace
