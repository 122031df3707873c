// The Plugin Manager tab and the scan progress window over registries of
// their own, driven with mouse events as a user would.

#include "app/settings/PluginManagerModel.h"
#include "audio/AudioDevices.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "ui/theme/ThemeButton.h"
#include "ui/settings/PluginManagerTable.h"
#include "ui/settings/PluginManagerView.h"
#include "ui/settings/ScanProgressWindow.h"
#include "ui/settings/SettingsWindow.h"

#include "audio/AudioTestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Column = PluginManagerModel::Column;

// Builds one registry record as a finished check would leave it. Only the id, name, status and
// reason vary between rows, so a test's expectations can rest on those alone.
PluginRecord makeRecord(const std::string& id, const std::string& name, PluginRecord::Status status,
    std::optional<std::string> reason = std::nullopt)
{
    PluginRecord record;
    record.id = id;
    record.name = name;
    record.vendor = "Maker";
    record.kind = PluginRecord::Kind::effect;
    record.status = status;
    // A broken record starts switched off and an ok one switched on. The check box test relies on
    // this: Beta is off from the start without a click.
    record.isEnabled = status != PluginRecord::Status::broken;
    record.reason = std::move(reason);
    record.checkVersion = PluginRegistry::currentCheckVersion;
    record.checkedWith = "host";
    return record;
}

// The order of the members matters. The window comes last and so is destroyed first, while the
// registry, the devices and the colours it was given still exist. The registry likewise needs its
// store built before it.
struct ViewFixture {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    AudioDevices devices { std::make_unique<AudioTest::FakeDeviceSource>() };
    std::unique_ptr<SettingsWindow> window;

    // Fills the registry before the window is built, then selects the tab and waits until it is on
    // screen, since the tests click at real positions. The returned view belongs to the window, so
    // a second call would leave the first reference dangling.
    PluginManagerView& show()
    {
        // The names and states are chosen so that each sort has a clear first row: Alpha for names
        // ascending, Gamma for names descending, and Beta, the only broken one, for the status.
        registry.setRecords({ makeRecord("a", "Alpha", PluginRecord::Status::ok),
            makeRecord("b", "Beta", PluginRecord::Status::broken, "Crashes"), makeRecord("c", "Gamma", PluginRecord::Status::ok) });
        window = std::make_unique<SettingsWindow>(
            colors, SettingsNeighbours { .devices = &devices, .plugins = { &registry, {} } });
        window->view().selectTab(SettingsModel::Tab::plugins);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* view = qobject_cast<PluginManagerView*>(window->page(SettingsModel::Tab::plugins));
        EXPECT_NE(view, nullptr);
        return *view;
    }
};

} // namespace

TEST(PluginManagerView, TheTabIsMountedAtItsWidthWithoutDefaults)
{
    ViewFixture fixture;
    PluginManagerView& view = fixture.show();
    EXPECT_TRUE(view.isVisible());
    // The tab's own 780 plus the window's padding on the left and on the right.
    EXPECT_EQ(fixture.window->width(), 780 + 2 * SettingsWindow::padding);
    EXPECT_FALSE(fixture.window->defaultsButton()->isVisible());
    EXPECT_EQ(view.table()->model()->rowCount(), 3);
    EXPECT_EQ(view.summary()->text(), "3 plugins, 1 broken");
    EXPECT_EQ(view.scanButton()->text(), "Rescan");
    EXPECT_TRUE(view.rescanBrokenButton()->isVisible());
}

TEST(PluginManagerView, WhileAScanRunsBothButtonsRestAndTheTitleCounts)
{
    ViewFixture fixture;
    PluginManagerView& view = fixture.show();
    // The titles are read straight after each setter, with no event processing between, so the
    // view has to follow the registry's changes at once and not through queued updates.
    fixture.registry.setScanning(true);
    fixture.registry.setRemaining(5);
    EXPECT_EQ(view.scanButton()->text(), "Scanning\u2026 5 left");
    EXPECT_FALSE(view.scanButton()->isEnabled());
    EXPECT_FALSE(view.rescanBrokenButton()->isEnabled());
    // A disabled button ignores the click, so the scan state stays as the test set it.
    QTest::mouseClick(view.scanButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.registry.isScanning()) << "nothing started";

    // A result without a reason counts as a pass. Beta was the only broken record, so the button
    // for rescanning broken ones has nothing left to do and goes, even though the scan is still
    // running.
    fixture.registry.applyCheckResult("b", std::nullopt);
    EXPECT_FALSE(view.rescanBrokenButton()->isVisible()) << "no broken record left";
    fixture.registry.setScanning(false);
    EXPECT_TRUE(view.scanButton()->isEnabled());
    EXPECT_EQ(view.scanButton()->text(), "Rescan");
}

