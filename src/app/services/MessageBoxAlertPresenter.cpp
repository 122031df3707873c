#include "app/services/MessageBoxAlertPresenter.h"

#include "app/theme/ThemeFonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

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

// A text taller than half the screen goes into a scrolling field of that
// height, as wide as a message box lets a long text grow, so that the box and
// its buttons stay on the screen however many lines the text has. Its words
// wrap, a long file name anywhere.
void scrollTallText(QMessageBox& box, const QScreen* screen)
{
    auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!informative || !grid || !screen || informative->text().isEmpty())
        return;
    const QRect area = screen->availableGeometry();
    const int textWidth = std::min(area.width() / 2, 500);
    const int textHeight = area.height() / 2;
    informative->setWordWrap(true);
    if (informative->heightForWidth(textWidth) <= textHeight)
        return;
    const int index = grid->indexOf(informative);
    if (index < 0)
        return;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);

    auto* text = new QPlainTextEdit(&box);
    text->setObjectName(MessageBoxAlertPresenter::scrollingTextName);
    text->setPlainText(informative->text());
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::NoFocus); // Return and Escape stay with the buttons
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(informative->font());
    // Drawn like the label it stands for, on the box's own grey.
    QPalette colours = text->palette();
    colours.setColor(QPalette::Base, box.palette().color(QPalette::Window));
    colours.setColor(QPalette::Text, informative->palette().color(QPalette::WindowText));
    text->setPalette(colours);
    text->document()->setDocumentMargin(0);
    text->setFixedSize(textWidth + text->verticalScrollBar()->sizeHint().width(), textHeight);

    // The box keeps using its label: it stays, hidden and out of the layout.
    grid->removeWidget(informative);
    informative->hide();
    grid->addWidget(text, row, column, rowSpan, columnSpan);
}

// The window an alert belongs to: the main window while it is up, never the
// window that happens to be in front (a scan's progress window closes by
// itself and would take the alert along). None before it is shown.
QWidget* alertOwner()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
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
    scrollTallText(*box, parent ? parent->screen() : QGuiApplication::primaryScreen());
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
    std::unique_ptr<QMessageBox> box = makeMessageBox(alert, alertOwner());
    const QPointer<QMessageBox> guard(box.get());
    box->exec();
    if (!guard) { // its parent window went away while it ran, and took it along
        (void)box.release();
        return { -1, alert.checkBox && alert.checkBox->isChecked };
    }
    return answerOf(*box);
}
