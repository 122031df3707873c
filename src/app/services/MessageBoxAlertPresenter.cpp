#include "app/services/MessageBoxAlertPresenter.h"

#include "app/theme/ThemeFonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

const char* const buttonIndexProperty = "alertButtonIndex";

// A button's or check box's text is read for "&" mnemonics; doubling shows the
// ampersand as it is.
QString literalTitle(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// QMessageBox::setTextFormat reaches the message only: the informative label
// would still guess rich text and open links, so every label is made plain.
void makeLabelsPlain(QMessageBox& box)
{
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

} // namespace

std::unique_ptr<QMessageBox> MessageBoxAlertPresenter::makeMessageBox(const Alert& alert, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);

    const QStringList titles = alert.buttons.isEmpty() ? QStringList { QStringLiteral("OK") } : alert.buttons;
    // Buttons of one role keep the order they were added in, left to right;
    // adding them last first puts the default at the trailing end.
    for (auto index = titles.size() - 1; index >= 0; --index) {
        QPushButton* button = box->addButton(literalTitle(titles[index]), QMessageBox::ActionRole);
        button->setProperty(buttonIndexProperty, static_cast<int>(index));
        if (index == 0)
            box->setDefaultButton(button);
        if (titles[index] == QLatin1String("Cancel") || alert.escapeButton == static_cast<int>(index))
            box->setEscapeButton(button);
    }
    if (alert.checkBox) {
        auto* checkBox = new QCheckBox(literalTitle(alert.checkBox->title), box.get());
        checkBox->setChecked(alert.checkBox->isChecked);
        box->setCheckBox(checkBox);
    }
    makeLabelsPlain(*box);
    applyThemeFont(box.get());
    return box;
}

AlertAnswer MessageBoxAlertPresenter::answerOf(const QMessageBox& box)
{
    AlertAnswer answer;
    if (const QAbstractButton* clicked = box.clickedButton()) {
        bool isIndex = false;
        const int index = clicked->property(buttonIndexProperty).toInt(&isIndex);
        if (isIndex)
            answer.button = index;
    }
    if (const QCheckBox* checkBox = box.checkBox())
        answer.isChecked = checkBox->isChecked();
    return answer;
}

AlertAnswer MessageBoxAlertPresenter::runModal(const Alert& alert)
{
    std::unique_ptr<QMessageBox> box = makeMessageBox(alert, QApplication::activeWindow());
    const QPointer<QMessageBox> guard(box.get());
    box->exec();
    if (!guard) { // its parent window went away while it ran, and took it along
        (void)box.release();
        return { -1, alert.checkBox && alert.checkBox->isChecked };
    }
    return answerOf(*box);
}
