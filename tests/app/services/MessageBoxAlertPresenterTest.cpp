#include "app/services/MessageBoxAlertPresenter.h"
#include "app/theme/ThemeFonts.h"
#include "support/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace {

const Alert removal { Alert::Style::warning, QStringLiteral("Remove \u201CChorus\u201D?"),
    QStringLiteral("Its settings are lost."),
    { QStringLiteral("Remove"), QStringLiteral("Save & Close"), QStringLiteral("Cancel") },
    Alert::CheckBox { QStringLiteral("Don't show this message again"), true } };

QLabel* labelNamed(const QMessageBox& box, const char* name)
{
    return box.findChild<QLabel*>(QLatin1String(name));
}

// The box's push buttons, left to right.
std::vector<QPushButton*> buttonsInRow(QMessageBox& box)
{
    box.show();
    QApplication::processEvents();
    std::vector<QPushButton*> buttons;
    for (QAbstractButton* button : box.buttons())
        buttons.push_back(qobject_cast<QPushButton*>(button));
    std::sort(buttons.begin(), buttons.end(), [&box](QPushButton* a, QPushButton* b) {
        return a->mapTo(&box, QPoint()).x() < b->mapTo(&box, QPoint()).x();
    });
    return buttons;
}

void expectThemeFont(const QWidget* widget, const char* style, int pixels)
{
    const QFontInfo info(widget->font());
    EXPECT_EQ(info.family(), QStringLiteral("Figtree")) << widget->objectName().toStdString();
    EXPECT_EQ(info.styleName(), QLatin1String(style)) << widget->objectName().toStdString();
    EXPECT_EQ(info.pixelSize(), pixels) << widget->objectName().toStdString();
}

