#pragma once

#include <QWidget>

// A page or subpage tab: an optional symbol and a title in a rounded box,
// filled brighter when selected. The first page tab carries a blue wash.
// A click counts on release inside the tab.
class LearnTab : public QWidget {
    Q_OBJECT
public:
    enum class Kind { page, subpage };

    LearnTab(Kind kind, const QString& title, const QString& symbol, bool blueWash, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;

    Kind kind_;
    QString title_;
    QString symbol_;
    bool blueWash_;
    bool selected_ = false;
    bool pressed_ = false;
};
