// Pages that take the manual's pictures from a real main window: each page is
// one picture, named "learn-picture-" and the picture's base name. Run the
// gallery at a device pixel ratio of 2 to make them (scripts/learn-pictures);
// the overview page prints its panels' marker positions in file pixels. The
// creatures draw from a seeded source: every run draws the same creatures.

#include "chain/ChainTestSupport.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"

#include "app/layout/PanelLayout.h"
#include "app/layout/PanelStackItems.h"
#include "app/parameters/ParameterPanelModel.h"
#include "app/source/FileBrowserModel.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/RandomSource.h"
#include "core/SplitMix64Generator.h"
#include "creatures/SceneCreatureWorld.h"
#include "creatures/SceneView.h"
#include "engine/AudioFileExport.h"
#include "midi/MIDISequence.h"
#include "ui/creatures/CreaturesPanelView.h"
#include "ui/evolve/EvolveControlsView.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/PanelColumns.h"
#include "ui/columns/SoundColumnList.h"
#include "ui/columns/SoundColumnsView.h"
#include "app/midi/MIDIEditorModel.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/parameters/LFOPanelView.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/source/SourcePanelView.h"
#include "ui/theme/ThemeButton.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace LearnPicturePages {

// Wide enough that the middle column keeps the width a page gives it beside
// an output bar that reads whole: the pictures of panels show the panels at
// those widths.
constexpr int windowWidth = 1500;
constexpr QSize windowSize { windowWidth, 800 };
// The overview's: the most common laptop screen, where the output bar reads
// whole beside the default folder's name.
constexpr QSize overviewSize { 1366, 768 };
// A render's row in the columns, in points, as they draw it.
constexpr int renderRowHeight = 28;

// Runs a nested event loop for the given time, so that timers, queued calls and delayed layouts
// get their turn. A single processEvents would return as soon as the pending events were handled,
// before a timer still to come. Whatever the events touch must stay alive during the call.
void settle(int milliseconds)
{
    QEventLoop settling;
    QTimer::singleShot(milliseconds, &settling, &QEventLoop::quit);
    settling.exec();
}

// The label gets the pixmap's size in points, not pixels: a picture of 3000 pixels taken at a
// ratio of 2 fills 1500 points, so the page keeps the widget's real size and no layout stretches
// it.
std::unique_ptr<QWidget> pictureOf(const QPixmap& pixmap)
{
    auto label = std::make_unique<QLabel>();
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.deviceIndependentSize().toSize());
    return label;
}

// Two pictures side by side on the window's background, with a gap.
QPixmap besideEachOther(const QPixmap& left, const QPixmap& right)
{
    constexpr int gap = 16;
    const QSizeF leftSize = left.deviceIndependentSize();
    const QSizeF rightSize = right.deviceIndependentSize();
    // The size is in points: pictures of 300 × 250 and 560 × 165 give 300 + 16 + 560 = 876 by the
    // taller one's 250. The shorter one stays at the top, with background below it.
    const QSize size(static_cast<int>(leftSize.width() + gap + rightSize.width()),
        static_cast<int>(std::max(leftSize.height(), rightSize.height())));
    // The pixmap is allocated in pixels and then told its ratio, so the painter below works in
    // points. At a ratio of 2, 876 × 250 points become 1752 × 500 pixels. The left picture's ratio
    // decides for both.
    QPixmap both(size * left.devicePixelRatio());
    both.setDevicePixelRatio(left.devicePixelRatio());
    both.fill(QColor(19, 20, 21));
    QPainter painter(&both);
    painter.drawPixmap(QPointF(0, 0), left);
    painter.drawPixmap(QPointF(leftSize.width() + gap, 0), right);
    return both;
}

