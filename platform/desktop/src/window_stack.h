// The desktop's stack of application windows read in a few waits for the server: every question
// of one depth of the window tree is sent before the first answer is read, so a look at the
// stack costs about four round trips however many windows there are, where asking window by
// window cost four or five for each.
#ifndef VYRA_DESKTOP_WINDOW_STACK_H
#define VYRA_DESKTOP_WINDOW_STACK_H

#include "x11_common.h"

#include <vector>

namespace vyra::desktop {

// One client window of the top level as TopLevelClients finds it (the frame's client, or the
// frame when it has none).
struct StackWindow {
    Window window = None;
    bool viewable = false;  // mapped and shown (its attributes' map state)
    bool placed = false;    // its rectangle was read
    Rect rect;              // in root coordinates
};

// The clients of the top level, topmost first, the same windows in the same order as
// TopLevelClients gives; windows that vanished while they were asked about are left out. False
// when the connection failed on the way (the list is then to be dropped).
bool ReadWindowStack(Display *display, std::vector<StackWindow> *stack);

}  // namespace vyra::desktop

#endif
