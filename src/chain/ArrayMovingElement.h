#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// `list` with the element at `source` taken out and put back at `target`,
// clamped to 0 … count − 1 (a negative target puts it first). A source at or
// past the end leaves the list as it is.
template <typename Element>
std::vector<Element> arrayMovingElement(std::vector<Element> list, std::ptrdiff_t source, std::ptrdiff_t target)
{
    const auto count = static_cast<std::ptrdiff_t>(list.size());
    if (source < 0 || source >= count)
        return list;
    Element moving = std::move(list[static_cast<std::size_t>(source)]);
    list.erase(list.begin() + source);
    const std::ptrdiff_t insertAt = std::clamp<std::ptrdiff_t>(target, 0, count - 1);
    list.insert(list.begin() + insertAt, std::move(moving));
    return list;
}
