#pragma once

#include <QWidget>

#include <vector>

// Control groups side by side (top-aligned, 8 pt apart, at the leading edge)
// when they fit the width, otherwise one above the other (centred, 8 pt
// apart); only the width decides. Its height follows its width, so the
// column holding it gives it exactly the height of the present arrangement.
// Main thread only.
class ControlGroupRow : public QWidget {
    Q_OBJECT
public:
    explicit ControlGroupRow(QWidget* parent = nullptr);

    // The row takes `group` as its child, after the others.
    void addGroup(QWidget* group);
    // Whether the groups stand side by side at `width`.
    bool fitsInRow(int width) const;
    bool isInRow() const { return fitsInRow(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QSize groupSize(const QWidget& group);
    void place();

    std::vector<QWidget*> groups_;
};
