#pragma once

#include <QAbstractButton>
#include <QString>

class ThemeColors;

// A button of the MIDI editor's tool row: a symbol, optionally followed by a
// title. Bordered, it wears ThemeButtonStyle (a checked toggle shows the accent
// face); borderless, it is the symbol alone, dimmed while pressed. It never
// takes the keyboard focus, so the keys stay with the piano roll. Main thread
// only.
class ToolRowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Frame { bordered, borderless };

    // `colors` gives a checked toggle its accent; it must outlive the button.
    ToolRowButton(const QString& symbol, const QString& title, Frame frame, const ThemeColors& colors,
        QWidget* parent = nullptr);

    // The width of the symbol's box (points); its height follows the font.
    void setSymbolWidth(double width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr double titleGap = 5;

    QString symbol_;
    Frame frame_;
    const ThemeColors& colors_;
    double symbolWidth_ = 14;
};
