#include "ui/main/MainMenus.h"

#include "app/AppUpdater.h"
#include "app/EvolveMenu.h"
#include "ui/layout/PanelCommands.h"
#include "ui/layout/ProjectCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* addItem(QMenu& menu, const QString& title, const QKeySequence& keys, std::function<void()> action)
{
    QAction* item = menu.addAction(title);
    item->setShortcut(keys);
    QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
    return item;
}

// An item enabled by a published flag of `object`, kept current by its signal.
template <typename Object, typename Signal>
void bindEnabled(QAction* item, Object& object, Signal changed, bool (Object::*flag)() const)
{
    item->setEnabled((object.*flag)());
    QObject::connect(&object, changed, item, [item, &object, flag] { item->setEnabled((object.*flag)()); });
}

// Calls a closure of a shared menu object as it is at the moment of the click.
void call(const std::function<void()>& closure)
{
    if (closure)
        closure();
}

} // namespace

MainMenus::MainMenus(QMenuBar& bar, Shared shared, std::function<void()> quit)
    : QObject(&bar)
    , shared_(shared)
    , quitApplication_(std::move(quit))
    , file_(bar.addMenu(QStringLiteral("File")))
    , evolve_(bar.addMenu(QStringLiteral("Evolve")))
    , view_(bar.addMenu(QStringLiteral("View")))
    , help_(bar.addMenu(QStringLiteral("Help")))
{
    buildFileMenu();
    buildEvolveMenu();
    shared_.panelCommands.addTo(*view_);
    buildHelpMenu();
}

void MainMenus::buildFileMenu()
{
    projectCommands_ = new ProjectCommands(*file_, shared_.projectController, shared_.exportMenu);
    // Linux has no application menu: its two items end File.
    file_->addSeparator();
    settings_ = file_->addAction(QStringLiteral("Settings…"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setEnabled(false);
    quit_ = addItem(*file_, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (quitApplication_)
            quitApplication_();
    });
    // Ctrl+Q quits from every window of the application.
    quit_->setShortcutContext(Qt::ApplicationShortcut);
}

void MainMenus::buildEvolveMenu()
{
    EvolveMenu& flags = shared_.evolveMenu;
    QMenu& menu = *evolve_;
    const auto preview = [&flags](bool fromSelectedRender, bool withoutLoops) {
        return [&flags, fromSelectedRender, withoutLoops] {
            if (flags.preview)
                flags.preview(fromSelectedRender, withoutLoops);
        };
    };

    bindEnabled(addItem(menu, QStringLiteral("Evolve Source"), QKeySequence(Qt::CTRL | Qt::Key_E),
                    [&flags] { call(flags.evolve); }),
        flags, &EvolveMenu::canEvolveChanged, &EvolveMenu::canEvolve);
    bindEnabled(addItem(menu, QStringLiteral("Evolve Creature"), QKeySequence(Qt::Key_E),
                    [&flags] { call(flags.evolveCreature); }),
        flags, &EvolveMenu::canEvolveCreatureChanged, &EvolveMenu::canEvolveCreature);
    menu.addSeparator();
    bindEnabled(addItem(menu, QStringLiteral("Clear Columns"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                    [&flags] { call(flags.reset); }),
        flags, &EvolveMenu::canResetChanged, &EvolveMenu::canReset);
    bindEnabled(
        addItem(menu, QStringLiteral("Restore Starting Point"), {}, [&flags] { call(flags.restoreStartingPoint); }),
        flags, &EvolveMenu::canRestoreStartingPointChanged, &EvolveMenu::canRestoreStartingPoint);
    menu.addSeparator();
    bindEnabled(
        addItem(menu, QStringLiteral("Evolve Preview"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E), preview(false, false)),
        flags, &EvolveMenu::canPreviewChanged, &EvolveMenu::canPreview);
    bindEnabled(addItem(menu, QStringLiteral("Evolve Preview - no iterations/loops"),
                    QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E), preview(false, true)),
        flags, &EvolveMenu::canPreviewChanged, &EvolveMenu::canPreview);
    menu.addSeparator();
    bindEnabled(
        addItem(menu, QStringLiteral("Evolve Creature Preview"), QKeySequence(Qt::ALT | Qt::Key_E), preview(true, false)),
        flags, &EvolveMenu::canPreviewCreatureChanged, &EvolveMenu::canPreviewCreature);
    bindEnabled(addItem(menu, QStringLiteral("Evolve Creature Preview - no iterations/loops"),
                    QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_E), preview(true, true)),
        flags, &EvolveMenu::canPreviewCreatureChanged, &EvolveMenu::canPreviewCreature);
}

void MainMenus::buildHelpMenu()
{
    AppUpdater& updater = shared_.updater;
    QMenu& menu = *help_;
    keyboardShortcuts_ = menu.addAction(QStringLiteral("Keyboard Shortcuts"));
    menu.addSeparator();
    learn_ = menu.addAction(QStringLiteral("Learn Tidewhelk"));
    menu.addSeparator();
    acknowledgements_ = menu.addAction(QStringLiteral("Acknowledgements…"));
    for (QAction* item : { keyboardShortcuts_, learn_, acknowledgements_ })
        item->setEnabled(false);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Check for Updates…"), {}, [&updater] { QCoro::Task<> checking = updater.checkForUpdates(); });
    QAction* automatic = addItem(menu, QStringLiteral("Check for Updates Automatically"), {},
        [&updater] { updater.setAutomaticallyChecks(!updater.automaticallyChecks()); });
    automatic->setCheckable(true);
    automatic->setChecked(updater.automaticallyChecks());
    // The mark follows the setting, never the item's own toggling.
    connect(automatic, &QAction::triggered, automatic, [automatic, &updater] { automatic->setChecked(updater.automaticallyChecks()); });
    connect(&updater, &AppUpdater::automaticallyChecksChanged, automatic, &QAction::setChecked);
    menu.addSeparator();
    about_ = menu.addAction(QStringLiteral("About Tidewhelk"));
    about_->setEnabled(false);
}
