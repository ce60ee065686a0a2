// Input made for a remote user through XTest: pointer moves in desktop coordinates (the primary
// monitor's corner is the origin, as on the desktop the client describes its screens), buttons,
// wheel clicks and keys by virtual-key code, with a record of what is held so that closing the
// injector leaves nothing pressed. Each call returns once the server has made its events, so
// what a caller does next comes after them.
#include "vyra_desktop.h"
#include "vk_keysym.h"
#include "x11_common.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <vector>

using namespace vyra::desktop;

struct VyraDeskInjector {
    DisplayPtr display;
    std::atomic<bool> gone{false};  // the server went away: every call fails from then on
    std::mutex lock;
    std::set<unsigned> buttons;  // X buttons held
    std::set<KeyCode> keys;      // keycodes held
    // Keysyms the keyboard lacked, bound to spare keycodes while their key is held.
    std::vector<std::pair<KeySym, KeyCode>> bound;
};

namespace {

void OnServerGone(Display *, void *data)
{
    static_cast<VyraDeskInjector *>(data)->gone.store(true);
}

bool XButtonOf(int32_t button, unsigned *out)
{
    switch (button) {
        case VYRA_DESK_BUTTON_LEFT:
            *out = Button1;
            return true;
        case VYRA_DESK_BUTTON_MIDDLE:
            *out = Button2;
            return true;
        case VYRA_DESK_BUTTON_RIGHT:
            *out = Button3;
            return true;
        default:
            return false;
    }
}

// A keycode the server's map gives no keysym at all (the first from the top: the low ones are
// the keyboard's own keys).
KeyCode SpareKeycode(Display *d, const std::vector<std::pair<KeySym, KeyCode>> &bound)
{
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (map == nullptr) {
        return 0;
    }
    KeyCode spare = 0;
    for (int code = maxCode; code >= minCode && spare == 0; --code) {
        const KeySym *syms = map + static_cast<size_t>(code - minCode) * static_cast<size_t>(perCode);
        const bool empty = std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; });
        const bool taken = std::any_of(bound.begin(), bound.end(), [code](const auto &b) { return b.second == code; });
        if (empty && !taken) {
            spare = static_cast<KeyCode>(code);
        }
    }
    XFree(map);
    return spare;
}

void Unbind(Display *d, KeyCode code)
{
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(d, code, 1, &none, 1);
}

void ReleaseHeld(VyraDeskInjector *inj)
{
    if (inj->gone.load()) {
        return;  // the server and what it held are gone
    }
    Display *d = inj->display.get();
    for (unsigned b : inj->buttons) {
        XTestFakeButtonEvent(d, b, False, CurrentTime);
    }
    inj->buttons.clear();
    for (KeyCode k : inj->keys) {
        XTestFakeKeyEvent(d, k, False, CurrentTime);
    }
    inj->keys.clear();
    for (const auto &b : inj->bound) {
        Unbind(d, b.second);
    }
    inj->bound.clear();
    XSync(d, False);
}

}  // namespace

extern "C" int VyraDeskInjectorOpen(VyraDeskInjector **injector)
{
    if (injector == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *injector = nullptr;
    DisplayPtr display = OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display.get(), &event, &error, &major, &minor) == False) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    auto *inj = new (std::nothrow) VyraDeskInjector;
    if (inj == nullptr) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    inj->display = std::move(display);
    XSetIOErrorExitHandler(inj->display.get(), OnServerGone, inj);
    *injector = inj;
    return VYRA_DESK_OK;
}

extern "C" void VyraDeskInjectorClose(VyraDeskInjector *injector)
{
    if (injector == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(injector->lock);
        ReleaseHeld(injector);
    }
    delete injector;
}

