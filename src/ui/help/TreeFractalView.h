#pragma once

#include "ui/help/TreeFractal.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPainter;

// Lets a TreeFractal grow level by level: each branch grows from its start to
// its end in 0.6 s, beginning almost white and settling into its colour over
// 1.6 s. The tree is fitted into the view, centred on its bounds and standing
// on a ground line 14 points above the bottom edge, on a transparent
// background.
//
// While growing, a 16 ms timer repaints the view; it runs only while the view
// is shown and stops for good once the last branches have their colour
// (finishTime()), after which every paint shows the grown tree. Hidden before
// then, the view stops its timer without finishing and takes up its growth
// where the clock stands when it is shown again.
//
// A left click released inside the view, after a press inside it, is reported
// as tapped(). Main thread only.
class TreeFractalView : public QWidget {
    Q_OBJECT
public:
    // Seconds on a clock that never goes back.
    using Clock = std::function<double()>;

    static constexpr int frameMilliseconds = 16;
    static constexpr double margin = 14;
    static constexpr double colourSeconds = 1.6;
    static constexpr double settleSeconds = 0.5;

    // `startedAt` is second 0 of the growth on `now`; by default a steady
    // clock that keeps counting while the computer sleeps.
    TreeFractalView(TreeFractal tree, double startedAt, Clock now = {}, QWidget* parent = nullptr);

    const TreeFractal& tree() const { return tree_; }
    double startedAt() const { return startedAt_; }
    bool isFinished() const { return finished_; }
    bool isGrowing() const { return frameTimer_.isActive(); }
    // Seconds after startedAt at which the growth is over.
    double finishTime() const;

    // Paints the tree as it stands `seconds` after startedAt into a canvas of
    // `size` points whose top-left corner is at the painter's origin.
    void draw(QPainter& painter, QSizeF size, double seconds) const;

    // A colour `fraction` of the way from `from` to `to`, in sRGB, opaque.
    static QColor blend(const QColor& from, const QColor& to, double fraction);
    static double lineWidth(int64_t depth);

    // One frame: finishes the growth when its time has come, else repaints.
    // The timer calls it; tests call it with a scripted clock.
    void tick();

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double elapsed() const { return now_() - startedAt_; }

    TreeFractal tree_;
    double startedAt_;
    Clock now_;
    QTimer frameTimer_;
    bool finished_ = false;
    bool pressed_ = false;
};

// Seconds on the steady clock, which keeps counting while the computer sleeps.
double steadySeconds();
