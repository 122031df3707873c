// Pages that take the manual's pictures from a real main window: each page is
// one picture, named "learn-picture-" and the picture's base name. Run the
// gallery at a device pixel ratio of 2 to make them (scripts/learn-pictures);
// the overview page prints its panels' marker positions in file pixels.

#include "chain/ChainTestSupport.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"

#include "app/PanelLayout.h"
#include "app/PanelStackItems.h"
#include "app/ParameterPanelModel.h"
#include "app/FileBrowserModel.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "engine/AudioFileExport.h"
#include "midi/MIDISequence.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/gallery/GalleryPage.h"
#include "ui/gallery/GalleryWindowHolder.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/PanelColumns.h"
#include "ui/layout/SoundColumnsView.h"
#include "ui/midi/MIDIEditorModel.h"
#include "ui/midi/MIDIEditorView.h"
#include "ui/parameters/LFOPanelView.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/source/SourcePanelView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr QSize windowSize { 1200, 760 };

// Runs a nested event loop for the given time, so that timers, posted events and repaints are
// handled while the caller waits. A plain sleep would hold them all back.
void settle(int milliseconds)
{
    QEventLoop settling;
    QTimer::singleShot(milliseconds, &settling, &QEventLoop::quit);
    settling.exec();
}

std::unique_ptr<QWidget> pictureOf(const QPixmap& pixmap)
{
    auto label = std::make_unique<QLabel>();
    label->setPixmap(pixmap);
    // The label is sized in points, not pixels: a pixmap 2400 pixels wide at a ratio of 2 makes a
    // label 1200 wide.
    label->setFixedSize(pixmap.deviceIndependentSize().toSize());
    return label;
}

// Two pictures side by side on the window's background, with a gap.
QPixmap besideEachOther(const QPixmap& left, const QPixmap& right)
{
    constexpr int gap = 16;
    const QSizeF leftSize = left.deviceIndependentSize();
    const QSizeF rightSize = right.deviceIndependentSize();
    // Sizes are in points up to here: two pictures 300 wide give 300 + 16 + 300 = 616, and at a
    // ratio of 2 the pixmap below is 1232 pixels wide. The left picture's ratio serves for both,
    // so the two should be taken at the same one.
    const QSize size(static_cast<int>(leftSize.width() + gap + rightSize.width()),
        static_cast<int>(std::max(leftSize.height(), rightSize.height())));
    QPixmap both(size * left.devicePixelRatio());
    // Set before the painter is opened, so that its coordinates are points and the offsets below
    // need no scaling.
    both.setDevicePixelRatio(left.devicePixelRatio());
    // A new pixmap's content is undefined; the fill covers the gap and the strip under the shorter
    // picture.
    both.fill(QColor(19, 20, 21));
    QPainter painter(&both);
    painter.drawPixmap(QPointF(0, 0), left);
    painter.drawPixmap(QPointF(leftSize.width() + gap, 0), right);
    return both;
}

// The real main window, shown, with a sample, a chain of four slots and three
// generations of renders.
class Scene {
public:
    // Leaves the window shown, resized and with its pitch module loaded, so that the page
    // functions can set up their state straight away.
    explicit Scene(GalleryContext& context, QSize size = windowSize)
        : holder(new WindowHolder(context))
        , window(*holder->window)
        , state(window.state())
    {
        // The window and its holder get the same size, so that the window fills the holder
        // exactly.
        holder->window->resize(size);
        holder->setFixedSize(size);
        holder->show();
        // Shown, the window applies a fresh document to the chain first.
        settle(300);
        waitForTask(state.samplerPitch()->load(moduleDescriptor(ModuleType::pitch, "Pitch"), false));
    }
    // The holder goes first, while the folder still exists; the folder then removes itself with
    // the sample in it. The window and state references are dead from here on, so a page may keep
    // only pixmaps taken from them.
    ~Scene() { delete holder; }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A struck, decaying 110 Hz tone after a little silence, loaded as a drop would.
    void loadSample()
    {
        constexpr double rate = 44100;
        SoundItem sound;
        sound.plainTitle = QStringLiteral("Harbour Bell");
        // Two channels of 2.4 × 44100 = 105840 frames.
        sound.buffer = AudioBuffer::make(2, static_cast<int64_t>(2.4 * rate), rate);
        for (int channel = 0; channel < 2; ++channel) {
            float* samples = sound.buffer->channel(channel);
            for (int64_t frame = 0; frame < sound.buffer->frameLength(); ++frame) {
                // Time counts from the strike, so the first 0.15 s are negative and stay silent.
                const double t = static_cast<double>(frame) / rate - 0.15;
                double value = 0;
                // Five partials from 110 to 550 Hz, each weaker and faster to fade than the one
                // before: the second starts at 0.225 and decays at 3.6 per second. The channel
                // shifts the phase by 0.3, which makes left and right differ, and the last factor
                // swings the level between 0.5 and 1.
                if (t >= 0)
                    for (int partial = 1; partial <= 5; ++partial)
                        value += 0.45 / partial * std::exp(-t * 1.8 * partial)
                            * std::sin(2 * std::numbers::pi * 110 * partial * t + channel * 0.3)
                            * (0.75 + 0.25 * std::sin(t * 23));
                samples[frame] = static_cast<float>(value);
            }
        }
        // The tone is written to a real file in the scene's own folder because loading takes a
        // path. The wait makes the sample present before the caller goes on.
        const QString path = exportRender(sound, folder.path(), ExportFormat::wav, ExportBitDepth::twentyFour, false);
        waitForTask(state.loadSampleAndShow(path));
    }