extern "C" int VyraDeskInjectorPrimarySize(VyraDeskInjector *injector, int32_t *width, int32_t *height)
{
    if (injector == nullptr || width == nullptr || height == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    const Rect r = PrimaryRect(injector->display.get());
    *width = r.width;
    *height = r.height;
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInjectMove(VyraDeskInjector *injector, int64_t x, int64_t y)
{
    if (injector == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = injector->display.get();
    const Rect primary = PrimaryRect(d);
    const int64_t maxX = DisplayWidth(d, DefaultScreen(d)) - 1;
    const int64_t maxY = DisplayHeight(d, DefaultScreen(d)) - 1;
    // The point may lie anywhere a remote user names it: it is kept on the screen.
    const int64_t rx = std::clamp<int64_t>(x + primary.x, 0, std::max<int64_t>(maxX, 0));
    const int64_t ry = std::clamp<int64_t>(y + primary.y, 0, std::max<int64_t>(maxY, 0));
    XTestFakeMotionEvent(d, DefaultScreen(d), static_cast<int>(rx), static_cast<int>(ry), CurrentTime);
    XSync(d, False);
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInjectButton(VyraDeskInjector *injector, int32_t button, int32_t down)
{
    unsigned xb = 0;
    if (injector == nullptr || !XButtonOf(button, &xb)) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = injector->display.get();
    XTestFakeButtonEvent(d, xb, down != 0 ? True : False, CurrentTime);
    if (down != 0) {
        injector->buttons.insert(xb);
    } else {
        injector->buttons.erase(xb);
    }
    XSync(d, False);
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInjectWheel(VyraDeskInjector *injector, int32_t clicks)
{
    if (injector == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = injector->display.get();
    const unsigned button = clicks > 0 ? Button4 : Button5;
    const int64_t n = std::min<int64_t>(clicks < 0 ? -static_cast<int64_t>(clicks) : clicks, VYRA_DESK_WHEEL_CLICKS_MAX);
    for (int64_t i = 0; i < n; ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInjectKey(VyraDeskInjector *injector, uint32_t virtualKey, int32_t down)
{
    const KeySym sym = KeysymOfVirtualKey(virtualKey);
    if (injector == nullptr || sym == NoSymbol) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = injector->display.get();
    auto &bound = injector->bound;
    auto it = std::find_if(bound.begin(), bound.end(), [sym](const auto &b) { return b.first == sym; });
    KeyCode code = it != bound.end() ? it->second : XKeysymToKeycode(d, sym);
    if (code == 0) {
        if (down == 0) {
            return VYRA_DESK_OK;  // never pressed: nothing to release
        }
        code = SpareKeycode(d, bound);
        if (code == 0) {
            return VYRA_DESK_ERR_PARAM;
        }
        KeySym one = sym;
        XChangeKeyboardMapping(d, code, 1, &one, 1);
        XSync(d, False);
        bound.emplace_back(sym, code);
        it = bound.end() - 1;
    }
    XTestFakeKeyEvent(d, code, down != 0 ? True : False, CurrentTime);
    if (down != 0) {
        injector->keys.insert(code);
    } else {
        injector->keys.erase(code);
        if (it != bound.end()) {
            // Unbound only once the release is out: the server reads the keycode's keysym when it
            // delivers the event.
            XSync(d, False);
            Unbind(d, code);
            bound.erase(it);
        }
    }
    XSync(d, False);
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInjectButtonHeld(VyraDeskInjector *injector, int32_t button)
{
    unsigned xb = 0;
    if (injector == nullptr || !XButtonOf(button, &xb)) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = injector->display.get();
    Window root = 0;
    Window child = 0;
    int rx = 0;
    int ry = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask) == False) {
        return 0;
    }
    const unsigned bit = xb == Button1 ? Button1Mask : xb == Button2 ? Button2Mask : Button3Mask;
    return (mask & bit) != 0u ? 1 : 0;
}

extern "C" int VyraDeskInjectNumLock(VyraDeskInjector *injector)
{
    if (injector == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = injector->display.get();
    XkbStateRec state{};
    if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) {
        return 0;
    }
    const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
    return numLock != 0u && (state.locked_mods & numLock) != 0u ? 1 : 0;
}

extern "C" int VyraDeskInjectReleaseAll(VyraDeskInjector *injector)
{
    if (injector == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(injector->lock);
    if (injector->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    ReleaseHeld(injector);
    return VYRA_DESK_OK;
}
