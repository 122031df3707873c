// The first window on a laptop's screen (its available area, one point a
// pixel) reads whole: every title of the output bar, and with a filter and
// then an EQ selected a whole row of titled cards in the Parameters panel. At
// the smallest size the window takes, nothing overlaps and every panel and
// button keeps room of its own.

#include "MainWindowTestSupport.h"
#include "FirstWindowChecks.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/layout/PanelStackItems.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/PanelColumns.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/ResizableStack.h"
#include "ui/source/DropZoneView.h"
#include "ui/source/SourcePanelView.h"
#include "ui/source/SourceTransportView.h"
#include "app/layout/StackLayout.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/parameters/TrackedParameterGrid.h"
#include "ui/theme/ThemeButton.h"

#include <QTest>

#include <algorithm>

namespace {

using FirstWindowTest = MainWindowFixture;

TEST_F(FirstWindowTest, OnALaptopScreenTheOutputBarAndTheParametersReadWhole)
{
    for (const QRect screen : { QRect(0, 0, 1280, 800), QRect(0, 0, 1366, 768) }) {
        SCOPED_TRACE(testing::Message() << screen.width() << " x " << screen.height());
        window.reset();
        makeWindow(quietOptions());
        window->setGeometry(window->firstFrame(screen));
        EXPECT_TRUE(screen.contains(window->geometry()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        EXPECT_TRUE(everyTitleReads(window->outputBar()));

        auto* area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
        ASSERT_NE(area, nullptr);
        for (const auto& [type, name] : { std::pair { ModuleType::filter, "Filter" }, std::pair { ModuleType::eq, "EQ" } }) {
            SCOPED_TRACE(name);
            const auto slot = state().moduleStore().addSlot();
            waitForTask(slot->load(moduleDescriptor(type, name), false));
            state().chainPanel().setSelectedModuleID(slot->id());
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
            EXPECT_TRUE(showsAWholeRowOfCards(*area->parameterPanel()));
        }
    }
}

TEST_F(FirstWindowTest, AtTheSmallestSizeNothingOverlapsAndEveryPanelKeepsRoom)
{
    const auto filter = state().moduleStore().addSlot();
    waitForTask(filter->load(moduleDescriptor(ModuleType::filter, "Filter"), false));
    state().chainPanel().setSelectedModuleID(filter->id());
    window->resize(MainWindow::minimumWindowSize);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), MainWindow::minimumWindowSize);

    // Every panel, and the output bar, side by side or one above another.
    std::vector<std::pair<QString, QRect>> parts;
    for (const Panel panel : { Panel::source, Panel::effectChain, Panel::evolve, Panel::parameters, Panel::lfo,
             Panel::creatures, Panel::soundColumns })
        parts.emplace_back(rawValue(panel), inWindow(*window->panels().panel(panel)));
    parts.emplace_back(QStringLiteral("output bar"), inWindow(window->outputBar()));
    const QRect room = inWindow(window->panels());
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& [name, frame] = parts[i];
        EXPECT_FALSE(frame.isEmpty()) << name.toStdString();
        EXPECT_TRUE(room.contains(frame)) << name.toStdString();
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(frame.intersects(parts[j].second))
                << name.toStdString() << " over " << parts[j].first.toStdString();
    }

    // The bar's buttons: each inside the bar, apart, with a title to read.
    QRect previous;
    for (const ThemeButton* button : outputButtons(window->outputBar())) {
        const QRect frame = inWindow(*button);
        EXPECT_TRUE(inWindow(window->outputBar()).contains(frame)) << button->text().toStdString();
        EXPECT_FALSE(frame.intersects(previous)) << button->text().toStdString();
        EXPECT_FALSE(button->shownTitle().isEmpty());
        previous = frame;
    }
}

} // namespace

namespace {

// The source panel dragged to its smallest height: the drop zone's box, its
// lower border and corners included, lies whole above the play/stop row and
// inside the panel.
TEST_F(FirstWindowTest, AtTheSourcePanelsSmallestHeightTheDropZonesBoxIsWhole)
{
    window->resize(1200, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const double height : { StackMeasures::smallestExtent(StackAxis::vertical), 120.0, 180.0 }) {
        SCOPED_TRACE(height);
        layout.setSize(rawValue(Panel::source), height);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        const LockablePanel& panel = window->sourcePanel();
        const auto* source = qobject_cast<const SourcePanelView*>(panel.content());
        ASSERT_NE(source, nullptr);
        const DropZoneView& zone = source->dropZone();
        ASSERT_TRUE(zone.isVisible());
        const QRect box = QRectF(zone.boxRect()).translated(zone.mapTo(window.get(), QPoint())).toAlignedRect();
        const QRect transport = inWindow(source->transport());
        EXPECT_LE(box.bottom(), transport.top()) << "box ends at " << box.bottom() << ", the row starts at " << transport.top();
        EXPECT_TRUE(inWindow(panel).contains(box));
        EXPECT_TRUE(inWindow(panel).contains(transport));
        EXPECT_EQ(inWindow(panel).height(), static_cast<int>(height));
    }
}

} // namespace
