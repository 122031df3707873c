/*
 * Walks the manual's pages, subpages and blocks and checks them against the rest of the program:
 * icons exist, pictures load, markers lie on their pictures, and the keys named in the text are
 * the ones the program uses. LearnPage::all() hands out one shared list, and a test picks the
 * block kinds it needs from a variant. markedTexts collects the strings that can hold symbols, so
 * the icon check also sees inline ones. Two checks stand apart: a child process shows that
 * identifiers are fresh in each run, and a scoped preference store carries the tint check.
 */
#include "ui/help/LearnMarkup.h"
#include "ui/help/LearnPage.h"
#include "ui/help/LearnPicture.h"

#include "app/commands/CommandTable.h"
#include "app/evolve/EvolveControls.h"
#include "app/help/ShortcutList.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "ui/theme/SymbolIcon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeySequence>
#include <QProcess>
#include <QSet>

#include <variant>

namespace {

// Joins several lambdas into one object whose call operators are all visible, so std::visit picks
// the one for the block's type. A block kind without a lambda then fails to compile instead of
// being skipped.
template <class... Kinds>
struct Overloaded : Kinds... {
    using Kinds::operator()...;
};
// Spelled out for compilers without deduction for aggregates.
template <class... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

// Every text of a block that goes through the mark-up.
QStringList markedTexts(const LearnBlock& block)
{
    // Pictures and illustrations give nothing, so an image's caption is not in the result. Symbol
    // rows give title and text, colour rows only the title.
    return std::visit(Overloaded {
                          [](const LearnHeading& heading) { return QStringList { heading.text }; },
                          [](const LearnText& text) { return QStringList { text.text }; },
                          [](const LearnBullets& bullets) { return bullets.items; },
                          [](const LearnSteps& steps) { return steps.items; },
                          [](const LearnTip& tip) { return QStringList { tip.text }; },
                          [](const LearnNote& note) { return QStringList { note.text }; },
                          [](const LearnIllustration&) { return QStringList {}; },
                          [](const LearnImage&) { return QStringList {}; },
                          [](const LearnSymbols& symbols) {
                              QStringList texts;
                              for (const LearnSymbolRow& row : symbols.rows)
                                  texts << row.title << row.text;
                              return texts;
                          },
                          [](const LearnColors& colors) {
                              QStringList texts;
                              for (const LearnColorRow& row : colors.rows)
                                  texts << row.title;
                              return texts;
                          },
                      },
        block);
}

TEST(LearnPage, FivePagesWithTheirSubpagesInOrder)
{
    const std::vector<LearnPage>& pages = LearnPage::all();
    ASSERT_EQ(pages.size(), 5u);
    const std::vector<std::pair<QString, QStringList>> expected {
        { "Quick Start", { "Quick Start" } },
        { "Source", { "Sample", "Instrument", "Browser" } },
        { "Effect Chain", { "Effect Chain", "Loops & Iteration", "Modules" } },
        { "Evolve", { "Evolve", "DNA", "LFO" } },
        { "Renders", { "Columns", "Creatures" } },
    };
    for (size_t index = 0; index < pages.size(); ++index) {
        EXPECT_EQ(pages[index].title, expected[index].first);
        QStringList titles;
        for (const LearnSubpage& subpage : pages[index].subpages) {
            titles << subpage.title;
            EXPECT_FALSE(subpage.blocks.empty()) << subpage.title.toStdString();
        }
        EXPECT_EQ(titles, expected[index].second);
    }
    const LearnBlock& first = pages[0].subpages[0].blocks.front();
    ASSERT_TRUE(std::holds_alternative<LearnHeading>(first));
    EXPECT_EQ(std::get<LearnHeading>(first).text, "Tidewhelk");
}

TEST(LearnPage, IdentifiersAreTheSameForEveryCallerAndUnique)
{
    const std::vector<LearnPage>& first = LearnPage::all();
    // Comparing addresses shows that both calls return the same object, so an identifier held by
    // one caller still matches for another.
    EXPECT_EQ(&first, &LearnPage::all());
    QSet<QUuid> seen;
    // Each identifier met goes into the set and is counted as well; a duplicate adds to the count
    // but not to the set, and the two then differ.
    int count = 0;
    for (const LearnPage& page : first) {
        seen.insert(page.id);
        ++count;
        for (const LearnSubpage& subpage : page.subpages) {
            seen.insert(subpage.id);
            ++count;
            for (const LearnBlock& block : subpage.blocks) {
                if (const auto* symbols = std::get_if<LearnSymbols>(&block)) {
                    for (const LearnSymbolRow& row : symbols->rows) {
                        seen.insert(row.id);
                        ++count;
                    }
                }
            }
        }
    }
    EXPECT_EQ(seen.size(), count);
    EXPECT_FALSE(seen.contains(QUuid()));
}

TEST(LearnPage, IdentifiersAreFreshInEveryRun)
{
    // A second process of this test program prints its first page's id.
    if (qEnvironmentVariableIsSet("TIDEWHELK_LEARN_PRINT_ID")) {
        std::printf("id=%s\n", qPrintable(LearnPage::all().front().id.toString()));
        // The child stops here; going on, it would start a child of its own, and so on without
        // end.
        return;
    }
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TIDEWHELK_LEARN_PRINT_ID", "1");
    other.setProcessEnvironment(environment);
    // The filter limits the child to this test, and the variable set above sends it down the
    // printing branch.
    other.start(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=LearnPage.IdentifiersAreFreshInEveryRun" });
    ASSERT_TRUE(other.waitForFinished(30000));
    const QString output = QString::fromUtf8(other.readAllStandardOutput());
    const qsizetype at = output.indexOf("id=");
    ASSERT_GE(at, 0) << output.toStdString();
    // The 3 skips "id=", and 38 is the length of a UUID as toString writes it: 32 digits, 4
    // hyphens and 2 braces.
    const QUuid theirs(output.mid(at + 3, 38));
    // Text that is no UUID parses to the null one, which would differ from ours and let the last
    // check pass for nothing.
    EXPECT_FALSE(theirs.isNull());
    EXPECT_NE(theirs, LearnPage::all().front().id);
}

TEST(LearnPage, EverySymbolTheManualUsesHasAnIcon)
{
    const QStringList& known = symbolNames();
    // These three count as used whatever the pages hold; the loops add the names found in the
    // data.
    QSet<QString> used { "lightbulb.fill", "info.circle.fill", "photo" };
    int rows = 0;
    for (const LearnPage& page : LearnPage::all()) {
        used.insert(page.symbol);
        for (const LearnSubpage& subpage : page.subpages) {
            for (const LearnBlock& block : subpage.blocks) {
                if (const auto* symbols = std::get_if<LearnSymbols>(&block)) {
                    for (const LearnSymbolRow& row : symbols->rows) {
                        used.insert(row.symbol);
                        ++rows;
                    }
                }
                for (const QString& text : markedTexts(block)) {
                    for (const LearnMarkup::Piece& piece : LearnMarkup::richText(text)) {
                        if (piece.kind == LearnMarkup::Piece::Kind::symbol)
                            used.insert(piece.value);
                    }
                }
            }
        }
    }
    EXPECT_EQ(rows, 27);
    // Guards the search through running text: if it found nothing, the set would shrink and the
    // checks below would pass with fewer names.
    EXPECT_TRUE(used.contains("music.note.list") && used.contains("waveform.path")) << "the inline ones count";
    for (const QString& name : used) {
        EXPECT_TRUE(known.contains(name)) << name.toStdString();
        EXPECT_FALSE(symbolIcon(name, 16, Qt::white).isNull()) << name.toStdString();
    }
}

// The manual names Play Original's key as the keyboard table binds it on
// this desktop.
TEST(LearnPage, ThePlayButtonsRowNamesPlayOriginalsKey)
{
    const std::vector<KeyBinding>& keys = CommandTable::entry(CommandID::optionSpace).keys;
    // The row is checked against one key only, so a second binding has to be noticed here.
    ASSERT_EQ(keys.size(), 1u);
    const QString key = QKeySequence(keys.front().key).toString(QKeySequence::PortableText);
    const LearnSubpage& sample = LearnPage::all().at(1).subpages.at(0);
    ASSERT_EQ(sample.title, "Sample");
    // Points into the shared list instead of copying; if two rows bore the title, the last would
    // be kept.
    const LearnSymbolRow* playRow = nullptr;
    for (const LearnBlock& block : sample.blocks) {
        if (const auto* symbols = std::get_if<LearnSymbols>(&block)) {
            for (const LearnSymbolRow& row : symbols->rows) {
                if (row.title == "Play / pause")
                    playRow = &row;
            }
        }
    }
    ASSERT_NE(playRow, nullptr);
    EXPECT_TRUE(playRow->text.contains(key)) << key.toStdString() << " in " << playRow->text.toStdString();
}

// The Evolve button's preview key is named as it is on this desktop wherever
// the button's kinds are explained: the manual, the Keyboard Shortcuts window
// and the button's tooltip; Alt, which the window manager keeps with a click,
// is named nowhere.
TEST(LearnPage, TheEvolveButtonsKeysAreNamedWhereItsKindsAreExplained)
{
    // The modifier is joined with the letter A to form a full key sequence, "Shift+A", and
    // chopping the last two characters leaves "Shift".
    const QString held = QKeySequence(QKeyCombination(EvolveControls::previewKey, Qt::Key_A))
                             .toString(QKeySequence::PortableText)
                             .chopped(2);
    ASSERT_EQ(held, "Shift");

    // Only bullet lists of subpages titled Evolve are gathered, and each expected bullet must
    // match as a whole below, so a change of its wording in the manual has to be made here too.
    QStringList manual;
    for (const LearnPage& page : LearnPage::all()) {
        for (const LearnSubpage& subpage : page.subpages) {
            if (subpage.title != "Evolve")
                continue;
            for (const LearnBlock& block : subpage.blocks) {
                if (const auto* bullets = std::get_if<LearnBullets>(&block))
                    manual.append(bullets->items);
            }
        }
    }
    EXPECT_TRUE(manual.contains(held + ": **Evolve Preview**, the selected render through the chain, played at once "
                                       "with the settings as they are: no Deviation, nothing added to the columns."))
        << manual.join('\n').toStdString();
    EXPECT_TRUE(manual.contains("Ctrl+" + held + ": **Source Preview**, the same from the sample or instrument."));

    QStringList card;
    for (const ShortcutList::Section& section : ShortcutList::sections()) {
        if (section.title == "Evolve button") {
            // section(':', 0, 0) keeps what stands before the first colon, so an item with the
            // keys "Ctrl+Click" and the text "Evolve Source: ..." becomes "Ctrl+Click Evolve
            // Source".
            for (const ShortcutList::Item& item : section.items)
                card.append(item.keys + " " + item.what.section(':', 0, 0));
        }
    }
    EXPECT_EQ(card,
        (QStringList { "Click Evolve", "Ctrl+Click Evolve Source", held + "+Click Evolve Preview",
            "Ctrl+" + held + "+Click Source Preview" }));

    const QString tip = EvolveControls::buttonToolTip();
    EXPECT_TRUE(tip.contains(held + "-click: Evolve Preview")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Ctrl+" + held + "-click: Source Preview")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Ctrl-click: Evolve Source")) << tip.toStdString();
    // The search is case-sensitive but not bound to whole words, so a word such as "Alternative"
    // would fail it as well.
    for (const QString& text : { manual.join(' '), card.join(' '), tip })
        EXPECT_FALSE(text.contains("Alt")) << text.toStdString();
}

TEST(LearnPage, EveryPictureLoads)
{
    QStringList names;
    for (const LearnPage& page : LearnPage::all()) {
        for (const LearnSubpage& subpage : page.subpages) {
            for (const LearnBlock& block : subpage.blocks) {
                if (const auto* image = std::get_if<LearnImage>(&block)) {
                    names << image->fileName;
                    EXPECT_FALSE(image->caption.isEmpty());
                }
            }
        }
    }
    EXPECT_EQ(names.size(), 17);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 17) << "every picture once";
    for (const QString& name : names) {
        const auto picture = LearnPicture::loadImage(name);
        ASSERT_TRUE(picture) << name.toStdString();
        // Taken at two pixels per point, small enough for the resources.
        EXPECT_LE(picture->points.width(), 1280) << name.toStdString();
    }
}

