#pragma once

#include "app/parameters/LFOCurveEditorGesture.h"

#include <QWidget>

#include <functional>
#include <optional>

class ThemeColors;

// One LFO curve on an 8 × 8 grid, edited with the mouse: drag a point or the
// bend handle in the middle of a segment, double-click empty space to add a
// point and an inner point to remove it (the rules are LFOCurveEditorGesture's,
// with this editor's own double-click clock). Owns no curve: it shows the one
// it is given and hands every edit, whole, to `onChange`; the owner gives the
// curve back through setCurve. Made afresh for each LFO, so no drag or click
// carries over. Main thread only.
class LFOCurveEditor : public QWidget {
    Q_OBJECT
public:
    // `clock`: seconds on any monotonic scale; none: the process's steady clock.
    LFOCurveEditor(const ThemeColors& colors, LFOCurve curve, std::function<void(const LFOCurve&)> onChange,
        LFOCurveEditorGesture::Settings settings = {}, std::function<double()> clock = {},
        QWidget* parent = nullptr);

    const LFOCurve& curve() const { return curve_; }
    void setCurve(const LFOCurve& curve);
    const LFOCurveEditorGesture& gesture() const { return gesture_; }
    LFOCurveGeometry geometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const ThemeColors& colors_;
    LFOCurve curve_;
    LFOCurveEditorGesture gesture_;
    std::optional<QPointF> pressedAt_;
};
