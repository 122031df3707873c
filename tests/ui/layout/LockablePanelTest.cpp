#include "app/theme/ThemePalette.h"
#include "support/RecordingRevealService.h"
#include "support/ScopedDarkScheme.h"
#include "ui/layout/LockablePanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A panel-coloured panel holding a box holding a row, over a flag the test
// owns, as the window owns its lock flags.
struct LockedFixture {
    bool flag = false;
    QWidget* box = new QWidget;
    QWidget* row = new QWidget(box);
    LockablePanel panel { box, { [this] { return flag; }, [this](bool locked) { flag = locked; } } };

    LockedFixture()
    {
        box->setAutoFillBackground(true);
        QPalette colours = box->palette();
        colours.setColor(QPalette::Window, ThemePalette::panel);
        box->setPalette(colours);
        panel.resize(400, 300);
        panel.show();
    }

    QStringList menuTitles()
    {
        QMenu menu;
        panel.fillContextMenu(menu);
        return titles(menu);
    }

    static QStringList titles(const QMenu& menu)
    {
        QStringList titles;
        for (const QAction* action : menu.actions())
            titles.push_back(action->isSeparator() ? QStringLiteral("—") : action->text());
        return titles;
    }

    // Chooses the last item of the panel's own menu: the lock toggle.
    void toggleFromPanelMenu()
    {
        QMenu menu;
        panel.fillContextMenu(menu);
        menu.actions().back()->trigger();
    }

    // How many pixels of the top trailing 30 × 30 points are not the panel's
    // colour.
    int markedPixels()
    {
        const QImage image = panel.grab(QRect(370, 0, 30, 30)).toImage();
        int marked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                marked += image.pixelColor(x, y) != ThemePalette::panel ? 1 : 0;
        }
        return marked;
    }
};

TEST(LockablePanel, TheLockMarkFollowsTheFlag)
{
    LockedFixture fixture;
    EXPECT_TRUE(fixture.panel.lockMark()->isHidden());
    EXPECT_EQ(fixture.markedPixels(), 0);

    fixture.toggleFromPanelMenu();
    EXPECT_TRUE(fixture.flag);
    EXPECT_FALSE(fixture.panel.lockMark()->isHidden());
    // lock.fill in a 14-point square with 8 points around it, in the corner.
    EXPECT_EQ(fixture.panel.lockMark()->geometry(), QRect(370, 0, 30, 30));
    EXPECT_EQ(fixture.panel.lockMark()->toolTip(), "Locked: opening a system leaves this panel as it is");
    EXPECT_GT(fixture.markedPixels(), 40);

    fixture.toggleFromPanelMenu();
    EXPECT_FALSE(fixture.flag);
    EXPECT_TRUE(fixture.panel.lockMark()->isHidden());
    EXPECT_EQ(fixture.markedPixels(), 0);

    // The window changed the flag itself.
    fixture.flag = true;
    fixture.panel.lockChanged();
    EXPECT_FALSE(fixture.panel.lockMark()->isHidden());
}

TEST(LockablePanel, MenusWithAndWithoutAFile)
{
    RecordingRevealService fileManager;
    LockedFixture fixture;
    EXPECT_EQ(fixture.menuTitles(), QStringList { "Lock Panel When Opening a System" });

    fixture.panel.setFileToShow(QStringLiteral("/home/ada/Samples/Kick.wav"));
    EXPECT_EQ(fixture.menuTitles(),
        (QStringList { "Show in File Manager", "—", "Lock Panel When Opening a System" }));
    QMenu menu;
    fixture.panel.fillContextMenu(menu);
    EXPECT_FALSE(menu.actions().front()->icon().isNull());
    EXPECT_TRUE(menu.actions().back()->isCheckable());
    EXPECT_FALSE(menu.actions().back()->isChecked());
    menu.actions().front()->trigger();
    ASSERT_EQ(fileManager.requests.size(), 1u);
    EXPECT_EQ(fileManager.requests.front(),
        (RecordingRevealService::Request {
            RecordingRevealService::Request::Kind::showFile, QStringLiteral("/home/ada/Samples/Kick.wav") }));
    EXPECT_FALSE(fixture.flag);

    fixture.panel.setFileToShow(std::nullopt);
    EXPECT_EQ(fixture.menuTitles(), QStringList { "Lock Panel When Opening a System" });
}

TEST(LockablePanel, ANestedItemTogglesThePanelsFlag)
{
    LockedFixture fixture;
    auto* deep = new QWidget(fixture.row);
    EXPECT_EQ(enclosingLockablePanel(deep), &fixture.panel);

    QMenu menu;
    menu.addAction(QStringLiteral("Remove"));
    menu.addSeparator();
    QAction* toggle = addPanelLockItem(menu, deep);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(LockedFixture::titles(menu), (QStringList { "Remove", "—", "Lock Panel When Opening a System" }));
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(fixture.flag);
    EXPECT_FALSE(fixture.panel.lockMark()->isHidden());

    // A menu made while locked shows the check mark and unlocks.
    QMenu again;
    QAction* unlock = addPanelLockItem(again, deep);
    EXPECT_TRUE(unlock->isChecked());
    unlock->trigger();
    EXPECT_FALSE(fixture.flag);

    // Outside a lockable panel there is no toggle.
    QWidget outside;
    QWidget inside(&outside);
    QMenu none;
    EXPECT_EQ(enclosingLockablePanel(&inside), nullptr);
    EXPECT_EQ(addPanelLockItem(none, &inside), nullptr);
    EXPECT_TRUE(none.actions().isEmpty());
}

// The bright pixels (text and symbols) of the left third of a menu as the
// user sees it: the check marks, the symbols and the start of the titles.
std::set<std::pair<int, int>> brightPixelsOnTheLeft(QMenu& menu)
{
    menu.popup(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage shown = menu.grab().toImage();
    menu.hide();
    std::set<std::pair<int, int>> bright;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width() / 3; ++x) {
            if (shown.pixelColor(x, y).lightness() > 150)
                bright.insert({ x, y });
        }
    }
    return bright;
}

TEST(LockablePanel, TheLockItemShowsItsCheckMarkBesideItsSymbol)
{
    const ScopedDarkScheme look;
    LockedFixture fixture;
    fixture.panel.setFileToShow(QStringLiteral("/home/ada/Samples/Kick.wav"));
    QMenu unlocked;
    fixture.panel.fillContextMenu(unlocked);
    const std::set<std::pair<int, int>> plain = brightPixelsOnTheLeft(unlocked);
    ASSERT_FALSE(plain.empty()) << "the folder and lock symbols";

    fixture.flag = true;
    QMenu locked;
    fixture.panel.fillContextMenu(locked);
    const std::set<std::pair<int, int>> checked = brightPixelsOnTheLeft(locked);
    // The symbols stay as they were, and a check mark joins them in front of
    // the leftmost symbol (a frame around a symbol is no check mark).
    EXPECT_TRUE(std::includes(checked.begin(), checked.end(), plain.begin(), plain.end()));
    const int symbolsLeft = std::min_element(plain.begin(), plain.end())->first;
    const auto inFront = std::count_if(checked.begin(), checked.end(),
        [&plain, symbolsLeft](const auto& pixel) { return pixel.first < symbolsLeft - 3 && !plain.contains(pixel); });
    EXPECT_GE(inFront, 8);
}

} // namespace
