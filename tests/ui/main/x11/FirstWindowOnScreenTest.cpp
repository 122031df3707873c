// The first window on this X server's screen, framed by openbox as on a
// user's desktop: in every source mode the Parameters panel shows a whole row
// of titled cards for the slot the user is working on, and the output bar
// names the folder exports go to beside four whole titles. The suite runs it
// on the screens of common laptops and desktops (tests/ui/main/x11/CMakeLists.txt).

#include "ui/main/FirstWindowChecks.h"
#include "ui/main/MainWindowTestSupport.h"

#include "chain/ChainTestSupport.h"
#include "support/ScopedDarkScheme.h"
#include "support/TestSignals.h"
#include "support/WaitForTask.h"
#include "support/WindowManager.h"

#include "app/keyboard/KeyboardNavigation.h"
#include "app/theme/ThemeFonts.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "engine/AudioFileExport.h"
#include "ui/layout/PanelColumns.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/parameters/SamplerSettingsView.h"

#include <QScreen>
#include <map>
#include <QWindow>

namespace {

class FirstWindowOnScreenTest : public MainWindowFixture {
protected:
    // The application's own fonts and look, which the sizes depend on.
    static void SetUpTestSuite() { registerThemeFonts(); }
    ScopedDarkScheme look;
    WindowManager windowManager;
    QRect screen;

    void SetUp() override
    {
        ASSERT_TRUE(windowManager.frames());
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindowFixture::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->frameMargins().top() > 0; }, 20'000));
        // The window's own correction follows its first exposure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(window->frameGeometry()); }, 10'000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return controller.hasHooks(); }));
        area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
        ASSERT_NE(area, nullptr);
    }

    void settle()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::processEvents();
    }

    QString writeWAV(const QString& title) const
    {
        SoundItem sound;
        sound.plainTitle = title;
        sound.buffer = TestSignals::generated(1, 44100, 44100, [](int, int64_t j) { return j % 2 ? 0.5 : -0.5; });
        return exportRender(sound, temporary.path(), ExportFormat::wav, ExportBitDepth::sixteen, false);
    }

    ParametersAreaView* area = nullptr;
};

TEST_F(FirstWindowOnScreenTest, EverySourceModeShowsAWholeRowOfTitledCards)
{
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << " x " << screen.height() << ", window "
                                    << window->width() << " x " << window->height());
    ModuleStore& chain = state().moduleStore();
    std::map<std::string, std::shared_ptr<PluginModuleInstance>> effects;
    for (const auto& [type, name] : { std::pair { ModuleType::filter, "Filter" }, std::pair { ModuleType::eq, "EQ" } }) {
        const auto slot = chain.addSlot();
        waitForTask(slot->load(moduleDescriptor(type, name), false));
        effects[name] = slot;
    }
    const std::shared_ptr<PluginModuleInstance>& instrument = state().sourcePanel().instrument();
    {
        auto backend = std::make_shared<ScriptedBackend>(numberedParameters(12));
        const ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
            makerGiving([backend](const PluginDescriptor&) { return std::static_pointer_cast<PluginBackend>(backend); }));
        waitForTask(instrument->load(vst3Descriptor("Synth", "ABC", PluginDescriptor::Kind::instrument), false));
        instrument->tracking().trackAllParameters(true);
    }
    waitForTask(state().sourcePanel().samplerPitch()->load(moduleDescriptor(ModuleType::pitch, "Pitch"), false));
    waitForTask(state().sourcePanel().loadSampleAndShow(writeWAV(QStringLiteral("Harbour Bell"))));

    struct Case {
        const char* name;
        SourceMode mode;
        std::shared_ptr<PluginModuleInstance> slot; // none: the sampler settings
        bool playsMIDIFile = false;
    };
    const Case cases[] = {
        { "sample, Filter", SourceMode::sample, effects["Filter"] },
        { "sample, EQ", SourceMode::sample, effects["EQ"] },
        { "sample, the sampler settings", SourceMode::sample, nullptr },
        { "instrument, its notes", SourceMode::instrument, instrument },
        { "instrument, its MIDI file", SourceMode::instrument, instrument, true },
        { "instrument, Filter", SourceMode::instrument, effects["Filter"] },
        { "browser, EQ", SourceMode::browser, effects["EQ"] },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().sourcePanel().setSourceMode(c.mode);
        instrument->midi().setPlaysMIDIFile(c.playsMIDIFile);
        if (c.slot) {
            state().keyboardFocus().setPanel(FocusedPanel::effectChain);
            state().chainPanel().setSelectedModuleID(c.slot->id());
        } else {
            state().keyboardFocus().setPanel(FocusedPanel::source);
        }
        settle();
        if (c.slot) {
            EXPECT_TRUE(showsAWholeRowOfCards(*area->parameterPanel()));
        } else {
            ASSERT_NE(area->samplerSettings(), nullptr);
            EXPECT_TRUE(showsAWholeRowOfCards(*area->samplerSettings()->pitchGrid(), *area));
        }
    }
}

// The folder exports go to is named by its last folder at least, and every
// title reads: whole on a large screen, at least its last word on a laptop's
// and in a window made 1000 × 640.
TEST_F(FirstWindowOnScreenTest, TheOutputBarNamesTheExportFolderAndEveryTitleReads)
{
    state().renderExport().setOutputFolderURL(temporary.filePath(QStringLiteral("Sessions/Tidewhelk - Harbour Bell")));
    settle();
    const OutputPanelView& bar = window->outputBar();
    const QString folder = QStringLiteral("/Tidewhelk - Harbour Bell");
    EXPECT_TRUE(bar.shownPath().endsWith(folder)) << bar.shownPath().toStdString();
    EXPECT_TRUE(everyTitleReads(bar, screen.width() < 1920));
    EXPECT_TRUE(QRect(QPoint(), window->size()).contains(inWindow(bar)));

    const QSize small(1000, 640);
    window->resize(small);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == small; }, 10'000)) << window->width();
    settle();
    EXPECT_TRUE(everyTitleReads(bar));
    EXPECT_TRUE(bar.shownPath().endsWith(folder)) << bar.shownPath().toStdString();
    EXPECT_TRUE(QRect(QPoint(), window->size()).contains(inWindow(bar)));
}

} // namespace