    // Filter, Delay, a plug-in from another maker and Reverb.
    void fillChain()
    {
        // The order of the calls fixes the indices the pages use with slot(): 0 is Filter, 1
        // Delay, 2 the plug-in and 3 Reverb. Each load is waited for before the next slot is
        // added.
        ModuleStore& store = state.moduleStore();
        for (const auto& [type, name] : { std::pair { ModuleType::filter, "Filter" }, { ModuleType::delay, "Delay" } })
            waitForTask(store.addSlot()->load(moduleDescriptor(type, name), false));
        const auto plugin = store.addSlot();
        // This slot gets just a descriptor and the enabled flag; no load is started, so there is
        // nothing to wait for.
        plugin->setDescriptor(vst3Descriptor("Fathom Synth FX"));
        plugin->setEnabled(true);
        waitForTask(store.addSlot()->load(moduleDescriptor(ModuleType::reverb, "Reverb"), false));
    }

    // The index is not checked: the slots must have been added first, by fillChain for the indices
    // 0 to 3.
    std::shared_ptr<PluginModuleInstance> slot(size_t index) const { return state.moduleStore().plugins()[index]; }

    // Gives the chain the keyboard focus and makes the slot the selected module. The short wait
    // lets the panels that follow the selection catch up before the next step.
    void select(const std::shared_ptr<PluginModuleInstance>& slot)
    {
        state.setKeyFocus(KeyboardFocus::effectChain);
        state.setSelectedModuleID(slot->id());
        settle(50);
    }

    // Delay's Feedback lit, its Time driven by LFO 1, Dry/Wet left grey.
    void lightDelay()
    {
        // Needs fillChain to have run, as Delay is its second slot.
        const auto delay = slot(1);
        // This is a copy: changing the flags has no effect on the module until the whole list is
        // set again below.
        std::vector<TrackedParameter> tracked = delay->trackedParameters();
        for (TrackedParameter& parameter : tracked)
            parameter.isIncluded = parameter.name == "Feedback";
        delay->setTrackedParameters(tracked);
        // LFO indices count from zero, so 0 is LFO 1. The first tracked parameter is taken by
        // position, not by name.
        if (!tracked.empty())
            delay->setLFOIndex(0, tracked.front().id);
    }

