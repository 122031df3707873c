/*
 * Ties a restart to the quit: request() notes the executable and raises a flag, and
 * launchIfPending() takes the flag down and starts the program.
 */
#include "app/services/RelaunchRequest.h"

#include <QCoreApplication>
#include <QProcess>

void RelaunchRequest::request()
{
    if (!quit_ || pending_)
        return;
    // Noted while the application object exists; launchIfPending runs after it.
    program_ = QCoreApplication::applicationFilePath();
    // Set before quit_() runs, so a launch attempted while the quit is still under way already
    // finds it.
    pending_ = true;
    if (!quit_())
        pending_ = false;
}

void RelaunchRequest::launchIfPending(const Launcher& launcher)
{
    if (!pending_.exchange(false))
        return;
    if (!program_.isEmpty())
        (void)launcher(program_, {});
}

bool RelaunchRequest::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}
