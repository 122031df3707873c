#pragma once

#include <QStringList>
#include <QWidget>

// The title under a card's control: theme font everyday 12 pt in the dim text
// colour, wrapped to the width it is given, at most two lines, each centred;
// what does not fit on the second line is cut with "…". A title that reserves
// two lines is always two lines high, so titles of one and two lines align.
// Its height follows its width (height for width).
class CardTitle : public QWidget {
    Q_OBJECT
public:
    explicit CardTitle(const QString& text = {}, bool reservesTwoLines = false, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    // The lines shown at `width`.
    QStringList lines(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool reservesTwoLines_;
};