TEST(PluginManagerView, AClickReleasedOnTheSameBoxSwitchesTheRecord)
{
    ViewFixture fixture;
    PluginManagerView& view = fixture.show();
    PluginManagerTable& table = *view.table();
    // The box's place is in the coordinates of the viewport, which is also the widget that gets
    // the table's mouse events. Sending them to the table itself would miss the rows.
    const QPoint box = table.checkBoxRect(0).center().toPoint();
    ASSERT_EQ(view.model().record(0).name, "Alpha");

    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(fixture.registry.records()[0].isEnabled) << "nothing on the press";
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(fixture.registry.records()[0].isEnabled);

    // Released on another row's box, or beside the box: nothing.
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, box);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, table.checkBoxRect(1).center().toPoint());
    // Twenty points to the right of the centre is outside the box. Alpha is already off from the
    // click above and Beta was never on, so a wrong switch in either row would show as true below.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, box + QPoint(20, 0));
    EXPECT_FALSE(fixture.registry.records()[0].isEnabled);
    EXPECT_FALSE(fixture.registry.records()[1].isEnabled);

    // A quick second click is a click too.
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, box);
    // The double click event takes the place of the second press and needs its own release. Alpha
    // goes from off to on, which is one switch; two would leave it off again.
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(fixture.registry.records()[0].isEnabled);
}

TEST(PluginManagerView, AClickOnAColumnTitleSorts)
{
    ViewFixture fixture;
    PluginManagerView& view = fixture.show();
    QHeaderView* header = view.table()->horizontalHeader();
    // The enum's value doubles as the header's section index. The position is asked for at the
    // time of the click, so it holds even after widths or scrolling have changed.
    const auto titleCentre = [header](Column column) {
        const int section = static_cast<int>(column);
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    };
    // The table starts sorted by name ascending, so a click on that same title turns the order
    // round and Gamma moves to the top.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleCentre(Column::name));
    EXPECT_EQ(view.model().sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view.model().record(0).name, "Gamma");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleCentre(Column::status));
    EXPECT_EQ(view.model().sortColumn(), Column::status);
    EXPECT_EQ(view.model().record(0).name, "Beta");
}

TEST(ScanProgressWindow, ShowsOnceClosesOnlyThroughItsControllerAndComesBackNew)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    ScanProgressWindowController controller(registry);
    controller.close();
    EXPECT_EQ(controller.window(), nullptr) << "closing without a window does nothing";

    controller.show();
    ScanProgressWindow* first = controller.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(first));
    // A second show while the window is up must keep it, so the pointer stays the same.
    controller.show();
    EXPECT_EQ(controller.window(), first);
    EXPECT_EQ(first->windowTitle(), "Scanning Plugins");
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // The window manager's close (Alt+F4) is refused.
    EXPECT_FALSE(first->close());
    EXPECT_TRUE(first->isVisible());

    // From here on `first` must not be used: the controller has let go of that window, and the
    // next show makes another.
    controller.close();
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    controller.close();
}

