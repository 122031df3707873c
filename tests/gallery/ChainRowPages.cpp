// Gallery pages of the effect chain's rows: a row in each of its states
// (selected with and without the chain's focus, dragged, empty, missing,
// loading), a short chain with two overlapping loops of which one does not
// run, and the slot context menu of a VST3 effect in a locked panel.

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"
#include "chain/ChainLoop.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "gallery/GalleryPage.h"
#include "ui/chain/LoopLines.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/chain/PluginRow.h"
#include "ui/layout/LockablePanel.h"

#include <QGridLayout>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QMenu>

#include <cmath>

#include <memory>
#include <vector>

namespace ChainRowPages {

constexpr int rowWidth = 340;
constexpr int rowHeight = 30;

// A slot showing `descriptor` as a loaded slot shows it (no backend is made).
std::shared_ptr<PluginModuleInstance> shownSlot(std::optional<PluginDescriptor> descriptor, bool enabled = true)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    if (descriptor)
        slot->setDescriptor(std::move(descriptor));
    slot->setEnabled(enabled);
    return slot;
}

// A load that lasts as long as the page: its maker waits for the page to go.
QCoro::Task<std::shared_ptr<PluginBackend>> backendAfter(QObject* page)
{
    co_await qCoro(page, &QObject::destroyed);
    throw PluginBackendError("The gallery page closed.");
}

std::shared_ptr<PluginModuleInstance> loadingSlot(QObject* page)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    const ScopedHostedMaker maker(
        PluginDescriptor::Format::vst3, [page](PluginDescriptor) { return backendAfter(page); });
    slot->load(vst3Descriptor("Slow Starter"), false);
    return slot;
}

// A slot loaded with a hosted plug-in over a scripted backend, as a loaded
// VST3 effect stands.
std::shared_ptr<PluginModuleInstance> hostedSlot(const std::string& name)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    auto backend = std::make_shared<ScriptedBackend>();
    const ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([backend](const PluginDescriptor&) { return backend; }));
    waitForTask(slot->load(vst3Descriptor(name), false));
    return slot;
}

// Keeps the rows' slots alive as long as the page.
struct SlotKeeper : QObject {
    using QObject::QObject;
    std::vector<std::shared_ptr<PluginModuleInstance>> held;
};

PluginRow* makeRow(QWidget* parent, SlotKeeper& keeper, std::shared_ptr<PluginModuleInstance> slot,
    GalleryContext& context, ChainRowStyle style = {})
{
    keeper.held.push_back(slot);
    auto* row = new PluginRow(slot, {}, context.colors, parent, {}, parent);
    row->setRowStyle(style);
    row->setFixedSize(rowWidth, rowHeight);
    return row;
}

std::unique_ptr<QWidget> makeRowStatesPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    auto* keeper = new SlotKeeper(page.page.get());
    struct State {
        const char* caption;
        std::shared_ptr<PluginModuleInstance> slot;
        ChainRowStyle style;
    };
    auto missing = shownSlot(std::nullopt, false);
    missing->setMissingPluginData(MissingPluginData { nullptr, "Tape Echo Deluxe" });
    auto open = shownSlot(vst3Descriptor("Glass Delay"));
    open->setEditorWindowOpen(true);
    const std::vector<State> states {
        { "selected, chain focused", shownSlot(vst3Descriptor("Glass Delay")), { true, true, false } },
        { "selected, chain not focused", shownSlot(vst3Descriptor("Glass Delay")), { true, false, false } },
        { "dragged (not selected)", shownSlot(moduleDescriptor(ModuleType::reverb, "Reverb")), { false, true, true } },
        { "selected and dragged", shownSlot(moduleDescriptor(ModuleType::reverb, "Reverb")), { true, true, true } },
        { "plain, switched off", shownSlot(vst3Descriptor("Glass Delay"), false), {} },
        { "editor window open", open, {} },
        { "empty", shownSlot(std::nullopt, false), {} },
        { "missing plug-in", missing, {} },
        { "loading", loadingSlot(page.page.get()), {} },
        { "a long name in a narrow row",
            shownSlot(vst3Descriptor("Spectral Freeze Granulator with Very Long Name <b>not bold</b>")), {} },
    };
    int line = 0;
    for (const State& state : states) {
        page.grid->addWidget(galleryCaption(QString::fromLatin1(state.caption)), line, 0);
        PluginRow* row = makeRow(page.page.get(), *keeper, state.slot, context, state.style);
        if (line == static_cast<int>(states.size()) - 1)
            row->setFixedWidth(220);
        page.grid->addWidget(row, line, 1, Qt::AlignLeft);
        ++line;
    }
    return std::move(page.page);
}

