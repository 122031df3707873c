#pragma once

#include "ui/theme/AreaCard.h"

#include <QRectF>
#include <QSizeF>

class AnimatedValue;
class EvolveProgress;
class ThemeButton;
class ThemeColors;

// The card of a running Evolve or preview: what runs and how far it has come
// ("Evolving… 42%", "Previewing… 7%", "Cancelling…"), a bar, and Cancel,
// which Escape presses too. It exists only while the run is active and
// places itself inside its parent, the area it is given: centred
// horizontally, three quarters of the way down, its rows 40 % of the area's
// width and at most 420 pt wide. The rest of the area stays the window's.
//
// Once a cancel was asked for, the button is disabled, so Escape and clicks
// do nothing until the run has ended. Main thread only; the progress and the
// colours must outlive it.
class EvolveProgressOverlay : public AreaCard {
    Q_OBJECT
public:
    static constexpr double barHeight = 8;

    EvolveProgressOverlay(EvolveProgress& progress, const ThemeColors& colors, QWidget* area);
    ~EvolveProgressOverlay() override;

    // "Cancelling…" once a cancel was asked for; otherwise "Evolving" or
    // "Previewing", "… " and the per cent, rounded half away from zero.
    static QString title(double fraction, bool isPreview, bool isCancelling);
    // The per cent of `fraction`, halves away from zero (0.425 gives 43).
    static long long percent(double fraction);
    // Where a card of `cardSize` sits in an area of `area`.
    static QRectF cardRect(const QSizeF& area, const QSizeF& cardSize);

    ThemeButton& cancelButton() const { return *cancel_; }
    QString shownTitle() const;
    // The bar's fill as drawn now, 0…1.
    double shownFraction() const;

    QSize sizeHint() const override;

protected:
    QRect placement(QSize area) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    QRectF barRect() const;

    EvolveProgress& progress_;
    const ThemeColors& colors_;
    ThemeButton* cancel_;
    AnimatedValue* fill_;
    AnimatedValue* opacity_;
};
