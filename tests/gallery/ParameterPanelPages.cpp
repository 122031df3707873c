// Gallery pages of the Parameters panel in the real main window: an empty
// slot, the EQ module with a band's cards highlighted, a plug-in with 24
// tracked parameters while configuring, a narrow panel, the filter with its
// handle selected, the Granular module's panel, and the loop alert.

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/layout/PanelStackItems.h"
#include "app/parameters/GranularPanelRules.h"
#include "app/parameters/ParameterPanelModel.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "ui/parameters/ParameterPanelView.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace ParameterPanelPages {

// A window of `size` with a chain of `length` slots, showing slot `selected`
// after `fill` has filled it, with the curve handle `curveDot` selected.
// `middleColumn` narrows the Parameters panel's column as its divider does.
template <typename Fill>
std::unique_ptr<QWidget> windowPage(GalleryContext& context, const QString& caption, QSize size, int length,
    int selected, Fill fill, std::optional<int> curveDot = std::nullopt, std::optional<double> middleColumn = std::nullopt)
{
    GalleryGrid page = makeGalleryGrid();
    // The holder has no parent while it is being set up, so it shows as a window of its own;
    // adding it to the grid at the end hands it to the page.
    auto* holder = new WindowHolder(context);
    // Set before the window is shown, so the first layout already has this width; without a value
    // the column keeps its default.
    if (middleColumn)
        holder->layout.setSize(PanelStackItems::middleColumn, *middleColumn);
    MainState& state = holder->window->state();
    // The window's start-up, once shown, applies a fresh document to the chain first.
    holder->show();
    // A nested event loop lets the start-up run for 300 ms. Slots added before it has run would be
    // at the mercy of the fresh document.
    QEventLoop settling;
    QTimer::singleShot(300, &settling, &QEventLoop::quit);
    settling.exec();
    for (int index = 0; index < length; ++index)
        state.moduleStore().addSlot();
    // `selected` counts from zero and must be below the number of slots, as the index is not
    // checked. The copied pointer keeps the slot alive until the page is done.
    const std::shared_ptr<PluginModuleInstance> slot = state.moduleStore().plugins()[static_cast<size_t>(selected)];
    // The slot is filled before it is selected, so the panel turns to a slot whose module is
    // already loaded.
    fill(*slot);
    state.chainPanel().setSelectedModuleID(slot->id());
    holder->window->resize(size);
    holder->setFixedSize(size);
    page.grid->addWidget(galleryCaption(caption), 0, 0);
    page.grid->addWidget(holder, 1, 0);
    // The handle belongs to the panel's content, which is looked up only after the selection.
    // Without a panel or content the step is skipped, and without a `curveDot` the empty value is
    // passed on.
    if (auto* panel = holder->window->findChild<ParameterPanelView*>(); panel && panel->content())
        panel->content()->model().setSelectedCurveDot(curveDot);
    // Configure mode ends whenever the panel is hidden, as while the window settles.
    if (slot->hasPluginEditor())
        slot->configureMode().setActive(true);
    // The page is a member, not a local variable, so it has to be moved out explicitly: a
    // unique_ptr cannot be copied.
    return std::move(page.page);
}

// A hosted plug-in of 24 parameters with texts, configuring, some lit, two
// with LFOs.
void fillPlugin(PluginModuleInstance& slot)
{
    // The list must keep 24 entries, because both loops below count to 24 and the first uses the
    // id as the index into it.
    static const char* const names[] { "Cutoff", "Resonance", "Drive", "Env Amount", "Attack", "Decay", "Sustain",
        "Release", "Osc Mix", "Detune", "Sub Level", "Noise", "Chorus Depth", "Chorus Rate", "Delay Time",
        "Delay Feedback", "Reverb Size", "Reverb Mix", "Width", "Pan", "Glide", "Unison Voices", "Output Gain",
        "Mod Wheel Destination" };
    std::vector<PluginParameterInfo> parameters;
    for (uint64_t id = 0; id < 24; ++id)
        parameters.push_back({ id, names[id], id % 3 != 2 });
    auto backend = std::make_shared<ScriptedBackend>(parameters);
    for (uint64_t id = 0; id < 24; ++id) {
        // Steps of 37 modulo 100 scatter the values without repeating one: ids 0, 1, 2 and 3 get
        // 0.00, 0.37, 0.74 and 0.11.
        const double value = static_cast<double>((id * 37) % 100) / 100.0;
        backend->values[id] = value;
        // Every fourth parameter from id 1 gets a text of its own, mapping 0 to 1 onto -10 to 10:
        // id 1 at 0.37 reads "-2.6 dB", id 5 at 0.85 reads "7.0 dB".
        if (id % 4 == 1)
            backend->texts[id] = QString::number(value * 20 - 10, 'f', 1).toStdString() + " dB";
    }
    {
        // The maker hands out the backend prepared above, whatever descriptor is asked for. The
        // load is waited for inside this block, so the maker is still in place while the load
        // runs.
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([backend](const PluginDescriptor&) {
            return std::static_pointer_cast<PluginBackend>(backend);
        }));
        waitForTask(slot.load(vst3Descriptor("Fathom Synth FX"), false));
    }
    slot.tracking().trackAllParameters(true);
    // This is a copy: the edits below reach the slot only through setTrackedParameters. Tracking
    // everything first gives the list its entries, and index 5 must exist.
    std::vector<TrackedParameter> tracked = slot.trackedParameters();
    for (size_t index = 0; index < tracked.size(); ++index)
        tracked[index].isIncluded = index % 3 != 2;
    tracked[0].lfoIndex = 0;
    // Index 5 is one of those left out above (5 % 3 is 2), so the page shows an LFO on a parameter
    // that is not included as well as on one that is, index 0.
    tracked[5].lfoIndex = 7;
    slot.tracking().setTrackedParameters(tracked);
    slot.setFeedbackIterations(3);
    slot.setIterationDeviation(0.25);
}

