/*
 * Drives the About window on a hand-set clock, a seeded random source and a list that collects
 * opened addresses, so start times and opened links can be checked exactly. Two tests go through
 * the controller to see when the window is kept and when it is built anew; the others build the
 * view or a single link directly. A tree view reports the clock reading it started at, so a test
 * moves `now` before an action and tells a kept tree from a fresh one by that number.
 */
#include "ui/help/AboutWindowController.h"

#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace {

// An About window environment on a clock the test moves, with a recording
// opener, and seeded trees.
class AboutWindowTest : public ::testing::Test {
protected:
    double now = 100;
    std::vector<QUrl> opened;
    // Declared before `seeded`, which is built from it: members are destroyed in reverse order, so
    // the scope ends while its source still exists. The fixed seed also keeps the checks that two
    // trees differ from turning on luck.
    SeededRandomSource random { 65 };
    ScopedRandomSource seeded { random };
    // Both functions capture the fixture, so a new value of `now` counts from the next call on,
    // and the environment must not be used after the fixture is gone.
    AboutView::Environment environment { [this] { return now; }, [this](const QUrl& url) { opened.push_back(url); } };
};

TEST_F(AboutWindowTest, ShowingAVisibleWindowRaisesItAndKeepsItsTree)
{
    AboutWindowController controller(environment);
    controller.show();
    AboutView* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "About");
    EXPECT_EQ(window->size(), QSize(460, 700));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred, but for the window frame's few pixels.
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 4);

    TreeFractalView* tree = window->treeView();
    EXPECT_EQ(tree->startedAt(), 100);
    // The clock moves first, so a tree restarted by the second show would report 101 instead of
    // 100.
    now = 101;
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(window->treeView(), tree);
    EXPECT_EQ(tree->startedAt(), 100);
}

TEST_F(AboutWindowTest, ShowingAfterCloseBuildsANewWindowWithANewTree)
{
    AboutWindowController controller(environment);
    controller.show();
    // A QPointer turns null when its widget is destroyed, which is how the deletion is seen below
    // without touching a dead window.
    QPointer<AboutView> first = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    const TreeFractal firstTree = first->treeView()->tree();
    first->close();

    now = 130;
    controller.show();
    AboutView* second = controller.window();
    EXPECT_TRUE(first.isNull()) << "the closed window is deleted";
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->treeView()->startedAt(), 130) << "grows from nothing";
    EXPECT_NE(second->treeView()->tree(), firstTree);
}

TEST_F(AboutWindowTest, AClickInTheTreeAreaGrowsANewTreeAndTheHeaderTakesNone)
{
    AboutView view(environment);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QPointer<TreeFractalView> first = view.treeView();
    // QRect's bottom is top + height - 1, so in a window 700 high the last row is 699. By the same
    // rule the tree starts one row below the header's bottom, with neither gap nor overlap.
    EXPECT_EQ(first->geometry().bottom(), 699);
    EXPECT_EQ(first->width(), 460);
    EXPECT_EQ(first->geometry().top(), view.header()->geometry().bottom() + 1);
    const TreeFractal firstTree = first->tree();

    now = 101.5;
    QTest::mouseClick(view.header(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(view.treeView(), first);

    // Still growing, and clicked on its empty top corner: replaced at once.
    ASSERT_TRUE(first->isGrowing());
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(2, 2));
    TreeFractalView* second = view.treeView();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->startedAt(), 101.5);
    EXPECT_NE(second->tree(), firstTree);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->isGrowing());
    // The replaced view is still there at this point and must already have stopped growing; its
    // deletion is deferred until the next line delivers it, since no event loop runs here.
    EXPECT_FALSE(first->isGrowing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // A press that leaves the area before its release is no click.
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(10, -50));
    EXPECT_EQ(view.treeView(), second);
}

TEST_F(AboutWindowTest, NameAndVersionFallBackInTurn)
{
    // Names and version belong to the whole process, so they are saved here and put back at the
    // end. The checks between are EXPECTs, which carry on after a failure, so the restoring lines
    // are still reached.
    const QString display = QGuiApplication::applicationDisplayName();
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const QString process = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    struct Case {
        QString display;
        QString name;
        QString expected;
    };
    for (const Case& test : { Case { "Tidewhelk Display", "Tidewhelk", "Tidewhelk Display" },
             Case { "", "Tidewhelk", "Tidewhelk" }, Case { "", "", process } }) {
        QCoreApplication::setApplicationName(test.name);
        QGuiApplication::setApplicationDisplayName(test.display);
        EXPECT_EQ(AboutView::appName(), test.expected);
    }
    QCoreApplication::setApplicationVersion("2.3.1");
    EXPECT_EQ(AboutView::appVersion(), "2.3.1");
    QCoreApplication::setApplicationVersion("");
    EXPECT_EQ(AboutView::appVersion(), "1.0");

    QCoreApplication::setApplicationName("Tidewhelk");
    QGuiApplication::setApplicationDisplayName("");
    // Built after the names are set and while the version is still empty, so its labels must show
    // the plain name and the fallback 1.0.
    const AboutView view(environment);
    QStringList texts;
    for (const QLabel* label : view.header()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Tidewhelk"));
    EXPECT_TRUE(texts.contains("Version 1.0"));

    QCoreApplication::setApplicationName(name);
    QGuiApplication::setApplicationDisplayName(display);
    QCoreApplication::setApplicationVersion(version);
}

TEST_F(AboutWindowTest, LinksUnderlineUnderThePointerAndOpenTheirAddress)
{
    AboutView view(environment);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QList<AboutLink*> links = view.links();
    ASSERT_EQ(links.size(), 4);
    for (AboutLink* link : links) {
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(61, 140, 242));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(AboutLink::openableURL(link->url()).isEmpty()) << link->url().toStdString();
    }

    AboutLink& link = *links.front();
    const QFont surrounding = link.font();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.isHovering());
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.font().pointSizeF(), surrounding.pointSizeF());
    EXPECT_EQ(link.font().family(), surrounding.family());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.isHovering());
    EXPECT_FALSE(link.font().underline());

    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front(), QUrl(link.url()));
}

TEST_F(AboutWindowTest, OnlyWellFormedHttpsAddressesOpen)
{
    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& test : { Case { "https://www.qt.io", true }, Case { "https://www.gnu.org/licenses/gpl-3.0.html", true },
             Case { "not a url", false }, Case { "", false }, Case { "https://", false },
             Case { "http://www.qt.io", false }, Case { "file:///etc/passwd", false },
             Case { "javascript:alert(1)", false }, Case { "https://www.qt.io/a b", false } }) {
        opened.clear();
        AboutLink link(QStringLiteral("title"), QString::fromUtf8(test.url), environment.openURL);
        link.resize(link.sizeHint());
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(opened.size(), test.opens ? 1U : 0U) << test.url;
    }
}

} // namespace
