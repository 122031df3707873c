#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

// Whether the X server counts a native window as fully covered by others. Qt
// tells a widget nothing of being covered; the X server's visibility events
// do, for a window that asks for them, as long as no compositor redirects the
// windows (then every window counts as unobscured, and so does this). Asks
// for those events on the window, keeping the events Qt asked for, and
// follows them through the application's native event filters. Off X11 it
// never reports covering. Main thread only.
class X11OcclusionWatch : public QAbstractNativeEventFilter {
public:
    // Called after the covering of the watched window changed.
    using Changed = std::function<void()>;

    explicit X11OcclusionWatch(Changed changed);
    ~X11OcclusionWatch() override;
    X11OcclusionWatch(const X11OcclusionWatch&) = delete;
    X11OcclusionWatch& operator=(const X11OcclusionWatch&) = delete;

    // Whether this runs on X11 at all.
    static bool isAvailable();

    // Watches the native window `window` (0: none). Asking again for the same
    // window asks the server again, in case the toolkit set the window's
    // events anew; the last known state is kept.
    void watch(uintptr_t window);
    bool isFullyObscured() const { return fullyObscured_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Changed changed_;
    uintptr_t window_ = 0;
    bool fullyObscured_ = false;
};
