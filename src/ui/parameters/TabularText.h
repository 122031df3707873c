#pragma once

#include <QFont>
#include <QString>

#include <vector>

class QPainter;
class QPointF;

// One line of text whose digits all take the advance of the font's widest
// digit, each digit centred in its cell, so a changing number keeps its width
// and its digits their places (the theme font has proportional figures, and
// Qt 6.4 cannot ask a font for its tabular ones). Runs of other characters
// keep their own shaping and advances.
class TabularText {
public:
    TabularText() = default;
    TabularText(const QString& text, const QFont& font);

    // The longest head of `text`, followed by "…", whose width is at most
    // `width`; `text` itself when it fits; "…" alone when nothing else does.
    // Cuts fall between whole characters (grapheme clusters).
    static TabularText elided(const QString& text, const QFont& font, double width);

    const QString& text() const { return text_; }
    double width() const { return width_; }

    // Draws the text with its baseline starting at `origin`, in the painter's
    // pen, in this text's font.
    void draw(QPainter& painter, const QPointF& origin) const;

private:
    struct Piece {
        QString text;
        double x = 0;
    };

    QString text_;
    QFont font_;
    std::vector<Piece> pieces_;
    double width_ = 0;
};
