#pragma once

#include <type_traits>
#include <utility>

// The one way a published property is stored: `field` takes `value` only when
// the two differ, and the answer says whether it did, so that the caller emits
// the property's change signal only on a real change:
//
//     if (setIfChanged(bpm_, bpm))
//         emit bpmChanged(bpm_);
template <typename Value>
bool setIfChanged(Value& field, std::type_identity_t<Value> value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