// Two pictures side by side, with an arrow from the left one to the right
// one across the gap between them, at the height of `arrowY` points.
QPixmap withArrow(const QPixmap& left, const QPixmap& right, double arrowY)
{
    constexpr int gap = 56;
    const QSizeF leftSize = left.deviceIndependentSize();
    const QSizeF rightSize = right.deviceIndependentSize();
    const QSize size(static_cast<int>(leftSize.width() + gap + rightSize.width()),
        static_cast<int>(std::max(leftSize.height(), rightSize.height())));
    QPixmap both(size * left.devicePixelRatio());
    both.setDevicePixelRatio(left.devicePixelRatio());
    both.fill(QColor(19, 20, 21));
    QPainter painter(&both);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(QPointF(0, 0), left);
    painter.drawPixmap(QPointF(leftSize.width() + gap, 0), right);
    // The arrow keeps 12 points clear of both pictures. After a left picture 300 wide it runs from
    // 312 to its tip at 344.
    const double from = leftSize.width() + 12;
    const double to = leftSize.width() + gap - 12;
    const QColor ink(200, 202, 206);
    painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The line stops 6 points before the tip, so that its round end lies under the head, which
    // reaches 11 points back, and does not blunt the point.
    painter.drawLine(QPointF(from, arrowY), QPointF(to - 6, arrowY));
    QPainterPath head;
    head.moveTo(to, arrowY);
    head.lineTo(to - 11, arrowY - 7);
    head.lineTo(to - 11, arrowY + 7);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(head, ink);
    return both;
}

// The same creatures every run.
class SeededRandom final : public RandomSource {
public:
    uint64_t next64() override { return generator_.next(); }

private:
    // The seed is fixed and each scene has its own generator, so a page draws the same numbers
    // whichever pages were made before it. Within a page the result still depends on how many
    // numbers are drawn and in what order.
    SplitMix64Generator generator_ { 65 };
};

// The real main window, shown, with a sample, a chain of four slots and three
// generations of renders.
class Scene {
public:
    // The references are bound to the window inside the holder, which works because the holder is
    // declared, and so initialised, before them. The size is that of the whole window; pages
    // change column widths afterwards through the holder's layout.
    explicit Scene(GalleryContext& context, QSize size = windowSize)
        : installed(random)
        , holder(new WindowHolder(context))
        , window(*holder->window)
        , state(window.state())
    {
        // The holder puts no Qt layout around its window, so the window does not follow the
        // holder's size and both have to be set.
        holder->window->resize(size);
        holder->setFixedSize(size);
        holder->show();
        // Shown, the window applies a fresh document to the chain first.
        settle(300);
        // The pitch module is loaded after the wait, so that the fresh document is not applied
        // over it. The load is awaited, so a page never starts with it half done.
        waitForTask(state.sourcePanel().samplerPitch()->load(moduleDescriptor(ModuleType::pitch, "Pitch"), false));
    }
    // The holder has no parent, so the scene deletes it. This happens in the destructor's body,
    // before any member goes, so the window is torn down while the random source and the temporary
    // folder still exist.
    ~Scene() { delete holder; }
    // A copy would delete the same holder a second time.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A struck, decaying 110 Hz tone after a little silence, loaded as a drop would.
    void loadSample()
    {
        constexpr double rate = 44100;
        SoundItem sound;
        sound.plainTitle = QStringLiteral("Harbour Bell");
        sound.buffer = AudioBuffer::make(2, static_cast<int64_t>(2.4 * rate), rate);
        for (int channel = 0; channel < 2; ++channel) {
            float* samples = sound.buffer->channel(channel);
            for (int64_t frame = 0; frame < sound.buffer->frameLength(); ++frame) {
                // Time counts from the strike: the first 0.15 s, about 6615 of the 105840 frames,
                // have a negative time and stay silent.
                const double t = static_cast<double>(frame) / rate - 0.15;
                double value = 0;
                // Five partials, from 110 to 550 Hz, each quieter than the one below and decaying
                // faster, at 1.8 times its number. The channel's phase offset makes left and right
                // differ, and the last factor sways the level between 0.5 and 1.
                if (t >= 0)
                    for (int partial = 1; partial <= 5; ++partial)
                        value += 0.45 / partial * std::exp(-t * 1.8 * partial)
                            * std::sin(2 * std::numbers::pi * 110 * partial * t + channel * 0.3)
                            * (0.75 + 0.25 * std::sin(t * 23));
                samples[frame] = static_cast<float>(value);
            }
        }
        // The tone goes through a real 24-bit WAV file, because the sampler is given a path. The
        // file lies in the scene's temporary folder, so it stays readable for as long as the
        // window lives.
        const QString path = exportRender(sound, folder.path(), ExportFormat::wav, ExportBitDepth::twentyFour, false);
        waitForTask(state.sourcePanel().loadSampleAndShow(path));
    }

