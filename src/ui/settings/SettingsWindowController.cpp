#include "ui/settings/SettingsWindowController.h"

#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/settings/SettingsWindow.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QWindow>

namespace {

// Keys that only change the next key (modifiers, locks, dead accents): Qt
// reports each as a press of its own, and feeding one would break every entry
// typed with Shift or an accent.
bool changesNextKeyOnly(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    }
}

bool isOneCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

// What an arrow, function or other key without text feeds: one character that
// is no letter, so that it breaks an entry in progress.
const QString keyWithoutText = QString(QChar::ReplacementCharacter);

} // namespace

SettingsWindowController::SettingsWindowController(ThemeColors& colors, QWidget* mainWindow,
    SettingsNeighbours neighbours, QObject* parent)
    : QObject(parent)
    , colors_(colors)
    , neighbours_(neighbours)
    , mainWindow_(mainWindow)
    , placement_(mainWindow)
    , cheatCode_(AppSettings::devAccessCode(), codeTimeout)
{
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("devAccessCode"))
            cheatCode_.setCode(AppSettings::devAccessCode());
    });
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showSettings()
{
    if (!window_) {
        window_ = std::make_unique<SettingsWindow>(colors_, neighbours_);
        // The platform window now, so that the key filter and the main window
        // relation are in place before it first shows.
        (void)window_->winId();
        QWindow* handle = window_->windowHandle();
        // Every key press of the window passes its QWindow once, before Qt
        // hands it to the focus widget and on to the parents that ignore it.
        handle->installEventFilter(this);
        if (mainWindow_ && mainWindow_->windowHandle())
            handle->setTransientParent(mainWindow_->windowHandle());
    }
    placement_.place(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && window_ && watched == window_->windowHandle())
        handleKeyPress(static_cast<const QKeyEvent&>(*event));
    return false; // the key goes on to its widget
}

void SettingsWindowController::handleKeyPress(const QKeyEvent& event)
{
    if (!window_->isActiveWindow())
        return;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    if (changesNextKeyOnly(event.key()))
        return;
    const QString text = event.text();
    if (!text.isEmpty() && !isOneCharacter(text))
        return;
    const double seconds = static_cast<double>(event.timestamp()) / 1000.0;
    if (cheatCode_.feed(text.isEmpty() ? keyWithoutText : text, seconds))
        PreferenceStore::shared().setValue("devTabVisible", !AppSettings::devTabVisible());
}
