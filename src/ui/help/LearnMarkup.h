#pragma once

#include <QString>

#include <vector>

// The manual's small mark-up: inline Markdown (strong, emphasis, code spans)
// and inline symbols written "{sf:NAME}". Every other character is literal
// text, white space included.
namespace LearnMarkup {

// One piece of a styled text: HTML of a run of text, or a symbol drawn inline.
struct Piece {
    enum class Kind { text, symbol };
    Kind kind = Kind::text;
    QString value; // HTML for text, the symbol's name for a symbol
    bool operator==(const Piece&) const = default;
};
using RichText = std::vector<Piece>;

// `text` split at its "{sf:…}" markers; each run between them goes through
// markdownText on its own, so emphasis never reaches across a symbol. An
// unclosed or final "{sf:" stays text. Empty runs are left out.
RichText richText(const QString& text);

// One run as HTML: `**strong**` as <b>, `*emphasis*` as <i>, code spans as
// <code>, a backslash before punctuation makes it literal; everything else is
// escaped, so "<", "&", "1. " and "# " show as written. Spaces and line
// breaks are kept as they are: show the result with white-space: pre-wrap.
QString markdownText(const QString& text);

// The URL under which an inline symbol's image is looked up.
QString symbolSource(const QString& name);

// The pieces as one HTML fragment, symbols as <img> of `symbolSize` pixels.
QString toHtml(const RichText& pieces, int symbolSize);

} // namespace LearnMarkup