    // Three generations, named column.parent.render.title; the second
    // column's parent green, one exported render, one selected.
    void fillColumns()
    {
        // The three columns are built locally in full and handed to the state in one call at the
        // end.
        MainState::Columns columns(3);
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 4; ++row) {
                SoundItem item;
                item.rootTitle = QStringLiteral("kick");
                item.plainTitle = item.rootTitle;
                item.generation = column + 1;
                item.variation = row + 1;
                // The numbers tell the lineage. The first column runs from 1.1 to 1.4, the second
                // from 2.3.1 to 2.3.4 and the third from 3.2.1 to 3.2.4, so the middle number
                // names the parent's row in the column before.
                item.numbers = column == 0 ? std::vector<int> { 1, row + 1 } : std::vector<int> { column + 1, column == 1 ? 3 : 2, row + 1 };
                columns[static_cast<size_t>(column)].push_back(std::move(item));
            }
        }
        // The chosen rows must match those middle numbers: row index 2 is the parent 3 of the
        // second column, and row index 1 below is the parent 2 of the third.
        columns[0][2].isChosen = true;
        columns[1][1].isChosen = true;
        columns[1][3].isExported = true;
        // The selected render is 3.2.2. Its id is read from the same local columns that are passed
        // on below, and both the single selection and the set of selected ids are given it.
        state.setSelectedSoundID(columns[2][1].id);
        state.setSelectedSoundIDs({ columns[2][1].id });
        state.setColumns(columns);
    }

    QWidget& panel(Panel shown) const { return *window.panels().panel(shown); }
    QWidget& parameters() const { return panel(Panel::parameters); }
    QWidget& lfoPanel() const { return panel(Panel::lfo); }

    // Waits before taking the picture, so that pending layout and state changes are in it. Callers
    // need no wait of their own after their last change.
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
        // Copying works in pixels, so the height is scaled first: 250 points at a ratio of 2 are
        // 500 rows. The width is already in pixels.
        return whole.copy(QRect(0, 0, whole.width(), static_cast<int>(height * ratio)));
    }

    // The order of these members matters: the constructor binds window through holder and state
    // through window, and members are initialised in the order declared here.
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
    // A panel 200 wide at (300, 40) in the window gives the point (400, 56), which at a ratio of 2
    // becomes the pixel (800, 112). The widget must lie inside the window for the mapping to hold.
    const QPoint topMiddle = widget.mapTo(&window, QPoint(widget.width() / 2, 16));
    return { static_cast<int>(std::lround(topMiddle.x() * ratio)), static_cast<int>(std::lround(topMiddle.y() * ratio)) };
}

// Combines all of the scene's fillers. The chain has to be filled before Delay is lit and
// selected, since both address it by slot index.
std::unique_ptr<QWidget> makeOverview(GalleryContext& context)
{
    Scene scene(context);
    scene.loadSample();
    scene.fillChain();
    scene.lightDelay();
    scene.fillColumns();
    scene.select(scene.slot(1));
    EvolveOptions options;
    options.generations = 2;
    scene.state.setEvolveOptions(options);
    scene.state.setDeviation(0.35);
    const QPixmap picture = scene.grab(scene.window);
    // The ratio comes from the picture itself, so that the printed positions fit the file whatever
    // ratio the gallery runs at.
    const double ratio = picture.devicePixelRatio();
    for (size_t index = 0; index < allPanels.size(); ++index) {
        const QPoint at = markerAt(scene.window, scene.panel(allPanels[index]), ratio);
        // Markers are numbered from 1 in the order of allPanels, so a change of that order
        // renumbers them.
        std::printf("overview marker %zu: %d, %d\n", index + 1, at.x(), at.y());
    }
    // The label holds its own pixmap and so outlives the scene, which is destroyed on return.
    return pictureOf(picture);
}

std::unique_ptr<QWidget> makeSource(GalleryContext& context)
{
    Scene scene(context);
    scene.loadSample();
    return pictureOf(scene.grab(scene.window.sourcePanel()));
}

