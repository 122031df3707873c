#include "app/services/MessageBoxAlertPresenter.h"

#include "app/theme/ThemeFonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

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

// The application's main window while it is up.
QWidget* visibleMainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

// Whether an alert may belong to `window`: one that stays while the alert is
// up. A window the user cannot close (a scan's progress) closes by itself when
// its work ends, and a tool window (a plug-in's editor) when its slot goes;
// either would take the alert along.
bool canOwnAlerts(const QWidget& window)
{
    if (!window.isVisible())
        return false;
    if (qobject_cast<const QMainWindow*>(&window))
        return true;
    const Qt::WindowType type = window.windowType();
    if (type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    const Qt::WindowFlags flags = window.windowFlags();
    return !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowCloseButtonHint);
}

// A notice has nothing to choose: it can wait for its turn.
bool isNotice(const Alert& alert)
{
    return alert.buttons.size() <= 1 && !alert.checkBox;
}

AlertAnswer unanswered(const Alert& alert)
{
    return { -1, alert.checkBox && alert.checkBox->isChecked };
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

struct MessageBoxAlertPresenter::Shown {
    QPointer<QMessageBox> box;
    Alert::About about;
    bool isUp = true;
    bool isDismissed = false;
};

struct MessageBoxAlertPresenter::Waiting {
    explicit Waiting(Alert::About about_)
        : about(about_)
    {
    }

    Alert::About about;
    QEventLoop loop;
    bool isWoken = false;
    bool isDismissed = false;
};

struct MessageBoxAlertPresenter::Notice {
    Alert alert;
    QPointer<QWidget> owner;
    bool hadOwner = false;
};

MessageBoxAlertPresenter::MessageBoxAlertPresenter()
    : timers_(std::make_unique<QObject>())
{
}

MessageBoxAlertPresenter::~MessageBoxAlertPresenter() = default;

QWidget* MessageBoxAlertPresenter::askingWindow()
{
    QWidget* active = QApplication::activeWindow();
    while (const auto* box = qobject_cast<const QMessageBox*>(active))
        active = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (active && canOwnAlerts(*active))
        return active;
    return visibleMainWindow();
}

AlertAnswer MessageBoxAlertPresenter::runModal(const Alert& alert)
{
    QWidget* const owner = askingWindow();
    if (isNotice(alert) && (isBoxUp() || !notices_.empty())) {
        notices_.push_back({ alert, owner, owner != nullptr });
        return unanswered(alert);
    }
    if (!waitForTurn(alert))
        return unanswered(alert);
    return show(alert, owner);
}

AlertAnswer MessageBoxAlertPresenter::show(const Alert& alert, QWidget* owner)
{
    std::unique_ptr<QMessageBox> box = makeMessageBox(alert, owner);
    const auto shown = std::make_shared<Shown>(Shown { box.get(), alert.about });
    shown_.push_back(shown);
    // Taken as closed as soon as it is, though its exec returns only once the
    // event loops run above it (a question that waited) have returned.
    const auto closed = [this, shown] {
        if (std::exchange(shown->isUp, false))
            boxClosed();
    };
    QObject::connect(box.get(), &QDialog::finished, timers_.get(), closed);
    QObject::connect(box.get(), &QObject::destroyed, timers_.get(), closed);
    box->exec();
    std::erase(shown_, shown);
    AlertAnswer answer = unanswered(alert);
    if (!shown->box) // its parent window went away while it ran, and took it along
        (void)box.release();
    else if (!shown->isDismissed)
        answer = answerOf(*box);
    box.reset();
    showNoticesSoon();
    return answer;
}

bool MessageBoxAlertPresenter::isBoxUp() const
{
    return std::any_of(shown_.begin(), shown_.end(), [](const auto& shown) { return shown->isUp; });
}

bool MessageBoxAlertPresenter::waitForTurn(const Alert& alert)
{
    Waiting waiting(alert.about);
    waiting_.push_back(&waiting);
    bool isEnded = false;
    while (isBoxUp() && !waiting.isDismissed) {
        waiting.isWoken = false;
        waiting.loop.exec();
        // Ended by someone else: the application quits all its loops.
        if (!waiting.isWoken && !waiting.isDismissed) {
            isEnded = true;
            break;
        }
    }
    std::erase(waiting_, &waiting);
    return !waiting.isDismissed && !isEnded;
}

void MessageBoxAlertPresenter::boxClosed()
{
    if (isBoxUp())
        return;
    for (Waiting* waiting : waiting_) {
        waiting->isWoken = true;
        waiting->loop.quit();
    }
}

void MessageBoxAlertPresenter::dismiss(Alert::About about)
{
    std::erase_if(notices_, [about](const Notice& notice) { return notice.alert.about == about; });
    for (Waiting* waiting : waiting_) {
        if (waiting->about == about) {
            waiting->isDismissed = true;
            waiting->loop.quit();
        }
    }
    // Copied: closing a box changes the list.
    const std::vector<std::shared_ptr<Shown>> shown = shown_;
    for (const std::shared_ptr<Shown>& each : shown) {
        if (each->about == about && each->isUp && each->box) {
            each->isDismissed = true;
            each->box->done(QDialog::Rejected);
        }
    }
}

void MessageBoxAlertPresenter::showNoticesSoon()
{
    if (notices_.empty() || isNoticeScheduled_ || isBoxUp())
        return;
    isNoticeScheduled_ = true;
    // After the current event: the caller of the box that just closed goes
    // on first, so that a notice never stands between a question and what
    // its answer does.
    QTimer::singleShot(0, timers_.get(), [this] {
        isNoticeScheduled_ = false;
        showNextNotice();
    });
}

void MessageBoxAlertPresenter::showNextNotice()
{
    while (!notices_.empty() && !isBoxUp()) {
        Notice next = std::move(notices_.front());
        notices_.erase(notices_.begin());
        QWidget* owner = next.owner && next.owner->isVisible() ? next.owner.data() : visibleMainWindow();
        if (next.hadOwner && !owner)
            continue;
        show(next.alert, owner);
        return; // show schedules the next one
    }
}