    // Filter, Delay, a plug-in from another maker and Reverb.
    void fillChain()
    {
        ModuleStore& store = state.moduleStore();
        // Each load is awaited before the next slot is added. Pages address the slots by position,
        // so the order matters: 0 is Filter, 1 Delay, 2 the plug-in and 3 Reverb. Changing it
        // breaks lightDelay and the loop, filter and LFO pages.
        for (const auto& [type, name] : { std::pair { ModuleType::filter, "Filter" }, { ModuleType::delay, "Delay" } })
            waitForTask(store.addSlot()->load(moduleDescriptor(type, name), false));
        const auto plugin = store.addSlot();
        // This slot gets a descriptor but no load, so the page needs no such plug-in on the
        // machine.
        plugin->setDescriptor(vst3Descriptor("Fathom Synth FX"));
        plugin->setEnabled(true);
        waitForTask(store.addSlot()->load(moduleDescriptor(ModuleType::reverb, "Reverb"), false));
    }

    // The index is not checked, so call this after fillChain, which adds the slots.
    std::shared_ptr<PluginModuleInstance> slot(size_t index) const { return state.moduleStore().plugins()[index]; }

    // Moves the keyboard to the effect chain as well as the selection. A page that wants it
    // elsewhere has to set the panel afterwards. The short wait lets the panels follow the new
    // selection.
    void select(const std::shared_ptr<PluginModuleInstance>& slot)
    {
        state.keyboardFocus().setPanel(FocusedPanel::effectChain);
        state.chainPanel().setSelectedModuleID(slot->id());
        settle(50);
    }

    // Delay's Feedback lit, its Time driven by LFO 1, Dry/Wet left grey.
    void lightDelay()
    {
        const auto delay = slot(1);
        std::vector<TrackedParameter> tracked = delay->trackedParameters();
        // The list is a copy: every parameter but Feedback is switched off in it, and the whole
        // list is then handed back.
        for (TrackedParameter& parameter : tracked)
            parameter.isIncluded = parameter.name == "Feedback";
        // The LFO is connected after the list is handed back, so that a list read before the
        // connection existed is not applied over it. LFO indexes start at 0, so 0 is LFO 1. The
        // parameter connected is the first in the list.
        delay->tracking().setTrackedParameters(tracked);
        if (!tracked.empty())
            delay->tracking().setLFOIndex(0, tracked.front().id);
    }

