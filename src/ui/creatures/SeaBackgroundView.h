#pragma once

#include <QImage>
#include <QWidget>

class ThemeColors;

// The sea behind the creatures: the theme's sea colour, or its gradient
// across the view at the chosen angle, following the theme as it changes.
// The scene in front is transparent, so every frame of it paints the sea
// behind again: the gradient is drawn once per size and sea into a picture,
// and a frame copies the part it needs. Main thread only.
class SeaBackgroundView : public QWidget {
    Q_OBJECT
public:
    // `colors` must outlive the view.
    explicit SeaBackgroundView(ThemeColors& colors, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColors& colors_;
    QImage picture_; // null until painted, and after the sea changes
};
