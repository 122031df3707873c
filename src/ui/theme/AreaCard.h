#pragma once

#include <QRect>
#include <QWidget>

class QPainter;

// A card that floats over the area it is given (its parent widget): it places
// itself again whenever the area is resized, and draws the theme's
// translucent rounded face under its content. Main thread only.
class AreaCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 12;
    static constexpr double rowSpacing = 6;
    static constexpr double maxRowWidth = 420;

    explicit AreaCard(QWidget* area);
    ~AreaCard() override;

    // How wide a card's rows may be in an area `areaWidth` wide: 40 % of it,
    // at most maxRowWidth.
    static double rowWidth(double areaWidth);

protected:
    // Where the card sits in an area of `area`.
    virtual QRect placement(QSize area) const = 0;
    void place();
    void paintFace(QPainter& painter) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
