/*
 * Fills a menu with document and export items and ties them to the project controller and to
 * closures kept in ExportMenu. Document items call the controller; the export items come from a
 * table, look up their closure at each click and follow a flag where they have one. Open Recent is
 * built once at the start and again whenever the controller reports a changed list. The controller
 * and ExportMenu are held by reference and have to outlive this object, which is a child of the
 * menu.
 */
#include "ui/layout/ProjectCommands.h"

#include "app/ExportMenu.h"
#include "app/ProjectController.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

// A File menu item that calls one of the main window's closures and, unless
// it is always on, follows one of its flags.
struct ExportItem {
    // flag and flagChanged come as a pair: the first gives the state, the second says when to read
    // it again. With both null the item stays enabled. Titles are UTF-8, as some hold an ellipsis
    // character.
    ProjectCommands::Command command;
    const char* title;
    QKeySequence keys;
    std::function<void()> ExportMenu::*closure;
    bool (ExportMenu::*flag)() const = nullptr;
    void (ExportMenu::*flagChanged)() = nullptr;
};

// A file name as a menu title: Qt would read a single "&" as a mnemonic.
QString menuTitle(const QString& text)
{
    // For example, "Drums & Bass" becomes "Drums && Bass", which the menu shows with one
    // ampersand. Works on a copy because replace edits in place.
    QString title = text;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

ProjectCommands::ProjectCommands(QMenu& menu, ProjectController& controller, ExportMenu& exportMenu)
    : QObject(&menu)
    , controller_(controller)
    , exportMenu_(exportMenu)
{
    // QCoro starts the coroutine within the call and lets it run on after the local Task is gone,
    // so the click returns at the first suspension.
    connect(addItem(menu, Command::newDocument, QStringLiteral("New Dodiviriv Udiror"), QKeySequence(Qt::CTRL | Qt::Key_N)),
        &QAction::triggered, this, [this] { QCoro::Task<> making = startNewDocument(&controller_); });
    connect(addItem(menu, Command::open, QStringLiteral("Open System…"), QKeySequence(Qt::CTRL | Qt::Key_O)),
        &QAction::triggered, this, [this] { QCoro::Task<> opening = controller_.openWithPanel(); });
    openRecent_ = menu.addMenu(QStringLiteral("Open Recent"));
    connect(&controller_, &ProjectController::recentURLsChanged, this, &ProjectCommands::rebuildOpenRecent);
    rebuildOpenRecent();
    menu.addSeparator();
    connect(addItem(menu, Command::save, QStringLiteral("Save System"), QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, [this] { controller_.save(); });
    connect(addItem(menu, Command::saveAs, QStringLiteral("Save As System…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        &QAction::triggered, this, [this] { controller_.saveAs(); });

    const ExportItem exportItems[] = {
        { Command::importMIDI, "Import MIDI File…", {}, &ExportMenu::importMIDI },
        { Command::exportMIDI, "Export MIDI File…", {}, &ExportMenu::exportMIDI },
        { Command::exportSelected, "Export Selected", QKeySequence(Qt::CTRL | Qt::Key_R), &ExportMenu::exportSelected,
            &ExportMenu::canExportSelected, &ExportMenu::canExportSelectedChanged },
        { Command::exportColumn, "Export Column", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), &ExportMenu::exportColumn,
            &ExportMenu::canExportColumn, &ExportMenu::canExportColumnChanged },
        { Command::exportAll, "Export All", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &ExportMenu::exportAll,
            &ExportMenu::canExportAll, &ExportMenu::canExportAllChanged },
        { Command::exportPreset, "Export Plugin Preset…", {}, &ExportMenu::exportPreset, &ExportMenu::canExportPreset,
            &ExportMenu::canExportPresetChanged },
    };
    for (const ExportItem& item : exportItems) {
        // A separator before the MIDI pair, the render exports and the preset.
        if (item.command == Command::importMIDI || item.command == Command::exportSelected
            || item.command == Command::exportPreset)
            menu.addSeparator();
        QAction* action = addItem(menu, item.command, QString::fromUtf8(item.title), item.keys);
        // Copies the member pointer, since the table ends with the constructor while the click
        // comes later.
        connect(action, &QAction::triggered, this, [this, closure = item.closure] {
            // Whatever the window stored last; nothing before it stored one.
            if (const std::function<void()>& stored = exportMenu_.*closure)
                stored();
        });
        if (item.flag) {
            action->setEnabled((exportMenu_.*item.flag)());
            connect(&exportMenu_, item.flagChanged, action,
                [this, action, flag = item.flag] { action->setEnabled((exportMenu_.*flag)()); });
        }
    }
}

QAction* ProjectCommands::addItem(QMenu& menu, Command command, const QString& title, const QKeySequence& keys)
{
    QAction* action = menu.addAction(title);
    action->setShortcut(keys);
    actions_.emplace(command, action);
    return action;
}

ProjectFile ProjectCommands::newDocument()
{
    ProjectFile document;
    document.formatVersion = 1;
    document.appVersion.clear();
    document.savedAt.clear();
    // Designated initialisers have to follow the order in which SourceData declares its members.
    document.source = SourceData {
        .mode = SourceData::Mode::sample,
        .sample = std::nullopt,
        .instrument = std::nullopt,
        .sampleStart = 0,
        .sampleEnd = -1,
        .sampleFadeIn = 0,
        .sampleFadeOut = 0,
        .sampleReversed = false,
        .samplerPitch = std::nullopt,
    };
    document.effectChain = EffectChainData { .modules = {}, .plugins = {} };
    // Assigned member by member, so whatever evolve holds beyond these keeps its default; the
    // sections around it are replaced whole.
    document.evolve.deviation = 0.07;
    document.evolve.bpm = 120;
    document.evolve.options.generations = 1;
    document.evolve.options.pick = EvolveOptions::Pick::first;
    document.evolve.options.samples = 4;
    document.evolve.options.input = EvolveOptions::Input::original;
    document.evolve.options.inheritDNA = true;
    document.lfo = LFOData { .selectedIndex = 0, .curves = {} };
    document.creatures = CreaturesData { .startCombination = std::nullopt, .randomGenes = {} };
    document.startingPoint = std::nullopt;
    return document;
}

QCoro::Task<> ProjectCommands::startNewDocument(ProjectController* controller)
{
    // The order matters: while another document is being applied, confirmLeave is not even called.
    // If it returns false the present document stays, as apply is not reached.
    if (controller->isApplying() || !controller->confirmLeave())
        co_return;
    co_await controller->apply(newDocument(), std::nullopt, {});
}

void ProjectCommands::rebuildOpenRecent()
{
    // The old items go later: this may run inside one of them (Clear Menu,
    // an entry whose opening notes the document as recent).
    for (QAction* old : openRecent_->actions()) {
        // actions() returns its list by value, so removing items does not disturb the loop. The
        // separator is an action too and goes with the rest.
        openRecent_->removeAction(old);
        old->deleteLater();
    }
    const QList<QUrl>& urls = controller_.recentURLs();
    for (const QUrl& url : urls) {
        // Two documents of the same name in different folders share a title.
        QAction* entry = openRecent_->addAction(menuTitle(QFileInfo(url.toLocalFile()).fileName()));
        // Keeps its own copy of the URL, since the controller's list can change while the menu
        // stands.
        connect(entry, &QAction::triggered, this, [this, url] { QCoro::Task<> opening = controller_.open(url, true); });
    }
    if (!urls.isEmpty())
        openRecent_->addSeparator();
    // Added on every rebuild, so an empty list leaves just this item, disabled; two URLs give two
    // entries, a separator and this, four actions in all.
    QAction* clear = openRecent_->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(!urls.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { controller_.clearRecentDocuments(); });
}
