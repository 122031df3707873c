#pragma once

#include <QWidget>

class ThemeColors;

// The capsule naming the LFO connected to a card ("LFO3"): theme font medium
// 10 pt in black on the modulation colour, padded 5 pt left and right and
// 1 pt above and below. It takes no pointer or drag events: they go to the
// card beneath. Sizes itself to its text; repaints when the colours change.
class LFOBadge : public QWidget {
    Q_OBJECT
public:
    explicit LFOBadge(const ThemeColors& colors, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ThemeColors& colors_;
    QString text_;
};