std::unique_ptr<QWidget> makeInstrument(GalleryContext& context)
{
    Scene scene(context);
    scene.state.setSourceMode(SourceMode::instrument);
    // Taken before anything is loaded: the left half shows the panel with no instrument, the right
    // half the same panel afterwards.
    const QPixmap empty = scene.grab(scene.window.sourcePanel());
    {
        // Lives just for this block, so the wait for the load has to stay inside it.
        const ScopedVST3Makers makers;
        const std::shared_ptr<PluginModuleInstance>& instrument = scene.state.instrument();
        waitForTask(instrument->load(
            vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    }
    scene.state.setSelectedModuleID(scene.state.instrument()->id());
    return pictureOf(besideEachOther(empty, scene.grab(scene.window.sourcePanel())));
}

std::unique_ptr<QWidget> makeMIDIMode(GalleryContext& context)
{
    Scene scene(context, { 1280, 800 });
    // The middle column is widened before the picture is taken, as the parameters are what this
    // page shows.
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.state.setSourceMode(SourceMode::instrument);
    const std::shared_ptr<PluginModuleInstance>& instrument = scene.state.instrument();
    {
        const ScopedVST3Makers makers;
        waitForTask(instrument->load(
            vst3InstrumentDescriptor(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3", "Test Sine"), false));
    }
    QFile file(QDir(QStringLiteral(TIDEWHELK_OPENMSX_DIR)).filePath(QStringLiteral("ultimate_run.mid")));
    // A file that cannot be opened does not stop the page: the picture is then taken without a
    // sequence.
    if (file.open(QIODevice::ReadOnly))
        instrument->setMIDISequence(MIDISequence::readMIDIFile(file.readAll(), QStringLiteral("ultimate_run")));
    instrument->setPlaysMIDIFile(true);
    instrument->setMIDITranspose(-12);
    scene.state.setSelectedModuleID(instrument->id());
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeSamplerParameters(GalleryContext& context)
{
    Scene scene(context, { 1280, 800 });
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 520);
    scene.loadSample();
    // Applied after the load has been waited for, so the settings meet a sample that is already
    // there.
    scene.state.setSampleSettings({ 0.12, 1.9, 0.02, 0.5, false });
    return pictureOf(scene.grab(scene.parameters()));
}

// Needs no main window: the editor works on a module instance of its own. The instance, the model
// and the editor are declared in the order they depend on each other, so they are destroyed in
// reverse and none outlives what it uses.
std::unique_ptr<QWidget> makeMIDIEditor(GalleryContext& context)
{
    PluginModuleInstance slot;
    std::vector<MIDINote> notes;
    const int pitches[] = { 60, 63, 67, 70, 72, 70, 67, 63 };
    // Sixteen notes at 0.5 apart run from 0 to 7.5, going through the eight pitches twice. The
    // last value varies without chance, so the picture is the same each time: steps 0, 1 and 2
    // give 60, 97 and 74, and it stays within 60 to 119.
    for (int step = 0; step < 16; ++step)
        notes.push_back({ step * 0.5, 0.45, pitches[step % 8], 60 + (step * 37) % 60 });
    // Two held pairs lie under the figure, the first from 0 to 4 and the second from 4 to 8.
    for (const int pitch : { 48, 55 })
        notes.push_back({ 0, 4, pitch, 90 });
    for (const int pitch : { 51, 58 })
        notes.push_back({ 4, 4, pitch, 90 });
    slot.setMIDISequence(MIDISequence { QStringLiteral("Figure"), notes, 16 });
    MIDIEditorModel model(&slot);
    MIDIEditorView editor(model, context.colors);
    editor.setFixedSize(MIDIEditorView::openingSize);
    editor.show();
    // Handles the events that showing the editor has queued, so that it is laid out before it is
    // grabbed.
    QApplication::processEvents();
    return pictureOf(editor.grab());
}

std::unique_ptr<QWidget> makeBrowser(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::leftColumn, 330);
    const QDir root(scene.folder.path());
    // The folders come first, because opening a file for writing does not create the folder it is
    // in.
    for (const char* folder : { "Samples/Kicks", "Samples/Pads", "Samples/Textures", "Field Recordings" })
        root.mkpath(QString::fromLatin1(folder));
    for (const char* file : { "Glass Bell Chord.wav", "Bass 2.wav", "Bass 10.wav", "Choir Swell.aiff",
             "Evening Session.evosys", "Rain on Tin.aif", "Sub Drop.wav" }) {
        // Opening for writing is enough to create each file; they stay empty, as the browser has
        // just their names to show.
        QFile touched(root.filePath(QStringLiteral("Samples/") + QString::fromLatin1(file)));
        (void)touched.open(QIODevice::WriteOnly);
    }
    FileBrowserModel& browser = scene.state.browser();
    // Clears the tabs that are already there, so that the picture has exactly the two added below.
    // The loop ends because each pass removes the front one.
    while (!browser.tabs().empty())
        browser.removeTab(browser.tabs().front());
    browser.addTab(root.filePath(QStringLiteral("Field Recordings")));
    browser.addTab(root.filePath(QStringLiteral("Samples")));
    scene.state.setSourceMode(SourceMode::browser);
    // Lets the panel switch to the browser and handle its events before a file in it is selected.
    settle(100);
    browser.setSelection(root.filePath(QStringLiteral("Samples/Choir Swell.aiff")));
    scene.state.setKeyFocus(KeyboardFocus::browser);
    return pictureOf(scene.grab(scene.window.sourcePanel()));
}

std::unique_ptr<QWidget> makeEffectChain(GalleryContext& context)
{
    Scene scene(context);
    scene.fillChain();
    scene.select(scene.slot(1));
    // The chain ends well above the panel's bottom, so the top 250 points are enough.
    return pictureOf(scene.grabTop(scene.window.effectChainPanel(), 250));
}

std::unique_ptr<QWidget> makeLoop(GalleryContext& context)
{
    Scene scene(context);
    scene.fillChain();
    // The third slot, the plug-in, carries the loop and is then selected, so that the parameters
    // panel shows that slot.
    const auto third = scene.slot(2);
    third->setLoopBackTo(1);
    third->setLoopIterations(4);
    scene.select(third);
    const QPixmap parameters = scene.grab(scene.parameters());
    const double ratio = parameters.devicePixelRatio();
    // Keeps the top 165 points of the panel, which are 330 pixel rows at a ratio of 2. Both
    // pictures come from the same window and so share the ratio that besideEachOther relies on.
    const QPixmap knobs = parameters.copy(QRect(QPoint(), QSize(parameters.width(), static_cast<int>(165 * ratio))));
    return pictureOf(besideEachOther(scene.grabTop(scene.window.effectChainPanel(), 250), knobs));
}

std::unique_ptr<QWidget> makeGranular(GalleryContext& context)
{
    Scene scene(context, { 1200, 900 });
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 620);
    // With the LFO panel hidden, the middle column has more height for the parameters.
    scene.holder->layout.hide(QStringLiteral("lfo"));
    const auto granular = scene.state.moduleStore().addSlot();
    waitForTask(granular->load(moduleDescriptor(ModuleType::granular, "Granular"), false));
    std::vector<TrackedParameter> tracked = granular->trackedParameters();
    // The list is a copy used for finding ids. The LFO is set on the module itself, so nothing has
    // to be written back, and a name that is not found is passed over.
    for (TrackedParameter& parameter : tracked) {
        if (parameter.name == "Position" || parameter.name == "Scan")
            granular->setLFOIndex(0, parameter.id);
    }
    scene.select(granular);
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeEvolve(GalleryContext& context)
{
    Scene scene(context);
    scene.loadSample();
    // The same generations and deviation as in the overview, so that the two pictures agree.
    EvolveOptions options;
    options.generations = 2;
    scene.state.setEvolveOptions(options);
    scene.state.setDeviation(0.35);
    return pictureOf(scene.grab(scene.window.evolveControls()));
}

std::unique_ptr<QWidget> makeTrackedParameters(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.fillChain();
    // Lit before the slot is selected, so the panel opens on the parameters as they are to be
    // shown.
    scene.lightDelay();
    scene.select(scene.slot(1));
    return pictureOf(scene.grab(scene.parameters()));
}

std::unique_ptr<QWidget> makeFilter(GalleryContext& context)
{
    Scene scene(context);
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 560);
    scene.fillChain();
    scene.slot(0)->backend()->setNormalizedValue(1, 0.7); // Resonance
    scene.select(scene.slot(0));
    // Comes after the selection, whose wait gives the panel time to build its content for the
    // filter. Without a panel or content the picture is still taken, with no dot selected.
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
    // lightDelay has already put LFO 1 on the first parameter; the second is added here, so that
    // one LFO drives two. A module with fewer than two is left as it is.
    if (tracked.size() > 1)
        delay->setLFOIndex(0, tracked[1].id);
    // Index 0 again, so the panel shows the LFO that was just assigned.
    scene.state.lfoState().setSelectedIndex(0);
    scene.select(delay);
    return pictureOf(scene.grab(scene.lfoPanel()));
}

std::unique_ptr<QWidget> makeColumns(GalleryContext& context)
{
    // A wide, low window with a narrow middle column leaves the width to the three columns of
    // renders. They are made up, so neither a sample nor a chain is needed.
    Scene scene(context, { 1400, 640 });
    scene.holder->layout.setSize(PanelStackItems::middleColumn, 360);
    scene.fillColumns();
    return pictureOf(scene.grab(scene.window.soundColumns()));
}

// The array exists for its initialisers: the calls run in the order written while the program
// starts, before main. Each name has to match its picture's base name.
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
};

} // namespace
