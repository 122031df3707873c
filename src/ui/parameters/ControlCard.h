#pragma once

#include <QWidget>

class CardTitle;

// A 58 × 58 pt control (a knob, a switch) with its title under it, 6 pt
// apart, centred in the full width offered. The title always reserves two
// lines, so cards with titles of one and two lines align in a row. No
// padding, background, outline, LFO or menu of its own.
class ControlCard : public QWidget {
    Q_OBJECT
public:
    // Takes `content` as its child.
    ControlCard(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    CardTitle* title() const { return title_; }

private:
    QWidget* content_;
    CardTitle* title_;
};
