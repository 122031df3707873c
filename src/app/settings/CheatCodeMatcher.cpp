/*
 * Keeps a tail of recently typed text and compares it with a lower-case code. Each key first drops
 * text gone stale, then is appended; the tail is trimmed to the code's length and compared. A
 * match empties the tail, so its keys cannot serve a second match.
 */
#include "app/settings/CheatCodeMatcher.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <limits>

namespace {

// Positions where user-perceived characters begin, with the end of the text.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    // The leading 0 makes the list one longer than the character count; empty text yields just
    // that 0.
    QList<qsizetype> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary())
        boundaries.append(position);
    return boundaries;
}

qsizetype graphemeCount(const QString& text)
{
    return graphemeBoundaries(text).size() - 1;
}

} // namespace

CheatCodeMatcher::CheatCodeMatcher(const QString& code, double timeout)
    : code_(code.toLower())
    , timeout_(timeout)
    , lastKey_(-std::numeric_limits<double>::infinity())
{
}

void CheatCodeMatcher::setCode(const QString& code)
{
    code_ = code.toLower();
    typed_.clear();
}

bool CheatCodeMatcher::feed(const QString& key, double timestamp)
{
    if (timestamp - lastKey_ > timeout_)
        typed_.clear();
    lastKey_ = timestamp;
    typed_ += key.toLower();

    const qsizetype codeLength = graphemeCount(code_);
    const QList<qsizetype> boundaries = graphemeBoundaries(typed_);
    const qsizetype typedLength = boundaries.size() - 1;
    // With code "abc" and typed "xabc", 4 − 3 picks boundary 1, leaving "abc".
    if (typedLength > codeLength)
        typed_ = typed_.mid(boundaries[typedLength - codeLength]);

    if (code_.isEmpty() || typed_ != code_)
        return false;
    typed_.clear();
    return true;
}
