/*
 * Checks the licence texts from the files on disk to the boxes that show them. The first tests
 * compare the compiled-in texts with their installed sources and feed the loader broken files; the
 * later ones show the view or its controller and check order, selection, copying, scrolling and
 * box heights. The build passes the names and paths in as a macro, which acknowledgementSources
 * takes apart. Box heights are judged against freshHeight, which lays the same text out in a
 * document of its own.
 */
#include "ui/help/AcknowledgementsView.h"
#include "ui/help/AcknowledgementsWindowController.h"
#include "ui/help/LicenseTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <set>

namespace {

// Each compiled-in text and the installed file the build copied it from.
std::map<QString, QString> acknowledgementSources()
{
    std::map<QString, QString> sources;
    // The macro holds pairs of the form "name=path" joined by "|", so neither a name nor a path
    // may contain that sign.
    for (const QString& pair : QStringLiteral(TIDEWHELK_ACKNOWLEDGEMENT_SOURCES).split(QLatin1Char('|'))) {
        // Split at the first equals sign only: "A=/x/b=c.txt" gives the name A and the path
        // /x/b=c.txt.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        sources[pair.left(equals)] = pair.mid(equals + 1);
    }
    return sources;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file, so callers that need
    // a real file must check for that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // False also on a short write. WriteOnly empties an existing file first, and the destructor
    // closes the file on return, so the bytes are in place for the next reader.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(AcknowledgementsWindowTest, EveryTextIsTheInstalledFileByteForByte)
{
    const std::map<QString, QString> sources = acknowledgementSources();
    std::set<QString> shown;
    for (const AcknowledgementsView::LicenseEntry& entry : AcknowledgementsView::licenseEntries())
        shown.insert(entry.resources.begin(), entry.resources.end());
    std::set<QString> copied;
    for (const auto& [name, path] : sources) {
        copied.insert(name);
        const QByteArray original = contentsOf(path);
        // Without this a missing source and a missing resource would both read as empty and count
        // as equal.
        ASSERT_FALSE(original.isEmpty()) << path.toStdString();
        EXPECT_EQ(contentsOf(QStringLiteral(":/acknowledgements/Acknowledgements-%1.txt").arg(name)), original)
            << name.toStdString();
        EXPECT_EQ(AcknowledgementsView::loadLicenseText(name), QString::fromUtf8(original)) << name.toStdString();
    }
    EXPECT_EQ(shown, copied) << "every copied text is shown, and every shown one copied";
}

TEST(AcknowledgementsWindowTest, ReadsStrictUTF8AndFallsBackOtherwise)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // An empty file is valid text, not a failure. E1 alone is a Latin-1 letter but opens a longer
    // sequence in UTF-8; C0 AF spells a one-byte character in two; E2 82 lacks its third byte; ED
    // A0 80 encodes half of a surrogate pair. The "b" stands in a literal of its own because a hex
    // escape takes every hex digit that follows.
    const Case cases[] {
        { "Accented", "Daniel Vr\xC3\xA1til\n", QStringLiteral("Daniel Vrátil\n") },
        { "Empty", "", QString() },
        { "Latin1", "Vr\xE1til", AcknowledgementsView::missingText },
        { "Overlong", "a\xC0\xAF" "b", AcknowledgementsView::missingText },
        { "Truncated", "euro \xE2\x82", AcknowledgementsView::missingText },
        { "Surrogate", "\xED\xA0\x80", AcknowledgementsView::missingText },
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(write(folder.filePath(QStringLiteral("Acknowledgements-%1.txt").arg(test.name)), test.bytes));
        EXPECT_EQ(AcknowledgementsView::loadLicenseText(test.name, folder.path()), test.expected) << test.name;
    }
    EXPECT_EQ(AcknowledgementsView::loadLicenseText("Absent", folder.path()), AcknowledgementsView::missingText);
    ASSERT_TRUE(QDir(folder.path()).mkdir("Acknowledgements-Folder.txt"));
    EXPECT_EQ(AcknowledgementsView::loadLicenseText("Folder", folder.path()), AcknowledgementsView::missingText);
}

TEST(AcknowledgementsWindowTest, AMissingOrBrokenTextShowsTheFallbackAndLeavesTheOthers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Starts from a full set of good copies, so only the two texts spoilt below can fall back.
    for (const auto& [name, path] : acknowledgementSources())
        ASSERT_TRUE(QFile::copy(path, folder.filePath(QStringLiteral("Acknowledgements-%1.txt").arg(name))));
    ASSERT_TRUE(QFile::remove(folder.filePath("Acknowledgements-Figtree.txt")));
    ASSERT_TRUE(write(folder.filePath("Acknowledgements-VST3SDK.txt"), "\xFF\xFE not text"));

    const AcknowledgementsView view(folder.path());
    const QList<LicenseTextView*> texts = view.licenseTexts();
    QStringList names;
    for (const AcknowledgementsView::LicenseEntry& entry : AcknowledgementsView::licenseEntries())
        names.append(entry.resources);
    // Both lists run through the entries' resources in order, so one index serves both; a
    // difference in length could read past the end.
    ASSERT_EQ(texts.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool broken = names[i] == "Figtree" || names[i] == "VST3SDK";
        // The text shows with its line ends, CR LF or LF, as plain line breaks.
        const QString expected = broken ? AcknowledgementsView::missingText
                                        : AcknowledgementsView::loadLicenseText(names[i]).replace("\r\n", "\n");
        EXPECT_EQ(texts[i]->text(), expected) << names[i].toStdString();
    }
}

TEST(AcknowledgementsWindowTest, ShowsTheSameWindowAgainAfterItIsClosed)
{
    AcknowledgementsWindowController controller;
    controller.show();
    AcknowledgementsView* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Acknowledgements");
    EXPECT_EQ(window->size(), QSize(640, 720));
    EXPECT_EQ(window->minimumSize(), QSize(480, 360));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Moved off its first place, so that a window centred anew on the second show would be
    // noticed.
    window->move(window->pos() + QPoint(40, 30));
    const QPoint movedTo = window->pos();
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), movedTo);
}