    // Three generations, named column.parent.render.title; the second
    // column's parent green, one exported render, one selected.
    void fillColumns()
    {
        RenderColumns::Columns columns(3);
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 4; ++row) {
                SoundItem item;
                item.rootTitle = QStringLiteral("kick");
                item.plainTitle = item.rootTitle;
                item.generation = column + 1;
                item.variation = row + 1;
                // The first column's numbers are just generation and render, such as 1.3. Later
                // columns put the parent's number between them: the second column's parent is
                // render 3, the third's is render 2, so columns[2][1] has 3, 2, 2.
                item.numbers = column == 0 ? std::vector<int> { 1, row + 1 } : std::vector<int> { column + 1, column == 1 ? 3 : 2, row + 1 };
                columns[static_cast<size_t>(column)].push_back(std::move(item));
            }
        }
        // These two marks have to agree with the parent numbers above: render 3 of the first
        // column and render 2 of the second are the ones continued from.
        columns[0][2].isChosen = true;
        columns[1][1].isChosen = true;
        columns[1][3].isExported = true;
        // Placed as Evolve places them, so that creatures swim above them,
        // then with the chosen and exported marks.
        for (int column = 0; column < 3; ++column)
            state.evolveSession().applyGeneration({ .sounds = columns[static_cast<size_t>(column)], .targetColumn = column, .continuedFrom = std::nullopt });
        // These are the same items that were placed a moment ago, so the ids read from `columns`
        // below still name renders in the columns.
        state.renderColumns().setColumns(columns);
        state.renderColumns().setSelectedSoundID(columns[2][1].id);
        state.renderColumns().setSelectedSoundIDs({ columns[2][1].id });
    }

    QWidget& panel(Panel shown) const { return *window.panels().panel(shown); }
    QWidget& parameters() const { return panel(Panel::parameters); }
    QWidget& lfoPanel() const { return panel(Panel::lfo); }

    // grab paints the widget at once, as it is at that moment, so the wait comes first to let
    // layouts and queued updates finish. The pixmap carries the device pixel ratio, which the
    // functions that combine pictures rely on.
    QPixmap grab(QWidget& widget) const
    {
        settle(100);
        return widget.grab();
    }

    // The top `height` points of `widget`: panels whose content ends early.
    QPixmap grabTop(QWidget& widget, int height) const
    {
        const QPixmap whole = grab(widget);
        const double ratio = whole.devicePixelRatio();
        // QPixmap::copy counts in pixels, while `height` is in points: 250 points at a ratio of 2
        // are the top 500 pixel rows. The height should stay within the widget's own.
        return whole.copy(QRect(0, 0, whole.width(), static_cast<int>(height * ratio)));
    }

    // Lets the creatures swim `seconds` of scene time, then paints them.
    void swim(double seconds)
    {
        // Scene time runs at 60 steps a second and does not wait for the clock: 30 seconds are
        // 1800 steps in one go, 0.8 seconds are 48. A fraction of a step is dropped. The update
        // only asks for a repaint, which the next grab or event round carries out.
        SceneCreatureWorld& world = *window.creatureWorld();
        for (int step = 0; step < static_cast<int>(seconds * 60); ++step)
            world.scene()->step();
        window.creaturesPanel()->sceneView().update();
    }

    // `columns` generations of four renders placed as Evolve places them,
    // the second render of each but the last chosen for the next.
    std::vector<std::vector<SoundItem>> evolveColumns(int columns)
    {
        std::vector<std::vector<SoundItem>> placed;
        for (int column = 0; column < columns; ++column) {
            std::vector<SoundItem> renders;
            for (int row = 0; row < 4; ++row) {
                SoundItem item;
                item.rootTitle = QStringLiteral("Harbour Bell");
                item.plainTitle = item.rootTitle;
                item.generation = column + 1;
                item.variation = row + 1;
                // The middle number is always 2, the variation of the row marked as chosen below,
                // so the third column's first render has 3, 2, 1.
                item.numbers = column == 0 ? std::vector<int> { 1, row + 1 } : std::vector<int> { column + 1, 2, row + 1 };
                // The last column has no successor, so nothing in it is chosen: with five columns,
                // the first four have one chosen render each.
                item.isChosen = row == 1 && column + 1 < columns;
                renders.push_back(std::move(item));
            }
            // The copy for the caller has to be made before the renders are moved into the session
            // on the next line. The caller needs it to pick a render, by column and row, for
            // selectSound.
            placed.push_back(renders);
            state.evolveSession().applyGeneration({ .sounds = std::move(renders), .targetColumn = column, .continuedFrom = std::nullopt });
            // Each generation's events are handled before the next one arrives, as they would be
            // when generations come one after another.
            QApplication::processEvents();
        }
        return placed;
    }

    void selectSound(const SoundItem& sound)
    {
        state.renderColumns().setSelectedSoundIDs({ sound.id });
        state.renderColumns().setSelectedSoundID(sound.id);
    }

    // The part of the window above column `column` of the renders, from the
    // Creatures panel's top to `rows` rows into the column.
    QPixmap grabColumn(int column, int rows) const
    {
        settle(100);
        // Both positions are mapped to the window, because the creatures and the column's rows lie
        // in different panels and one grab has to span them. The column must exist, so the
        // generations are placed first.
        const QPoint columnTop = window.soundColumns().list(column)->mapTo(&window, QPoint());
        const int top = window.creaturesPanel()->mapTo(&window, QPoint()).y();
        // Two points in from the left, past the line between the window's columns.
        return window.grab(QRect(columnTop.x() + 2, top, SoundColumnsView::columnWidth - 2, columnTop.y() - top + rows * renderRowHeight + 8));
    }

    // The order of these members matters. The source comes before the object that installs it, and
    // both come before the holder, so the window is built with the seeded source in place. The
    // holder also has to precede the references taken from it.
    SeededRandom random;
    ScopedRandomSource installed;
    QTemporaryDir folder;
    WindowHolder* holder;
    MainWindow& window;
    MainState& state;
};

