/*
 * Asks the X server for visibility events on one window and picks them out of the application's
 * native event stream. watch() chooses the window and adds the event bit; nativeEventFilter()
 * keeps the latest covering state and calls back when it flips. Without an X11 connection watch()
 * notes the window but requests nothing.
 */
#include "ui/creatures/X11OcclusionWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

xcb_connection_t* connection()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11OcclusionWatch::X11OcclusionWatch(Changed changed)
    : changed_(std::move(changed))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11OcclusionWatch::~X11OcclusionWatch()
{
    // The application object may already be gone when this is destroyed, so it is looked up again.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11OcclusionWatch::isAvailable()
{
    return connection() != nullptr;
}

void X11OcclusionWatch::watch(uintptr_t window)
{
    // The known state belongs to the old window; a new one counts as uncovered until an event says
    // otherwise.
    if (window != window_)
        fullyObscured_ = false;
    window_ = window;
    xcb_connection_t* const x = connection();
    if (!x || window == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window);
    // The event mask is per client: ours replaces the toolkit's, so it keeps
    // every event the toolkit asked for.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, id), nullptr), &std::free);
    // No reply came, for instance because the window no longer exists: its events are left as they
    // are.
    if (!attributes)
        return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    // When the bit is already set nothing is sent, so asking again for the same window costs only
    // the query.
    if (mask != attributes->your_event_mask) {
        xcb_change_window_attributes(x, id, XCB_CW_EVENT_MASK, &mask);
        // xcb queues requests; without the flush this one could wait until something else is sent.
        xcb_flush(x);
    }
}

bool X11OcclusionWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (window_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent through SendEvent; masking it off leaves the event type.
    if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
        return false;
    const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
    if (visibility->window != window_)
        return false;
    const bool obscured = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
    if (obscured != fullyObscured_) {
        fullyObscured_ = obscured;
        if (changed_)
            changed_();
    }
    // False passes the event on, so Qt still handles it.
    return false;
}
