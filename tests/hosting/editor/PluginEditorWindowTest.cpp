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

#include "support/WaitForTask.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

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
    host.simulateBeginEditForParameter(operable[1].id);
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
