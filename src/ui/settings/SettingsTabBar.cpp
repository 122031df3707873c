/*
 * Lays out, paints and hit-tests a row of tabs taken from the settings model's visible tabs. No
 * rectangle is stored: tabRect walks the tabs anew on each call, and painting, the size hint, the
 * tooltip and clicks all go through it, so they agree on where a tab is. A press remembers a tab,
 * a release on the same one asks the model to select it, and the model's signal brings the
 * repaint.
 */
#include "ui/settings/SettingsTabBar.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

QFont tabFont()
{
    return themeFont(ThemeFontWeight::medium, 12);
}

} // namespace

SettingsTabBar::SettingsTabBar(SettingsModel& view, QWidget* parent)
    : QWidget(parent)
    , view_(view)
{
    setFont(tabFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&view_, &SettingsModel::tabChanged, this, qOverload<>(&QWidget::update));
    connect(&view_, &SettingsModel::visibleTabsChanged, this, [this] {
        // The row's width follows from which tabs are shown, so the layout has to ask sizeHint
        // again; update alone would repaint inside the old fixed size.
        updateGeometry();
        update();
    });
}

double SettingsTabBar::labelWidth(SettingsModel::Tab tab) const
{
    if (tab == SettingsModel::Tab::dev)
        return gearSize;
    return fontMetrics().horizontalAdvance(SettingsModel::rawValue(tab));
}

double SettingsTabBar::labelHeight() const
{
    return std::max<double>(fontMetrics().height(), gearSize);
}

QRectF SettingsTabBar::tabRect(SettingsModel::Tab tab) const
{
    double x = 0;
    const double height = labelHeight() + 2 * verticalPadding;
    for (SettingsModel::Tab shown : view_.visibleTabs()) {
        // Rounding up keeps a fractional text width from being cut. A label 40.3 wide gives 41 +
        // 20 = 61, and the next tab starts at 61 + 4 = 65.
        const double width = std::ceil(labelWidth(shown)) + 2 * horizontalPadding;
        if (shown == tab)
            return QRectF(x, 0, width, height);
        x += width + spacing;
    }
    return {};
}

QSize SettingsTabBar::sizeHint() const
{
    // The last tab's edges bound the whole row, with no spacing after it. back() needs at least
    // one visible tab.
    const QRectF last = tabRect(view_.visibleTabs().back());
    return QSize(static_cast<int>(std::ceil(last.right())), static_cast<int>(std::ceil(last.bottom())));
}

std::optional<SettingsModel::Tab> SettingsTabBar::tabAt(const QPointF& position) const
{
    for (SettingsModel::Tab tab : view_.visibleTabs()) {
        if (tabRect(tab).contains(position))
            return tab;
    }
    return std::nullopt;
}

bool SettingsTabBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // An empty result compares unequal to Dev, so the gaps between tabs hide the tip just as
        // the other tabs do.
        if (tabAt(help->pos()) == SettingsModel::Tab::dev)
            QToolTip::showText(help->globalPos(), SettingsModel::rawValue(SettingsModel::Tab::dev), this,
                tabRect(SettingsModel::Tab::dev).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SettingsTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    for (SettingsModel::Tab tab : view_.visibleTabs()) {
        const QRectF rect = tabRect(tab);
        const bool selected = tab == view_.tab();
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? ThemePalette::controlRaised : ThemePalette::control);
        painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
        const QColor textColor = selected ? ThemePalette::text : ThemePalette::secondaryText;
        const QRectF label = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
        if (tab == SettingsModel::Tab::dev) {
            paintSymbol(painter, QStringLiteral("gearshape"),
                QRectF(label.center() - QPointF(gearSize / 2.0, gearSize / 2.0), QSizeF(gearSize, gearSize)), textColor);
        } else {
            painter.setPen(textColor);
            painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, SettingsModel::rawValue(tab));
        }
    }
}

void SettingsTabBar::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? tabAt(event->position()) : std::nullopt;
}

void SettingsTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<SettingsModel::Tab> released = tabAt(event->position());
    // The check of pressed_ matters: two empty optionals compare equal, and without it a press and
    // release both off the tabs would dereference an empty value.
    if (event->button() == Qt::LeftButton && pressed_ && released == pressed_)
        view_.selectTab(*released);
    pressed_.reset();
}
