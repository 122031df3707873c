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
    std::vector<LoopBracket> brackets = loopBrackets(loops, lanes, rowFrames);
    if (brackets == brackets_)
        return;
    brackets_ = std::move(brackets);
    update();
}

void LoopLines::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const LoopBracket& bracket : brackets_) {
        painter.setOpacity(bracket.opacity);
        painter.setPen(QPen(ThemePalette::secondaryText, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(bracket.line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemePalette::secondaryText);
        painter.drawPolygon(bracket.arrowhead);
    }
}
