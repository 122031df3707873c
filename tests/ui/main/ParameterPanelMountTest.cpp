#include "MainWindowTestSupport.h"

#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/layout/PanelColumns.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/ParametersAreaView.h"

#include <QLabel>
#include <QTest>

namespace {

using ParameterPanelMountTest = MainWindowFixture;

TEST_F(ParameterPanelMountTest, ThePanelFollowsTheSelectionAndEndsConfigure)
{
    auto* area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
    ASSERT_NE(area, nullptr);
    ParameterPanelView* panel = area->parameterPanel();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(panel->content(), nullptr);
    EXPECT_TRUE(panel->placeholder()->isVisible());
    EXPECT_EQ(panel->placeholder()->text(), "Select a slot to see its parameters");

    ModuleStore& chain = state().moduleStore();
    const auto first = chain.addSlot();
    const auto second = chain.addSlot();
    state().setSelectedModuleID(first->id());
    ASSERT_NE(panel->content(), nullptr);
    EXPECT_EQ(panel->content()->slot(), first);
    EXPECT_FALSE(panel->placeholder()->isVisible());

    // Another slot: a fresh content, the old slot's configure mode ended.
    first->setConfiguring(true);
    state().setSelectedModuleID(second->id());
    EXPECT_EQ(panel->content()->slot(), second);
    EXPECT_FALSE(first->isConfiguring());

    // Hiding the panel ends it too.
    second->setConfiguring(true);
    layout.hide(QStringLiteral("parameters"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(second->isConfiguring());
    layout.show(QStringLiteral("parameters"));

    // The slot removed: the placeholder again.
    second->setConfiguring(true);
    chain.removeSlot(*second);
    EXPECT_FALSE(second->isConfiguring());
    EXPECT_EQ(panel->content(), nullptr);
}

} // namespace
