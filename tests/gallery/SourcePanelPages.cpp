// Gallery pages of the source panel, each picture from a real main window: the
// empty dashed zone, a loaded WAV with the middle half in use and the playback
// line, a file dragged over the zone, the narrowest panel; and the whole
// window with the sample playing.

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "core/RenderThreadPool.h"
#include "engine/AudioFileExport.h"
#include "gallery/GalleryPage.h"
#include "support/SilentMainState.h"
#include "support/TestSignals.h"
#include "ui/layout/LockablePanel.h"
#include "ui/main/MainWindow.h"
#include "ui/source/DropZoneView.h"
#include "ui/source/SourcePanelView.h"
#include "ui/theme/DropTarget.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace SourcePanelPages {

// Plays nothing, but reports the player 0.4 s into the sound, so the line stands still.
class HeldPreviewOutput : public SilentPreviewOutput {
public:
    // 48000 * 4 / 10 is 19200 samples, 0.4 s at 48000 a second. The answer is the same at every
    // call, so the picture does not depend on how long the page took to make.
    std::optional<int64_t> playerSampleTime() const override { return 48000 * 4 / 10; }
};

// A widget of fixed size that embeds one real main window, together with the objects that window
// is built from. The pages make one per state to show, bring it into that state through
// window->state() or panel(), and then either take a still of the source panel with picture() or
// put the whole widget on the page.
class SourceWindow : public QWidget {
public:
    explicit SourceWindow(GalleryContext& context, QSize size)
        : window(new MainWindow({ layout, controller, commands, creatureSettings, context.colors, updater },
              { .adjustState =
                      [](MainState::Setup& setup) {
                          // These settings replace what would tie the picture to the machine: the
                          // preview output is the held one, the folder is a fixed path and the
                          // effect list is empty.
                          setup.previewOutput = std::make_unique<HeldPreviewOutput>();
                          setup.desktopFolder = QStringLiteral("/home/ada/Desktop");
                          setup.effectDescriptors = [] { return std::vector<PluginDescriptor> {}; };
                          // An hour is far longer than a gallery run, so nothing paced by these
                          // intervals comes due while a page is made.
                          setup.intervals = { std::chrono::hours(1), std::chrono::hours(1) };
                      } },
              this))
    {
        // Qt::Widget makes the main window a plain child inside this widget instead of a window of
        // its own. Changing the flags hides a widget, so show() has to come after this line.
        window->setWindowFlags(Qt::Widget);
        window->resize(size);
        setFixedSize(size);
        window->show();
        QApplication::processEvents();
    }

    // The panel's content must be a SourcePanelView: qobject_cast gives null for any other type,
    // and the result is dereferenced at once.
    SourcePanelView& panel() const { return *qobject_cast<SourcePanelView*>(window->sourcePanel().content()); }

    // Writes a two-second WAV of a decaying chord and loads it as a user's drop would.
    void loadWav()
    {
        SoundItem tone;
        tone.plainTitle = QStringLiteral("Glass Bell Chord");
        tone.rootTitle = tone.plainTitle;
        // 88200 frames at 44100 a second make the two seconds. The function ignores its first
        // argument and computes the value from the frame alone.
        tone.buffer = TestSignals::generated(2, 88200, 44100, [](int, int64_t frame) {
            const double seconds = static_cast<double>(frame) / 44100.0;
            // 330, 495 and 660 Hz stand as 2:3:4, a root with its fifth and octave. The weights 1,
            // 0.6 and 0.4 add up to at most 2.
            const double chord = std::sin(2 * std::numbers::pi * 330 * seconds)
                + 0.6 * std::sin(2 * std::numbers::pi * 495 * seconds) + 0.4 * std::sin(2 * std::numbers::pi * 660 * seconds);
            // The peak stays below full scale: 0.45 * 2 is 0.9, and neither the decay nor the slow
            // wobble (0.4 to 1.0) exceeds 1. By the end the decay is down to exp(-3.2), about
            // 0.04, so the waveform visibly tapers.
            return static_cast<float>(0.45 * chord * std::exp(-1.6 * seconds) * (0.7 + 0.3 * std::sin(seconds * 19)));
        });
        const QString written = exportRender(tone, folder.path(), ExportFormat::wav, ExportBitDepth::sixteen, false);
        panel().dropZone().setFocus();
        QCoro::Task<bool> loading = window->state().sourcePanel().loadSample(written);
        // Waits for the pool's part of the load. What the load still has to do on this thread
        // needs the event loop, hence the passes below.
        RenderThreadPool::shared().waitForDone();
        // Stops as soon as the source is there. The limit of ten passes ends the loop even when a
        // load fails, and then source() is still empty.
        for (int pass = 0; pass < 10 && !window->state().sourcePanel().source(); ++pass)
            QApplication::processEvents();
    }

