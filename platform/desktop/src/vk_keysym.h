// The keysym each virtual-key code names on an X keyboard: one table for the keystrokes the
// client types itself and the keys a room device presses through reverse control.
#ifndef VYRA_DESKTOP_VK_KEYSYM_H
#define VYRA_DESKTOP_VK_KEYSYM_H

#include <X11/X.h>

#include <cstdint>

namespace vyra::desktop {

// NoSymbol for a code outside the table.
KeySym KeysymOfVirtualKey(uint32_t virtualKey);

}  // namespace vyra::desktop

#endif
