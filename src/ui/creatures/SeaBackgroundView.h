#pragma once

#include <QWidget>

class ThemeColors;

// The sea behind the creatures: the theme's sea colour, or its gradient
// across the view at the chosen angle, following the theme as it changes.
// Main thread only.
class SeaBackgroundView : public QWidget {
    Q_OBJECT
public:
    // `colors` must outlive the view.
    explicit SeaBackgroundView(ThemeColors& colors, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColors& colors_;
};
