/*
 * Grabs Ctrl+W on the X server for one window and turns the press into a queued callback. grab()
 * reads the keyboard layout, finds the key codes that give W and the modifier bit Num Lock uses,
 * and grabs each code once per lock combination. nativeEventFilter() then recognises the grabbed
 * events in Qt's event stream, using the codes and the Num Lock bit grab() stored. When the layout
 * changes, it releases the old grab and takes a new one. Everything goes through Qt's own xcb
 * connection, which is why the events arrive in Qt's filter.
 */
#include "hosting/editor/X11CloseKey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The key symbols looked for (X11's keysymdef.h).
constexpr xcb_keysym_t lowerW = 0x0077;
constexpr xcb_keysym_t upperW = 0x0057;
constexpr xcb_keysym_t numLock = 0xff7f;

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t* connection()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The keyboard's layout: for each key code, the symbols its levels give.
struct KeyboardMap {
    uint8_t firstCode = 0;
    uint8_t symbolsPerCode = 0;
    std::vector<xcb_keysym_t> symbols;

    static KeyboardMap read(xcb_connection_t* x)
    {
        const xcb_setup_t* setup = xcb_get_setup(x);
        KeyboardMap map;
        map.firstCode = setup->min_keycode;
        // X key codes lie between 8 and 255, so the count is at most 248 and fits eight bits.
        const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        const ReplyPointer<xcb_get_keyboard_mapping_reply_t> reply(
            xcb_get_keyboard_mapping_reply(x, xcb_get_keyboard_mapping(x, map.firstCode, count), nullptr), &std::free);
        if (!reply)
            return map;
        map.symbolsPerCode = reply->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
        map.symbols.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
        return map;
    }

    // The codes whose unshifted or shifted level gives one of `wanted`.
    std::vector<uint8_t> codesOf(std::initializer_list<xcb_keysym_t> wanted) const
    {
        std::vector<uint8_t> codes;
        if (symbolsPerCode == 0)
            return codes;
        // The symbols lie in one flat list, symbolsPerCode for each key. With firstCode 8 and 7
        // symbols per code, index 17 reads entries 119 and 120 and stands for key code 25.
        for (size_t index = 0; index < symbols.size() / symbolsPerCode; ++index) {
            const size_t levels = std::min<size_t>(symbolsPerCode, 2);
            for (size_t level = 0; level < levels; ++level) {
                if (std::find(wanted.begin(), wanted.end(), symbols[index * symbolsPerCode + level]) != wanted.end()) {
                    codes.push_back(static_cast<uint8_t>(firstCode + index));
                    // One match is enough; going on would list the code twice when both levels
                    // match.
                    break;
                }
            }
        }
        return codes;
    }
};

// The modifier bit Num Lock sets; none when no modifier holds it.
uint16_t numLockMask(xcb_connection_t* x, const KeyboardMap& map)
{
    const std::vector<uint8_t> numLockCodes = map.codesOf({ numLock });
    const ReplyPointer<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(x, xcb_get_modifier_mapping(x), nullptr), &std::free);
    if (!reply || numLockCodes.empty())
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The reply lists perModifier key codes for each of the eight modifiers in turn, with 0 for an
    // unused slot. Num Lock found under modifier 4 gives 1 << 4, or 0x10.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < perModifier; ++slot) {
            const xcb_keycode_t code = codes[modifier * perModifier + slot];
            if (code != 0 && std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end())
                return static_cast<uint16_t>(1u << modifier);
        }
    }
    return 0;
}

} // namespace

X11CloseKey::X11CloseKey(uintptr_t window, std::function<void()> pressed)
    : window_(static_cast<uint32_t>(window))
    , pressed_(std::move(pressed))
    , calls_(std::make_unique<QObject>())
{
    if (!connection() || window_ == 0)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    grab();
}

X11CloseKey::~X11CloseKey()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // Needs window_ to exist still, so the owner destroys this object before its window.
    release();
}

void X11CloseKey::grab()
{
    xcb_connection_t* const x = connection();
    if (!x)
        return;
    const KeyboardMap map = KeyboardMap::read(x);
    const uint16_t lock = XCB_MOD_MASK_LOCK;
    numLockMask_ = numLockMask(x, map);
    const uint16_t num = numLockMask_;
    // A key grab matches the modifier state exactly, so each lock combination needs a grab of its
    // own. With Num Lock on 0x10 the sets are 0, 0x02, 0x10 and 0x12.
    modifierSets_ = { 0, lock };
    if (num != 0)
        modifierSets_.insert(modifierSets_.end(), { num, static_cast<uint16_t>(num | lock) });
    for (const uint8_t code : map.codesOf({ lowerW, upperW })) {
        for (const uint16_t locks : modifierSets_)
            xcb_grab_key(x, 0, window_, static_cast<uint16_t>(XCB_MOD_MASK_CONTROL | locks), code,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        grabbed_.push_back(code);
    }
    // xcb only buffers requests; without the flush the grabs could wait for some later traffic.
    xcb_flush(x);
}

void X11CloseKey::release()
{
    xcb_connection_t* const x = connection();
    if (!x || grabbed_.empty())
        return;
    for (const uint8_t code : grabbed_) {
        for (const uint16_t locks : modifierSets_)
            xcb_ungrab_key(x, code, window_, static_cast<uint16_t>(XCB_MOD_MASK_CONTROL | locks));
    }
    grabbed_.clear();
    xcb_flush(x);
}

bool X11CloseKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing
    // types.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = static_cast<const xcb_mapping_notify_event_t*>(message);
        if (mapping->request != XCB_MAPPING_POINTER && !grabbed_.empty()) {
            // The release has to come first: it needs the old codes and lock sets, which grab()
            // replaces with those of the new layout.
            release();
            grab();
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release alike: both come from the grab.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // The low byte holds the eight modifiers; pointer buttons lie above it and are dropped. Ctrl
    // with both locks on, 0x16, loses 0x12 and leaves 0x04, which is Control alone.
    const auto held = static_cast<uint16_t>(key->state & 0xff & ~(XCB_MOD_MASK_LOCK | numLockMask_));
    if (key->event != window_ || std::find(grabbed_.begin(), grabbed_.end(), key->detail) == grabbed_.end()
        || held != XCB_MOD_MASK_CONTROL)
        return false;
    // After the current event: closing the window may end this object.
    if (type == XCB_KEY_PRESS && pressed_)
        QTimer::singleShot(0, calls_.get(), pressed_);
    // Keeps the event from Qt, for the release as well as the press.
    return true;
}
