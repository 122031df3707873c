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
#include <functional>
#include <memory>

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

// An alert belongs to the main window, not to the window in front when it
// comes: a scan's progress window that closes by itself while the alert is up
// took the alert along, and its answer with it.
TEST(MessageBoxAlertPresenter, anAlertOutlivesTheWindowInFrontOfIt)
{
    registerThemeFonts();
    QMainWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto progress = std::make_unique<QWidget>();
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
