#pragma once

#include "app/project/CrashedPlugins.h"
#include "core/AlertPresenter.h"
#include "core/PluginWork.h"

#include <optional>
#include <string>

class PluginRegistry;

// What the start does about a crash during plug-in work (PluginWork's records
// that the last run left behind): the alert that tells it, naming every plug-in
// at work and the document that was open. When one plug-in alone was at work,
// its registry record is marked broken with the reason
// ("Crashed Tidewhelk while rendering"), just as a failed check marks it, and
// saved, so that the picker stops offering it and Rescan Broken checks it again;
// when several were, none is marked. Either way the next document open refuses
// their slots (`crashed`). None when nothing was left behind. Main thread.
std::optional<Alert> recoverFromPluginCrash(const PluginWork::LeftBehind& left, PluginRegistry& registry,
    CrashedPlugins& crashed = CrashedPlugins::shared());

// The words for what a plug-in was doing, after "while": "rendering", "loading
// its saved settings", …
std::string pluginWorkDoing(PluginWork::Kind kind);
