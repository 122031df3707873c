/*
 * Exercises a layout that keeps a set of visible panels beside a map of sizes, in which panels and
 * columns share one set of keys. The two affect each other: hiding returns a size to its default
 * or removes the entry, and showing repairs a size that is too small. Whether the left or middle
 * column is visible follows from its panels. Each part has its own signal, and the last two tests
 * count both signals to prove that calls without effect stay silent.
 */
#include "app/layout/PanelLayout.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

namespace {

const QString leftColumn = QStringLiteral("leftColumn");
const QString middleColumn = QStringLiteral("middleColumn");
const QString rightColumn = QStringLiteral("rightColumn");

TEST(PanelLayout, StartsWithEveryPanelVisibleAndTheDefaultSizes)
{
    PanelLayout layout;
    EXPECT_EQ(layout.visiblePanels().size(), allPanels.size());
    EXPECT_EQ(layout.sizes(), PanelLayout::defaultSizes());
    EXPECT_EQ(layout.size(leftColumn), 255);
    EXPECT_EQ(layout.size(middleColumn), 520);
    EXPECT_EQ(layout.size(QStringLiteral("parameters")), 200);
    EXPECT_EQ(layout.size(rightColumn), 200);
    EXPECT_EQ(PanelLayout::columnKey(Panel::evolve), leftColumn);
    EXPECT_EQ(PanelLayout::columnKey(Panel::lfo), middleColumn);
    // This panel belongs to no column, so columnKey() must be able to answer with nothing.
    EXPECT_EQ(PanelLayout::columnKey(Panel::creatures), std::nullopt);
    for (Panel panel : allPanels)
        EXPECT_EQ(panelFromRawValue(rawValue(panel)), panel);
    // Raw values have to match exactly, capitals included.
    EXPECT_EQ(panelFromRawValue(QStringLiteral("Source")), std::nullopt);
}

// Showing a panel restores a size that shrank below the smallest usable one
// (80 for a panel, 255 for a column) and keeps any other.
TEST(PanelLayout, ShowingAPanelResetsOnlySizesBelowTheMinimum)
{
    struct Case {
        Panel panel;
        QString key;
        double stored;
        std::optional<double> expectedStored; // nothing: the key holds no size
    };
    // With a minimum of 80, lfo at 79.5 returns to 331 while 80 stays. Showing a panel checks the
    // size of its column as well, so parameters takes the middle column from 200 back to 520.
    // effectChain has no default size, so its entry disappears instead.
    const Case cases[] = {
        { Panel::lfo, QStringLiteral("lfo"), 60, 331 },
        { Panel::lfo, QStringLiteral("lfo"), 120, 120 },
        { Panel::lfo, QStringLiteral("lfo"), 80, 80 },
        { Panel::lfo, QStringLiteral("lfo"), 79.5, 331 },
        { Panel::effectChain, QStringLiteral("effectChain"), 40, std::nullopt },
        { Panel::parameters, middleColumn, 200, 520 },
        { Panel::parameters, middleColumn, 300, 300 },
        { Panel::source, leftColumn, 254, 255 },
        { Panel::source, leftColumn, 255, 255 },
        { Panel::creatures, QStringLiteral("creatures"), 10, 301 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " at " + std::to_string(c.stored));
        PanelLayout layout;
        // The panel is hidden before the size is stored, because hiding resets the panel's own
        // size and would wipe a value set earlier.
        layout.setVisible(false, c.panel);
        layout.setSize(c.key, c.stored);
        layout.setVisible(true, c.panel);
        EXPECT_TRUE(layout.visiblePanels().contains(c.panel));
        // Looks in the map itself, as size() can answer with a default for a key that stores
        // nothing.
        const auto stored = layout.sizes().find(c.key);
        if (c.expectedStored)
            EXPECT_EQ(stored->second, *c.expectedStored);
        else
            EXPECT_EQ(stored, layout.sizes().end());
    }
}

TEST(PanelLayout, HidingAPanelResetsItsOwnSizeAndLeavesTheColumn)
{
    for (Panel panel : allPanels) {
        SCOPED_TRACE(rawValue(panel).toStdString());
        PanelLayout layout;
        layout.setSize(rawValue(panel), 123);
        // 400 differs from the column's default of 255, so an unwanted reset of the column would
        // show.
        layout.setSize(leftColumn, 400);
        layout.setVisible(false, panel);
        EXPECT_FALSE(layout.visiblePanels().contains(panel));
        const auto standard = PanelLayout::defaultSizes().find(rawValue(panel));
        if (standard != PanelLayout::defaultSizes().end())
            EXPECT_EQ(layout.size(rawValue(panel)), standard->second);
        else
            EXPECT_FALSE(layout.sizes().contains(rawValue(panel)));
        EXPECT_EQ(layout.size(leftColumn), 400);
    }
}

TEST(PanelLayout, HidingAndShowingTheLeftColumn)
{
    PanelLayout layout;
    layout.setSize(QStringLiteral("source"), 300);
    layout.setSize(QStringLiteral("effectChain"), 250);
    layout.setSize(leftColumn, 180);

    // Hiding a column hides its three panels and resets their sizes along with its own: source
    // goes from 300 to 211, effectChain loses its entry, and the column returns from 180 to 255.
    layout.hide(leftColumn);
    EXPECT_FALSE(layout.isColumnVisible(leftColumn));
    EXPECT_TRUE(layout.isColumnVisible(middleColumn));
    EXPECT_EQ(layout.size(QStringLiteral("source")), 211);
    EXPECT_FALSE(layout.sizes().contains(QStringLiteral("effectChain")));
    EXPECT_EQ(layout.size(QStringLiteral("evolve")), 165);
    EXPECT_EQ(layout.size(leftColumn), 255);

    layout.show(leftColumn);
    for (Panel panel : { Panel::source, Panel::effectChain, Panel::evolve })
        EXPECT_TRUE(layout.visiblePanels().contains(panel));
    EXPECT_TRUE(layout.isColumnVisible(leftColumn));
}

TEST(PanelLayout, ColumnsAreVisibleWhileOneOfTheirPanelsIs)
{
    PanelLayout layout;
    for (Panel panel : { Panel::source, Panel::effectChain, Panel::parameters })
        layout.setVisible(false, panel);
    EXPECT_TRUE(layout.isColumnVisible(leftColumn));
    EXPECT_TRUE(layout.isColumnVisible(middleColumn));
    // Up to here evolve and lfo alone keep their columns visible. hide() accepts a panel's key as
    // well as a column's.
    layout.hide(QStringLiteral("evolve"));
    layout.hide(QStringLiteral("lfo"));
    EXPECT_FALSE(layout.isColumnVisible(leftColumn));
    EXPECT_FALSE(layout.isColumnVisible(middleColumn));
    EXPECT_TRUE(layout.isColumnVisible(rightColumn));
    layout.show(middleColumn);
    EXPECT_TRUE(layout.isColumnVisible(middleColumn));
    EXPECT_FALSE(layout.isColumnVisible(leftColumn));
}

TEST(PanelLayout, UnknownKeysShowNothingAndHideOnlyDropTheirSize)
{
    PanelLayout layout;
    layout.setSize(rightColumn, 310);
    layout.setSize(QStringLiteral("sidebar"), 90);
    // With the left column's panels hidden, a show() that reached one of them by mistake would
    // change the set and be counted.
    layout.hide(QStringLiteral("leftColumn"));
    const auto panelsBefore = layout.visiblePanels();

    QSignalSpy panelSpy(&layout, &PanelLayout::visiblePanelsChanged);
    QSignalSpy sizeSpy(&layout, &PanelLayout::sizesChanged);
    layout.show(QStringLiteral("sidebar"));
    layout.show(rightColumn);
    EXPECT_EQ(panelSpy.count(), 0);
    EXPECT_EQ(sizeSpy.count(), 0);

    // No panel disappears with this key: hiding it only removes the stored 310, after which size()
    // falls back to 200. That is the one size change counted below.
    layout.hide(rightColumn);
    EXPECT_EQ(layout.visiblePanels(), panelsBefore);
    EXPECT_FALSE(layout.sizes().contains(rightColumn));
    EXPECT_EQ(layout.size(rightColumn), 200);
    EXPECT_EQ(layout.size(QStringLiteral("sidebar")), 90);
    EXPECT_EQ(sizeSpy.count(), 1);
    EXPECT_EQ(panelSpy.count(), 0);
}

TEST(PanelLayout, AnnouncesOnlyRealChanges)
{
    PanelLayout layout;
    QSignalSpy panelSpy(&layout, &PanelLayout::visiblePanelsChanged);
    QSignalSpy sizeSpy(&layout, &PanelLayout::sizesChanged);

    layout.setVisible(true, Panel::lfo); // already visible at its default size
    layout.setSize(QStringLiteral("lfo"), 331);
    layout.resetSize(QStringLiteral("parameters")); // nothing stored to drop
    layout.show(middleColumn);
    EXPECT_EQ(panelSpy.count(), 0);
    EXPECT_EQ(sizeSpy.count(), 0);

    // Gives two size changes, 331 to 200 here and back to the default when the panel is hidden,
    // but one change of the visible panels.
    layout.setSize(QStringLiteral("lfo"), 200);
    layout.setVisible(false, Panel::lfo);
    EXPECT_EQ(sizeSpy.count(), 2);
    EXPECT_EQ(panelSpy.count(), 1);
}

} // namespace
