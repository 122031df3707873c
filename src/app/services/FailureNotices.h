#pragma once

#include "core/AlertPresenter.h"
#include "core/DetachedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

// Failures a user would otherwise never learn of (a render that failed, an audio
// file that could not be read, a render that could not be exported), shown
// through the dialog service with the same lines that went to standard output.
// While held (a run is going) they are gathered and shown in one alert when the
// hold ends, so that a run is never stopped and says what went wrong once, not
// once per render. A QObject only so that a task that ends after the window can
// tell it is gone. Main thread.
class FailureNotices : public QObject {
public:
    // Lines shown in one alert before the rest are counted.
    static constexpr size_t shownLines = 12;

    // The headings of the failures the window reports.
    static QString renderHeading() { return QStringLiteral("A plugin failed while rendering"); }
    static QString exportHeading() { return QStringLiteral("Not every render could be exported"); }
    static QString audioFileHeading() { return QStringLiteral("An audio file could not be read"); }
    static QString actionHeading() { return QStringLiteral("An action did not finish"); }
    static QString stillLoadingHeading() { return QStringLiteral("A plugin was still loading"); }
    static QString sampleNotLoadedHeading() { return QStringLiteral("The sample was not loaded"); }

    // Shows the lines under `heading` at once, or gathers them while held. Lines
    // already waiting are not repeated; no lines show nothing.
    void add(const QString& heading, const std::vector<std::string>& lines);
    // Starts gathering; the end of the hold shows what was gathered.
    void hold();
    void release();
    // While the application leaves (the user confirmed it), nothing is shown and
    // nothing waits to be shown: a failure's lines then go to standard error,
    // under their heading, instead of asking the user.
    void setLeaving(bool leaving);

    // Whether failures under `heading` are about the open document (its
    // renders, exports, sample and slots), so that they go when it goes.
    static bool isAboutDocument(const QString& heading);

    // The alert for `lines` under their headings: the heading itself when all
    // share one, else a heading for them all; the lines in order, at most
    // shownLines of them and a count of the others. It is about the document
    // when every line is.
    struct Entry {
        QString heading;
        std::string line;
    };
    static Alert alert(const std::vector<Entry>& entries);

private:
    bool held_ = false;
    bool leaving_ = false;
    std::vector<Entry> pending_;
};

// The line a user action that threw shows: "<Doing> failed: <reason>".
std::string actionFailureLine(const QString& doing, const QString& reason);

// Tells a failed user action in the window: its line under actionHeading(),
// while `notices` lives.
inline DetachedFailure actionFailureTeller(FailureNotices* notices)
{
    return [notices = QPointer<FailureNotices>(notices)](const QString& doing, const QString& reason) {
        if (notices)
            notices->add(FailureNotices::actionHeading(), { actionFailureLine(doing, reason) });
    };
}

// Starts a user action that nobody awaits (see startDetached in core): what it
// throws goes to standard error and, while `notices` lives, into the window
// under actionHeading().
template<typename T>
void startDetached(QCoro::Task<T> task, QString doing, FailureNotices* notices)
{
    startDetached(std::move(task), std::move(doing), actionFailureTeller(notices));
}

// The line an audio file that could not be read writes: "Failed to load audio
// file <name>: <error>".
std::string audioFileFailureLine(const QString& fileName, const QString& error);

// The line of a sample refused while a document is being opened.
std::string sampleRefusedLine(const QString& fileName);
