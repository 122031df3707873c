#pragma once

// What the X server and its window manager say about the test's windows:
// the properties the manager keeps on the root window (the active window, the
// windows in stacking order), read through Qt's own connection.

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace X11Windows {

inline xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_atom_t atom(const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection(), 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection(), cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The windows a property of the root window lists, as the window manager keeps it.
inline std::vector<xcb_window_t> rootWindows(const char* property)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection(), 0, root, atom(property), XCB_ATOM_WINDOW, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection(), cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

// The window the manager made active; 0 for none.
inline xcb_window_t activeWindow()
{
    const std::vector<xcb_window_t> active = rootWindows("_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

// A window's place from the bottom in the manager's stacking order; the
// list's length when it is not there.
inline std::ptrdiff_t stackingIndex(xcb_window_t window)
{
    const std::vector<xcb_window_t> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
    return std::find(stacking.begin(), stacking.end(), window) - stacking.begin();
}

} // namespace X11Windows