TEST(PluginManagerView, ColumnsResizeByTheirTitlesEdgesWithinTheirRanges)
{
    ViewFixture fixture;
    PluginManagerView& view = fixture.show();
    QHeaderView* header = view.table()->horizontalHeader();
    const auto width = [header](Column column) { return header->sectionSize(static_cast<int>(column)); };
    // Drags the right edge of a column's title by `by` points.
    const auto dragEdge = [header](Column column, int by) {
        const int section = static_cast<int>(column);
        const QPoint edge(header->sectionViewportPosition(section) + header->sectionSize(section) - 1, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
        QTest::mouseMove(header->viewport(), edge + QPoint(by / 2, 0));
        QTest::mouseMove(header->viewport(), edge + QPoint(by, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(by, 0));
    };

    // A long vendor name gets room; the columns left of it stay put.
    const int name = width(Column::name);
    const int vendor = width(Column::vendor);
    dragEdge(Column::vendor, 80);
    EXPECT_EQ(width(Column::vendor), vendor + 80);
    EXPECT_EQ(width(Column::name), name);
    // The press and the release both land on the header, so the header has to tell a resize from a
    // click. Sorting by vendor here would mean that it did not.
    EXPECT_EQ(view.model().sortColumn(), Column::name) << "a drag is no click on the title";

    struct Case {
        Column column;
        int by;
        int expected;
    };
    // Every drag goes well past the column's limit, so the result is the limit and not the
    // distance. Status goes up to 110, and the next drag, 200 back from there, stops at 70.
    for (const Case& drag : { Case { Column::status, 200, 110 }, Case { Column::status, -200, 70 },
             Case { Column::enabled, 200, 70 }, Case { Column::kind, -200, 70 } }) {
        dragEdge(drag.column, drag.by);
        EXPECT_EQ(width(drag.column), drag.expected) << static_cast<int>(drag.column) << " by " << drag.by;
    }
    // The user's widths stay when the window changes size.
    const int heldVendor = width(Column::vendor);
    // The vendor column is 80 wider than it began. A layout that shared the width out afresh on
    // every resize would lose that.
    fixture.window->resize(fixture.window->width() + 60, fixture.window->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(width(Column::vendor), heldVendor);
}

// Every line of the window whole inside it, at least as high as it asks.
::testing::AssertionResult showsEveryLineWhole(const ScanProgressWindow& window)
{
    const QRect inside = window.rect();
    for (const QWidget* line : window.content()->findChildren<QWidget*>()) {
        // Hidden lines take no room in the layout, so their geometry says nothing about the fit.
        if (!line->isVisible())
            continue;
        // A widget's own geometry is relative to its parent, and the search goes down through
        // nested children, so each one is mapped to the window before it is compared.
        const QRect frame(line->mapTo(&window, QPoint()), line->size());
        // Both halves are needed: a layout short of room can squeeze a line until it lies inside
        // the window but is too low for its text.
        if (!inside.contains(frame) || line->height() < line->sizeHint().height())
            return ::testing::AssertionFailure()
                << line->metaObject()->className() << " at " << frame.y() << "+" << frame.height() << " (wants "
                << line->sizeHint().height() << ") in a window " << inside.height() << " high";
    }
    return ::testing::AssertionSuccess();
}

TEST(ScanProgressWindow, TheWindowFitsItsContentWhileLookingAndWhileCounting)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    // The switch belongs to the class and not to one bar, so it is turned on again at the end for
    // the tests that follow.
    ScanProgressBar::setAnimated(false);
    ScanProgressWindowController controller(registry);
    controller.show();
    ScanProgressWindow& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(showsEveryLineWhole(window));

    // With 9 of 12 remaining, 3 are done, which gives 25%. The events are processed before
    // measuring so that the window can take the height of its changed content.
    registry.setTotal(12);
    registry.setRemaining(9);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.content()->shownPercent(), "25%");
    EXPECT_TRUE(showsEveryLineWhole(window));

    // A total of zero brings back the looking state, so the window has to fit a second change of
    // content, this time in the other direction.
    registry.setTotal(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(showsEveryLineWhole(window));
    controller.close();
    ScanProgressBar::setAnimated(true);
}

TEST(ScanProgressWindow, TheContentFollowsTheRegistrysCounters)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    ScanProgressBar::setAnimated(false);
    ScanProgressView view(registry);
    // The looking state as a whole: no fraction for the bar, no percentage, and a text without a
    // count.
    const auto expectLooking = [&view] {
        EXPECT_TRUE(view.progress().isIndeterminate());
        EXPECT_EQ(view.bar()->fraction(), std::nullopt);
        EXPECT_EQ(view.shownPercent(), "");
        EXPECT_EQ(view.shownDetail(), "Looking for plugins\u2026");
    };
    expectLooking();
    // A remaining count without a total gives no fraction, so the view keeps looking.
    registry.setRemaining(7);
    expectLooking();
    registry.setTotal(10);
    registry.setRemaining(5);
    EXPECT_EQ(view.bar()->fraction(), 0.5);
    EXPECT_EQ(view.shownPercent(), "50%");
    EXPECT_EQ(view.shownDetail(), "5 plugins left");
    // The remaining count is still 5 here. The total alone decides, which also keeps a division by
    // zero out of the fraction.
    registry.setTotal(0);
    expectLooking();
    ScanProgressBar::setAnimated(true);
}
