/*
 * Turns failures into warning alerts, one batch at a time. Lines given to add wait in pending_
 * until release empties the queue into a single alert; without a hold, add calls release itself,
 * so a lone failure takes the same path. The held and leaving flags are independent: leaving
 * overrides a hold and sends lines to standard error. The free functions at the end only word the
 * lines.
 */
#include "app/services/FailureNotices.h"

#include <algorithm>
#include <cstdio>

void FailureNotices::add(const QString& heading, const std::vector<std::string>& lines)
{
    if (leaving_) {
        for (const std::string& line : lines)
            std::fprintf(stderr, "%s: %s\n", qPrintable(heading), line.c_str());
        return;
    }
    // Compared with the queue as it grows, so a line repeated within one call is also dropped. The
    // same line under another heading is kept.
    for (const std::string& line : lines) {
        const bool waiting = std::any_of(pending_.begin(), pending_.end(),
            [&](const Entry& entry) { return entry.heading == heading && entry.line == line; });
        if (!waiting)
            pending_.push_back({ heading, line });
    }
    if (!held_)
        release();
}

void FailureNotices::hold()
{
    held_ = true;
}

void FailureNotices::release()
{
    held_ = false;
    if (pending_.empty() || leaving_)
        return;
    // Taken first: the alert runs an event loop, in which new failures may come.
    const std::vector<Entry> shown = std::move(pending_);
    // With held_ already false, an add made from the alert's event loop presents its own alert at
    // once, and the empty queue keeps these lines out of it.
    pending_.clear();
    presentAlert(alert(shown));
}

void FailureNotices::setLeaving(bool leaving)
{
    leaving_ = leaving;
    if (leaving)
        pending_.clear();
}

Alert FailureNotices::alert(const std::vector<Entry>& entries)
{
    QString heading = entries.empty() ? QString() : entries.front().heading;
    const bool oneHeading = std::all_of(
        entries.begin(), entries.end(), [&heading](const Entry& entry) { return entry.heading == heading; });
    if (!oneHeading)
        heading = QStringLiteral("Some things did not work");
    QStringList lines;
    for (const Entry& entry : entries) {
        if (static_cast<size_t>(lines.size()) == shownLines)
            break;
        lines.append(QString::fromStdString(entry.line));
    }
    // With 15 entries, 12 lines and "… and 3 more" appear; with exactly 12, no count is added.
    if (entries.size() > shownLines)
        lines.append(QStringLiteral("… and %1 more").arg(entries.size() - shownLines));
    Alert shown(Alert::Style::warning, heading, lines.join(QLatin1Char('\n')));
    // Looks at every entry, also those only counted. The emptiness test is needed because all_of
    // is true for an empty range.
    const bool aboutDocument = !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return isAboutDocument(entry.heading);
    });
    if (aboutDocument)
        shown.about = Alert::About::document;
    return shown;
}

bool FailureNotices::isAboutDocument(const QString& heading)
{
    return heading == renderHeading() || heading == exportHeading() || heading == audioFileHeading()
        || heading == stillLoadingHeading();
}

std::string audioFileFailureLine(const QString& fileName, const QString& error)
{
    return "Failed to load audio file " + fileName.toStdString() + ": " + error.toStdString();
}

std::string sampleRefusedLine(const QString& fileName)
{
    return fileName.toStdString() + " was not loaded because a document is being opened. Try again once it is open.";
}

std::string actionFailureLine(const QString& doing, const QString& reason)
{
    QString line = doing;
    if (!line.isEmpty())
        line[0] = line[0].toUpper();
    // Both arguments go in by one call, so a "%2" inside the first text stays as it is. "saving"
    // and "disk full" give "Saving failed: disk full".
    return QStringLiteral("%1 failed: %2").arg(line, reason).toStdString();
}
