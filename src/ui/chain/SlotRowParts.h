#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

// The small parts that a slot's row is made of, shared by the chain rows and
// the instrument slot. Main thread only.

// The slot's title on one line, cut at the end with an ellipsis when the row
// is narrow. Drawn as plain text: a plug-in's name is someone else's text.
class SlotTitle : public QAbstractButton {
public:
    static constexpr double fontSize = 13;

    explicit SlotTitle(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    // What is drawn now: the text, elided to the width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A borderless button showing one symbol.
class SlotSymbolButton : public QAbstractButton {
public:
    static constexpr double side = 18;
    static constexpr double symbolSize = 14;
    // The editor window button's opacity while the window is closed.
    static constexpr double closedEditorOpacity = 0.45;

    explicit SlotSymbolButton(QString symbol, QWidget* parent = nullptr);

    void setLook(const QColor& color, double opacity);
    const QColor& color() const { return color_; }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    double opacity_ = 1;
};

// A small indeterminate progress indicator; turns only while shown. Its turn
// follows the clock, so every spinner (and a row drawn as a picture of one)
// shows the same step.
class LoadingSpinner : public QWidget {
public:
    explicit LoadingSpinner(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int spokes = 8;
    QTimer timer_;
};
