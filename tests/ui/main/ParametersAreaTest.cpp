// The parameters area of the real window: the sampler settings of a loaded
// WAV in place of the Parameters panel, turned with the pointer, the note
// controls of a real VST3 instrument opening the MIDI editor, and one scroll
// area for every content at every size.

#include "MainWindowTestSupport.h"
#include "chain/ChainTestSupport.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"
#include "support/TestSignals.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"
#include "ui/parameters/ParametersTestSupport.h"

#include "app/main/MainState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/Tempo.h"
#include "engine/AudioFileExport.h"
#include "ui/layout/PanelColumns.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/theme/ThemeButton.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/midi/MIDIEditorWindow.h"
#include "ui/midi/MIDIFileView.h"
#include "ui/main/MainMenus.h"
#include "ui/parameters/CardTitle.h"
#include "ui/parameters/ControlGroupRow.h"
#include "ui/parameters/GranularPanelView.h"
#include "ui/parameters/InstrumentNoteControls.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/parameters/PillButton.h"
#include "ui/parameters/SamplerSettingsView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

class ParametersAreaTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The middle column at its own width, beside a right column that keeps its room.
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Shown, the window gets its sampler's pitch slot ready, then takes documents.
        ASSERT_TRUE(QTest::qWaitFor([this] { return controller.hasHooks(); }));
        area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
        ASSERT_NE(area, nullptr);
    }

    void TearDown() override
    {
        if (MIDIEditorWindow* editor = MIDIEditorWindow::current())
            editor->window()->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
    }

    // A 2 s WAV at 44.1 kHz: 0.5 s just below −70 dB, then a loud tone.
    QString writeWAV(const QString& title) const
    {
        SoundItem sound;
        sound.plainTitle = title;
        sound.buffer = TestSignals::generated(2, 88200, 44100, [](int, int64_t j) {
            return j < 22050 ? 0.0003 : (j % 2 ? 0.5 : -0.5);
        });
        return exportRender(sound, temporary.path(), ExportFormat::wav, ExportBitDepth::thirtyTwoFloat, false);
    }

    // A vertical drag on a knob, `dy` points downwards.
    static void drag(KnobView& knob, double dy)
    {
        const QPointF centre = knob.knobGeometry().square.center();
        Pointer pointer(knob);
        pointer.press(centre);
        pointer.move(centre + QPointF(0, dy / 2));
        pointer.move(centre + QPointF(0, dy));
        pointer.release(centre + QPointF(0, dy));
    }

    static void click(QWidget& widget, Qt::KeyboardModifiers modifiers = {})
    {
        Pointer(widget).click(QRectF(widget.rect()).center(), modifiers);
    }

    const SampleSettings& settings() const { return state().sourcePanel().sampleSettings(); }

    ParametersAreaView* area = nullptr;
};

// The scroll bars that show in `area` and in any scroll area around it.
int shownScrollBars(const QWidget& area)
{
    const auto shows = [](const QScrollBar* bar) { return bar->isVisible() && bar->maximum() > bar->minimum(); };
    int count = 0;
    for (const QScrollBar* bar : area.findChildren<QScrollBar*>())
        count += shows(bar);
    for (const QWidget* outer = area.parentWidget(); outer; outer = outer->parentWidget())
        if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(outer))
            count += shows(scroll->verticalScrollBar()) + shows(scroll->horizontalScrollBar());
    return count;
}

// Every item above the cards at the height its content needs: the header is
// never squeezed below what it shows, only the response curve gives up height.
::testing::AssertionResult headerWhole(const TrackedParameterGrid& grid)
{
    const QWidget* header = grid.header();
    if (!header)
        return ::testing::AssertionFailure() << "no header";
    if (header->geometry().right() >= grid.widget()->width())
        return ::testing::AssertionFailure() << "the header is wider than the area: " << header->width();
    for (const QWidget* item : header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!item->isVisibleTo(header))
            continue;
        const int needed = item->hasHeightForWidth() ? item->heightForWidth(item->width())
                                                     : item->minimumSizeHint().height();
        if (item->height() < needed)
            return ::testing::AssertionFailure() << item->metaObject()->className() << " " << item->height()
                                                 << " high of the " << needed << " it needs";
        if (item->geometry().bottom() >= header->height())
            return ::testing::AssertionFailure() << item->metaObject()->className() << " below the header";
    }
    return ::testing::AssertionSuccess();
}