// A marker's place at the middle of `widget`'s top, where the panels leave
// room beside their titles, in pixels of a picture of the window taken at
// `ratio`.
QPoint markerAt(const MainWindow& window, const QWidget& widget, double ratio)
{
    // The point lies 16 points below the widget's top. For a panel 400 wide at (330, 40) it is
    // (530, 56) in the window, and at a ratio of 2 the marker is printed as 1060, 112.
    const QPoint topMiddle = widget.mapTo(&window, QPoint(widget.width() / 2, 16));
    return { static_cast<int>(std::lround(topMiddle.x() * ratio)), static_cast<int>(std::lround(topMiddle.y() * ratio)) };
}

std::unique_ptr<QWidget> makeOverview(GalleryContext& context)
{
    Scene scene(context, overviewSize);
    scene.loadSample();
    scene.fillChain();
    scene.lightDelay();
    scene.fillColumns();
    scene.select(scene.slot(1));
    EvolveOptions options;
    options.generations = 2;
    scene.state.evolveSession().setEvolveOptions(options);
    scene.state.evolveSession().setDeviation(0.35);
    scene.swim(30);
    // The picture is taken before the titles are checked: grab waits for the layout first, so the
    // buttons are then compared as the picture shows them.
    const QPixmap picture = scene.grab(scene.window);
    // The manual shows every title of the output bar whole; a page that
    // paints nothing fails the gallery.
    const OutputPanelView& bar = scene.window.outputBar();
    for (const ThemeButton* button :
        { bar.exportSelectedButton(), bar.exportAllButton(), bar.outputFolderButton(), bar.settingsButton() }) {
        // A title that is shown shortened differs from the button's full text. The reason goes to
        // the error output, and the empty widget returned makes the gallery fail.
        if (button->shownTitle() != button->text()) {
            std::fprintf(stderr, "overview: the output bar shows \"%s\" for \"%s\"\n", qPrintable(button->shownTitle()),
                qPrintable(button->text()));
            return std::make_unique<QWidget>();
        }
    }
    const double ratio = picture.devicePixelRatio();
    // Markers are numbered from 1 in the order of `allPanels`, so changing that order renumbers
    // them. They go to standard output, apart from the error text.
    for (size_t index = 0; index < allPanels.size(); ++index) {
        const QPoint at = markerAt(scene.window, scene.panel(allPanels[index]), ratio);
        std::printf("overview marker %zu: %d, %d\n", index + 1, at.x(), at.y());
    }
    return pictureOf(picture);
}

std::unique_ptr<QWidget> makeSource(GalleryContext& context)
{
    Scene scene(context);
    scene.loadSample();
    // The page holds only a pixmap, not the live panel, so the scene and its window can go when
    // the function returns.
    return pictureOf(scene.grab(scene.window.sourcePanel()));
}

