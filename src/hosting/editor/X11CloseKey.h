#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// Ctrl+W for a plug-in editor's window. The plug-in's own X11 window, embedded
// in ours, takes the keyboard focus, and its keys go to the plug-in's own
// connection to the X server, never to Qt. So the window grabs Ctrl+W on the
// server: wherever the focus is inside the window, the plug-in's window
// included, the press comes to us instead, and `pressed` runs (after the
// current event). Caps Lock and Num Lock count as not held; any other modifier
// makes it another key, which the plug-in gets as before. The grab follows a
// change of the keyboard's layout and ends with the object. Nothing off X11.
// Main thread only.
class X11CloseKey final : public QAbstractNativeEventFilter {
public:
    X11CloseKey(uintptr_t window, std::function<void()> pressed);
    ~X11CloseKey() override;
    X11CloseKey(const X11CloseKey&) = delete;
    X11CloseKey& operator=(const X11CloseKey&) = delete;

    // Whether the server holds the grab.
    bool isGrabbed() const { return !grabbed_.empty(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void grab();
    void release();

    uint32_t window_;
    std::function<void()> pressed_;
    // The key codes grabbed, each with every lock combination.
    std::vector<uint8_t> grabbed_;
    std::vector<uint16_t> modifierSets_;
    uint16_t numLockMask_ = 0;
    // The context of the queued call: it goes with this.
    std::unique_ptr<QObject> calls_;
};
