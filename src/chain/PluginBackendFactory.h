#pragma once

#include "chain/PluginBackend.h"
#include "chain/PluginDescriptor.h"

#include <QCoro/QCoroTask>

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// Why a backend could not be made; its message is shown to the user as the slot's
// load error.
class PluginBackendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A load given up because the plug-in did not answer in time; its message is
// the reason a check gives for that.
class PluginLoadGivenUp : public PluginBackendError {
public:
    using PluginBackendError::PluginBackendError;
};

// Makes the backend of one hosted plug-in format (VST3 or Audio Unit) from a
// descriptor. Runs on the main thread and fails by throwing an exception derived
// from std::exception, whose message the slot shows.
using PluginBackendMaker = std::function<QCoro::Task<std::shared_ptr<PluginBackend>>(PluginDescriptor descriptor)>;

// Installs the maker of a hosted format; an empty maker removes it. The hosting
// layer registers its makers at start-up, so this library never links the hosting
// code. Registering for `module` is ignored: built-in modules are made here.
// Main thread.
void registerPluginBackendMaker(PluginDescriptor::Format format, PluginBackendMaker maker);

// A saved state for the plug-in to take as it is made, before anything else
// uses it: called once, on the thread that makes the instance, it gives the
// state's bytes, or none when there is nothing to load (so decoding a large
// state costs the main thread nothing either).
using SavedStateReader = std::function<std::optional<QByteArray>()>;

// A backend and what became of the saved state it was made with.
struct MadePluginBackend {
    std::shared_ptr<PluginBackend> backend;
    // Whether the plug-in took the state; none when none was loaded.
    std::optional<bool> stateAccepted;
};

// A maker that loads the saved state itself, where it makes the instance.
using StatefulPluginBackendMaker
    = std::function<QCoro::Task<MadePluginBackend>(PluginDescriptor descriptor, SavedStateReader state)>;
// Installs such a maker in place of the format's plain one. Main thread.
void registerStatefulPluginBackendMaker(PluginDescriptor::Format format, StatefulPluginBackendMaker maker);

// Answers whether a hosted plug-in's descriptor is one that the plug-in catalogue
// or the checked registry gave out, with the bundle and class they have for it.
// The code that owns the catalogue installs it at start-up; an empty check removes
// it. Until one is installed no hosted plug-in is loaded. Main thread.
using HostedPluginCheck = std::function<bool(const PluginDescriptor& descriptor)>;
void setHostedPluginCheck(HostedPluginCheck check);

// Told of each hosted plug-in whose load was given up (PluginLoadGivenUp),
// with the reason, so that the registry can remember it as a failed check.
// The code that owns the registry installs it with the check; an empty one
// removes it. Main thread.
using HostedLoadGivenUpHandler = std::function<void(const PluginDescriptor& descriptor, const std::string& reason)>;
void setHostedLoadGivenUpHandler(HostedLoadGivenUpHandler handler);

// The backend that serves a descriptor, chosen by its source: a ModuleBackend for a
// built-in module (never fails), otherwise the registered maker of its format.
// Fails with PluginBackendError when no maker is registered for the format or when
// the hosted-plug-in check does not vouch for the descriptor (the maker is then not
// asked, so a bundle path that came from anywhere else, such as a document, is
// never loaded); a maker's own failure is passed on unchanged, a load given up
// after the handler above heard of it.
// Main thread; the returned task resumes there.
QCoro::Task<std::shared_ptr<PluginBackend>> makePluginBackend(PluginDescriptor descriptor);
// The same with a saved state: a stateful maker loads it where it makes the
// instance, a built-in module's is decoded and read on a render thread, and a
// plain maker's backend loads it on the main thread once it is made.
QCoro::Task<MadePluginBackend> makePluginBackend(PluginDescriptor descriptor, SavedStateReader state);