// Scrolls `grid` until the row of `cards` stands whole in its view, then
// whether every card and its title lie inside the view and inside `area`.
::testing::AssertionResult rowReachable(TrackedParameterGrid& grid, const std::vector<KnobCard*>& cards, const QWidget& area)
{
    if (cards.empty())
        return ::testing::AssertionFailure() << "no cards";
    QWidget& view = *grid.viewport();
    QScrollBar& bar = *grid.verticalScrollBar();
    bar.setValue(0);
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const KnobCard* card : cards) {
        const QRect frame(card->mapTo(grid.widget(), QPoint()), card->size());
        top = std::min(top, frame.top());
        bottom = std::max(bottom, frame.bottom());
    }
    bar.setValue(std::max(0, bottom + 1 - view.height()));
    if (bar.value() > top)
        return ::testing::AssertionFailure() << "a row " << bottom + 1 - top << " high in a view " << view.height()
                                             << " high";
    const QRect shown = QRect(view.mapTo(&area, QPoint()), view.size()).intersected(area.rect());
    for (const KnobCard* card : cards) {
        const auto* title = card->findChild<CardTitle*>();
        if (!title || !title->isVisible() || title->text().isEmpty())
            return ::testing::AssertionFailure() << "a card without its title";
        for (const QWidget* part : { static_cast<const QWidget*>(card), static_cast<const QWidget*>(title) }) {
            const QRect frame(part->mapTo(&area, QPoint()), part->size());
            if (!shown.contains(frame))
                return ::testing::AssertionFailure() << title->text().toStdString() << " at " << frame.y() << "+"
                                                     << frame.height() << " outside the view " << shown.y() << "+"
                                                     << shown.height();
        }
    }
    return ::testing::AssertionSuccess();
}