TEST(LearnPage, EveryMarkerLiesInsideItsPicture)
{
    // The start and the end come from separate calls, which works only while markers() returns the
    // same container each time.
    for (auto entry = LearnPicture::markers().cbegin(); entry != LearnPicture::markers().cend(); ++entry) {
        const auto picture = LearnPicture::loadImage(entry.key());
        ASSERT_TRUE(picture) << entry.key().toStdString();
        // Markers are held against the image's own pixels, not its points, so the bounds come from
        // the image size. A marker on the far edge still passes.
        const QSize pixels = picture->image.size();
        for (const LearnPicture::Marker& marker : entry.value()) {
            EXPECT_GE(marker.x, 0);
            EXPECT_GE(marker.y, 0);
            EXPECT_LE(marker.x, pixels.width()) << marker.number;
            EXPECT_LE(marker.y, pixels.height()) << marker.number;
        }
    }
}

TEST(LearnTint, NeutralIsAFixedGreyTheOthersFollowThePalette)
{
    // The store comes first because the colours are built on it and must be destroyed before it.
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    EXPECT_EQ(learnTintColor(LearnTint::neutral, colors), QColor::fromRgbF(0.55f, 0.55f, 0.55f));
    // The three values are accent, modulation and evolve in that order, each distinct so that a
    // mix-up shows. Neutral is read before and after, which shows that this change of palette does
    // not touch it.
    colors.applyHexes({ 0x112233, 0x445566, 0x778899 }, "custom", false);
    EXPECT_EQ(learnTintColor(LearnTint::accent, colors), QColor(0x112233));
    EXPECT_EQ(learnTintColor(LearnTint::modulation, colors), QColor(0x445566));
    EXPECT_EQ(learnTintColor(LearnTint::evolve, colors), QColor(0x778899));
    EXPECT_EQ(learnTintColor(LearnTint::neutral, colors), QColor::fromRgbF(0.55f, 0.55f, 0.55f));
}

} // namespace
