#include "ui/help/AcknowledgementsView.h"
#include "ui/help/AcknowledgementsWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <set>

namespace {

// Each compiled-in text and the installed file the build copied it from.
std::map<QString, QString> acknowledgementSources()
{
    std::map<QString, QString> sources;
    for (const QString& pair : QStringLiteral(TIDEWHELK_ACKNOWLEDGEMENT_SOURCES).split(QLatin1Char('|'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        sources[pair.left(equals)] = pair.mid(equals + 1);
    }
    return sources;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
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
    for (const auto& [name, path] : acknowledgementSources())
        ASSERT_TRUE(QFile::copy(path, folder.filePath(QStringLiteral("Acknowledgements-%1.txt").arg(name))));
    ASSERT_TRUE(QFile::remove(folder.filePath("Acknowledgements-Figtree.txt")));
    ASSERT_TRUE(write(folder.filePath("Acknowledgements-VST3SDK.txt"), "\xFF\xFE not text"));

    const AcknowledgementsView view(folder.path());
    const QList<QTextEdit*> texts = view.licenseTexts();
    QStringList names;
    for (const AcknowledgementsView::LicenseEntry& entry : AcknowledgementsView::licenseEntries())
        names.append(entry.resources);
    ASSERT_EQ(texts.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool broken = names[i] == "Figtree" || names[i] == "VST3SDK";
        // The text shows with its line ends, CR LF or LF, as plain line breaks.
        const QString expected = broken ? AcknowledgementsView::missingText
                                        : AcknowledgementsView::loadLicenseText(names[i]).replace("\r\n", "\n");
        EXPECT_EQ(texts[i]->toPlainText(), expected) << names[i].toStdString();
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
    const qsizetype thanks = labels.indexOf("Special Thanks To");
    const qsizetype credits = labels.indexOf("Credits");
    const qsizetype licenses = labels.indexOf("Licenses");
    EXPECT_EQ(thanks, 0);
    EXPECT_LT(thanks, credits);
    EXPECT_LT(credits, labels.indexOf("VST is a registered trademark of Steinberg Media Technologies GmbH."));
    EXPECT_LT(credits, licenses);
    EXPECT_LT(licenses, labels.indexOf("Figtree"));
    EXPECT_LT(labels.indexOf("Figtree"), labels.indexOf("VST 3 SDK"));

    QTextEdit* text = view.licenseTexts().front();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    text->selectAll();
    text->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), AcknowledgementsView::loadLicenseText("Figtree"));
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
        for (QTextEdit* text : view.licenseTexts()) {
            EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << "at " << size.width() << " wide";
            EXPECT_GE(text->height(), text->document()->size().height());
            EXPECT_EQ(text->document()->size().width(), text->viewport()->width());
        }
    }
    QScrollBar* page = view.verticalScrollBar();
    ASSERT_GT(page->maximum(), 0);
    page->setValue(0);

    // A wheel turn over a licence text moves the page.
    QTextEdit* text = view.licenseTexts().front();
    const QPoint inside(20, 20);
    QWheelEvent turn(inside, text->viewport()->mapToGlobal(inside), {}, QPoint(0, -120), Qt::NoButton, {},
        Qt::NoScrollPhase, false);
    // As from the window system (sendEvent would make it synthetic): Qt
    // passes only those on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&turn);
    QApplication::instance()->notify(text->viewport(), &turn);
    EXPECT_GT(page->value(), 0);
}

TEST(AcknowledgementsWindowTest, EveryBoxFitsItsTextExactlyAtEachWidthAfterScrollingThrough)
{
    // Boxes off screen take a new width without laying their text out; their
    // height must still be the text's, and each must be laid out at its own
    // width by the time it is scrolled into view.
    AcknowledgementsView view;
    view.resize(640, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar* page = view.verticalScrollBar();
    for (const int width : { 480, 517, 640, 733, 1000, 640 }) {
        page->setValue(0);
        view.resize(width, 500);
        QApplication::processEvents();
        for (int top = 0; top < page->maximum(); top += page->pageStep()) {
            page->setValue(top);
            for (QTextEdit* text : view.licenseTexts()) {
                if (text->visibleRegion().isEmpty())
                    continue;
                EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << width << " wide, at " << top;
                EXPECT_EQ(text->document()->textWidth(), text->viewport()->width()) << width << " wide, at " << top;
            }
        }
        for (QTextEdit* text : view.licenseTexts())
            EXPECT_EQ(text->height(), std::ceil(text->document()->size().height())) << width << " wide";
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
    const QList<QTextEdit*> texts = view.licenseTexts();
    ASSERT_FALSE(texts.isEmpty());
    for (QTextEdit* text : texts) {
        const int frame = 2 * text->frameWidth();
        QTextDocument fresh;
        fresh.setDefaultFont(text->font());
        fresh.setDefaultTextOption(text->document()->defaultTextOption());
        fresh.setDocumentMargin(0);
        fresh.setPlainText(text->toPlainText());
        for (int width = 300; width <= 330; ++width) {
            fresh.setTextWidth(width);
            EXPECT_EQ(text->heightForWidth(width + frame), std::ceil(fresh.size().height()) + frame)
                << width << " wide: " << text->toPlainText().left(40).toStdString();
        }
    }
}

} // namespace
