/*
 * Splits a line into pieces with fixed x positions once, at construction, so that drawing only has
 * to place them. Each ASCII digit is a piece of its own in an equally wide cell, and the text
 * between digits stays together as runs.
 */
#include "ui/parameters/TabularText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

double widestDigit(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

} // namespace

TabularText::TabularText(const QString& text, const QFont& font)
    : text_(text)
    , font_(font)
{
    const QFontMetricsF metrics(font);
    const double cell = widestDigit(metrics);
    double x = 0;
    qsizetype runStart = 0;
    // Closes the run before `end`; between adjacent digits it is empty and adds nothing.
    const auto endRun = [&](qsizetype end) {
        if (end > runStart) {
            const QString run = text.mid(runStart, end - runStart);
            pieces_.push_back({ run, x });
            x += metrics.horizontalAdvance(run);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i]))
            continue;
        endRun(i);
        const QString digit(text[i]);
        // With a cell of 8, a digit 5 wide starts 1.5 into its cell, yet x still advances by 8.
        pieces_.push_back({ digit, x + (cell - metrics.horizontalAdvance(text[i])) / 2 });
        x += cell;
        runStart = i + 1;
    }
    endRun(text.size());
    width_ = x;
}

TabularText TabularText::elided(const QString& text, const QFont& font, double width)
{
    TabularText whole(text, font);
    if (whole.width() <= width)
        return whole;
    const QString ellipsis(QChar(0x2026));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    // Tries ever shorter heads, so the first that fits is the longest. The full text was already
    // ruled out above.
    for (qsizetype end = graphemes.toPreviousBoundary(); end > 0; end = graphemes.toPreviousBoundary()) {
        TabularText cut(text.left(end) + ellipsis, font);
        if (cut.width() <= width)
            return cut;
    }
    return TabularText(ellipsis, font);
}

void TabularText::draw(QPainter& painter, const QPointF& origin) const
{
    painter.setFont(font_);
    for (const Piece& piece : pieces_)
        painter.drawText(origin + QPointF(piece.x, 0), piece.text);
}
