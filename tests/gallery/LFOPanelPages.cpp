// Gallery pages of the LFO panel in the real main window, beside an EQ whose
// first parameters are connected: five tabs with badges and a bent curve in
// sync mode, a narrow column with number tabs, and a free speed in seconds.

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/layout/PanelStackItems.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace LFOPanelPages {

// LFO 2's curve: four points, its segments bent both ways.
LFOCurve bentCurve()
{
    LFOCurve curve;
    curve.points = { { 0, 0.1 }, { 0.3, 0.9 }, { 0.62, 0.35 }, { 1, 0.8 } };
    curve.bends = { 0.25, 0.8, 0.5 };
    curve.rateMode = LFORateMode::sync;
    curve.tripletOn = true;
    curve.dottedOn = true;
    curve.syncValue = { -3, LFONoteKind::triplet };
    return curve;
}

std::unique_ptr<QWidget> lfoPage(GalleryContext& context, const QString& caption, double middleColumn,
    bool inSeconds, const std::function<void(LFOCurve&)>& adjust)
{
    GalleryGrid page = makeGalleryGrid();
    auto* holder = new WindowHolder(context);
    holder->layout.setSize(PanelStackItems::middleColumn, middleColumn);
    MainState& state = holder->window->state();
    // The window's start-up, once shown, applies a fresh document to the chain first.
    holder->show();
    QEventLoop settling;
    QTimer::singleShot(300, &settling, &QEventLoop::quit);
    settling.exec();

    const std::shared_ptr<PluginModuleInstance> eq = state.moduleStore().addSlot();
    waitForTask(eq->load(moduleDescriptor(ModuleType::eq, "EQ"), false));
    // LFO 1 to 4 in use, LFO 2 twice: a fifth tab comes.
    // (A band's type takes no LFO: only modulatable parameters are connected.)
    const std::vector<TrackedParameter> tracked = eq->trackedParameters();
    const int lfoOf[] = { 0, 1, 1, 2, 3 };
    size_t connected = 0;
    for (const TrackedParameter& parameter : tracked) {
        if (connected == std::size(lfoOf))
            break;
        if (eq->backend() && !eq->backend()->isModulatable(parameter.id))
            continue;
        eq->tracking().setLFOIndex(lfoOf[connected++], parameter.id);
    }
    state.chainPanel().setSelectedModuleID(eq->id());

    LFOState& lfos = state.lfoState();
    LFOCurve shown = bentCurve();
    adjust(shown);
    lfos.setCurve(1, shown);
    lfos.setSelectedIndex(1);
    if (inSeconds) {
        context.preferences.setValue("lfoRateInSeconds", true);
        PreferenceStore& preferences = context.preferences;
        QObject::connect(page.page.get(), &QObject::destroyed,
            [&preferences] { preferences.remove("lfoRateInSeconds"); });
    }

    holder->window->resize(1280, 800);
    holder->setFixedSize(1280, 800);
    page.grid->addWidget(galleryCaption(caption), 0, 0);
    page.grid->addWidget(holder, 1, 0);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeSyncPage(GalleryContext& context)
{
    return lfoPage(context,
        QStringLiteral("Five tabs, LFO2 driving two parameters; 1/8T with triplets and dotted on; a bent curve"),
        560, false, [](LFOCurve&) {});
}

std::unique_ptr<QWidget> makeNarrowPage(GalleryContext& context)
{
    return lfoPage(context, QStringLiteral("A narrow middle column: the tabs show numbers"), 300, false,
        [](LFOCurve&) {});
}

std::unique_ptr<QWidget> makeSecondsPage(GalleryContext& context)
{
    return lfoPage(context, QStringLiteral("A free speed of 0.25 Hz shown in seconds, as an envelope"), 560, true,
        [](LFOCurve& curve) {
            curve.rateMode = LFORateMode::hz;
            curve.hz = 0.25;
            curve.mode = LFOMode::envelope;
        });
}

const bool syncRegistered = registerGalleryPage(QStringLiteral("lfo-panel-sync"), &makeSyncPage);
const bool narrowRegistered = registerGalleryPage(QStringLiteral("lfo-panel-narrow"), &makeNarrowPage);
const bool secondsRegistered = registerGalleryPage(QStringLiteral("lfo-panel-seconds"), &makeSecondsPage);

} // namespace LFOPanelPages
