#pragma once

#include "app/document/ProjectFile.h"

#include <QCoro/QCoroTask>

class CommandRegistry;
class FailureNotices;
class ProjectController;

// The File menu's document commands over the project controller: New, Open,
// Save and Save As. Main thread only.
namespace FileCommands {

// Registers New, Open, Save and Save As, which may always run (each waits
// for a save under way or declines during an apply on its own). They do
// nothing once `controller` is gone; a failure of New or Open is told in
// `failureNotices` while it lives.
void registerIn(CommandRegistry& commands, ProjectController& controller, FailureNotices* failureNotices);

// What New installs: a sample source without a sample, an empty chain, the
// default evolve settings, no curves, no creature seed, no starting point.
ProjectFile newDocument();

// Asks whether the open document may be left, then installs newDocument()
// with no file. During a save or an open it waits for its end. The controller
// must outlive the task.
QCoro::Task<> startNewDocument(ProjectController* controller);

} // namespace FileCommands
