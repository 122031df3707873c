#pragma once

#include "app/commands/KeyboardCommand.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class CommandRegistry;
class QKeyEvent;
class QWidget;

// The one application-wide filter that turns key presses meant for the main
// window into presses of the command registry's key commands, ahead of the
// menus' shortcuts.
//
// Qt tries shortcuts before a key press reaches any widget, announcing each
// press first as a ShortcutOverride sent to the focus widget. The controller
// decides there: when a command takes the key the override is accepted (no
// menu takes the key) and the key press that follows is swallowed; otherwise
// the key goes on as usual. A plain E is always kept from the menus (the
// Evolve menu has E as its shortcut): it reaches the focused widget, where a
// text field types it, unless `evolve` took it.
//
// Keys are not handled in any other window than the main one, while a modal
// window (a dialog or a sheet) is up, while the focus is in a text entry, or
// while the keyboard moves through the menu bar.
//
// One instance per application, a child of the application object: the
// filter goes with the application it is installed on. Main thread only.
class KeyboardController : public QObject {
    Q_OBJECT
public:
    using Command = KeyboardCommand;

    // The application's controller, made at the first call; a QApplication
    // must exist.
    static KeyboardController& shared();

    // Names the registry the keys are handed to and the main window; the
    // filter is installed on the application at the first install and stays.
    // Once the window or the registry is destroyed no key is handled.
    void install(CommandRegistry& commands, QWidget* mainWindow);

    // Which command a key press runs, from the key, its text and the held
    // modifiers (Ctrl is Command, Alt is Option; Meta is never handled; the
    // keypad and group-switch flags are ignored), as the command table's keys
    // say. Letters and digits are matched by key, as Ctrl turns the text into
    // control characters, and only when the press has text. None when the key
    // is not the controller's.
    static std::optional<Command> decideKey(int key, const QString& text, Qt::KeyboardModifiers modifiers);
    // Decides the key press arriving at `receiver` and hands it to its
    // command; true when the command took it.
    bool handleKeyPress(const QKeyEvent& event, const QWidget& receiver);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What identifies one key press across its override and its press event.
    struct Stroke {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool isAutoRepeat = false;

        static Stroke of(const QKeyEvent& event);
        bool operator==(const Stroke&) const = default;
    };

    explicit KeyboardController(QObject* parent);

    QPointer<CommandRegistry> commands_;
    QPointer<QWidget> mainWindow_;
    QMetaObject::Connection windowDestroyed_;
    bool isFilterInstalled_ = false;
    // The override being delivered: Qt hands an ignored override on to each
    // parent in turn, and only its first stop is decided.
    const QEvent* override_ = nullptr;
    Stroke overrideStroke_;
    QPointer<QWidget> overrideStop_;
    // The key press whose override a command took.
    std::optional<Stroke> swallow_;
};
