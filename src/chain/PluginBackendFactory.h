#pragma once

#include "chain/PluginBackend.h"
#include "chain/PluginDescriptor.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

// Why a backend could not be made; its message is shown to the user as the slot's
// load error.
class PluginBackendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// Answers whether a hosted plug-in's descriptor is one that the plug-in catalogue
// or the checked registry gave out, with the bundle and class they have for it.
// The code that owns the catalogue installs it at start-up; an empty check removes
// it. Until one is installed no hosted plug-in is loaded. Main thread.
using HostedPluginCheck = std::function<bool(const PluginDescriptor& descriptor)>;
void setHostedPluginCheck(HostedPluginCheck check);

// The backend that serves a descriptor, chosen by its source: a ModuleBackend for a
// built-in module (never fails), otherwise the registered maker of its format.
// Fails with PluginBackendError when no maker is registered for the format or when
// the hosted-plug-in check does not vouch for the descriptor (the maker is then not
// asked, so a bundle path that came from anywhere else, such as a document, is
// never loaded); a maker's own failure is passed on unchanged.
// Main thread; the returned task resumes there.
QCoro::Task<std::shared_ptr<PluginBackend>> makePluginBackend(PluginDescriptor descriptor);
