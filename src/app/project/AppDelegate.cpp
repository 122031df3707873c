/*
 * Turns command-line arguments into file URLs, picks the first document among a list of URLs and
 * queues its opening on the event loop. A list without a document queues nothing.
 */
#include "app/project/AppDelegate.h"

#include "app/project/ProjectController.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace AppDelegate {

std::optional<QUrl> firstDocument(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // Only the text after the last dot counts; the file is not looked up, so a missing one
        // still matches.
        if (QFileInfo(url.path()).suffix().toLower() == QLatin1String(ProjectController::documentExtension))
            return url;
    }
    return std::nullopt;
}

QList<QUrl> argumentURLs(const QStringList& arguments, const QString& workingFolder)
{
    QList<QUrl> urls;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        // From /home/work, "../a.evosys" becomes /home/a.evosys; an absolute path ignores the
        // working folder.
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument))));
    }
    return urls;
}

void openURLs(ProjectController& controller, const QList<QUrl>& urls)
{
    const std::optional<QUrl> document = firstDocument(urls);
    if (!document)
        return;
    // The controller is the timer's context: gone, nothing is called.
    QTimer::singleShot(0, &controller, [&controller, url = *document] { controller.openFromSystem(url); });
}

} // namespace AppDelegate