// A column of rows with the loop brackets over it, as the chain list shows them.
class LoopedChain : public QWidget {
public:
    LoopedChain(GalleryContext& context, const std::vector<std::shared_ptr<PluginModuleInstance>>& chain)
        : lines_(new LoopLines(this))
    {
        auto* keeper = new SlotKeeper(this);
        std::vector<ChainLoop> loops;
        const auto entries = ModuleStore::chainLoops(chain);
        for (const auto& entry : entries)
            loops.push_back(entry.loop);
        const auto lanes = ChainLoop::assignLanes(loops);
        const int gutter = static_cast<int>(std::ceil(loopGutterWidth(lanes)));
        std::vector<std::optional<QRectF>> frames;
        int y = 0;
        for (size_t index = 0; index < chain.size(); ++index) {
            PluginRow* row = makeRow(this, *keeper, chain[index], context, { index == 1, true, false });
            row->move(0, y);
            frames.emplace_back(QRectF(row->geometry()));
            y += rowHeight;
        }
        setFixedSize(rowWidth + gutter, y);
        lines_->setGeometry(rect());
        lines_->setLoops(entries, lanes, frames);
        lines_->raise();
    }

private:
    LoopLines* lines_;
};

std::unique_ptr<QWidget> makeLoopsPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    std::vector<std::shared_ptr<PluginModuleInstance>> chain {
        shownSlot(moduleDescriptor(ModuleType::filter, "Filter")),
        shownSlot(vst3Descriptor("Glass Delay")),
        shownSlot(moduleDescriptor(ModuleType::chorus, "Chorus")),
        shownSlot(moduleDescriptor(ModuleType::reverb, "Reverb"), false),
        shownSlot(moduleDescriptor(ModuleType::pitch, "Pitch")),
    };
    chain[2]->setLoopBackTo(2); // Chorus back to Glass Delay
    chain[3]->setLoopBackTo(1); // Reverb (switched off) back to Filter: faint
    page.grid->addWidget(galleryCaption(QStringLiteral("two overlapping loops, the outer one inactive")), 0, 0);
    page.grid->addWidget(new LoopedChain(context, chain), 1, 0, Qt::AlignLeft);

    std::vector<std::shared_ptr<PluginModuleInstance>> disjoint {
        shownSlot(moduleDescriptor(ModuleType::filter, "Filter")),
        shownSlot(moduleDescriptor(ModuleType::delay, "Delay")),
        shownSlot(moduleDescriptor(ModuleType::chorus, "Chorus")),
        shownSlot(moduleDescriptor(ModuleType::reverb, "Reverb")),
    };
    disjoint[1]->setLoopBackTo(1);
    disjoint[3]->setLoopBackTo(3);
    page.grid->addWidget(galleryCaption(QStringLiteral("two loops sharing no slot: one lane")), 2, 0);
    page.grid->addWidget(new LoopedChain(context, disjoint), 3, 0, Qt::AlignLeft);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeContextMenuPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    auto* keeper = new SlotKeeper(page.page.get());
    auto* flags = new QObject(page.page.get());
    flags->setProperty("locked", true);
    auto* holder = new QWidget;
    auto* panel = new LockablePanel(holder,
        { [flags] { return flags->property("locked").toBool(); },
            [flags](bool locked) { flags->setProperty("locked", locked); } },
        page.page.get());
    panel->hide();
    auto* menuOwner = new PluginContextMenu(holder, keeper->held.emplace_back(hostedSlot("Glass Delay")),
        QStringLiteral("effect"), [] { }, [](const auto&) { });
    QMenu menu;
    menuOwner->fillMenu(menu);
    page.grid->addWidget(galleryCaption(QStringLiteral("menu of a VST3 effect in a locked panel")), 0, 0);
    page.grid->addWidget(galleryMenuPicture(menu), 1, 0, Qt::AlignTop | Qt::AlignLeft);
    (void)context;
    return std::move(page.page);
}

const bool registeredRows = registerGalleryPage(QStringLiteral("chain-rows"), &makeRowStatesPage);
const bool registeredLoops = registerGalleryPage(QStringLiteral("chain-loops"), &makeLoopsPage);
const bool registeredMenu = registerGalleryPage(QStringLiteral("chain-slot-menu"), &makeContextMenuPage);

} // namespace ChainRowPages
