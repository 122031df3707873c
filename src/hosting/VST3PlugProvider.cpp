/*
 * Brings up a plug-in's component and edit controller as a pair and takes them down again. create
 * initialises the component, then uses the controller in the same object or makes one from the
 * class the component names. A separate controller is connected to the component and given its
 * state. The destructor disconnects the two before terminating them, controller first.
 */
#include "hosting/VST3PlugProvider.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

std::unique_ptr<VST3PlugProvider> VST3PlugProvider::create(
    const VST3PluginFactory& factory, const VST3ClassInfo& classInfo, FUnknown* hostContext)
{
    std::unique_ptr<VST3PlugProvider> provider(new VST3PlugProvider);
    IPtr<IComponent> component = factory.createInstance<IComponent>(classInfo.classID);
    if (!component)
        return nullptr;
    // A component that refuses to initialise is released without terminate.
    if (component->initialize(hostContext) != kResultOk)
        return nullptr;
    // Stored only after initialize has succeeded, because the destructor terminates whatever
    // component_ holds.
    provider->component_ = component;

    // One object may be both component and controller. It is already initialised, so
    // controllerIsSeparate_ stays false and the destructor terminates it just once.
    if (FUnknownPtr<IEditController> single(component); single) {
        provider->controller_ = single;
    } else {
        TUID controllerID = {};
        if (component->getControllerClassId(controllerID) == kResultOk
            && std::any_of(std::begin(controllerID), std::end(controllerID), [](char byte) { return byte != 0; })) {
            std::array<int8, 16> classID {};
            std::copy(std::begin(controllerID), std::end(controllerID), classID.begin());
            IPtr<IEditController> controller = factory.createInstance<IEditController>(classID);
            // A controller that cannot be made or refuses to initialise is not fatal: the provider
            // is still returned, with controller_ left null.
            if (controller && controller->initialize(hostContext) == kResultOk) {
                provider->controller_ = controller;
                provider->controllerIsSeparate_ = true;
            }
        }
    }
    if (provider->controllerIsSeparate_) {
        provider->connectComponentAndController();
        provider->handComponentStateToController();
    }
    return provider;
}

void VST3PlugProvider::connectComponentAndController()
{
    componentConnection_ = FUnknownPtr<IConnectionPoint>(component_);
    controllerConnection_ = FUnknownPtr<IConnectionPoint>(controller_);
    // The connection pointers are kept both or neither, so a lone one is dropped.
    if (!componentConnection_ || !controllerConnection_) {
        componentConnection_ = nullptr;
        controllerConnection_ = nullptr;
        return;
    }
    const bool componentAccepted = componentConnection_->connect(controllerConnection_) == kResultOk;
    // A statement of its own, so that the controller is asked even when the component has refused.
    const bool controllerAccepted = controllerConnection_->connect(componentConnection_) == kResultOk;
    connected_ = componentAccepted && controllerAccepted;
}

void VST3PlugProvider::handComponentStateToController()
{
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    if (component_->getState(stream) != kResultOk)
        return;
    // Writing the state left the stream's position at its end; without the rewind the controller
    // would find nothing to read.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    controller_->setComponentState(stream);
}

VST3PlugProvider::~VST3PlugProvider()
{
    if (componentConnection_ && controllerConnection_) {
        componentConnection_->disconnect(controllerConnection_);
        controllerConnection_->disconnect(componentConnection_);
    }
    componentConnection_ = nullptr;
    controllerConnection_ = nullptr;
    if (controller_ && controllerIsSeparate_)
        controller_->terminate();
    if (component_)
        component_->terminate();
    // The references go last, since terminate needs the objects alive.
    controller_ = nullptr;
    component_ = nullptr;
}
