/*
 * Builds a button from a painted plus symbol and a text label in a horizontal layout, over a
 * background drawn by the row's style. Both children let mouse events through, so a click on
 * either reaches the button itself. A changed style only asks for a repaint; the layout is set
 * once in the constructor.
 */
#include "ui/chain/AddPluginRow.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/FitTextLabel.h"
#include "ui/theme/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

class PlusSymbol : public QWidget {
public:
    explicit PlusSymbol(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        const int side = static_cast<int>(AddPluginRow::symbolSize);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSymbol(painter, QStringLiteral("plus.circle"), QRectF(rect()), ThemePalette::text);
    }
};

} // namespace

AddPluginRow::AddPluginRow(QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(new PlusSymbol)
    , title_(new FitTextLabel(QStringLiteral("Add Plugin"), true))
{
    // Clicking or tabbing does not move the keyboard focus here.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    title_->setFont(themeFont(ThemeFontWeight::medium, titleSize));
    QPalette colours = title_->palette();
    colours.setColor(QPalette::WindowText, ThemePalette::text);
    title_->setPalette(colours);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Installing the layout on this row makes the row the parent of both widgets, which were
    // created without one, so it also deletes them.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ChainRowStyle::contentInsets.toMargins());
    row->setSpacing(static_cast<int>(itemSpacing));
    row->addWidget(symbol_);
    row->addWidget(title_);
    // Takes up the spare width, keeping symbol and title together at the leading edge.
    row->addStretch(1);
}

void AddPluginRow::setRowStyle(const ChainRowStyle& style)
{
    if (style_ == style)
        return;
    style_ = style;
    update();
}

QSize AddPluginRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize AddPluginRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AddPluginRow::paintEvent(QPaintEvent*)
{
    // Only the background is painted here; the child widgets draw themselves on top.
    QPainter painter(this);
    style_.paintBackground(painter, rect());
}
