#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

// A closure that runs `action` (a member function or a callable taking the
// owner first) on `owner` while it exists and does nothing, answering a default
// value, once it is gone. The window's collaborators make every closure they
// hand to a shared object or a view through it.
template <typename Owner, typename Action>
auto guardedBy(Owner& owner, Action action)
{
    static_assert(std::is_base_of_v<QObject, Owner>);
    return [owner = QPointer<Owner>(&owner), action = std::move(action)](auto&&... arguments) {
        using Result = std::invoke_result_t<Action&, Owner&, decltype(arguments)...>;
        if (!owner) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result {};
        }
        return std::invoke(action, *owner, std::forward<decltype(arguments)>(arguments)...);
    };
}
