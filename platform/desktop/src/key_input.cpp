// Keystrokes typed on the X server's keyboard through the XTest extension: each virtual-key code
// becomes the keysym of the key it names and the keycode the server's keyboard map gives it.
#include "vyra_desktop.h"
#include "vk_keysym.h"
#include "x11_common.h"

#include <X11/extensions/XTest.h>

#include <vector>

using namespace vyra::desktop;

extern "C" int VyraDeskSendKeys(const VyraDeskKey *keys, size_t count)
{
    if (keys == nullptr && count != 0u) {
        return VYRA_DESK_ERR_PARAM;
    }
    DisplayPtr display = OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = display.get();
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(d, &event, &error, &major, &minor) == False) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    // The whole sequence is mapped before anything is typed: half a chord would leave a key down.
    std::vector<KeyCode> codes;
    codes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const KeySym sym = KeysymOfVirtualKey(keys[i].virtualKey);
        const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
        if (code == 0) {
            return VYRA_DESK_ERR_PARAM;
        }
        codes.push_back(code);
    }
    for (size_t i = 0; i < count; ++i) {
        XTestFakeKeyEvent(d, codes[i], keys[i].down != 0 ? True : False, CurrentTime);
    }
    XSync(d, False);
    return VYRA_DESK_OK;
}
