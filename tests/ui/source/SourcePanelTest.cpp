/*
 * Tests the source panel from the inside out: first the waveform's arithmetic, then the decision
 * of what a drop means, then real widgets in the main window. The widget tests write small sound
 * files to a temporary folder, send hand-made drag events or clicks, and read the panel's state
 * afterwards. A dropped file loads on the render thread pool and its result arrives through the
 * event loop, so the state may only be read after loadedName() has waited for both. The loaded
 * source stays until another replaces it, which makes the order of cases within a test matter.
 */
#include "app/export/InternalDrag.h"
#include "app/theme/ThemePalette.h"
#include "core/RenderThreadPool.h"
#include "engine/AudioFileExport.h"
#include "support/ScriptedFileDialogs.h"
#include "support/TestSignals.h"
#include "ui/layout/LockablePanel.h"
#include "ui/main/MainWindowTestSupport.h"
#include "ui/source/DropZoneView.h"
#include "ui/source/SourceDrop.h"
#include "ui/source/SourceModeTabs.h"
#include "ui/source/SourcePanelView.h"
#include "ui/source/SourceTransportView.h"
#include "ui/source/WaveformGeometry.h"
#include "ui/source/WaveformView.h"
#include "ui/theme/DropTarget.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>

#include <cmath>

namespace {

// ---- Geometry

TEST(WaveformGeometry, StrokesFollowTheSliceWidthAndNeverVanish)
{
    struct Case {
        const char* name;
        size_t peaks;
        float level;
        double width;
        double penWidth;
        double strokeHeight; // of every segment, canvas 70 high
    };
    // A slice is width / peaks and the pen covers 0.8 of it, but at least 1. 374 / 300 is 1.247,
    // whose 0.8 is just under 1, so the pen is 1; 600 / 300 gives 2 and a pen of 1.6. The height
    // is level × 70 and at least 2, so 0.5 gives 35 and silence gives 2.
    const Case cases[] = {
        { "300 peaks at 374 pt: slices under 1.25 pt", 300, 0.5f, 374, 1.0, 35 },
        { "300 peaks at 400 pt: 0.8 of a slice", 300, 0.5f, 400, 0.8 * 400 / 300, 35 },
        { "silence still shows 2 pt", 300, 0.0f, 600, 0.8 * 2, 2 },
        { "full scale", 10, 1.0f, 100, 8, 70 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto strokes = WaveformGeometry::strokes(std::vector<float>(row.peaks, row.level), row.width, 70);
        // Must stop here on failure, since front() and back() below are undefined for an empty
        // list.
        ASSERT_EQ(strokes.lines.size(), row.peaks);
        EXPECT_DOUBLE_EQ(strokes.width, row.penWidth);
        const double slice = row.width / static_cast<double>(row.peaks);
        // Strokes stand in the middle of their slices: 10 peaks over 100 make slices of 10, with
        // the first stroke at 5 and the last at 95.
        EXPECT_DOUBLE_EQ(strokes.lines.front().x1(), slice / 2);
        EXPECT_DOUBLE_EQ(strokes.lines.back().x1(), row.width - slice / 2);
        for (const QLineF& line : strokes.lines) {
            EXPECT_DOUBLE_EQ(line.length(), row.strokeHeight);
            EXPECT_DOUBLE_EQ((line.y1() + line.y2()) / 2, 35) << "centred on the middle line";
        }
    }
    // Without peaks there is no slice width to work out, and the answer is simply no strokes.
    EXPECT_TRUE(WaveformGeometry::strokes({}, 400, 70).lines.empty());
}

TEST(WaveformGeometry, ShadingAndPlaybackLineMarkTheUsedPart)
{
    struct Case {
        const char* name;
        double start, end;
        std::vector<QRectF> shading; // in a 400 × 70 canvas
        double fraction, lineX;
    };
    // The used part 0.25 to 0.75 of 400 runs from 100 to 300, and the line is at 100 + fraction ×
    // 200, so 0.5 gives 200. For the reversed range the end is raised to the start: both
    // rectangles meet at 300, the used width is 0 and the line stays at 300 whatever the fraction.
    const Case cases[] = {
        { "a middle half shades both quarters, half-way is the middle", 0.25, 0.75,
            { QRectF(0, 0, 100, 70), QRectF(300, 0, 100, 70) }, 0.5, 200 },
        { "the start of the used part", 0.25, 0.75, { QRectF(0, 0, 100, 70), QRectF(300, 0, 100, 70) }, 0, 100 },
        { "the whole sample shades nothing", 0, 1, {}, 1, 400 },
        { "a reversed range is guarded to nothing used", 0.75, 0.25, { QRectF(0, 0, 300, 70), QRectF(300, 0, 100, 70) },
            0.5, 300 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WaveformGeometry::shading(row.start, row.end, 400, 70), row.shading);
        EXPECT_DOUBLE_EQ(WaveformGeometry::playbackX(row.start, row.end, row.fraction, 400), row.lineX);
    }
}

TEST(WaveformView, AMovingLineRepaintsOnlyTheOldAndNewStrips)
{
    WaveformView view;
    view.resize(600, 70);
    view.setPeaks(std::vector<float>(300, 0.5f));
    view.setUsedPart(0.25, 0.75);
    // No fraction has been set yet, so there is no line, which is not the same as a line at the
    // start.
    EXPECT_EQ(view.playbackX(), std::nullopt);
    view.setPlaybackFraction(0.5);
    // The used part runs from 150 to 450 in a view 600 wide, and half of it is 150 + 0.5 × 300 =
    // 300.
    EXPECT_DOUBLE_EQ(*view.playbackX(), 300);
    const QRectF strip = WaveformGeometry::lineStrip(300, 70);
    EXPECT_LT(strip.width(), 8) << "a strip, not the view";
    EXPECT_TRUE(strip.contains(QPointF(300, 35)));
    // Reversing mirrors the strokes only; the line stays on the used part.
    view.setReversed(true);
    EXPECT_DOUBLE_EQ(*view.playbackX(), 300);
    // An empty fraction takes the line away again.
    view.setPlaybackFraction(std::nullopt);
    EXPECT_EQ(view.playbackX(), std::nullopt);
}

TEST(DropZoneView, ALoadedSampleStaysInsideTheBoxHoweverShortItIs)
{
    DropZoneView zone({});
    // A larger minimum would keep the panel from shrinking, so the zone has to cope with any
    // height by arranging its contents.
    EXPECT_EQ(zone.minimumHeight(), 0) << "the source panel at its smallest leaves the zone about 46 points";
    // Empty and then loaded; down to the height the smallest source panel leaves.
    for (const bool loaded : { false, true }) {
        if (loaded)
            zone.setSource(SourceSample::make(TestSignals::sine(1, 4800, 48000, 440, 0.5f), "Kick drum long take.wav", {}));
        for (const int height : { 30, 46, 60, 80, 140, 150, 165, 180, 260 }) {
            SCOPED_TRACE(testing::Message() << (loaded ? "loaded, " : "empty, ") << height);
            zone.resize(220, height);
            // Drawn as shown (the resize reaches the zone on the way).
            const QImage shown = zone.grab().toImage();
            // Qt holds back the resize event of a widget that is not shown until something such as
            // grab() needs it. Read before the grab, the layout could still belong to the previous
            // height.
            const QRectF box = zone.boxRect();
            if (loaded) {
                // isHidden() and not isVisible(), because the zone itself is never shown and a
                // child of it would count as invisible in any case.
                EXPECT_FALSE(zone.waveform().isHidden());
                EXPECT_TRUE(box.contains(QRectF(zone.waveform().geometry())));
                // In a short box the name may get no room, and its rectangle is then empty. Only a
                // name that has a place is checked.
                if (!zone.fileNameRect().isEmpty()) {
                    EXPECT_TRUE(box.contains(zone.fileNameRect()));
                }
            }
            // The box's lower border is drawn, and nothing in the margin under it.
            const QColor background = shown.pixelColor(0, height - 1);
            // QRectF::bottom() is the true edge, unlike QRect's, so the last full row is the one
            // before it: an edge at 40 gives row 39.
            const int borderRow = static_cast<int>(std::floor(box.bottom())) - 1;
            EXPECT_NE(shown.pixelColor(shown.width() / 2, borderRow), background);
            int drawn = 0;
            // Starts one row further down to allow for a softened edge: with the edge at 40 in a
            // zone 46 high, rows 41 to 45 must be empty.
            for (int y = static_cast<int>(std::ceil(box.bottom())) + 1; y < height; ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    drawn += shown.pixelColor(x, y) != background;
            }
            EXPECT_EQ(drawn, 0) << "pixels drawn under the box";
        }
    }
    // The grab is made for the layout it forces, and its picture is dropped.
    zone.resize(220, 260);
    (void)zone.grab();
    EXPECT_EQ(zone.waveform().height(), DropZoneView::waveformHeight) << "a tall box shows every line at full size";
    EXPECT_FALSE(zone.fileNameRect().isEmpty());
}

// ---- Source mode and the drop decision

TEST(SourceMode, RawValuesAreExact)
{
    EXPECT_EQ(sourceModeFromRawValue("SMP"), SourceMode::sample);
    EXPECT_EQ(sourceModeFromRawValue("INSTR"), SourceMode::instrument);
    EXPECT_EQ(sourceModeFromRawValue("BRW"), SourceMode::browser);
    // The match is exact: other letter cases, the plain word, the empty string and a trailing
    // space all give no mode.
    for (const char* text : { "smp", "sample", "Sample", "", "SMP " })
        EXPECT_EQ(sourceModeFromRawValue(text), std::nullopt) << text;
    // Going to text and back must return the same mode for each one, which also rules out two
    // modes sharing a text.
    for (SourceMode mode : allSourceModes)
        EXPECT_EQ(sourceModeFromRawValue(sourceModeRawValue(mode)), mode);
}

TEST(SourceDrop, RendersOfOursElseLocalAudioFiles)
{
    // Stands for a drag that began in this program. Qt reports a null source for drags from
    // elsewhere, and the null entries below play that part.
    const QObject ours;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // The extension is in capitals because the test for audio files must not depend on letter
    // case.
    const QUrl wav = QUrl::fromLocalFile("/sounds/A.WAV");
    const QUrl aiff = QUrl::fromLocalFile("/sounds/b.aiff");
    const QUrl aif = QUrl::fromLocalFile("/sounds/c.aif");
    const QUrl mp3 = QUrl::fromLocalFile("/sounds/d.mp3");
    const QUrl remote("http://example.com/e.wav");
    struct Case {
        const char* name;
        const QObject* source;
        std::vector<QUuid> dragged;
        QList<QUrl> urls;
        bool firstOnly;
        SourceDrop expected;
    };
    // A render is taken only if the drag has a source of ours and renders are being dragged; then
    // the first id wins and the files are left out. In all other cases the local audio files
    // count, in their order. With `firstOnly` only the very first location is looked at: an MP3
    // followed by a WAV gives nothing, as the WAV is not searched for.
    const Case cases[] = {
        { "our render drag, its URLs unread", &ours, { a, b, c }, { wav }, false, { a, {} } },
        { "dragged renders but a foreign drag: its files", nullptr, { a }, { wav }, false, { std::nullopt, { wav } } },
        { "a browser drag of ours is a file drop", &ours, {}, { aiff }, false, { std::nullopt, { aiff } } },
        { "every audio file in order, others passed over", nullptr, {}, { mp3, wav, remote, aiff, aif }, false,
            { std::nullopt, { wav, aiff, aif } } },
        { "first only: an MP3 first takes nothing", nullptr, {}, { mp3, wav }, true, {} },
        { "first only: the first audio file", nullptr, {}, { wav, aiff }, true, { std::nullopt, { wav } } },
        { "remote locations are never taken", nullptr, {}, { remote }, false, {} },
        { "nothing", nullptr, {}, {}, false, {} },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SourceDrop::decide(row.source, row.dragged, row.urls, row.firstOnly), row.expected);
    }
}

// ---- Real widgets

std::unique_ptr<QMimeData> urlData(const QList<QUrl>& urls)
{
    // The caller owns the data and must keep it until the event has been handled, because drag
    // events hold only a plain pointer to it.
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Sends a drag entering `widget`; answers whether the widget takes it.
bool enter(QWidget& widget, const QMimeData& data)
{
    QDragEnterEvent event(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Refused unless the widget takes it, as the drag manager delivers it.
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

bool drop(QWidget& widget, const QMimeData& data)
{
    // Qt passes a drop on to the widget that accepted the enter before it, so a drop sent alone
    // would reach nobody. The answer of the enter is not needed here; a refusal shows in the
    // result of the drop.
    enter(widget, data);
    QDropEvent event(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

class SourcePanelTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Without the animation a test can read the colour of a target straight after the enter,
        // as the sample tab test does.
        DropTarget::setAnimated(false);
        panel = qobject_cast<SourcePanelView*>(window->sourcePanel().content());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // `panel` without checking it.
        ASSERT_NE(panel, nullptr);
    }

    void TearDown() override
    {
        // The dragged ids are shared by the whole program and would leak into the next test. Then
        // the order matters: first the running loads finish, then the events they queued are
        // delivered while the window still exists, and only then does the fixture take it down.
        InternalDrag::setDraggedRenderIDs({});
        RenderThreadPool::shared().waitForDone();
        QCoreApplication::processEvents();
        MainWindowFixture::TearDown();
    }

    // A real sound file: a quarter second of tone, named `fileName`.
    QString writeSample(const QString& fileName)
    {
        SoundItem tone;
        tone.plainTitle = QFileInfo(fileName).completeBaseName();
        tone.rootTitle = tone.plainTitle;
        // 11025 frames at 44100 per second are the quarter second.
        tone.buffer = TestSignals::sine(1, 11025, 44100, 220);
        const bool wav = fileName.endsWith(".wav", Qt::CaseInsensitive);
        const QString folder = temporary.filePath("samples");
        const QString written
            = exportRender(tone, folder, wav ? ExportFormat::wav : ExportFormat::aif, ExportBitDepth::sixteen, false);
        const QString path = QDir(folder).filePath(fileName);
        // The exporter picks the file name itself and returns the path. If that is not exactly the
        // requested one, as with an extension in capitals, the file is renamed.
        if (written != path) {
            QFile::remove(path);
            // Not an assertion that ends the function, since GoogleTest allows those only where
            // nothing is returned. QFile::rename does not overwrite, which is why an existing
            // target is removed first.
            EXPECT_TRUE(QFile::rename(written, path));
        }
        return path;
    }

    QUrl sample(const QString& fileName) { return QUrl::fromLocalFile(writeSample(fileName)); }

    // Waits for the loads started so far; the source's file name then, or none.
    std::optional<QString> loadedName()
    {
        // Two stages: the pool finishes its work, then the event passes bring the results to the
        // main thread. Several passes leave room for an event that queues another.
        RenderThreadPool::shared().waitForDone();
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
        // Names the source that is loaded now, not what the last drop did: after a drop that loads
        // nothing it is still the earlier file.
        return state().sourcePanel().source() ? std::optional(state().sourcePanel().source()->fileName) : std::nullopt;
    }

    SourcePanelView* panel = nullptr;
};

TEST_F(SourcePanelTest, DropsOnTheZoneLoadTheFirstAudioFile)
{
    DropZoneView& zone = panel->dropZone();
    struct Case {
        const char* name;
        QList<QUrl> urls;
        std::optional<QString> loads;
    };
    // This file is never written; a drop that ignores it has no need to open it.
    const QUrl mp3 = QUrl::fromLocalFile(temporary.filePath("song.mp3"));
    // The cases build on each other, and `loads` is the name present afterwards. The MP3 and the
    // remote location therefore expect the file from the case before them.
    const Case cases[] = {
        { "a WAV in capitals", { sample("A.WAV") }, "A.WAV" },
        { "an AIFF", { sample("b.aiff") }, "b.aiff" },
        { "an MP3 is taken and ignored", { mp3 }, "b.aiff" },
        { "three WAVs: the first loads", { sample("one.wav"), sample("two.wav"), sample("three.wav") }, "one.wav" },
        { "a remote location loads nothing", { QUrl("http://example.com/far.wav") }, "one.wav" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<QMimeData> data = urlData(row.urls);
        EXPECT_TRUE(enter(zone, *data)) << "every drag of locations lights the zone";
        EXPECT_TRUE(zone.isTargeted());
        // drop() sends an enter of its own first, so the zone is lit again before the drop puts
        // the light out.
        EXPECT_TRUE(drop(zone, *data)) << "always reported as taken";
        EXPECT_FALSE(zone.isTargeted());
        EXPECT_EQ(loadedName(), row.loads);
    }
}

TEST_F(SourcePanelTest, OneDropIsOneCallInDropOrder)
{
    std::vector<QList<QUrl>> calls;
    std::vector<QUuid> renders;
    // A separate zone with recording callbacks, so the whole list is seen as it leaves the zone,
    // before a panel picks the first file from it. The two lists are declared earlier and so
    // outlive the zone that writes to them.
    DropZoneView zone({ .onSelect = {},
        .onFilesDropped = [&](const QList<QUrl>& files) { calls.push_back(files); },
        .onRenderDropped = [&](const QUuid& id) { renders.push_back(id); },
        .playbackFraction = {} });
    zone.resize(300, 240);
    const QList<QUrl> wavs { sample("1.wav"), sample("2.wav"), sample("3.wav") };
    drop(zone, *urlData(wavs));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front(), wavs);

    // Our internal type offered by a drag we did not start (no source) is a
    // plain file drop, even while renders of ours are dragged.
    InternalDrag::setDraggedRenderIDs({ QUuid::createUuid() });
    // The event is made by hand without a QDrag, so it has no source. The dragged ids and the
    // internal type together must not be enough to make it a render drop.
    auto forged = urlData({ wavs[1] });
    forged->setData(InternalDrag::mimeType, InternalDrag::renderIDPayload(QUuid::createUuid()));
    drop(zone, *forged);
    EXPECT_TRUE(renders.empty());
    // Two calls in total, the first from the drop of three files, so back() is the list of this
    // drop.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back(), QList<QUrl> { wavs[1] });
}

TEST_F(SourcePanelTest, OnlyTheSampleTabTakesDropsAndOnlyItsFirstFile)
{
    SourceModeTabs& tabs = panel->transport().tabs();
    const std::unique_ptr<QMimeData> wav = urlData({ sample("Tab.wav") });
    for (SourceMode mode : { SourceMode::instrument, SourceMode::browser }) {
        EXPECT_FALSE(tabs.tab(mode).acceptDrops());
        drop(tabs.tab(mode), *wav);
        EXPECT_FALSE(tabs.tab(mode).isTargeted());
        EXPECT_EQ(loadedName(), std::nullopt);
    }

    SourceModeTab& sampleTab = tabs.tab(SourceMode::sample);
    // With another tab current, the test shows that lighting up does not depend on the sample tab
    // being the chosen one.
    state().sourcePanel().setSourceMode(SourceMode::browser);
    EXPECT_TRUE(enter(sampleTab, *wav));
    EXPECT_TRUE(tabs.isSampleTabTargeted()) << "whichever tab is current";
    QColor halfBlue = ThemePalette::blue;
    halfBlue.setAlphaF(0.5f);
    EXPECT_EQ(sampleTab.faceColor(), halfBlue);
    // Leaving without a drop has to put the light out too, or the tab would stay blue after a drag
    // that only passed over it.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&sampleTab, &leave);
    EXPECT_FALSE(tabs.isSampleTabTargeted());

    drop(sampleTab, *urlData({ QUrl::fromLocalFile(temporary.filePath("x.mp3")), wav->urls().front() }));
    EXPECT_EQ(loadedName(), std::nullopt) << "an MP3 first: nothing";
    // Set once more right before the drop, so that the sample mode found at the end can only come
    // from this load.
    state().sourcePanel().setSourceMode(SourceMode::browser);
    drop(sampleTab, *wav);
    EXPECT_EQ(loadedName(), "Tab.wav");
    EXPECT_EQ(state().sourcePanel().sourceMode(), SourceMode::sample) << "the loaded sample is shown";
}

TEST_F(SourcePanelTest, TabsSetTheModeAndShowIt)
{
    SourceTransportView& transport = panel->transport();
    SourceModeTabs& tabs = transport.tabs();
    for (SourceMode mode : { SourceMode::browser, SourceMode::instrument, SourceMode::sample }) {
        QTest::mouseClick(&tabs.tab(mode), Qt::LeftButton);
        EXPECT_EQ(state().sourcePanel().sourceMode(), mode);
        // Compares two truth values, so the drop zone must be there in sample mode and must not be
        // in the other two.
        EXPECT_EQ(panel->currentContent() == &panel->dropZone(), mode == SourceMode::sample);
        // All tabs are checked after each click and not just the clicked one, which shows that the
        // previous tab loses its current look.
        for (SourceMode other : allSourceModes) {
            EXPECT_EQ(tabs.tab(other).isCurrent(), other == mode);
            EXPECT_EQ(tabs.tab(other).faceColor(), other == mode ? ThemePalette::controlRaised : ThemePalette::control);
            EXPECT_EQ(tabs.tab(other).symbolColor(), other == mode ? ThemePalette::text : ThemePalette::secondaryText);
        }
    }
    EXPECT_EQ(tabs.tab(SourceMode::sample).toolTip(), "Sample (drop a sound here to use it in the sampler)");
    EXPECT_EQ(tabs.tab(SourceMode::instrument).toolTip(), "Instrument");
    EXPECT_EQ(tabs.tab(SourceMode::browser).toolTip(), "File browser");
}

TEST_F(SourcePanelTest, TransportFollowsTheSourceAndThePlayback)
{
    SourceTransportView& transport = panel->transport();
    TransportButton& play = transport.playPauseButton();
    EXPECT_FALSE(play.isEnabled()) << "no sample";
    EXPECT_FALSE(transport.stopButton().isEnabled());
    EXPECT_EQ(play.toolTip(), "Play");
    EXPECT_EQ(transport.stopButton().toolTip(), "Stop");

    drop(panel->dropZone(), *urlData({ sample("Play.wav") }));
    // The rest needs a loaded sample, so the test ends here without one.
    ASSERT_EQ(loadedName(), "Play.wav");
    EXPECT_TRUE(play.isEnabled());
    EXPECT_TRUE(transport.stopButton().isEnabled());

    QTest::mouseClick(&play, Qt::LeftButton);
    // Playback does not have to start within the click, so this runs events until the state says
    // so or the wait times out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().sourcePanel().isOriginalPlaying(); }));
    EXPECT_EQ(play.symbol(), "pause.fill");
    EXPECT_EQ(play.toolTip(), "Pause");
    EXPECT_TRUE(panel->dropZone().isPlaying()) << "the line moves";
    EXPECT_TRUE(panel->dropZone().waveform().playbackX().has_value());

    state().sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_EQ(play.toolTip(), "Play note");
    // The button now answers for the instrument: a loaded sample that enabled it a moment ago no
    // longer helps.
    EXPECT_FALSE(play.isEnabled()) << "no instrument loaded";
    // Back to sample mode first, because the checks after the stop expect the sample's Play
    // wording and not Play note.
    state().sourcePanel().setSourceMode(SourceMode::sample);

    QTest::mouseClick(&transport.stopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().sourcePanel().isOriginalPlaying(); }));
    EXPECT_EQ(play.symbol(), "play.fill");
    EXPECT_EQ(play.toolTip(), "Play");
    EXPECT_FALSE(panel->dropZone().isPlaying());
}

TEST_F(SourcePanelTest, TheBoxOpensThePanelTheFileNameOnlySelects)
{
    // Gives the zone enough height for the name line, whose rectangle can be empty in a short box
    // and would leave nothing to click.
    window->resize(1280, 800);
    window->show();
    DropZoneView& zone = panel->dropZone();
    const QString chosen = writeSample("Chosen.aif");
    // Holds one answer, for the first request. The later clicks are judged by the number of
    // requests alone.
    ScriptedFileDialogs dialogs({ chosen });
    QTest::mouseClick(&zone, Qt::LeftButton, {}, zone.boxRect().center().toPoint());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests.front().kind, FileDialogRequest::Kind::open);
    EXPECT_EQ(dialogs.requests.front().prompt, "Open");
    EXPECT_EQ(loadedName(), "Chosen.aif");

    // Moved away from the source on purpose, so the check below proves that the click brought the
    // focus there.
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    // The name lies inside the box, so the zone has to tell it apart from the rest of the box,
    // which opens the panel.
    QTest::mouseClick(&zone, Qt::LeftButton, {}, zone.fileNameRect().center().toPoint());
    EXPECT_EQ(dialogs.requests.size(), 1u) << "no panel";
    EXPECT_EQ(state().keyboardFocus().panel(), FocusedPanel::source);
    // Outside the box, in the margin: nothing.
    QTest::mouseClick(&zone, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(dialogs.requests.size(), 1u);
    // The waveform of a loaded sample also opens the panel.
    QTest::mouseClick(&zone, Qt::LeftButton, {}, zone.waveform().geometry().center());
    EXPECT_EQ(dialogs.requests.size(), 2u);
}

} // namespace
