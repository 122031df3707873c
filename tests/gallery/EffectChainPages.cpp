// Gallery pages of the effect-chain list in the real main window: an empty
// chain; five slots with two overlapping loops, one of them faint, and the
// selection with the chain focused; a slot dragged half way, the rows and
// brackets showing the order a release would give; the row states side by
// side (selected, switched off, a real zam plug-in under the pointer, empty,
// missing).

#include "app/chain/ModuleListState.h"
#include "chain/ChainTestSupport.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"
#include "ui/chain/ModuleListView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QGridLayout>
#include <QLabel>

namespace EffectChainPages {

constexpr QSize windowSize { 1100, 720 };

// The window shown, so that what it does on appearing (the keyboard on the
// chain's top) is done before the page sets its state.
WindowHolder* placeWindow(GalleryGrid& page, GalleryContext& context, const QString& caption)
{
    ModuleListView::setAnimated(false);
    auto* holder = new WindowHolder(context);
    holder->window->resize(windowSize);
    holder->setFixedSize(windowSize);
    page.grid->addWidget(galleryCaption(caption), 0, 0);
    page.grid->addWidget(holder, 1, 0);
    page.page->adjustSize();
    page.page->show();
    QApplication::processEvents();
    return holder;
}

// Five slots as loaded slots show them: Chorus loops back to Glass Delay, and
// the switched-off Reverb back to Filter, so the two loops overlap.
void fillChain(MainState& state)
{
    ModuleStore& store = state.moduleStore();
    const std::vector<PluginDescriptor> descriptors {
        moduleDescriptor(ModuleType::filter, "Filter"),
        vst3Descriptor("Glass Delay"),
        moduleDescriptor(ModuleType::chorus, "Chorus"),
        moduleDescriptor(ModuleType::reverb, "Reverb"),
        moduleDescriptor(ModuleType::pitch, "Pitch"),
    };
    for (const PluginDescriptor& descriptor : descriptors) {
        const auto slot = store.addSlot();
        slot->setDescriptor(descriptor);
        slot->setEnabled(true);
    }
    store.plugins()[3]->setEnabled(false);
    store.plugins()[2]->setLoopBackTo(2);
    store.plugins()[3]->setLoopBackTo(1);
}

std::unique_ptr<QWidget> makeEmptyPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    placeWindow(page, context,
        QStringLiteral("An empty chain as the window opens: the keyboard on the Add Plugin row"));
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeLoopsPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    WindowHolder* holder = placeWindow(page, context,
        QStringLiteral("Five slots, two overlapping loops (Reverb's faint: switched off), Glass Delay selected, chain focused"));
    MainState& state = holder->window->state();
    fillChain(state);
    state.keyboardFocus().setPanel(FocusedPanel::effectChain);
    state.chainPanel().setSelectedModuleID(state.moduleStore().plugins()[1]->id());
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeDragPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    WindowHolder* holder = placeWindow(page, context,
        QStringLiteral("Mid-drag: Filter's handle held over Reverb; the rows and brackets show the order on release"));
    MainState& state = holder->window->state();
    fillChain(state);
    state.keyboardFocus().setPanel(FocusedPanel::effectChain);
    state.chainPanel().setSelectedModuleID(state.moduleStore().plugins()[0]->id());
    QApplication::processEvents();
    ModuleListView& list = holder->window->moduleList();
    const std::shared_ptr<PluginModuleInstance> filter = state.moduleStore().plugins()[0];
    const QRect reverb = *list.rowFrame(state.moduleStore().plugins()[3]->id());
    list.listState().handleDrag(filter->id(), QPointF(reverb.right() - 8, reverb.center().y() + 3));
    return std::move(page.page);
}

// Every look a row has, in one chain: a real zam compressor hosted through the
// VST3 backend (its editor button lit), a switched-off slot, the selection with
// the chain focused, an empty slot and a missing plug-in, and one loop.
std::unique_ptr<QWidget> makeRowStatesPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    WindowHolder* holder = placeWindow(page, context,
        QStringLiteral("Row states: Filter selected, ZamComp hosted, Reverb off, an empty slot, a missing plug-in"));
    MainState& state = holder->window->state();
    ModuleStore& store = state.moduleStore();
    {
        const ScopedVST3Makers makers;
        PluginDescriptor zam = vst3InstrumentDescriptor(std::string(TIDEWHELK_ZAM_VST3_DIR) + "/ZamComp.vst3", "ZamComp");
        zam.kind = PluginDescriptor::Kind::effect;
        const auto filter = store.addSlot();
        waitForTask(filter->load(moduleDescriptor(ModuleType::filter, "Filter"), false));
        waitForTask(store.addSlot()->load(zam, false));
    }
    const auto reverb = store.addSlot();
    waitForTask(reverb->load(moduleDescriptor(ModuleType::reverb, "Reverb"), false));
    reverb->setEnabled(false);
    store.addSlot();
    store.addSlot()->setMissingPluginData(MissingPluginData { nullptr, "Old Reverb" });
    const auto chorus = store.addSlot();
    waitForTask(chorus->load(moduleDescriptor(ModuleType::chorus, "Chorus"), false));
    chorus->setLoopBackTo(2);
    state.keyboardFocus().setPanel(FocusedPanel::effectChain);
    state.chainPanel().setSelectedModuleID(store.plugins()[0]->id());
    QApplication::processEvents();
    // The pointer over ZamComp's row: the live row stands there, drawn as the others.
    ModuleListView& list = holder->window->moduleList();
    QWidget& viewport = *list.scrollArea().viewport();
    const QPoint over = list.rowFrame(store.plugins()[1]->id())->center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(viewport.mapToGlobal(over)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(&viewport, &move);
    return std::move(page.page);
}

const bool emptyRegistered = registerGalleryPage(QStringLiteral("effect-chain-empty"), &makeEmptyPage);
const bool loopsRegistered = registerGalleryPage(QStringLiteral("effect-chain-loops"), &makeLoopsPage);
const bool dragRegistered = registerGalleryPage(QStringLiteral("effect-chain-drag"), &makeDragPage);
const bool rowStatesRegistered = registerGalleryPage(QStringLiteral("effect-chain-row-states"), &makeRowStatesPage);

} // namespace EffectChainPages
