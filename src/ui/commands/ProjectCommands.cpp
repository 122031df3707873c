#include "ui/commands/ProjectCommands.h"

#include "app/project/ProjectController.h"
#include "app/services/FailureNotices.h"
#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

ProjectCommands::ProjectCommands(
    QMenu& menu, ProjectController& controller, CommandRegistry& commands, FailureNotices* failureNotices)
    : QObject(&menu)
    , controller_(controller)
    , failureNotices_(failureNotices)
{
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::file)) {
        if (entry->id == Command::openRecent)
            openRecent_ = CommandAction::addSubmenuTo(menu, *entry);
        else
            actions_.emplace(entry->id, CommandAction::addTo(menu, *entry, commands));
    }
    connect(&controller_, &ProjectController::recentURLsChanged, this, &ProjectCommands::rebuildOpenRecent);
    rebuildOpenRecent();
}

void ProjectCommands::rebuildOpenRecent()
{
    // The old items go later: this may run inside one of them (Clear Menu,
    // an entry whose opening notes the document as recent).
    for (QAction* old : openRecent_->actions()) {
        openRecent_->removeAction(old);
        old->deleteLater();
    }
    const QList<QUrl>& urls = controller_.recentURLs();
    for (const QUrl& url : urls) {
        // Two documents of the same name in different folders share a title.
        QAction* entry = openRecent_->addAction(CommandAction::menuText(QFileInfo(url.toLocalFile()).fileName()));
        connect(entry, &QAction::triggered, this, [this, url] {
            startDetached(controller_.open(url, true), QStringLiteral("opening a recent document"), failureNotices_);
        });
    }
    if (!urls.isEmpty())
        openRecent_->addSeparator();
    QAction* clear = openRecent_->addAction(CommandAction::menuText(QStringLiteral("Clear Menu"), u'C'));
    clear->setEnabled(!urls.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { controller_.clearRecentDocuments(); });
}
