#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QFontMetricsF;

// A one-line title that falls back to ever shorter forms when its width runs
// short: the title, its middle cuts ("Gene…n 12"), its last word with that
// word's middle cuts, its last character and, when allowed, nothing; or, for a
// title that should rather give way word by word, the title and then straight
// its last word and the forms after it ("Output Folder", "Folder"). Lengths
// and cuts count user-perceived characters (grapheme clusters), so an emoji
// or an accented letter is never split. Sets no font or colour: the caller's
// font measures and draws it.
struct FitText {
    QString title;
    // Whether the empty form may be shown when nothing else fits.
    bool allowsEmpty = false;
    // Whether a title of several words leaves out its middle cuts, so that
    // its last word follows the whole title.
    bool lastWordFirst = false;

    // The candidate forms, longest first in the order above, each once.
    QStringList forms() const;

    // The first form whose natural one-line width is at most `width`; the last
    // form when none fits.
    QString choice(const QFontMetricsF& metrics, double width) const;

    bool operator==(const FitText&) const = default;
};

// A FitText's forms measured in one font, for a view that shows the same title
// at many widths (a button in a panel being resized): forms and widths are made
// once, and each choice is a scan of known widths.
class FitTextLayout {
public:
    FitTextLayout(FitText fitText, const QFont& font);

    // Whether this layout still serves that title in that font.
    bool isFor(const FitText& fitText, const QFont& font) const { return fitText == fitText_ && font == font_; }

    // As FitText::choice.
    const QString& choice(double width) const;
    // The natural widths of the whole title and of the last form.
    double titleWidth() const { return widths_.front(); }
    double lastFormWidth() const { return widths_.back(); }

private:
    FitText fitText_;
    QFont font_;
    QStringList forms_;
    std::vector<double> widths_;
};

// The middle cuts of `text`: none below 5 characters; otherwise, for
// k = n − 2, n − 4, … down to 3, the first ceil(k / 2) characters, "…" and the
// last floor(k / 2).
QStringList middleCuts(const QString& text);

// The index of the first form whose width (from `widthOf`) is at most `width`;
// the last index when none fits, −1 for no forms. Widths are asked for in order
// and no further than needed.
qsizetype fittingForm(const QStringList& forms, const std::function<double(qsizetype)>& widthOf, double width);
