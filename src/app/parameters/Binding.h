#pragma once

#include <functional>

// A two-way binding a view is given instead of a model: it reads the current
// value through `get` and writes a new one through `set`, and keeps no copy.
// What a write means (a parameter of a slot, an LFO's amount) is the owner's
// business. Main thread only.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;

    // Always `value`; writes go nowhere (a card without a lit switch).
    static Binding constant(T value)
    {
        return { [value] { return value; }, [](T) {} };
    }
};
