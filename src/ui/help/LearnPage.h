#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <variant>
#include <vector>

class ThemeColors;

// The colour role of a manual row: no theme colour (a fixed grey), or one of
// the three theme colours of the same name.
enum class LearnTint { neutral, accent, modulation, evolve };

// The grey of a neutral row, whatever the palette.
inline const QColor learnNeutralGrey = QColor::fromRgbF(0.55f, 0.55f, 0.55f);

// The colour of `tint` in the current theme, read at each call so a row drawn
// after a palette change shows the new colour.
QColor learnTintColor(LearnTint tint, const ThemeColors& colors);

// A row that explains one symbol of the interface. Texts carry the manual's
// mark-up (see LearnText.h).
struct LearnSymbolRow {
    QUuid id;
    QString symbol;
    QString title;
    QString text;
    LearnTint tint = LearnTint::neutral;
};

// A row that explains one colour; its text is shown as written.
struct LearnColorRow {
    QUuid id;
    LearnTint tint = LearnTint::neutral;
    QString title;
    QString text;
};

// The kinds of content block, one type each so a block is a plain variant.
struct LearnHeading {
    QString text;
};
struct LearnText {
    QString text;
};
struct LearnBullets {
    QStringList items;
};
// A numbered list; the numbers are drawn, not written.
struct LearnSteps {
    QStringList items;
};
struct LearnTip {
    QString text;
};
struct LearnNote {
    QString text;
};
// A placeholder box describing a picture that is not there.
struct LearnIllustration {
    QString description;
};
// A picture among the manual's resources, by file name with its extension.
struct LearnImage {
    QString fileName;
    QString caption;
};
struct LearnSymbols {
    std::vector<LearnSymbolRow> rows;
};
struct LearnColors {
    std::vector<LearnColorRow> rows;
};

using LearnBlock = std::variant<LearnHeading, LearnText, LearnBullets, LearnSteps, LearnTip, LearnNote,
    LearnIllustration, LearnImage, LearnSymbols, LearnColors>;

struct LearnSubpage {
    QUuid id;
    QString title;
    std::vector<LearnBlock> blocks;
};

// One page of the built-in manual: a tab with a symbol and a title, and one
// or more subpages.
struct LearnPage {
    QUuid id;
    QString title;
    QString symbol;
    std::vector<LearnSubpage> subpages; // never empty

    // The manual's five pages, built once on first use (safe against
    // concurrent first use) and read-only afterwards. The identifiers are
    // fresh in every run and the same for every caller within one.
    static const std::vector<LearnPage>& all();
};
