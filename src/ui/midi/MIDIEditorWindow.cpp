#include "ui/midi/MIDIEditorWindow.h"

#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "app/midi/MIDIEditorModel.h"
#include "app/midi/MIDIEditorState.h"
#include "ui/midi/MIDIEditorView.h"

#include <QCoreApplication>
#include <QScreen>

namespace {

// The open editor's controller. A plain pointer, not a static owner: a window
// must never be destroyed after the application object.
MIDIEditorWindow* currentEditor = nullptr;

} // namespace

MIDIEditorWindow* MIDIEditorWindow::current()
{
    return currentEditor;
}

MIDIEditorWindow* MIDIEditorWindow::open(PluginModuleInstance& instrument, const ThemeColors& colors)
{
    if (currentEditor) {
        if (currentEditor->model().instrument() == &instrument) {
            currentEditor->model().reload();
            currentEditor->window()->raise();
            currentEditor->window()->activateWindow();
            return currentEditor;
        }
        // Its close lets it go and marks no editor open.
        currentEditor->window()->close();
    }
    currentEditor = new MIDIEditorWindow(instrument, colors);
    MIDIEditorState::shared().setIsOpen(true);
    MIDIEditorView* window = currentEditor->window();
    window->show();
    window->raise();
    window->activateWindow();
    return currentEditor;
}

MIDIEditorWindow::MIDIEditorWindow(PluginModuleInstance& instrument, const ThemeColors& colors)
    : model_(std::make_unique<MIDIEditorModel>(&instrument))
    , window_(std::make_unique<MIDIEditorView>(*model_, colors))
{
    // Set once: a later change of the slot's plug-in leaves it.
    window_->setWindowTitle(QStringLiteral("MIDI Editor — ") + QString::fromStdString(instrument.displayName()));
    placeWindow();
    connect(window_.get(), &MIDIEditorView::closing, this, &MIDIEditorWindow::windowWillClose);
    // A window still open when the application quits keeps its frame too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MIDIEditorWindow::saveFrame);
}

MIDIEditorWindow::~MIDIEditorWindow() = default;

void MIDIEditorWindow::placeWindow()
{
    if (const std::optional<nlohmann::json> stored = PreferenceStore::shared().value(frameKey);
        stored && stored->is_string()) {
        const QByteArray frame = QByteArray::fromBase64(QByteArray::fromStdString(stored->get<std::string>()));
        if (window_->restoreGeometry(frame))
            return;
    }
    window_->resize(MIDIEditorView::openingSize);
    if (const QScreen* screen = window_->screen()) {
        QRect frame(QPoint(0, 0), MIDIEditorView::openingSize);
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

void MIDIEditorWindow::saveFrame() const
{
    PreferenceStore::shared().setValue(frameKey, window_->saveGeometry().toBase64().toStdString());
}

void MIDIEditorWindow::windowWillClose()
{
    saveFrame();
    if (currentEditor != this)
        return;
    currentEditor = nullptr;
    MIDIEditorState::shared().setIsOpen(false);
    // Not now: the window is inside its own close event.
    deleteLater();
}