std::unique_ptr<QWidget> makeInstrument(GalleryContext& context)
{
    Scene scene(context);
    scene.state.sourcePanel().setSourceMode(SourceMode::instrument);
    // The empty slot has to be pictured before the load, since the same panel shows the instrument
    // afterwards.
    const QPixmap empty = scene.grab(scene.window.sourcePanel());
    {
        // The makers are in place only within this block, so the load has to be awaited inside it.
        const ScopedVST3Makers makers;
        const std::shared_ptr<PluginModuleInstance>& instrument = scene.state.sourcePanel().instrument();
        waitForTask(instrument->load(
            vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    }
    scene.state.chainPanel().setSelectedModuleID(scene.state.sourcePanel().instrument()->id());
    return pictureOf(besideEachOther(empty, scene.grab(scene.window.sourcePanel())));
}

std::unique_ptr<QWidget> makeMIDIMode(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.state.sourcePanel().setSourceMode(SourceMode::instrument);
    const std::shared_ptr<PluginModuleInstance>& instrument = scene.state.sourcePanel().instrument();
    {
        const ScopedVST3Makers makers;
        waitForTask(instrument->load(
            vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    }
    QFile file(QDir(QStringLiteral(TIDEWHELK_OPENMSX_DIR)).filePath(QStringLiteral("ultimate_run.mid")));
    // If the file cannot be opened, the instrument keeps no sequence from it and the page is still
    // made, so look here first when the picture shows no MIDI file.
    if (file.open(QIODevice::ReadOnly))
        instrument->setMIDISequence(MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("ultimate_run")));
    instrument->midi().setPlaysMIDIFile(true);
    instrument->midi().setMIDITranspose(-12);
    scene.state.chainPanel().setSelectedModuleID(instrument->id());
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeSamplerParameters(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 520);
    scene.loadSample();
    scene.state.sourcePanel().setSampleSettings({ 0.12, 1.9, 0.02, 0.5, false });
    return pictureOf(scene.grab(scene.parameters()));
}

// The editor needs no main window. Slot, model and view are declared in the order in which each
// uses the one before, so they are destroyed the other way round and none outlives what it points
// to.
std::unique_ptr<QWidget> makeMIDIEditor(GalleryContext& context)
{
    PluginModuleInstance slot;
    std::vector<MIDINote> notes;
    const int pitches[] = { 60, 63, 67, 70, 72, 70, 67, 63 };
    // Sixteen notes half a beat apart, going twice through the eight pitches. The last value
    // varies without chance between 60 and 119: step 0 gives 60, step 1 gives 97, step 2 gives 74.
    for (int step = 0; step < 16; ++step)
        notes.push_back({ step * 0.5, 0.45, pitches[step % 8], 60 + (step * 37) % 60 });
    for (const int pitch : { 48, 55 })
        notes.push_back({ 0, 4, pitch, 90 });
    for (const int pitch : { 51, 58 })
        notes.push_back({ 4, 4, pitch, 90 });
    slot.setMIDISequence(MIDISequence { QStringLiteral("Figure"), notes, 16 });
    MIDIEditorModel model(&slot);
    MIDIEditorView editor(model, context.colors);
    editor.setFixedSize(MIDIEditorView::openingSize);
    editor.show();
    QApplication::processEvents();
    return pictureOf(editor.grab());
}

std::unique_ptr<QWidget> makeBrowser(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::leftColumn, 330);
    const QDir root(scene.folder.path());
    // mkpath also creates missing parents, so `Samples` exists before the files below are put into
    // it.
    for (const char* folder : { "Samples/Kicks", "Samples/Pads", "Samples/Textures", "Field Recordings" })
        root.mkpath(QString::fromLatin1(folder));
    for (const char* file : { "Glass Bell Chord.wav", "Bass 2.wav", "Bass 10.wav", "Choir Swell.aiff",
             "Evening Session.evosys", "Rain on Tin.aif", "Sub Drop.wav" }) {
        // Opening for writing is enough to create an empty file, and the QFile closes it when it
        // goes out of scope.
        QFile touched(root.filePath(QStringLiteral("Samples/") + QString::fromLatin1(file)));
        (void)touched.open(QIODevice::WriteOnly);
    }
    FileBrowserModel& browser = scene.state.sourcePanel().browser();
    // The tabs that are there at the start go first, so that the picture shows just the two
    // folders made here.
    while (!browser.tabs().empty())
        browser.removeTab(browser.tabs().front());
    browser.addTab(root.filePath(QStringLiteral("Field Recordings")));
    browser.addTab(root.filePath(QStringLiteral("Samples")));
    scene.state.sourcePanel().setSourceMode(SourceMode::browser);
    // The browser gets time to list the folder before one of its files is selected.
    settle(100);
    browser.setSelection(root.filePath(QStringLiteral("Samples/Choir Swell.aiff")));
    scene.state.keyboardFocus().setPanel(FocusedPanel::browser);
    return pictureOf(scene.grab(scene.window.sourcePanel()));
}

std::unique_ptr<QWidget> makeEffectChain(GalleryContext& context)
{
    Scene scene(context);
    scene.fillChain();
    scene.select(scene.slot(1));
    return pictureOf(scene.grabTop(scene.window.effectChainPanel(), 250));
}

std::unique_ptr<QWidget> makeLoop(GalleryContext& context)
{
    Scene scene(context);
    scene.fillChain();
    const auto third = scene.slot(2);
    third->setLoopBackTo(1);
    third->setLoopIterations(4);
    scene.select(third);
    const QPixmap parameters = scene.grab(scene.parameters());
    const double ratio = parameters.devicePixelRatio();
    // Cropped in pixels from a picture already taken: 165 points are 330 rows at a ratio of 2.
    const QPixmap knobs = parameters.copy(QRect(QPoint(), QSize(parameters.width(), static_cast<int>(165 * ratio))));
    return pictureOf(besideEachOther(scene.grabTop(scene.window.effectChainPanel(), 250), knobs));
}

std::unique_ptr<QWidget> makeGranular(GalleryContext& context)
{
    Scene scene(context, { windowWidth, 900 });
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 620);
    // Without the LFO panel, the parameters get its share of the column's height.
    scene.holder->layout.hide(QStringLiteral("lfo"));
    const auto granular = scene.state.moduleStore().addSlot();
    waitForTask(granular->load(moduleDescriptor(ModuleType::granular, "Granular"), false));
    std::vector<TrackedParameter> tracked = granular->trackedParameters();
    // The loop runs over a copy of the list, so connecting an LFO does not disturb it. Parameters
    // are found by name; if neither name matches, nothing is connected and no error is raised.
    for (TrackedParameter& parameter : tracked) {
        if (parameter.name == "Position" || parameter.name == "Scan")
            granular->tracking().setLFOIndex(0, parameter.id);
    }
    scene.select(granular);
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeEvolve(GalleryContext& context)
{
    Scene scene(context);
    scene.loadSample();
    EvolveOptions options;
    options.generations = 2;
    scene.state.evolveSession().setEvolveOptions(options);
    scene.state.evolveSession().setDeviation(0.35);
    return pictureOf(scene.grab(scene.window.evolveControls()));
}

std::unique_ptr<QWidget> makeTrackedParameters(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.fillChain();
    scene.lightDelay();
    scene.select(scene.slot(1));
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeFilter(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.fillChain();
    // The backend is there because fillChain waited for the load. The value is normalized, so 0.7
    // lies at 70 percent of the 0 to 1 range.
    scene.slot(0)->backend()->setNormalizedValue(1, 0.7); // Resonance
    scene.select(scene.slot(0));
    // This comes after the selection, so that the panel's content is the filter's. Without a panel
    // or content, the picture is taken with no dot selected.
    if (auto* panel = scene.window.findChild<ParameterPanelView*>(); panel && panel->content())
        panel->content()->model().setSelectedCurveDot(1);
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeLFO(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.fillChain();
    scene.lightDelay();
    const auto delay = scene.slot(1);
    const std::vector<TrackedParameter> tracked = delay->trackedParameters();
    // lightDelay has already connected the first parameter; with the second, LFO 1 drives two.
    if (tracked.size() > 1)
        delay->tracking().setLFOIndex(0, tracked[1].id);
    scene.state.lfoState().setSelectedIndex(0);
    scene.select(delay);
    return pictureOf(scene.grab(scene.lfoPanel()));
}

std::unique_ptr<QWidget> makeColumns(GalleryContext& context)
{
    Scene scene(context, { 1400, 640 });
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 360);
    scene.fillColumns();
    return pictureOf(scene.grab(scene.window.soundColumns()));
}

// Five generations in the Creatures panel, each column's creatures in their
// own colours, the selected render's creature giving off bubbles.
std::unique_ptr<QWidget> makeCreatures(GalleryContext& context)
{
    constexpr int columns = 5;
    // With the left and middle columns hidden below, this is just the room that five sound columns
    // and their separators take.
    constexpr int width = columns * (SoundColumnsView::columnWidth + SoundColumnsView::separatorWidth);
    Scene scene(context, { width, 760 });
    scene.holder->layout.hide(PanelStackItems::leftColumn);
    scene.holder->layout.hide(PanelStackItems::middleColumn);
    scene.holder->layout.setSize(QStringLiteral("creatures"), 260);
    // The panels take their new sizes before the generations are placed, so the creatures start
    // out in the panel's final space.
    settle(50);
    const auto placed = scene.evolveColumns(columns);
    scene.swim(30);
    // Selected now, the creature gives off its burst of bubbles.
    scene.selectSound(placed[2][1]);
    scene.swim(0.8);
    const QWidget& panel = *scene.window.creaturesPanel();
    const QPoint topLeft = panel.mapTo(&scene.window, QPoint());
    // The picture ends 120 points below the top of the sound columns: four rows of 28 and 8 to
    // spare.
    const int bottom = scene.window.soundColumns().mapTo(&scene.window, QPoint()).y() + 4 * renderRowHeight + 8;
    settle(100);
    return pictureOf(scene.window.grab(QRect(topLeft.x(), topLeft.y(), panel.width(), bottom - topLeft.y())));
}

// A sample, its first generation with the chosen render selected, and the
// generation evolved from that one; each render with its creature above it.
std::unique_ptr<QWidget> makeQuickStart(GalleryContext& context)
{
    Scene scene(context, { 1200, 700 });
    scene.holder->layout.setSize(QStringLiteral("creatures"), 260);
    scene.loadSample();
    const auto placed = scene.evolveColumns(2);
    scene.swim(30);
    // Selected now, the creature gives off its burst of bubbles.
    scene.selectSound(placed[0][1]);
    scene.swim(0.8);
    const QPixmap first = scene.grabColumn(0, 4);
    const QPixmap second = scene.grabColumn(1, 4);
    const QPixmap source = scene.grabTop(scene.window.sourcePanel(), 172);
    const double middle = first.deviceIndependentSize().height() / 2;
    // The source is put on a canvas as tall as the column pictures, so that the arrows meet its
    // middle. If those are 420 high, the middle is 210 and a source 172 high starts at 124.
    QPixmap sourceCentred(QSizeF(source.deviceIndependentSize().width(), first.deviceIndependentSize().height()).toSize()
        * source.devicePixelRatio());
    sourceCentred.setDevicePixelRatio(source.devicePixelRatio());
    sourceCentred.fill(QColor(19, 20, 21));
    // The painter is a temporary that ends with this statement, so the pixmap is no longer being
    // painted on when it is read below.
    QPainter(&sourceCentred).drawPixmap(QPointF(0, middle - source.deviceIndependentSize().height() / 2), source);
    // The inner call joins source and first generation, and the outer one takes that as its left
    // picture, so the second arrow starts at the joined picture's right edge. All the parts are
    // equally tall, so one height fits both arrows.
    return pictureOf(withArrow(withArrow(sourceCentred, first, middle), second, middle));
}

// The array exists for its initialisers: they register each page during static initialisation,
// before main runs. A new page function does nothing until it has an entry here. The text after
// the prefix is the picture's file name, so its capitals count.
const bool registered[] {
    registerGalleryPage(QStringLiteral("learn-picture-overview"), &makeOverview),
    registerGalleryPage(QStringLiteral("learn-picture-source"), &makeSource),
    registerGalleryPage(QStringLiteral("learn-picture-instrument"), &makeInstrument),
    registerGalleryPage(QStringLiteral("learn-picture-samplerParams"), &makeSamplerParameters),
    registerGalleryPage(QStringLiteral("learn-picture-MIDI"), &makeMIDIMode),
    registerGalleryPage(QStringLiteral("learn-picture-midiEditor"), &makeMIDIEditor),
    registerGalleryPage(QStringLiteral("learn-picture-browser"), &makeBrowser),
    registerGalleryPage(QStringLiteral("learn-picture-effectChain"), &makeEffectChain),
    registerGalleryPage(QStringLiteral("learn-picture-loop"), &makeLoop),
    registerGalleryPage(QStringLiteral("learn-picture-granular"), &makeGranular),
    registerGalleryPage(QStringLiteral("learn-picture-evolve"), &makeEvolve),
    registerGalleryPage(QStringLiteral("learn-picture-trackedParams"), &makeTrackedParameters),
    registerGalleryPage(QStringLiteral("learn-picture-filter"), &makeFilter),
    registerGalleryPage(QStringLiteral("learn-picture-LFO"), &makeLFO),
    registerGalleryPage(QStringLiteral("learn-picture-columns"), &makeColumns),
    registerGalleryPage(QStringLiteral("learn-picture-creatures"), &makeCreatures),
    registerGalleryPage(QStringLiteral("learn-picture-quickstart"), &makeQuickStart),
};

} // namespace LearnPicturePages