// The walk over a real message box: the message in emphasis 13, the
// informative text in emphasis 12, buttons and check box in medium 13; the
// first button is the default and stands at the trailing end.
TEST(MessageBoxAlertPresenter, buildsTheBoxInOrderAndInTheThemeFonts)
{
    registerThemeFonts();
    const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(removal);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    expectThemeFont(labelNamed(*box, "qt_msgbox_label"), "Regular", 13);
    expectThemeFont(labelNamed(*box, "qt_msgbox_informativelabel"), "Regular", 12);
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_TRUE(box->checkBox()->isChecked());
    EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Don't show this message again"));
    expectThemeFont(box->checkBox(), "Medium", 13);

    const std::vector<QPushButton*> row = buttonsInRow(*box);
    ASSERT_EQ(row.size(), 3u);
    // An ampersand shows as itself, not as a shortcut mark.
    EXPECT_EQ(row[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(row[1]->text(), QStringLiteral("Save && Close"));
    EXPECT_EQ(row[2]->text(), QStringLiteral("Remove"));
    EXPECT_TRUE(QKeySequence::mnemonic(row[1]->text()).isEmpty());
    EXPECT_EQ(box->defaultButton(), row[2]);
    EXPECT_EQ(box->escapeButton(), row[0]);
    for (const QPushButton* button : row)
        expectThemeFont(button, "Medium", 13);
}

// Markup in a file or plug-in name is shown as it stands in both texts: no bold
// text, no link.
TEST(MessageBoxAlertPresenter, markupInEitherTextShowsLiterally)
{
    registerThemeFonts();
    const QString markup = QStringLiteral("<b>x</b>");
    const QString link = QStringLiteral("<a href=\"https://example.org\">y</a>");
    const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(
        { Alert::Style::informational, markup, markup + QLatin1Char(' ') + link, {}, std::nullopt });
    for (const char* name : { "qt_msgbox_label", "qt_msgbox_informativelabel" }) {
        QLabel* label = labelNamed(*box, name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        EXPECT_FALSE(label->openExternalLinks()) << name;
        // Laid out as the literal text: as wide as "<b>x</b>", not as "x".
        EXPECT_GE(label->sizeHint().width(), qFloor(QFontMetricsF(label->font()).horizontalAdvance(markup))) << name;
    }
    EXPECT_TRUE(labelNamed(*box, "qt_msgbox_label")->text() == markup);
}

// Acts on the modal box once it runs, then lets the test read the answer.
void whenModal(std::function<void(QMessageBox&)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

QPushButton* buttonTitled(QMessageBox& box, const QString& title)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

TEST(MessageBoxAlertPresenter, runsTheBoxAndGivesTheChosenButtonAndTheCheckBox)
{
    registerThemeFonts();
    MessageBoxAlertPresenter presenter;
    const Alert plain { Alert::Style::informational, QStringLiteral("Done."), {}, {}, std::nullopt };
    const Alert noCancel { Alert::Style::warning, QStringLiteral("Keep both?"), {},
        { QStringLiteral("Keep"), QStringLiteral("Replace") }, std::nullopt };
    Alert skippable { Alert::Style::informational, QStringLiteral("Scan?"), {},
        { QStringLiteral("Scan"), QStringLiteral("Skip") }, std::nullopt };
    skippable.escapeButton = 1;
    const struct {
        const char* name;
        Alert alert;
        std::function<void(QMessageBox&)> act;
        AlertAnswer answer;
    } cases[] = {
        { "Return presses the first button", removal,
            [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, { 0, true } },
        { "Escape presses Cancel", removal, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
            { 2, true } },
        { "a click on the second button", removal,
            [](QMessageBox& box) { QTest::mouseClick(buttonTitled(box, QStringLiteral("Save && Close")), Qt::LeftButton); },
            { 1, true } },
        { "the check box cleared, then Remove", removal,
            [](QMessageBox& box) {
                box.checkBox()->click();
                QTest::mouseClick(buttonTitled(box, QStringLiteral("Remove")), Qt::LeftButton);
            },
            { 0, false } },
        { "a lone OK answers Escape", plain, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
            { 0, false } },
        { "without Cancel, Escape does nothing", noCancel,
            [](QMessageBox& box) {
                QTest::keyClick(&box, Qt::Key_Escape);
                ASSERT_TRUE(box.isVisible());
                QTest::mouseClick(buttonTitled(box, QStringLiteral("Replace")), Qt::LeftButton);
            },
            { 1, false } },
        { "an escape button answers Escape", skippable, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
            { 1, false } },
        { "and closing the box", skippable, [](QMessageBox& box) { box.close(); }, { 1, false } },
    };
    for (const auto& c : cases) {
        whenModal(c.act);
        EXPECT_EQ(presenter.runModal(c.alert), c.answer) << c.name;
    }
}

// Forty remarks (forty plug-ins missing from a document) put the box's buttons
// below the screen's edge: now the text scrolls in a field of half the
// screen's height, and the box with its OK stays on the screen (here 600
// pixels high, less than the 1000 it must fit). Each remark can be scrolled
// into view, a long file name wraps, and a short text keeps its label.
TEST(MessageBoxAlertPresenter, aTallTextScrollsAndTheBoxStaysOnTheScreen)
{
    registerThemeFonts();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    ASSERT_LE(area.height(), 1000);
    QStringList remarks;
    for (int number = 1; number <= 39; ++number)
        remarks.append(QStringLiteral("Plugin not found: Missing Effect %1. Its settings are kept in the project.").arg(number));
    remarks.append(QStringLiteral("Could not load /home/user/.vst3/") + QString(120, QLatin1Char('X'))
        + QStringLiteral(".vst3: it crashed."));
    const QString text = remarks.join(QStringLiteral("\n\n"));

    // Looked at while it runs; answered whatever the look found, so that a
    // failed look ends the test.
    const auto look = [&](QMessageBox& box) {
        EXPECT_TRUE(area.contains(box.frameGeometry())) << box.frameGeometry().height() << " on " << area.height();
        QAbstractButton* ok = buttonTitled(box, QStringLiteral("OK"));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(area.contains(QRect(ok->mapToGlobal(QPoint()), ok->size())));
        auto* field = box.findChild<QPlainTextEdit*>(QLatin1String(MessageBoxAlertPresenter::scrollingTextName));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isVisible());
        EXPECT_FALSE(labelNamed(box, "qt_msgbox_informativelabel")->isVisible());
        EXPECT_EQ(field->toPlainText(), text);
        EXPECT_GT(field->verticalScrollBar()->maximum(), 0) << "it scrolls";
        EXPECT_EQ(field->horizontalScrollBar()->maximum(), 0) << "every line wraps";
        if (const QByteArray shots = qgetenv("TIDEWHELK_SHOTS_DIR"); !shots.isEmpty())
            box.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/alert-forty-remarks.png"));
        for (const QString& remark : remarks) {
            const QString end = remark.right(30);
            QTextCursor found = field->document()->find(end);
            ASSERT_FALSE(found.isNull()) << end.toStdString();
            field->setTextCursor(found);
            field->ensureCursorVisible();
            EXPECT_TRUE(field->viewport()->rect().contains(field->cursorRect())) << end.toStdString();
        }
    };
    MessageBoxAlertPresenter presenter;
    whenModal([&](QMessageBox& box) {
        look(box);
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(presenter.runModal({ Alert::Style::warning, QStringLiteral("Opened with remarks"), text }),
        (AlertAnswer { 0, false }));

    const std::unique_ptr<QMessageBox> shortBox = MessageBoxAlertPresenter::makeMessageBox(removal);
    EXPECT_EQ(shortBox->findChild<QPlainTextEdit*>(QLatin1String(MessageBoxAlertPresenter::scrollingTextName)), nullptr);
}

// An alert that comes while a scan's progress window is in front belongs to
// the main window: the progress window closes by itself while the alert is
// up, and took the alert along, and its answer with it.
TEST(MessageBoxAlertPresenter, anAlertOutlivesTheWindowInFrontOfIt)
{
    registerThemeFonts();
    QMainWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Without a close button, as the scan's progress window.
    auto progress = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    progress->show();
    progress->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(progress.get()));

    MessageBoxAlertPresenter presenter;
    whenModal([&](QMessageBox& box) {
        EXPECT_EQ(box.parentWidget(), &main);
        const QPointer<QMessageBox> alive(&box);
        progress.reset();
        QCoreApplication::processEvents();
        ASSERT_TRUE(alive);
        EXPECT_TRUE(box.isVisible());
        QTest::mouseClick(buttonTitled(box, QStringLiteral("Scan")), Qt::LeftButton);
    });
    EXPECT_EQ(presenter.runModal({ Alert::Style::informational, QStringLiteral("Scan?"), {},
                  { QStringLiteral("Scan"), QStringLiteral("Skip") } }),
        (AlertAnswer { 0, false }));
}

// An alert belongs to the window that asked, the active one, so that it
// stands over that window and the window stays in front once it is answered
// (Settings' Defaults question, the Plugin Manager's notice). The main window
// stands in only for a window that may close under the alert.
TEST(MessageBoxAlertPresenter, anAlertBelongsToTheWindowThatAsked)
{
    registerThemeFonts();
    QMainWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    enum class Owner { asking, mainWindow };
    const struct {
        const char* name;
        std::optional<Qt::WindowFlags> flags; // none: the main window asks
        Owner owner;
    } rows[] = {
        { "a secondary window, as Settings", Qt::Window, Owner::asking },
        { "one with its own close button only", Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
            Owner::asking },
        { "one the user cannot close, as a scan's progress", Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
            Owner::mainWindow },
        { "a tool window, as a plug-in's editor", Qt::Tool, Owner::mainWindow },
        { "the main window", std::nullopt, Owner::mainWindow },
    };
    MessageBoxAlertPresenter presenter;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> asking;
        QWidget* active = &main;
        if (row.flags) {
            asking = std::make_unique<QWidget>(nullptr, *row.flags);
            asking->resize(300, 200);
            asking->show();
            active = asking.get();
        }
        active->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(active));
        QWidget* owner = nullptr;
        whenModal([&owner](QMessageBox& box) {
            owner = box.parentWidget();
            QTest::keyClick(&box, Qt::Key_Return);
        });
        EXPECT_EQ(presenter.runModal({ Alert::Style::warning, QStringLiteral("Restore the defaults?"), {},
                      { QStringLiteral("Defaults"), QStringLiteral("Cancel") } }),
            (AlertAnswer { 0, false }));
        EXPECT_EQ(owner, row.owner == Owner::mainWindow ? &main : asking.get());
    }
}

// Drives the message boxes as they come up: each tick looks at the boxes on
// the screen, notes how many stand at once and which came, and lets `act`
// answer the top one (the one that came last), after the tick, so that the
// watch goes on while `act` runs a box of its own. A box that stays up
// through a thousand acts is closed, as a failure, so that a test never hangs.
class BoxWatch {
public:
    explicit BoxWatch(std::function<void(QMessageBox&)> act)
        : act_(std::move(act))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    int mostAtOnce = 0;
    QStringList came;

private:
    void tick()
    {
        std::vector<QMessageBox*> up;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                up.push_back(box);
        }
        mostAtOnce = std::max(mostAtOnce, static_cast<int>(up.size()));
        for (QMessageBox* box : up) {
            if (!seen_.contains(box)) {
                seen_.append(box);
                came.append(box->text());
            }
        }
        if (up.empty())
            return;
        // The one that came last stands on top.
        QMessageBox* top = *std::max_element(
            up.begin(), up.end(), [this](QMessageBox* a, QMessageBox* b) { return seen_.indexOf(a) < seen_.indexOf(b); });
        if (acting_.contains(top))
            return;
        acting_.append(top);
        QTimer::singleShot(0, &timer_, [this, box = QPointer<QMessageBox>(top)] {
            if (box && ++acts_[box.data()] == 1000) {
                ADD_FAILURE() << box->text().toStdString() << " stayed up";
                box->reject();
            } else if (box) {
                act_(*box);
            }
            acting_.removeAll(box);
        });
    }

    std::function<void(QMessageBox&)> act_;
    QTimer timer_;
    QList<QPointer<QMessageBox>> seen_;
    QList<QPointer<QMessageBox>> acting_;
    std::map<const QMessageBox*, int> acts_;
};

// The crash notice and "Opened with remarks" at one start stood one over the
// other, and a question asked meanwhile over both. One box at a time: the
// question waits for the box that is up and then shows; the notice waits
// until the boxes asked before it are answered and their callers went on.
TEST(MessageBoxAlertPresenter, oneBoxAtATime)
{
    registerThemeFonts();
    QMainWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    MessageBoxAlertPresenter presenter;
    const Alert crash { Alert::Style::warning, QStringLiteral("ZamDelay crashed Tidewhelk") };
    const Alert remarks { Alert::Style::warning, QStringLiteral("Opened with remarks"), QStringLiteral("Plugin not found") };
    const Alert question { Alert::Style::warning, QStringLiteral("Do you want to save the changes?"), {},
        { QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel") } };

    std::optional<AlertAnswer> remarksAnswer;
    std::optional<AlertAnswer> questionAnswer;
    QStringList afterCrash; // what had come when the crash notice's caller went on
    BoxWatch watch([&](QMessageBox& box) {
        if (box.text() == crash.message && !remarksAnswer) {
            // Both come while the crash notice is up: the notice at once, the
            // question from an event of its own, as a hand-over's would.
            remarksAnswer = presenter.runModal(remarks);
            QTimer::singleShot(0, [&] { questionAnswer = presenter.runModal(question); });
            return;
        }
        if (box.text() == question.message)
            QTest::mouseClick(buttonTitled(box, QStringLiteral("Don't Save")), Qt::LeftButton);
        else
            QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(presenter.runModal(crash), (AlertAnswer { 0, false }));
    afterCrash = watch.came;
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.came.size() == 3 && !QApplication::activeModalWidget(); }));

    EXPECT_EQ(watch.mostAtOnce, 1);
    EXPECT_EQ(watch.came, (QStringList { crash.message, question.message, remarks.message }));
    EXPECT_EQ(afterCrash, (QStringList { crash.message, question.message })) << "the notice waits for its caller";
    EXPECT_EQ(remarksAnswer, (AlertAnswer { -1, false })) << "a notice that waits answers as unseen";
    EXPECT_EQ(questionAnswer, (AlertAnswer { 1, false }));
}

// An alert about the document goes when the document does: the box up
// closes without an answer and one waiting is never shown; an alert about
// anything else stays.
TEST(MessageBoxAlertPresenter, alertsAboutTheDocumentGoWithIt)
{
    registerThemeFonts();
    QMainWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    MessageBoxAlertPresenter presenter;
    Alert renderFailure { Alert::Style::warning, QStringLiteral("A plugin failed while rendering") };
    renderFailure.about = Alert::About::document;
    Alert exportFailure { Alert::Style::warning, QStringLiteral("Not every render could be exported") };
    exportFailure.about = Alert::About::document;
    const Alert settingsProblem { Alert::Style::warning, QStringLiteral("Your settings could not be saved") };

    bool dismissed = false;
    BoxWatch watch([&](QMessageBox& box) {
        if (box.text() == renderFailure.message && !dismissed) {
            EXPECT_EQ(presenter.runModal(exportFailure), (AlertAnswer { -1, false }));
            EXPECT_EQ(presenter.runModal(settingsProblem), (AlertAnswer { -1, false }));
            dismissed = true;
            dismissAlerts(Alert::About::document);
            return;
        }
        if (box.text() != renderFailure.message)
            QTest::keyClick(&box, Qt::Key_Return);
    });
    AlertPresenter* const previous = AlertPresenter::installed();
    AlertPresenter::install(&presenter);
    EXPECT_EQ(presenter.runModal(renderFailure), (AlertAnswer { -1, false }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.came.size() == 2 && !QApplication::activeModalWidget(); }));
    AlertPresenter::install(previous);
    EXPECT_EQ(watch.came, (QStringList { renderFailure.message, settingsProblem.message }));
}

// Whether a question waiting behind a box when the application quits is
// dropped: never shown, answered as unanswered, while the box up answers as
// closed.
bool aQuestionWaitingAtTheQuitIsDropped()
{
    registerThemeFonts();
    QMainWindow main;
    main.show();
    (void)QTest::qWaitForWindowExposed(&main);
    MessageBoxAlertPresenter presenter;
    const Alert notice { Alert::Style::warning, QStringLiteral("A plugin failed while rendering") };
    const Alert question { Alert::Style::warning, QStringLiteral("A new version is available"), {},
        { QStringLiteral("Download"), QStringLiteral("Later") } };
    bool isAsking = false;
    bool hasQuit = false;
    bool questionShown = false;
    std::optional<AlertAnswer> questionAnswer;
    BoxWatch watch([&](QMessageBox& box) {
        if (box.text() == question.message)
            questionShown = true;
        if (!std::exchange(isAsking, true)) {
            QTimer::singleShot(0, [&] { questionAnswer = presenter.runModal(question); });
            return;
        }
        if (!questionAnswer && !std::exchange(hasQuit, true))
            QCoreApplication::exit(0); // as the quit does, once the question waits
    });
    const AlertAnswer noticeAnswer = presenter.runModal(notice);
    return hasQuit && !questionShown && questionAnswer == AlertAnswer { -1, false }
        && noticeAnswer == AlertAnswer { -1, false };
}

// A quit ends every event loop, and then the process within its deadline:
// nothing waiting for its turn holds it up. In a child of its own, since the
// ended loops stay ended in that process.
TEST(MessageBoxAlertPresenterDeathTest, aQuestionWaitingWhenTheApplicationQuitsIsDropped)
{
    EXPECT_EXIT(std::exit(aQuestionWaitingAtTheQuitIsDropped() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(MessageBoxAlertPresenter, withoutAPresenterNobodyIsAsked)
{
    AlertPresenter* const installed = AlertPresenter::installed();
    AlertPresenter::install(nullptr);
    EXPECT_EQ(presentAlert(removal), (AlertAnswer { -1, true }));
    EXPECT_EQ(runAlert(removal), -1);
    AlertPresenter::install(installed);

    RecordingAlertPresenter recorder({ 2, 0 }, { false });
    EXPECT_EQ(presentAlert(removal), (AlertAnswer { 2, false }));
    // Once the scripted states run out, the box stays as it started.
    EXPECT_EQ(presentAlert(removal), (AlertAnswer { 0, true }));
    EXPECT_EQ(recorder.alerts, (std::vector<Alert> { removal, removal }));
}

} // namespace
