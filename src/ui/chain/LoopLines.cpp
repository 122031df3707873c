/*
 * Turns loop entries into brackets, keeps them in content coordinates and paints those that meet
 * the visible strip. Both setters return early when nothing changed, so the list can hand over
 * brackets and offset at every scroll or slide step without forcing a repaint.
 */
#include "ui/chain/LoopLines.h"

#include "app/theme/ThemePalette.h"

#include <QPainter>

LoopLines::LoopLines(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LoopLines::setLoops(std::vector<ModuleStore::LoopEntry> loops, std::map<int, int> lanes,
    std::vector<std::optional<QRectF>> rowFrames)
{
    setBrackets(loopBrackets(loops, lanes, rowFrames));
}

void LoopLines::setBrackets(std::vector<LoopBracket> brackets)
{
    if (brackets == brackets_)
        return;
    brackets_ = std::move(brackets);
    update();
}

void LoopLines::setScrollOffset(int offset)
{
    if (offset == scrollOffset_)
        return;
    scrollOffset_ = offset;
    update();
}

void LoopLines::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, -scrollOffset_);
    // The painter is shifted up by the offset, so the widget's rectangle is moved down to match:
    // at offset 100 and height 300, brackets are tested against y 96 to 404.
    const QRectF shown = QRectF(rect()).translated(0, scrollOffset_).adjusted(-2, -4, 2, 4);
    for (const LoopBracket& bracket : brackets_) {
        if (!bracket.line.boundingRect().united(bracket.arrowhead.boundingRect()).intersects(shown))
            continue;
        painter.setOpacity(bracket.opacity);
        painter.setPen(QPen(ThemePalette::secondaryText, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(bracket.line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemePalette::secondaryText);
        painter.drawPolygon(bracket.arrowhead);
    }
}