std::unique_ptr<QWidget> makeEmptySlotPage(GalleryContext& context)
{
    return windowPage(context, QStringLiteral("The first of three empty slots"), { 1280, 800 }, 3, 0,
        [](PluginModuleInstance&) {});
}

// Index 3 is the fourth slot, and the three before it stay empty, which gives the loop something
// to go back to. The last argument selects band 2.
std::unique_ptr<QWidget> makeEQPage(GalleryContext& context)
{
    return windowPage(context, QStringLiteral("The EQ module in the fourth slot, looping back to 2, band 2 selected"),
        { 1280, 800 }, 4, 3, [](PluginModuleInstance& slot) {
            waitForTask(slot.load(moduleDescriptor(ModuleType::eq, "EQ"), false));
            slot.setLoopBackTo(2);
            slot.setLoopIterations(4);
        },
        2);
}

std::unique_ptr<QWidget> makeFilterPage(GalleryContext& context)
{
    return windowPage(context, QStringLiteral("The filter module, its handle selected"), { 1280, 800 }, 1, 0,
        [](PluginModuleInstance& slot) {
            waitForTask(slot.load(moduleDescriptor(ModuleType::filter, "Filter"), false));
            // The value is set on the backend once the load has finished, since it is the loaded
            // module's parameter that is changed.
            slot.backend()->setNormalizedValue(1, 0.7); // Resonance
        },
        1);
}

std::unique_ptr<QWidget> makePluginPage(GalleryContext& context)
{
    return windowPage(context, QStringLiteral("A plug-in with 24 tracked parameters, configuring"), { 1280, 800 }, 2,
        1, &fillPlugin);
}

// The content is the same as on the plug-in page, so only the width of 300 differs. The empty
// `curveDot` is spelled out to reach the argument after it.
std::unique_ptr<QWidget> makeNarrowPage(GalleryContext& context)
{
    return windowPage(context, QStringLiteral("A narrow Parameters panel: buttons wrap, the loop groups stack"),
        { 1280, 800 }, 2, 1, &fillPlugin, std::nullopt, 300.0);
}

std::unique_ptr<QWidget> makeGranularPage(GalleryContext& context)
{
    return windowPage(context, QStringLiteral("The Granular module quantizing to custom notes (the major scale)"),
        { 1280, 800 }, 1, 0, [](PluginModuleInstance& slot) {
            waitForTask(slot.load(moduleDescriptor(ModuleType::granular, "Granular"), false));
            slot.backend()->setNormalizedValue(*GranularPanelRules::definitionIndex(QStringLiteral("Quantize")), 1.0);
            // The twelve notes are bits of one number, lowest note first: 2741 has bits 0, 2, 4,
            // 5, 7, 9 and 11 set, the steps of a major scale. Dividing by 4095, all twelve bits
            // set, brings it into the 0 to 1 range.
            slot.backend()->setNormalizedValue(
                *GranularPanelRules::definitionIndex(QStringLiteral("Custom Notes")), 2741.0 / 4095.0);
        }, std::nullopt, 560.0);
}

std::unique_ptr<QWidget> makeLoopAlertPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(ParameterPanelModel::maxLoopsAlert());
    // The box is not shown, so it is given its size here before it is grabbed.
    box->adjustSize();
    auto* picture = new QLabel;
    // The label keeps a picture, not the box, which is destroyed when the function returns.
    picture->setPixmap(box->grab());
    page.grid->addWidget(galleryCaption(QStringLiteral("A 51st loop is refused")), 0, 0);
    page.grid->addWidget(picture, 1, 0);
    return std::move(page.page);
}

// These constants exist for their initializers, which add the pages to the gallery as the program
// starts.
const bool emptyRegistered = registerGalleryPage(QStringLiteral("parameters-panel-empty-slot"), &makeEmptySlotPage);
const bool eqRegistered = registerGalleryPage(QStringLiteral("parameters-panel-eq"), &makeEQPage);
const bool pluginRegistered = registerGalleryPage(QStringLiteral("parameters-panel-plugin"), &makePluginPage);
const bool narrowRegistered = registerGalleryPage(QStringLiteral("parameters-panel-narrow"), &makeNarrowPage);
const bool filterRegistered = registerGalleryPage(QStringLiteral("parameters-panel-filter"), &makeFilterPage);
const bool granularRegistered = registerGalleryPage(QStringLiteral("parameters-panel-granular"), &makeGranularPage);
const bool alertRegistered = registerGalleryPage(QStringLiteral("parameters-panel-loop-alert"), &makeLoopAlertPage);

} // namespace ParameterPanelPages
