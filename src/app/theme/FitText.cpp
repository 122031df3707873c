/*
 * Builds a title's ever shorter forms and picks the first that fits a width. FitText::choice makes
 * the forms at each call, while FitTextLayout makes and measures them once in its constructor and
 * then only compares numbers; both pick through fittingForm and so follow one rule. Cuts are made
 * at positions from graphemeBounds, which are offsets in UTF-16 units, not character counts.
 */
#include "app/theme/FitText.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <vector>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// The code-unit positions where the grapheme clusters of `text` start, and
// its length as the last entry.
std::vector<qsizetype> graphemeBounds(const QString& text)
{
    std::vector<qsizetype> bounds { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary gives -1 past the end, which stops the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        bounds.push_back(next);
    if (bounds.back() != text.size()) // an empty text has its one bound already
        bounds.push_back(text.size());
    return bounds;
}

// Different steps can give the same text: the last character of "A" is the title itself. The
// earlier place in the order is kept.
void appendOnce(QStringList& forms, const QString& form)
{
    if (!forms.contains(form))
        forms.push_back(form);
}

} // namespace

QStringList middleCuts(const QString& text)
{
    const std::vector<qsizetype> bounds = graphemeBounds(text);
    const auto count = static_cast<qsizetype>(bounds.size()) - 1;
    QStringList cuts;
    // For "Folders", 7 clusters, kept is 5 and then 3, giving "Fol…rs" and "Fo…s". An odd number
    // gives its extra character to the head.
    for (qsizetype kept = count - 2; count >= 5 && kept >= 3; kept -= 2) {
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept / 2;
        const qsizetype tailStart = bounds[static_cast<size_t>(count - tail)];
        cuts.push_back(text.left(bounds[static_cast<size_t>(head)]) + ellipsis + text.mid(tailStart));
    }
    return cuts;
}

QStringList FitText::forms() const
{
    QStringList forms { title };
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A one-word title is its own last word, so lastWordFirst doesn't take its middle cuts away.
    const bool hasLastWord = !words.isEmpty() && words.back() != title;
    if (!lastWordFirst || !hasLastWord) {
        for (const QString& cut : middleCuts(title))
            appendOnce(forms, cut);
    }
    if (hasLastWord) {
        appendOnce(forms, words.back());
        for (const QString& cut : middleCuts(words.back()))
            appendOnce(forms, cut);
    }
    if (!title.isEmpty()) {
        const std::vector<qsizetype> bounds = graphemeBounds(title);
        // The last bound is the title's end, so the one before it starts the last character.
        appendOnce(forms, title.mid(bounds[bounds.size() - 2]));
    }
    if (allowsEmpty)
        appendOnce(forms, QString());
    return forms;
}

QString FitText::choice(const QFontMetricsF& metrics, double width) const
{
    const QStringList candidates = forms();
    const qsizetype index = fittingForm(
        candidates, [&](qsizetype i) { return metrics.horizontalAdvance(candidates[i]); }, width);
    return candidates.value(index);
}

// forms_ is built from the member fitText_, since the parameter has been moved from; this needs
// fitText_ declared before forms_.
FitTextLayout::FitTextLayout(FitText fitText, const QFont& font)
    : fitText_(std::move(fitText))
    , font_(font)
    , forms_(fitText_.forms())
{
    const QFontMetricsF metrics(font_);
    widths_.reserve(static_cast<size_t>(forms_.size()));
    for (const QString& form : forms_)
        widths_.push_back(metrics.horizontalAdvance(form));
}

const QString& FitTextLayout::choice(double width) const
{
    const qsizetype index = fittingForm(
        forms_, [this](qsizetype i) { return widths_[static_cast<size_t>(i)]; }, width);
    return forms_[index];
}

qsizetype fittingForm(const QStringList& forms, const std::function<double(qsizetype)>& widthOf, double width)
{
    for (qsizetype i = 0; i < forms.size(); ++i) {
        if (widthOf(i) <= width)
            return i;
    }
    return forms.size() - 1;
}
