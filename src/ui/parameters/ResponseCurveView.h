#pragma once

#include "app/parameters/Binding.h"
#include "app/parameters/ResponseCurveModel.h"

#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

class ThemeColors;

// The frequency response of a built-in filter or EQ slot over 20 Hz … 20 kHz,
// 130 pt high (down to 80 in a short panel), with a handle per filter or active EQ band. A press within
// 14 pt of a handle selects it and drags it (Alt: a bell's or shelf's Q
// instead of its gain); a press elsewhere clears the selection on release.
// The selection belongs to the owner (the selection binding). Redraws on
// every change of the slot's parameterRevision, reading the values afresh.
// Main thread only.
class ResponseCurveView : public QWidget {
    Q_OBJECT
public:
    ResponseCurveView(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, ModuleType type,
        Binding<std::optional<int>> selection, QWidget* parent = nullptr);

    const ResponseCurveModel& model() const { return model_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A press that grabbed a handle was released.
    void handleReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drag {
        int handle = 0;
        QPointF offset; // from the pointer to the handle's centre
    };
    void dragChanged(QPointF start, QPointF at, Qt::KeyboardModifiers modifiers);

    const ThemeColors& colors_;
    ResponseCurveModel model_;
    Binding<std::optional<int>> selection_;
    std::optional<QPointF> pressedAt_;
    std::optional<Drag> drag_;
};
