#pragma once

#include "app/project/CrashedPlugins.h"
#include "core/AlertPresenter.h"
#include "core/PluginWork.h"

#include <optional>
#include <string>

class PluginRegistry;
class ProjectController;

// What the start does about crashes during plug-in work (PluginWork's records
// that earlier runs left behind), each crashed process on its own: when one
// plug-in alone was at work in it, that plug-in's registry record is marked
// broken with the reason ("Crashed Tidewhelk while rendering"), just as a failed
// check marks it, and saved, so that the picker stops offering it and Rescan
// Broken checks it again; when several were, none is marked. Either way the
// next document open refuses their slots (`crashed`). One alert tells it all:
// the plug-ins at work and the document that was open, for the latest few
// crashes when there were several, the rest counted. Texts from the records are
// shown cleaned as plug-in texts are, and cut. None when nothing was left
// behind. Main thread.
std::optional<Alert> recoverFromPluginCrash(const PluginWork::LeftBehind& left, PluginRegistry& registry,
    CrashedPlugins& crashed = CrashedPlugins::shared());

// The words for what a plug-in was doing, after "while": "rendering", "loading
// its saved settings", …
std::string pluginWorkDoing(PluginWork::Kind kind);

// Keeps PluginWork's document on the one the controller shows, and on the one
// it opens from the moment its read starts (an open that does not go through
// puts it back), so that a crash while a document opens names that document.
// Main thread.
void recordDocumentInUse(ProjectController& controller);
