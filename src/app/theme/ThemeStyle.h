#pragma once

#include "app/theme/ThemePalette.h"

#include <QProxyStyle>

class QPainter;
class QRectF;
class QStyleOptionMenuItem;

// The application's widget style: Qt's Fusion, which draws every standard
// control from the dark palette, with a few things of our own. Scroll bars are
// a slim dark handle in a bar without arrows or groove, so that they sit
// quietly on every dark panel. A menu item that is a toggle with a symbol
// (the panel lock) shows its check mark beside the symbol, which Fusion would
// replace with a faint frame; the symbols of the other items of such a menu
// move along so that they stay in one column. A menu section's title
// (QMenu::addSection) is a heading: small, emphasised, under a divider, the
// same whether or not its items can be chosen, so that it reads as neither an
// item nor a disabled one. Alt pressed and let go alone takes the menu bar,
// and the bar's title that has the keyboard is drawn highlighted, as a title
// whose menu is open. A check box control is the theme's: a rounded dark well
// with an edge that reads on any panel while off, filled in the highlight
// colour with a white tick while on (SlotCheckboxStyle draws the same box in
// the user's colour). An alert's symbol (warning, information, critical,
// question) is drawn in the theme's colours for the dark window it sits in,
// not taken from the desktop's icon theme; a tooltip has a quiet edge.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    // A scroll bar's handle, and while it is held or under the pointer.
    static constexpr QColor scrollHandle = themeGrey(0.32);
    static constexpr QColor scrollHandleActive = themeGrey(0.45);
    static constexpr int scrollBarExtent = 12;
    static constexpr int scrollHandleThickness = 6;
    static constexpr int scrollHandleMinimumLength = 24;
    // The room a check mark takes in front of the menu symbols.
    static constexpr int menuCheckWidth = 16;
    // A section title's colour, and its room above (for the divider) and below.
    static constexpr QColor menuSectionTitle = ThemePalette::text;
    static constexpr int menuSectionAbove = 9;
    static constexpr int menuSectionBelow = 3;
    static constexpr int menuSectionInset = 8;
    // A tooltip's 1-point edge.
    static constexpr QColor toolTipEdge = ThemePalette::white30;
    // A check box's corners and edge, and its opacity while disabled.
    static constexpr double checkBoxCornerRadius = 2;
    static constexpr double checkBoxEdgeWidth = 1.5;
    static constexpr double disabledCheckBoxOpacity = 0.35;

    // Fills a check box's `box` and strokes its edge just inside it.
    static void paintCheckBoxFrame(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& edge);

    ThemeStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;

private:
    void drawSectionTitle(const QStyleOptionMenuItem& item, QPainter* painter, const QWidget* widget) const;
};
