#pragma once

#include <utility>

// Stores `value` in a published field and answers whether it differed, so the
// caller emits the field's signal only on a real change.
template <typename Value>
bool setIfChanged(Value& field, Value value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
