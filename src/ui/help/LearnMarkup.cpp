/*
 * Turns the manual's mark-up into HTML in two stages. richText cuts a text at its symbol markers
 * and hands each run between them to markdownText, whose InlineParser walks the run from left to
 * right and appends escaped HTML. Emphasis calls parse again on its own content, so strong and
 * emphasis can nest, while the content of a code span is only escaped. toHtml joins the pieces
 * again and refers to each symbol by the URL from symbolSource.
 */
#include "ui/help/LearnMarkup.h"

#include <QUrl>

namespace LearnMarkup {

namespace {

const QString symbolOpen = QStringLiteral("{sf:");

bool isSpaceOrTab(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

QString trimmedName(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isSpaceOrTab(name[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

// Only these characters can be escaped. Before a letter, a digit, a space or a non-ASCII character
// the backslash itself is shown.
bool isAsciiPunctuation(QChar character)
{
    const char16_t code = character.unicode();
    return code < 128 && QChar(code).isPrint() && !QChar(code).isLetterOrNumber() && code != u' ';
}

bool isBlank(QChar character)
{
    return character.isSpace();
}

// Keeps a reference, so the text must outlive the parser. Ranges are half-open, [begin, end), and
// codeSpan and emphasis return the position where parse goes on.
class InlineParser {
public:
    explicit InlineParser(const QString& text)
        : text_(text)
    {
    }

    // Takes a range so that emphasis can parse its content with `end` at the closing delimiter.
    QString parse(qsizetype begin, qsizetype end)
    {
        QString html;
        qsizetype at = begin;
        while (at < end) {
            const QChar character = text_[at];
            if (character == QLatin1Char('\\') && at + 1 < end && isAsciiPunctuation(text_[at + 1])) {
                html += QString(text_[at + 1]).toHtmlEscaped();
                at += 2;
            } else if (character == QLatin1Char('`')) {
                at = codeSpan(at, end, html);
            } else if (character == QLatin1Char('*')) {
                at = emphasis(at, end, html);
            } else {
                html += QString(character).toHtmlEscaped();
                ++at;
            }
        }
        return html;
    }

private:
    qsizetype runLength(qsizetype at, qsizetype end, QChar character) const
    {
        qsizetype length = 0;
        while (at + length < end && text_[at + length] == character)
            ++length;
        return length;
    }

    // A run of n backticks up to the next run of exactly n; the content is
    // literal. Without a closing run the backticks are text.
    qsizetype codeSpan(qsizetype at, qsizetype end, QString& html)
    {
        const qsizetype length = runLength(at, end, QLatin1Char('`'));
        qsizetype search = at + length;
        while (search < end) {
            if (text_[search] != QLatin1Char('`')) {
                ++search;
                continue;
            }
            // Only a run of equal length closes. In ``a`b`` the single backtick at 3 is skipped
            // and the pair at 5 ends the span, which leaves a`b as its content.
            const qsizetype closing = runLength(search, end, QLatin1Char('`'));
            if (closing == length) {
                html += QStringLiteral("<code>") + text_.mid(at + length, search - at - length).toHtmlEscaped()
                    + QStringLiteral("</code>");
                return search + closing;
            }
            search += closing;
        }
        html += QString(length, QLatin1Char('`'));
        return at + length;
    }

    // "**" opens strong and "*" emphasis when a non-blank follows and a
    // matching delimiter after a non-blank closes it; otherwise the
    // asterisks are text.
    qsizetype emphasis(qsizetype at, qsizetype end, QString& html)
    {
        // For **b** the run is 2, the content begins at 2, the closing pair is found at 3 and
        // parsing goes on at 5.
        const qsizetype run = runLength(at, end, QLatin1Char('*'));
        const qsizetype width = run >= 2 ? 2 : 1;
        const qsizetype contentBegin = at + width;
        if (contentBegin < end && !isBlank(text_[contentBegin])) {
            if (const qsizetype closing = findClosing(contentBegin, end, width); closing >= 0) {
                const QString tag = width == 2 ? QStringLiteral("b") : QStringLiteral("i");
                html += QLatin1Char('<') + tag + QLatin1Char('>') + parse(contentBegin, closing) + QStringLiteral("</")
                    + tag + QLatin1Char('>');
                return closing + width;
            }
        }
        html += QString(width, QLatin1Char('*'));
        return at + width;
    }

    qsizetype findClosing(qsizetype begin, qsizetype end, qsizetype width) const
    {
        // Starting one past the first content character keeps the content from being empty and
        // text_[at - 1] inside it.
        qsizetype at = begin + 1;
        while (at < end) {
            const QChar character = text_[at];
            if (character == QLatin1Char('\\')) {
                // An escaped asterisk cannot close. The step may pass `end`, which simply ends the
                // loop.
                at += 2;
                continue;
            }
            if (character == QLatin1Char('`')) {
                // A code span hides its asterisks.
                const qsizetype length = runLength(at, end, QLatin1Char('`'));
                const qsizetype closing = text_.indexOf(QString(length, QLatin1Char('`')), at + length);
                at = closing >= 0 && closing < end ? closing + length : at + length;
                continue;
            }
            if (character != QLatin1Char('*')) {
                ++at;
                continue;
            }
            // In *a **b** c* the search for the single asterisk skips the runs of two at 3 and 6
            // and stops at 10; the nested parse then handles the strong part.
            const qsizetype run = runLength(at, end, QLatin1Char('*'));
            const bool afterContent = !isBlank(text_[at - 1]);
            if (afterContent && width == 2 && run >= 2)
                return at;
            if (afterContent && width == 1 && run == 1)
                return at;
            // A strong run inside emphasis (or the reverse) is skipped whole.
            at += run;
        }
        return -1;
    }

    const QString& text_;
};

} // namespace

// Markers are cut out before backslashes and code spans are read, so neither keeps a closed marker
// as text.
RichText richText(const QString& text)
{
    RichText pieces;
    const auto appendText = [&pieces](const QString& run) {
        if (!run.isEmpty())
            pieces.push_back({ Piece::Kind::text, markdownText(run) });
    };
    qsizetype rest = 0;
    while (rest < text.size()) {
        const qsizetype open = text.indexOf(symbolOpen, rest);
        if (open < 0)
            break;
        const qsizetype nameBegin = open + symbolOpen.size();
        const qsizetype close = nameBegin < text.size() ? text.indexOf(QLatin1Char('}'), nameBegin) : -1;
        // `rest` has not moved yet, so the tail, marker included, is appended as text after the
        // loop.
        if (close < 0)
            break;
        // For "a {sf:fish} b" the marker opens at 2 and closes at 10: the pieces are "a ", the
        // symbol fish and " b".
        appendText(text.mid(rest, open - rest));
        pieces.push_back({ Piece::Kind::symbol, trimmedName(text.mid(nameBegin, close - nameBegin)) });
        rest = close + 1;
    }
    appendText(text.mid(rest));
    return pieces;
}

QString markdownText(const QString& text)
{
    return InlineParser(text).parse(0, text.size());
}

// Percent-encoding leaves only ASCII, so fromLatin1 loses nothing: "a b" becomes
// learn-symbol:a%20b.
QString symbolSource(const QString& name)
{
    return QStringLiteral("learn-symbol:") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString toHtml(const RichText& pieces, int symbolSize)
{
    QString html;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::text) {
            // Already HTML from markdownText; escaping it again would show its tags as text.
            html += piece.value;
            continue;
        }
        html += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\" style=\"vertical-align: middle\">")
                    .arg(symbolSource(piece.value).toHtmlEscaped())
                    .arg(symbolSize);
    }
    return html;
}

} // namespace LearnMarkup
