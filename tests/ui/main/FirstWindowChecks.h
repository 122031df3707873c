#pragma once

// What the first window on a screen must show: the output bar's buttons, and
// a whole row of titled cards in the Parameters panel.

#include "ui/layout/OutputPanelView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/TrackedParameterGrid.h"
#include "ui/theme/ThemeButton.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <vector>

inline QRect inWindow(const QWidget& widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint()), widget.size());
}

inline std::vector<ThemeButton*> outputButtons(const OutputPanelView& bar)
{
    return { bar.exportSelectedButton(), bar.exportAllButton(), bar.outputFolderButton(), bar.settingsButton() };
}

// Every title of the output bar reads: whole, or (with `lastWordsAllowed`)
// its last word.
inline ::testing::AssertionResult everyTitleReads(const OutputPanelView& bar, bool lastWordsAllowed = true)
{
    for (const ThemeButton* button : outputButtons(bar)) {
        const QString title = button->shownTitle();
        const bool reads = title == button->text()
            || (lastWordsAllowed && title == button->text().split(QLatin1Char(' ')).back());
        if (!reads)
            return ::testing::AssertionFailure() << "\"" << button->text().toStdString() << "\" reads \""
                                                 << title.toStdString() << "\"";
    }
    return ::testing::AssertionSuccess();
}

// The first row of the grid's cards lies whole in the view around it, titles
// included.
inline ::testing::AssertionResult showsAWholeRowOfCards(const TrackedParameterGrid& grid, const QWidget& view)
{
    std::vector<KnobCard*> cards = grid.liveCards();
    std::sort(cards.begin(), cards.end(),
        [](const KnobCard* a, const KnobCard* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    if (cards.size() < static_cast<size_t>(grid.columnCount()))
        return ::testing::AssertionFailure() << cards.size() << " cards for " << grid.columnCount() << " columns";
    const QRect shown = inWindow(*grid.viewport()) & inWindow(view);
    for (int index = 0; index < grid.columnCount(); ++index) {
        const KnobCard& card = *cards[static_cast<size_t>(index)];
        if (card.fields().title.isEmpty() || !card.isVisible() || !shown.contains(inWindow(card)))
            return ::testing::AssertionFailure() << "card " << index << " at " << inWindow(card).y() << "+"
                                                 << card.height() << " under a view ending at " << shown.bottom();
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult showsAWholeRowOfCards(const ParameterPanelView& panel)
{
    if (!panel.content())
        return ::testing::AssertionFailure() << "no slot shown";
    return showsAWholeRowOfCards(*panel.content()->grid(), panel);
}
