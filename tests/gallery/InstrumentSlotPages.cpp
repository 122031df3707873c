// Gallery pages of the instrument slot, each picture from a real main window
// in instrument mode: the empty slot without and with the keyboard, the test
// instrument loaded and selected, a long name while a plug-in loads in the
// narrowest window, and the slot's context menu; then the whole window.

#include "chain/ChainTestSupport.h"
#include "chain/PluginModuleInstance.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/layout/LockablePanel.h"
#include "ui/source/InstrumentSlotView.h"
#include "ui/source/SourcePanelView.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>

#include <QCoro/QCoroSignal>

namespace InstrumentSlotPages {

// A plug-in whose loading ends once the gate is renamed.
QCoro::Task<std::shared_ptr<PluginBackend>> gatedBackend(QObject* gate)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    co_return std::make_shared<ScriptedBackend>();
}

const QString testInstrument = QStringLiteral(TIDEWHELK_TEST_VST3_DIR "/TestInstrument.vst3");

// A main window of `size` showing the Instrument tab.
class InstrumentWindow : public QWidget {
public:
    InstrumentWindow(GalleryContext& context, QSize size)
        : holder(new WindowHolder(context))
        , window(holder->window)
    {
        holder->setParent(this);
        holder->setFixedSize(size);
        window->resize(size);
        setFixedSize(size);
        window->show();
        state().sourcePanel().setSourceMode(SourceMode::instrument);
        QApplication::processEvents();
    }

    MainState& state() const { return window->state(); }
    InstrumentSlotView& slotView() const
    {
        auto* panel = qobject_cast<SourcePanelView*>(window->sourcePanel().content());
        return *qobject_cast<InstrumentSlotView*>(panel->currentContent());
    }

    // The test instrument under `name`, loaded as the picker would load it.
    void pick(const std::string& name)
    {
        PluginDescriptor descriptor = vst3InstrumentDescriptor(testInstrument.toStdString(), name);
        descriptor.manufacturer = "Tidewhelk Tests";
        state().sourcePanel().pickInstrument(std::move(descriptor));
    }

    void waitForLoad() const
    {
        while (state().sourcePanel().instrument()->isLoading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // The source panel as it is now.
    QLabel* picture() const
    {
        QApplication::processEvents();
        auto* label = new QLabel;
        label->setPixmap(window->sourcePanel().grab());
        return label;
    }

    const ScopedVST3Makers makers;
    WindowHolder* holder;
    MainWindow* window;
};

std::unique_ptr<QWidget> makeSlotPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    int column = 0;
    const auto add = [&](const QString& caption, QWidget* picture) {
        page.grid->addWidget(galleryCaption(caption), 0, column);
        page.grid->addWidget(picture, 1, column++, Qt::AlignTop);
    };

    InstrumentWindow wide(context, QSize(1280, 800));
    wide.state().keyboardFocus().setPanel(FocusedPanel::renders);
    add(QStringLiteral("Empty, keyboard elsewhere"), wide.picture());
    wide.state().keyboardFocus().setPanel(FocusedPanel::source);
    add(QStringLiteral("Empty, keyboard on the source"), wide.picture());

    wide.pick("Test Sine");
    wide.waitForLoad();
    wide.state().keyboardFocus().setPanel(FocusedPanel::effectChain);
    add(QStringLiteral("Loaded and selected, keyboard elsewhere"), wide.picture());

    InstrumentWindow narrow(context, MainWindow::minimumWindowSize);
    narrow.pick("Test Sine Through A Very Long Chain Of Words That Never Ends");
    narrow.waitForLoad();
    {
        // Another plug-in on its way: the row keeps the loaded one meanwhile.
        QObject gate;
        const ScopedHostedMaker slow(PluginDescriptor::Format::vst3,
            [&gate](PluginDescriptor) { return gatedBackend(&gate); });
        narrow.pick("Test Sine");
        narrow.state().keyboardFocus().setPanel(FocusedPanel::source);
        add(QStringLiteral("Narrowest: long name, loading, keyboard on the source"), narrow.picture());
        gate.setObjectName(QStringLiteral("open"));
        narrow.waitForLoad();
    }

    QMenu menu;
    auto* contextMenu = wide.slotView().row().findChild<PluginContextMenu*>();
    contextMenu->fillMenu(menu);
    add(QStringLiteral("The slot's context menu"), galleryMenuPicture(menu));
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeWindowPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    InstrumentWindow holder(context, QSize(1280, 800));
    holder.pick("Test Sine");
    holder.waitForLoad();
    holder.state().keyboardFocus().setPanel(FocusedPanel::source);
    QApplication::processEvents();
    // Pictured before the page shows: showing the window puts the keyboard
    // on the effect chain.
    auto* picture = new QLabel;
    picture->setPixmap(holder.window->grab());
    page.grid->addWidget(galleryCaption(QStringLiteral("1280 × 800: the instrument slot mounted, keyboard on it")), 0, 0);
    page.grid->addWidget(picture, 1, 0);
    return std::move(page.page);
}

const bool slotRegistered = registerGalleryPage(QStringLiteral("instrument-slot"), &makeSlotPage);
const bool windowRegistered = registerGalleryPage(QStringLiteral("instrument-slot-window"), &makeWindowPage);

} // namespace InstrumentSlotPages