// The first row of the grid's cards, or of the Granular panel's first section.
std::vector<KnobCard*> firstRow(const TrackedParameterGrid& grid)
{
    std::vector<KnobCard*> row;
    if (const GranularPanelView* granular = grid.granularPanel()) {
        for (int position = 0; position < 3; ++position)
            if (KnobCard* card = granular->card(QStringLiteral("Playhead"), 0, position))
                row.push_back(card);
        return row;
    }
    row = grid.liveCards();
    std::sort(row.begin(), row.end(),
        [](const KnobCard* a, const KnobCard* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    row.resize(std::min(row.size(), static_cast<size_t>(grid.columnCount())));
    return row;
}

} // namespace

TEST_F(ParametersAreaTest, TheSamplerSettingsOfALoadedWAVAreTurnedWithThePointer)
{
    // The window's list of modules is empty here: the Pitch module is loaded by hand.
    waitForTask(state().sourcePanel().samplerPitch()->load(moduleDescriptor(ModuleType::pitch, "Pitch"), false));
    EXPECT_EQ(area->samplerSettings(), nullptr);
    waitForTask(state().sourcePanel().loadSampleAndShow(writeWAV(QStringLiteral("Soft Attack"))));
    // Laid out, as the user sees it before turning a knob.
    QApplication::processEvents();
    SamplerSettingsView* sampler = area->samplerSettings();
    ASSERT_NE(sampler, nullptr);
    EXPECT_TRUE(sampler->isVisible());
    EXPECT_FALSE(area->parameterPanel()->isVisible());
    EXPECT_EQ(sampler->fileNameLabel()->text(), "Soft Attack.wav");
    EXPECT_EQ(sampler->top(), 2.0);
    EXPECT_TRUE(sampler->trimGroupsInRow());
    EXPECT_EQ(sampler->trimKnob(SamplerSettingsView::end)->shownValueText(), "2.000 s");
    EXPECT_FALSE(sampler->pitchGrid()->liveCards().empty()) << "the Pitch module's cards";

    // 150 pt sweep the whole 2 s: 30 pt up move Start to 0.4 s, 30 pt down End to 1.6 s.
    drag(*sampler->trimKnob(SamplerSettingsView::start), -30);
    EXPECT_NEAR(settings().start, 0.4, 0.02);
    drag(*sampler->trimKnob(SamplerSettingsView::end), 30);
    EXPECT_NEAR(settings().end, 1.6, 0.02);
    drag(*sampler->trimKnob(SamplerSettingsView::fadeOut), -300);
    EXPECT_NEAR(settings().fadeOut, settings().end - settings().start, 1e-9) << "the whole region, no more";
    drag(*sampler->trimKnob(SamplerSettingsView::fadeIn), -30);
    EXPECT_EQ(settings().fadeIn, 0) << "Fade Out holds the whole region";
    EXPECT_EQ(sampler->trimKnob(SamplerSettingsView::fadeIn)->shownValueText(), "0.000 s");

    // Ctrl-click restores End's default, D; the fades stay inside.
    click(*sampler->trimKnob(SamplerSettingsView::end), Qt::ControlModifier);
    EXPECT_EQ(settings().end, 2.0);

    // Auto Start finds the tone after the quiet half second.
    click(*sampler->autoStartButton());
    EXPECT_NEAR(settings().start, 0.5, 1e-9);
    EXPECT_EQ(sampler->trimKnob(SamplerSettingsView::start)->shownValueText(), "0.500 s");

    // Reverse mirrors the region; the button wears the accent.
    const SampleSettings forwards = settings();
    click(*sampler->reverseButton());
    EXPECT_TRUE(settings().reversed);
    EXPECT_NEAR(settings().start, 2.0 - forwards.end, 1e-9);
    EXPECT_NEAR(settings().end, 2.0 - forwards.start, 1e-9);
    EXPECT_EQ(settings().fadeIn, forwards.fadeOut);
    EXPECT_EQ(sampler->reverseButton()->look().fill, colors.accent());
    EXPECT_EQ(sampler->reverseButton()->toolTip(), "The sample plays backwards (click for forwards)");
    // Reversed, Auto Start counts from the file's end, where the tone is.
    click(*sampler->autoStartButton());
    EXPECT_NEAR(settings().start, 0, 1e-9);

    // The middle column dragged narrow: the trim groups stand one above the other.
    layout.setSize(QStringLiteral("middleColumn"), 380);
    QApplication::processEvents();
    EXPECT_FALSE(sampler->trimGroupsInRow()) << sampler->width();

    // The chain takes the keyboard: the Parameters panel comes back.
    const QPointer<SamplerSettingsView> first = sampler;
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    EXPECT_EQ(area->samplerSettings(), nullptr);
    EXPECT_TRUE(area->parameterPanel()->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Another sample gets a fresh view with its own name.
    waitForTask(state().sourcePanel().loadSampleAndShow(writeWAV(QStringLiteral("Second Take"))));
    ASSERT_NE(area->samplerSettings(), nullptr);
    EXPECT_EQ(area->samplerSettings()->fileNameLabel()->text(), "Second Take.wav");
    EXPECT_EQ(settings(), SampleSettings::neutral(2.0));
}

TEST_F(ParametersAreaTest, TheNoteControlsOfARealInstrumentOpenTheMIDIEditor)
{
    const ScopedVST3Makers makers;
    const std::shared_ptr<PluginModuleInstance>& instrument = state().sourcePanel().instrument();
    waitForTask(instrument->load(
        vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    ASSERT_TRUE(instrument->backend()) << instrument->loadError().value_or("");
    state().chainPanel().setSelectedModuleID(instrument->id());
    // The new content shows once the layout's queued show comes round.
    QApplication::processEvents();

    PluginParameterPanelContent* content = area->parameterPanel()->content();
    ASSERT_NE(content, nullptr);
    InstrumentNoteControls* controls = content->noteControls();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(controls->midiFileView()->isVisible()) << "only in MIDI mode";
    EXPECT_FALSE(content->loopControls()->isVisible());

    click(*controls->modeButton());
    ASSERT_TRUE(instrument->midi().playsMIDIFile());
    ASSERT_TRUE(controls->editorButton()->isVisible());
    click(*controls->editorButton());
    MIDIEditorWindow* editor = MIDIEditorWindow::current();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->model().instrument(), instrument.get());
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->window()->windowTitle(), "MIDI Editor — Test Sine");

    click(*controls->editorButton());
    EXPECT_EQ(MIDIEditorWindow::current(), nullptr);

    click(*controls->editorButton());
    ASSERT_NE(MIDIEditorWindow::current(), nullptr);
    click(*controls->modeButton());
    EXPECT_FALSE(instrument->midi().playsMIDIFile());
    EXPECT_EQ(MIDIEditorWindow::current(), nullptr);
}

TEST_F(ParametersAreaTest, AFileDroppedOnTheInstrumentsBoxExportsThroughTheFileMenu)
{
    const ScopedVST3Makers makers;
    const std::shared_ptr<PluginModuleInstance>& instrument = state().sourcePanel().instrument();
    waitForTask(instrument->load(
        vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    ASSERT_TRUE(instrument->backend()) << instrument->loadError().value_or("");
    state().chainPanel().setSelectedModuleID(instrument->id());
    instrument->midi().setPlaysMIDIFile(true);
    QApplication::processEvents();
    InstrumentNoteControls* controls = area->parameterPanel()->content()->noteControls();
    ASSERT_NE(controls, nullptr);
    MIDIFileView& box = *controls->midiFileView();
    ASSERT_TRUE(box.isVisible());

    const MIDISequence riff { QStringLiteral("Riff"),
        { { 0, 0.5, 48, 100 }, { 0.5, 0.5, 55, 70 }, { 1.5, 1, 60, 127 }, { 3, 3, 43, 1 } }, 8 };
    const QString riffPath = temporary.filePath("Riff.mid");
    {
        QFile file(riffPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(riff.midiFileData(140).value());
    }
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(riffPath) });
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &drop);
    ASSERT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
    ASSERT_TRUE(instrument->midiSequence());
    EXPECT_EQ(box.summary(), "Riff · 4 notes · 2 bars");

    // Exported at the tempo of the moment: 96 BPM is 625,000 µs per beat.
    Tempo::shared().setBpm(96);
    const QString exported = temporary.filePath("Exported.mid");
    {
        ScriptedFileDialogs dialogs({ exported });
        RecordingAlertPresenter alerts;
        window->menus().projectCommands().action(ProjectCommands::Command::exportMIDI)->trigger();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].proposedName, "Riff.mid");
        EXPECT_TRUE(alerts.alerts.empty());
    }
    Tempo::shared().setBpm(120);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("ff5103098968")));
    const MIDISequence readBack = MIDISequence::readMIDIFile(bytes, QStringLiteral("Riff"));
    EXPECT_EQ(readBack, *instrument->midiSequence());
    EXPECT_EQ(readBack.notes, riff.notes);
}

