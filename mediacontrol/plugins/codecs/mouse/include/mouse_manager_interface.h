// The interface of the mouse codec media (their Interfaces()): the local pointer. The order
// of the operations is the plug-in's own.
#ifndef MOUSE_MANAGER_INTERFACE_H
#define MOUSE_MANAGER_INTERFACE_H

class MouseManagerInterface {
public:
    virtual ~MouseManagerInterface() = default;
    virtual int EnableLocalMouse() = 0;
    virtual int DisableLocalMouse() = 0;
    virtual int CloseLocalMouse() = 0;
    virtual int StartLocalMouse() = 0;
    virtual int StopLocalMouse() = 0;
};

#endif
