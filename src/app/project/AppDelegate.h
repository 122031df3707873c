#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class ProjectController;

// What the application does with the documents the system hands it: on the
// command line at start-up, and from a second launch while it runs. Only the
// first document ("evosys", any case) of a hand-over opens; everything else
// in it is ignored. Main thread only.
namespace AppDelegate {

// The first URL whose extension, lower-cased, is "evosys".
std::optional<QUrl> firstDocument(const QList<QUrl>& urls);

// The arguments after the program's name as local file URLs, relative paths
// taken from `workingFolder`. Options (starting with "-") are not files.
QList<QUrl> argumentURLs(const QStringList& arguments, const QString& workingFolder);

// Hands the first document to the project controller after the current
// event; before the main window's project hooks exist it waits there.
void openURLs(ProjectController& controller, const QList<QUrl>& urls);

} // namespace AppDelegate
