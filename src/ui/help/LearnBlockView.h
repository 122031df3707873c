#pragma once

#include "ui/help/LearnPage.h"
#include "ui/help/LearnPicture.h"

#include <QWidget>

#include <optional>

class LearnTextView;
class ThemeColors;

// Draws one block of the manual at the width of the column. Theme colours
// are read at paint time, so a palette change shows at the next repaint.
class LearnBlockView : public QWidget {
    Q_OBJECT
public:
    LearnBlockView(const LearnBlock& block, const ThemeColors& colors, QWidget* parent = nullptr);

    const LearnBlock& block() const { return block_; }

private:
    void build();
    void addListItems(const QStringList& items, bool numbered);
    void addCallout(const QString& text, bool tip);
    void addSymbolRows(const std::vector<LearnSymbolRow>& rows);
    void addColorRows(const std::vector<LearnColorRow>& rows);

    LearnBlock block_;
    const ThemeColors& colors_;
};

// The dot of a bullet or the numbered badge of a step, placed so that its
// middle sits on the first line of its text.
class LearnListMark : public QWidget {
    Q_OBJECT
public:
    // `number` 0 draws a dot.
    LearnListMark(int number, const ThemeColors& colors, QWidget* parent = nullptr);
    int number() const { return number_; }
    // Where the mark's own baseline sits below its top.
    double markBaseline() const;
    QSize markSize() const;
    void setMarkTop(int top);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    const ThemeColors& colors_;
    int markTop_ = 0;
};

// A tip (evolve colour, light bulb) or a note (accent colour, information
// sign): a tinted box with a bar along its leading edge.
class LearnCallout : public QWidget {
    Q_OBJECT
public:
    LearnCallout(const QString& text, bool tip, const ThemeColors& colors, QWidget* parent = nullptr);
    bool isTip() const { return tip_; }
    QColor calloutColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool tip_;
    const ThemeColors& colors_;
};

// The dashed box that stands for a picture: a photo symbol, the word
// "ILLUSTRATION" and the description, centred.
class LearnPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LearnPlaceholder(const QString& description, QWidget* parent = nullptr);
    const QString& description() const { return description_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString description_;
};

// A picture at most as wide as its size in points, shrunk with its aspect
// ratio to narrower columns, with its numbered markers over it.
class LearnPictureView : public QWidget {
    Q_OBJECT
public:
    LearnPictureView(LearnPicture::Loaded picture, const QString& fileName, const ThemeColors& colors,
        QWidget* parent = nullptr);

    const QString& fileName() const { return fileName_; }
    QSizeF naturalSize() const { return picture_.points; }
    // Where the picture is drawn inside the view.
    QRectF pictureRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pictureRectFor(double width) const;

    LearnPicture::Loaded picture_;
    QString fileName_;
    const ThemeColors& colors_;
    // The picture smoothly scaled to the size last drawn, in device pixels.
    QImage scaled_;
};

// A 30 × 30 tile with a symbol row's symbol.
class LearnSymbolTile : public QWidget {
    Q_OBJECT
public:
    LearnSymbolTile(const LearnSymbolRow& row, const ThemeColors& colors, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    QColor symbolColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    LearnTint tint_;
    const ThemeColors& colors_;
};

// A 30 × 18 swatch in a colour row's tint.
class LearnSwatch : public QWidget {
    Q_OBJECT
public:
    LearnSwatch(LearnTint tint, const ThemeColors& colors, QWidget* parent = nullptr);
    QColor swatchColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LearnTint tint_;
    const ThemeColors& colors_;
};