    // Handles pending events first, so that outstanding updates reach the panel before it is
    // painted. The label holds a copy of the pixels and stays valid after this window is gone. It
    // has no parent yet; the caller's layout gives it one.
    QLabel* picture() const
    {
        QApplication::processEvents();
        auto* label = new QLabel;
        label->setPixmap(window->sourcePanel().grab());
        return label;
    }

    QTemporaryDir folder;
    PanelLayout layout;
    ProjectController controller;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    AppUpdater updater;
    // Declared last because members are constructed in this order, and the main window is built
    // from the ones above.
    MainWindow* window;
};

// The middle half of the loaded sample in use, playing, the source focused.
void playMiddleHalf(MainState& state)
{
    SampleSettings settings = state.sourcePanel().sampleSettings();
    // Needs a loaded sample, so loadWav() has to run first. For the two-second WAV the used part
    // runs from 0.5 s to 1.5 s.
    const double duration = state.sourcePanel().source()->duration;
    settings.start = duration * 0.25;
    settings.end = duration * 0.75;
    state.sourcePanel().setSampleSettings(settings);
    state.keyboardFocus().setPanel(FocusedPanel::source);
    state.evolveSession().playOriginal();
    QApplication::processEvents();
}

// Builds four windows in turn and keeps only a still of each, so the windows can be locals that
// end with this function. They are never shown; grab() paints a hidden widget too.
std::unique_ptr<QWidget> makePanelPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    const QSize size(1280, 800);

    SourceWindow empty(context, size);
    page.grid->addWidget(galleryCaption(QStringLiteral("No sample: dashed box")), 0, 0);
    page.grid->addWidget(empty.picture(), 1, 0, Qt::AlignTop);

    SourceWindow loaded(context, size);
    loaded.loadWav();
    playMiddleHalf(loaded.window->state());
    page.grid->addWidget(galleryCaption(QStringLiteral("WAV, 0.25…0.75 used, playing, focused")), 0, 1);
    page.grid->addWidget(loaded.picture(), 1, 1, Qt::AlignTop);

    SourceWindow targeted(context, size);
    // The still is taken right after the event, so the highlight must not be halfway through an
    // animation. The switch is static, shared by all drop targets, and is turned on again once the
    // picture is made.
    DropTarget::setAnimated(false);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/home/ada/Kick.wav")) });
    // Sent straight to the drop zone, with no real drag behind it. The event only points to the
    // data, which therefore has to live until sendEvent() returns.
    QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&targeted.panel().dropZone(), &enter);
    page.grid->addWidget(galleryCaption(QStringLiteral("A WAV dragged over the zone")), 0, 2);
    page.grid->addWidget(targeted.picture(), 1, 2, Qt::AlignTop);
    DropTarget::setAnimated(true);

    SourceWindow narrow(context, MainWindow::minimumWindowSize);
    narrow.loadWav();
    narrow.window->state().sourcePanel().setSourceMode(SourceMode::browser);
    page.grid->addWidget(galleryCaption(QStringLiteral("Narrowest panel, browser tab")), 0, 3);
    page.grid->addWidget(narrow.picture(), 1, 3, Qt::AlignTop);
    return std::move(page.page);
}

// Unlike the panel page, this one shows the live window itself, so the holder is on the heap and
// the page's grid takes it over as a child.
std::unique_ptr<QWidget> makeWindowPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    auto* holder = new SourceWindow(context, QSize(1280, 800));
    holder->loadWav();
    playMiddleHalf(holder->window->state());
    page.grid->addWidget(galleryCaption(QStringLiteral("1280 × 800: the source panel mounted, a WAV playing")), 0, 0);
    page.grid->addWidget(holder, 1, 0);
    return std::move(page.page);
}

// Runs during static initialisation, so the page is known before main() asks for the list. The
// constant only gives the call a place to happen.
const bool panelRegistered = registerGalleryPage(QStringLiteral("source-panel"), &makePanelPage);
const bool windowRegistered = registerGalleryPage(QStringLiteral("source-panel-window"), &makeWindowPage);

} // namespace SourcePanelPages