// Every content of the parameters area is one scroll area, header and cards
// together, at every size of the middle column: never a second scroll bar,
// never an item squeezed, and the first row of cards with their titles can be
// scrolled whole into view.
TEST_F(ParametersAreaTest, EveryContentScrollsAsOneAreaAtEverySize)
{
    ModuleStore& chain = state().moduleStore();
    struct Content {
        const char* name;
        std::shared_ptr<PluginModuleInstance> slot; // none: the sampler settings
    };
    std::vector<Content> contents;
    for (const auto& [type, name] : { std::pair { ModuleType::filter, "Filter" }, std::pair { ModuleType::eq, "EQ" },
             std::pair { ModuleType::delay, "Delay" }, std::pair { ModuleType::granular, "Granular" } }) {
        const auto slot = chain.addSlot();
        waitForTask(slot->load(moduleDescriptor(type, name), false));
        contents.push_back({ name, slot });
    }
    const auto hosted = [](PluginModuleInstance& slot, int count, PluginDescriptor::Kind kind) {
        auto backend = std::make_shared<ScriptedBackend>(numberedParameters(count));
        const ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
            makerGiving([backend](const PluginDescriptor&) { return std::static_pointer_cast<PluginBackend>(backend); }));
        waitForTask(slot.load(vst3Descriptor("Many", "ABC", kind), false));
        slot.tracking().trackAllParameters(true);
    };
    const auto plugin = chain.addSlot();
    hosted(*plugin, 3000, PluginDescriptor::Kind::effect);
    contents.push_back({ "plug-in of 3000 parameters", plugin });
    hosted(*state().sourcePanel().instrument(), 200, PluginDescriptor::Kind::instrument);
    contents.push_back({ "instrument", state().sourcePanel().instrument() });
    waitForTask(state().sourcePanel().samplerPitch()->load(moduleDescriptor(ModuleType::pitch, "Pitch"), false));
    waitForTask(state().sourcePanel().loadSampleAndShow(writeWAV(QStringLiteral("Take"))));
    contents.push_back({ "sampler settings", nullptr });

    struct Size {
        const char* name;
        QSize window;
        double middleColumn; // 0: its default
    };
    const Size sizes[] {
        { "1280 × 800", { 1280, 800 }, 0 },
        { "narrow", { 1280, 800 }, 300 },
        { "narrow and low", { 1280, 600 }, 300 },
        { "the smallest window", MainWindow::minimumWindowSize, 0 },
        { "the smallest window, narrow", MainWindow::minimumWindowSize, 300 },
        { "large", { 1600, 1000 }, 560 },
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        window->resize(size.window);
        if (size.middleColumn > 0)
            layout.setSize(QStringLiteral("middleColumn"), size.middleColumn);
        else
            layout.resetSize(QStringLiteral("middleColumn"));
        for (const Content& content : contents) {
            SCOPED_TRACE(content.name);
            if (content.slot) {
                state().keyboardFocus().setPanel(FocusedPanel::effectChain);
                state().chainPanel().setSelectedModuleID(content.slot->id());
            } else {
                state().keyboardFocus().setPanel(FocusedPanel::source);
            }
            // The new content shows and lays out, then its scroll bar settles.
            for (int round = 0; round < 4; ++round)
                QApplication::processEvents();
            TrackedParameterGrid* grid = content.slot ? area->parameterPanel()->content()->grid()
                                                      : area->samplerSettings()->pitchGrid();
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(grid->isVisible());
            EXPECT_LE(shownScrollBars(*area), 1);
            EXPECT_TRUE(headerWhole(*grid));
            EXPECT_TRUE(rowReachable(*grid, firstRow(*grid), *area));
        }
    }
}
