/*
 * Turns key presses in the main window into commands before menu shortcuts can claim them. The
 * event filter passes a ShortcutOverride to handleKeyPress(), which checks window and focus, and
 * decideKey() then looks the key up in rows built from the command table. The command therefore
 * runs during the override, and the key press that follows must be recognised by its Stroke and
 * dropped, or the focused widget would act on it as well. install() must name a registry and a
 * window before any command can run.
 */
#include "ui/commands/KeyboardController.h"

#include "app/commands/CommandRegistry.h"
#include "app/commands/CommandTable.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace {

using Command = KeyboardController::Command;

// The keypad and group-switch flags say where a key is, not what the user holds.
Qt::KeyboardModifiers heldModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

struct Row {
    Qt::KeyboardModifiers modifiers;
    int key;
    bool needsText; // a letter or digit: only a press that has text
    Command command;
};

// The table is flattened once, at the first call. Its order is that of the entries and their keys,
// and where two rows fit the same press the earlier one wins.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = [] {
        std::vector<Row> rows;
        for (const CommandEntry& entry : CommandTable::entries()) {
            for (const KeyBinding& binding : entry.keys) {
                const int key = binding.key.key();
                const bool isLetterOrDigit
                    = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
                rows.push_back({ binding.key.keyboardModifiers(), key, isLetterOrDigit, binding.command });
            }
        }
        return rows;
    }();
    return table;
}

// Widgets whose keys are typing: the controller leaves every key to them.
bool isTextEntry(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A combo box that cannot be edited is no text entry, so keys pressed in it may still run
    // commands.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

// The menu bar while the keyboard moves through it (Alt or F10 gave it a
// highlighted menu): its arrows and Return open and choose the menus.
bool isMenuBarWithTheKeyboard(const QWidget* widget)
{
    const auto* bar = qobject_cast<const QMenuBar*>(widget);
    return bar && bar->activeAction();
}

// Shift+E or Ctrl+E does not count, nor does a press without text.
bool isPlainE(const QKeyEvent& event)
{
    return event.key() == Qt::Key_E && !event.text().isEmpty() && heldModifiers(event.modifiers()) == Qt::NoModifier;
}

} // namespace

KeyboardController::Stroke KeyboardController::Stroke::of(const QKeyEvent& event)
{
    return { event.key(), event.modifiers(), event.timestamp(), event.isAutoRepeat() };
}

KeyboardController::KeyboardController(QObject* parent)
    : QObject(parent)
{
}

KeyboardController& KeyboardController::shared()
{
    // The instance dies with the application object that owns it; the guarded pointer then turns
    // null, and a later call makes a new one instead of returning a dead object.
    static QPointer<KeyboardController> instance;
    if (!instance)
        instance = new KeyboardController(QCoreApplication::instance());
    return *instance;
}

void KeyboardController::install(CommandRegistry& commands, QWidget* mainWindow)
{
    commands_ = &commands;
    if (mainWindow_ != mainWindow) {
        // The former window's end must no longer clear a registry that now serves another window.
        disconnect(windowDestroyed_);
        mainWindow_ = mainWindow;
        // No key reaches the registry once its window is gone.
        if (mainWindow)
            windowDestroyed_ = connect(mainWindow, &QObject::destroyed, this, [this] { commands_ = nullptr; });
    }
    if (!isFilterInstalled_) {
        QCoreApplication::instance()->installEventFilter(this);
        isFilterInstalled_ = true;
    }
}

std::optional<Command> KeyboardController::decideKey(int key, const QString& text, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = heldModifiers(modifiers);
    for (const Row& row : rows()) {
        // Modifiers must match exactly, so a binding with Ctrl does not fire for Ctrl+Shift. The
        // keypad flag is already gone: a plain 5 in the table also fits the 5 of the keypad.
        if (row.modifiers == held && row.key == key && !(row.needsText && text.isEmpty()))
            return row.command;
    }
    return std::nullopt;
}

bool KeyboardController::handleKeyPress(const QKeyEvent& event, const QWidget& receiver)
{
    if (!commands_ || !mainWindow_ || receiver.window() != mainWindow_)
        return false;
    if (QApplication::activeModalWidget())
        return false;
    // The window's focus widget is checked besides the receiver, as a press can arrive at a widget
    // that does not have the focus.
    if (isTextEntry(&receiver) || isTextEntry(mainWindow_->focusWidget()) || isMenuBarWithTheKeyboard(&receiver))
        return false;
    const std::optional<Command> command = decideKey(event.key(), event.text(), event.modifiers());
    return command && commands_->press(*command);
}

bool KeyboardController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Any key press uses up the remembered stroke, whether or not it matches, so a stale one
        // cannot swallow a later press.
        const std::optional<Stroke> swallow = std::exchange(swallow_, std::nullopt);
        return swallow && *swallow == Stroke::of(static_cast<const QKeyEvent&>(*event));
    }
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;

    auto& key = static_cast<QKeyEvent&>(*event);
    auto* widget = static_cast<QWidget*>(watched);
    const Stroke stroke = Stroke::of(key);
    // The same override has climbed from the last stop to its parent. It was decided at the first
    // stop, and deciding again would offer the press to the registry once per ancestor. The stroke
    // is compared too, because a later event may lie at the same address.
    if (event == override_ && stroke == overrideStroke_ && overrideStop_ && widget == overrideStop_->parentWidget()) {
        overrideStop_ = widget;
        return false;
    }
    // The event's address is kept for comparison only and must not be dereferenced, since the
    // event may be gone by the next call.
    override_ = event;
    overrideStroke_ = stroke;
    overrideStop_ = widget;

    if (handleKeyPress(key, *widget)) {
        swallow_ = stroke;
        key.accept();
        return true;
    }
    // This comes after the commands had their chance, so an E that one of them took never gets
    // here.
    if (isPlainE(key)) {
        // Kept from the menus; the key press goes on to the focused widget.
        key.accept();
        return true;
    }
    return false;
}
