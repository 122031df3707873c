/*
 * Pins down how the manual's mark-up becomes HTML. richText cuts a string into text and symbol
 * pieces, markdownText turns inline Markdown into escaped HTML, and toHtml joins the pieces with
 * an image for each symbol. The tables give an input beside its exact result, and pieces are
 * compared as strings made by describe.
 */
#include "ui/help/LearnMarkup.h"

#include <gtest/gtest.h>

namespace {

using LearnMarkup::Piece;

// The value is HTML that has been converted already, so expected texts are written with tags and
// entities.
Piece text(const char* html)
{
    return { Piece::Kind::text, QString::fromUtf8(html) };
}

Piece symbol(const char* name)
{
    return { Piece::Kind::symbol, QString::fromUtf8(name) };
}

// Writes the pieces as one line, such as "[text a ][symbol b]", so a failed comparison shows both
// lists in readable form and covers kind, value and order at once.
std::string describe(const LearnMarkup::RichText& pieces)
{
    std::string out;
    for (const Piece& piece : pieces)
        out += (piece.kind == Piece::Kind::text ? "[text " : "[symbol ") + piece.value.toStdString() + "]";
    return out;
}

struct RichCase {
    const char* name;
    const char* input;
    LearnMarkup::RichText expected;
};

TEST(LearnMarkup, RichTextSplitsAtSymbolMarkers)
{
    // A marker runs from "{sf:" to the first "}", so "{sf:a{sf:b}c" gives the symbol "a{sf:b" and
    // the text "c". Without a closing brace the rest stays text. Each text piece is converted on
    // its own, which is why bold cannot span a marker. An empty name still yields a symbol piece,
    // while an empty input yields no pieces at all.
    const std::vector<RichCase> cases {
        { "empty", "", {} },
        { "no marker", "Press **Evolve**.", { text("Press <b>Evolve</b>.") } },
        { "the Add Instrument example", "Open the {sf:music.note.list} tab and press **Add Instrument**.",
            { text("Open the "), symbol("music.note.list"), text(" tab and press <b>Add Instrument</b>.") } },
        { "spaces and tabs around the name go, inner spaces stay", "a {sf: \t my symbol\t } b",
            { text("a "), symbol("my symbol"), text(" b") } },
        { "a line break in the name stays", "{sf:\nname}", { symbol("\nname") } },
        { "adjacent markers", "{sf:play.fill}{sf:stop.fill}", { symbol("play.fill"), symbol("stop.fill") } },
        { "unclosed marker", "see {sf:folder **here**", { text("see {sf:folder <b>here</b>") } },
        { "marker at the very end", "end {sf:", { text("end {sf:") } },
        { "marker after a closed one, unclosed", "{sf:a} then {sf:b", { symbol("a"), text(" then {sf:b") } },
        { "empty name", "x{sf:}y", { text("x"), symbol(""), text("y") } },
        { "blank name", "{sf:  }", { symbol("") } },
        { "a second opening belongs to the name", "{sf:a{sf:b}c", { symbol("a{sf:b"), text("c") } },
        { "a brace before any marker is text", "} {sf:a}", { text("} "), symbol("a") } },
        { "bold does not reach across a marker", "**bold {sf:a} still**",
            { text("**bold "), symbol("a"), text(" still**") } },
        { "markup stays literal around a marker", "<b>{sf:a}</b>",
            { text("&lt;b&gt;"), symbol("a"), text("&lt;/b&gt;") } },
        { "marker is case-sensitive", "{SF:a}", { text("{SF:a}") } },
    };
    for (const RichCase& test : cases)
        EXPECT_EQ(describe(LearnMarkup::richText(QString::fromUtf8(test.input))), describe(test.expected)) << test.name;
}

TEST(LearnMarkup, MarkdownIsInlineOnlyEscapedAndKeepsWhiteSpace)
{
    // Block marks such as "# ", "1. " and "> " come through as text, as do links. A backslash goes
    // only before punctuation it escapes: "\*" loses it, "\s" keeps it. Code spans are escaped but
    // not read for emphasis.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "", "" },
        { "**strong**", "<b>strong</b>" },
        { "*em* and **strong**", "<i>em</i> and <b>strong</b>" },
        { "**a *b* c**", "<b>a <i>b</i> c</b>" },
        { "`a*b*<c>`", "<code>a*b*&lt;c&gt;</code>" },
        { "``a ` b``", "<code>a ` b</code>" },
        { "`open", "`open" },
        { "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;" },
        { "Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;" },
        { "1. x", "1. x" },
        { "# x", "# x" },
        { "> quote\n- item", "&gt; quote\n- item" },
        { "two  spaces", "two  spaces" },
        { "  lead and trail  ", "  lead and trail  " },
        { "line\nbreak", "line\nbreak" },
        { "tab\there", "tab\there" },
        { "** not strong**", "** not strong**" },
        { "**not closed", "**not closed" },
        { "a * b * c", "a * b * c" },
        { "4 × 2 = 8", "4 × 2 = 8" },
        { "\\*literal\\*", "*literal*" },
        { "back\\slash\\n", "back\\slash\\n" },
        { "[link](http://x)", "[link](http://x)" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(LearnMarkup::markdownText(QString::fromUtf8(input)).toStdString(), expected) << input;
}

TEST(LearnMarkup, HtmlPutsSymbolsInlineUnderTheirOwnSource)
{
    // The size of 14 becomes both width and height, and the space in the name is percent-encoded
    // in the image source: "x y" becomes "x%20y".
    const QString html = LearnMarkup::toHtml(LearnMarkup::richText(QStringLiteral("a {sf:x y} b")), 14);
    EXPECT_EQ(html.toStdString(), "a <img src=\"learn-symbol:x%20y\" width=\"14\" height=\"14\" "
                                  "style=\"vertical-align: middle\"> b");
}

} // namespace
