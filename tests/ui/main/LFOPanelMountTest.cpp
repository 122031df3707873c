/*
 * Follows one LFO connection through the mounted panels, from drop to disconnect. A drag item made
 * by the tab row is sent to a parameter card as Qt drag events. The result is then read from the
 * module's tracked parameter, the tab's badge, the LFO state and the card's own badge. The tab's
 * menu finally undoes it.
 */
#include "MainWindowTestSupport.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/parameters/LFOPanelRules.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/layout/PanelColumns.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/LFOBadge.h"
#include "ui/parameters/LFOPanelView.h"
#include "ui/parameters/LFOTabRow.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace {

using LFOPanelMountTest = MainWindowFixture;

// Returns null when the panel has no content or grid, or no live card bears the title, so it can
// be polled while the panel is changing.
KnobCard* cardTitled(ParameterPanelView& panel, const QString& title)
{
    if (!panel.content() || !panel.content()->grid())
        return nullptr;
    for (KnobCard* card : panel.content()->grid()->liveCards()) {
        if (card->fields().title == title)
            return card;
    }
    return nullptr;
}

TEST_F(LFOPanelMountTest, ATabDroppedOnATrackedCardConnectsItsLFO)
{
    auto* lfoPanel = qobject_cast<LFOPanelView*>(window->panels().panel(Panel::lfo));
    ASSERT_NE(lfoPanel, nullptr);
    auto* area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
    ASSERT_NE(area, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    const auto eq = state().moduleStore().addSlot();
    waitForTask(eq->load(moduleDescriptor(ModuleType::eq, "EQ"), false));
    state().chainPanel().setSelectedModuleID(eq->id());
    // Lets queued events run after the selection, before the card is looked up in the panel.
    QCoreApplication::processEvents();
    ASSERT_FALSE(eq->trackedParameters().empty());
    // A copy, so the name compared further down doesn't depend on the module's list, which the
    // drop changes.
    const TrackedParameter tracked = eq->trackedParameters().front();
    const QString title = QString::fromStdString(tracked.name);
    KnobCard* card = cardTitled(*area->parameterPanel(), title);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(lfoPanel->rules().tabs()[0].badge.has_value());

    // The first tab's drag item, dropped on the card as the window system delivers it.
    const std::unique_ptr<QMimeData> item(lfoPanel->tabRow()->makeConnectionItem(0));
    // The events go straight to the card, so the position is in the card's own coordinates.
    const QPoint inside = card->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, item.get(), Qt::LeftButton, {});
    QApplication::sendEvent(card, &enter);
    QDragMoveEvent move(inside, Qt::CopyAction, item.get(), Qt::LeftButton, {});
    QApplication::sendEvent(card, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(inside), Qt::CopyAction, item.get(), Qt::LeftButton, {});
    QApplication::sendEvent(card, &drop);
    ASSERT_TRUE(drop.isAccepted());

    // Indexes count from zero: tab 0 gives lfoIndex 0, which the card shows as "LFO1", while the
    // tab's badge of 1 is the number of connections.
    ASSERT_TRUE(QTest::qWaitFor([&] { return eq->trackedParameters().front().lfoIndex == 0; }, 2000));
    // The connection list is rebuilt: the tab counts it, the card names its LFO.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lfoPanel->rules().tabs()[0].badge == 1; }, 2000));
    EXPECT_EQ(state().lfoState().connections().front().parameterName, tracked.name);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The card is looked up afresh on each poll, so the check doesn't rely on the earlier
            // pointer outliving a grid update.
            KnobCard* shown = cardTitled(*area->parameterPanel(), title);
            return shown && shown->lfoBadge()->isVisible() && shown->lfoBadge()->text() == "LFO1";
        },
        2000));

    // Its menu on the tab disconnects it again.
    const std::unique_ptr<QMenu> menu = lfoPanel->tabRow()->makeConnectionMenu(0);
    // One connection gives one action, so the first is the one that disconnects it.
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lfoPanel->rules().tabs()[0].badge.has_value(); }, 2000));
    // Disconnected means no value at all, since 0 would still name the first LFO.
    EXPECT_EQ(eq->trackedParameters().front().lfoIndex, std::nullopt);
}

} // namespace
