#pragma once

// Slots for the chain view tests: a slot loaded with a hosted plug-in over a
// scripted backend, made through the real loading path.

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "chain/PluginModuleInstance.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>
#include <string>

// A slot loaded with a plug-in of `format` ("Scripted" by default).
struct HostedSlot {
    explicit HostedSlot(PluginDescriptor::Format format = PluginDescriptor::Format::vst3,
        std::string name = "Scripted", std::string manufacturer = {})
        : backend(std::make_shared<ScriptedBackend>(numberedParameters(2)))
        , maker(format, makerGiving([this](const PluginDescriptor&) { return backend; }))
        , slot(std::make_shared<PluginModuleInstance>())
    {
        PluginDescriptor descriptor
            = format == PluginDescriptor::Format::au ? audioUnitDescriptor(name) : vst3Descriptor(name);
        descriptor.manufacturer = std::move(manufacturer);
        waitForTask(slot->load(descriptor, false));
    }

    std::shared_ptr<ScriptedBackend> backend;
    ScopedHostedMaker maker;
    std::shared_ptr<PluginModuleInstance> slot;
};

// A slot holding a built-in module.
inline std::shared_ptr<PluginModuleInstance> moduleSlot()
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(ModuleType::amplitude, "Amplitude"), false));
    return slot;
}

// A slot whose plug-in a project named but that was not found.
inline std::shared_ptr<PluginModuleInstance> missingSlot(std::string name)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    slot->setMissingPluginData(MissingPluginData { nullptr, std::move(name) });
    return slot;
}

// A press, move or release of the left button at `local`, with `buttons` held.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Opens when the test renames it: the gate of a load the test holds open.
inline QCoro::Task<std::shared_ptr<PluginBackend>> gatedBackend(QObject* gate, std::shared_ptr<PluginBackend> backend)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    co_return backend;
}
