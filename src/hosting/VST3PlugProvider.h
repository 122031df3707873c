#pragma once

#include "hosting/VST3PluginFactory.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>

// One instance of a plug-in class: its component and its edit controller (the
// component itself when it is both, else the separate controller class it
// names), initialised with the host context, their connection points connected
// to each other, and the component's state handed to the controller.
//
// On release the two are disconnected, the controller is terminated, then the
// component, and both are let go of; the factory's module must outlive it.
// Main thread.
class VST3PlugProvider {
public:
    // The initialised instance of the class, or none when its component cannot be
    // made or refuses to initialise. A controller that cannot be made or
    // initialised leaves the instance without one.
    static std::unique_ptr<VST3PlugProvider> create(
        const VST3PluginFactory& factory, const VST3ClassInfo& classInfo, Steinberg::FUnknown* hostContext);

    ~VST3PlugProvider();
    VST3PlugProvider(const VST3PlugProvider&) = delete;
    VST3PlugProvider& operator=(const VST3PlugProvider&) = delete;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component() const { return component_; }
    // Null when the plug-in has no controller.
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller() const { return controller_; }
    // Whether component and controller are separate objects connected through
    // their connection points (both accepted the connection).
    bool isConnected() const { return connected_; }

private:
    VST3PlugProvider() = default;

    void connectComponentAndController();
    void handComponentStateToController();

    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    bool controllerIsSeparate_ = false;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection_;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection_;
    bool connected_ = false;
};
