#pragma once

#include <QWidget>

class QHBoxLayout;

// A rounded panel laying a few cards side by side: a top-aligned row, 8 pt
// between items, 10 pt of padding, at least 192 pt wide and as wide as
// offered, on the group fill. The cards share the width equally.
class ControlGroupPanel : public QWidget {
    Q_OBJECT
public:
    explicit ControlGroupPanel(QWidget* parent = nullptr);

    // Appends `card` to the row, as a child of the panel.
    void addCard(QWidget* card);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
};