TEST(AcknowledgementsWindowTest, SectionsInOrderAndOnlyTheLicenceTextsSelectable)
{
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QStringList labels;
    for (const QLabel* label : view.widget()->findChildren<QLabel*>()) {
        labels.append(label->text());
        EXPECT_FALSE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << label->text().toStdString();
    }
    // indexOf gives -1 for a label that is absent. As the first title must be at 0 and each later
    // one above the one it is compared with, an absent label fails too.
    const qsizetype thanks = labels.indexOf("Special Thanks To");
    const qsizetype credits = labels.indexOf("Credits");
    const qsizetype licenses = labels.indexOf("Licenses");
    EXPECT_EQ(thanks, 0);
    EXPECT_LT(thanks, credits);
    EXPECT_LT(credits, labels.indexOf("VST is a registered trademark of Steinberg Media Technologies GmbH."));
    EXPECT_LT(credits, licenses);
    EXPECT_LT(licenses, labels.indexOf("Figtree"));
    EXPECT_LT(labels.indexOf("Figtree"), labels.indexOf("VST 3 SDK"));

    // The licence texts select with the mouse and the keys and copy what is selected.
    LicenseTextView* text = view.licenseTexts().front();
    const QString figtree = AcknowledgementsView::loadLicenseText("Figtree").replace("\r\n", "\n");
    ASSERT_EQ(text->text(), figtree);
    const QPoint start(0, 2);
    QTest::mouseClick(text, Qt::LeftButton, {}, start);
    EXPECT_EQ(text->selectedText(), QString());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(text->selectedText(), figtree.left(3)) << "three characters with shift and the arrow";
    // End stops at the end of the line as it is shown, so a long first line of the file may give
    // only its wrapped part.
    QTest::keyClick(text, Qt::Key_End, Qt::ShiftModifier);
    const QString firstLine = text->selectedText();
    EXPECT_TRUE(figtree.startsWith(firstLine) && firstLine.size() > 3 && !firstLine.contains('\n'))
        << firstLine.toStdString();

    QTest::mousePress(text, Qt::LeftButton, {}, start);
    QTest::mouseMove(text, QPoint(text->width() - 1, 2));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 1, 2));
    EXPECT_EQ(text->selectedText().toStdString(), firstLine.toStdString()) << "a drag across the first line";
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), firstLine);

    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(3, 2));
    const QString firstWord = figtree.left(figtree.indexOf(QRegularExpression("[^\\w]")));
    EXPECT_EQ(text->selectedText(), firstWord) << "a double click selects the word";

    // Selecting all spans every line, so the copy must also bring back each line break as a plain
    // newline.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), figtree);
}

