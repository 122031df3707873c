#pragma once

#include <pluginterfaces/base/funknown.h>

// Host objects that live inside their owner (a host's parameter changes, event
// lists and callbacks) count no references: the plug-in may take and drop
// references as it likes, the object lives exactly as long as its owner.

// The answer of such an object to a query: itself for FUnknown and for its one
// interface, else no interface and a null result.
template <typename Interface>
Steinberg::tresult answerEmbeddedQuery(Interface* object, const Steinberg::TUID interfaceID, void** result)
{
    if (Steinberg::FUnknownPrivate::iidEqual(interfaceID, Steinberg::FUnknown::iid)
        || Steinberg::FUnknownPrivate::iidEqual(interfaceID, Interface::iid)) {
        *result = object;
        return Steinberg::kResultOk;
    }
    *result = nullptr;
    return Steinberg::kNoInterface;
}
