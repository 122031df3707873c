#include "app/services/MessageBoxAlertPresenter.h"
#include "app/theme/ThemeFonts.h"
#include "support/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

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