TEST(AcknowledgementsWindowTest, TheWholePageScrollsAndNoBoxScrollsByItself)
{
    AcknowledgementsView view;
    for (const QSize size : { QSize(640, 720), QSize(480, 360) }) {
        view.resize(size);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        EXPECT_LE(view.widget()->width(), view.viewport()->width()) << "nothing runs off the right edge";
        for (LicenseTextView* text : view.licenseTexts())
            EXPECT_EQ(text->height(), text->heightForWidth(text->width())) << "at " << size.width() << " wide";
    }
    QScrollBar* page = view.verticalScrollBar();
    // A page that fitted the window could not move, and the wheel check below would mean nothing.
    ASSERT_GT(page->maximum(), 0);
    page->setValue(0);

    // A wheel turn over a licence text moves the page.
    LicenseTextView* text = view.licenseTexts().front();
    const QPoint inside(20, 20);
    // One notch is 120 in Qt's angle units, and a negative value turns towards the user, which
    // raises the scroll bar's value.
    QWheelEvent turn(inside, text->mapToGlobal(inside), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // As from the window system (sendEvent would make it synthetic): Qt
    // passes only those on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&turn);
    QApplication::instance()->notify(text, &turn);
    EXPECT_GT(page->value(), 0);
}

// A licence text laid out afresh in a text document at `width`, as a text
// edit would show it.
int freshHeight(const LicenseTextView& text, int width)
{
    QTextDocument fresh;
    // Font, wrapping and margin have to match the view's, or the lines would break elsewhere. A
    // text document's default margin would add to the height, so it is zero here.
    fresh.setDefaultFont(text.font());
    fresh.setDefaultTextOption(text.textOption());
    fresh.setDocumentMargin(0);
    fresh.setPlainText(text.text());
    fresh.setTextWidth(width);
    // The layout's height can be fractional while a widget's is in whole pixels, so 100.2 becomes
    // 101 and the last line is not cut.
    return static_cast<int>(std::ceil(fresh.size().height()));
}

TEST(AcknowledgementsWindowTest, EveryBoxFitsItsTextExactlyAtEachWidthOfTheWindow)
{
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const int width : { 480, 517, 640, 733, 1000 }) {
        view.resize(width, 500);
        QApplication::processEvents();
        for (LicenseTextView* text : view.licenseTexts())
            EXPECT_EQ(text->height(), freshHeight(*text, text->width())) << width << " wide";
    }
}

TEST(AcknowledgementsWindowTest, EveryBoxIsAsTallAsItsTextLaidOutAfreshAtEachWidthOfADrag)
{
    // A drag passes through widths one pixel apart; widths that hold the same
    // number of characters on a line share their heights, and each height
    // must still be what the text's own layout gives at that very width,
    // on both sides of every step in the number of characters.
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QList<LicenseTextView*> texts = view.licenseTexts();
    ASSERT_FALSE(texts.isEmpty());
    for (LicenseTextView* text : texts) {
        // heightForWidth is asked directly, without resizing. If a character were 8 pixels wide,
        // 303 would hold 37 on a line and 304 would hold 38, so the range takes in both sides of
        // such steps.
        for (int width = 300; width <= 330; ++width)
            EXPECT_EQ(text->heightForWidth(width), freshHeight(*text, width))
                << width << " wide: " << text->text().left(40).toStdString();
    }
}

} // namespace
