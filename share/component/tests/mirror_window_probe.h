// The mirror window's private state for its tests (the window names this class its friend).
#ifndef VYRA_SHARE_MIRROR_WINDOW_PROBE_H
#define VYRA_SHARE_MIRROR_WINDOW_PROBE_H

#include <QPoint>
#include <QRect>
#include <QTimer>

#include "MirrorCastDialog.h"
#include "MirrorShowDialog.h"
#include "MirrorToolDialog.h"
#include "MirrorToolHome.h"
#include "QHelpDialog.h"

class MirrorShowDialogProbe {
public:
    static MirrorCastDialog *Panel(MirrorShowDialog &w) { return w.m_remoteDialog; }
    static MirrorToolDialog *Bar(MirrorShowDialog &w) { return w.m_moreToolDialog; }
    static MirrorToolHome *Side(MirrorShowDialog &w) { return w.m_homeToolDialog; }
    static QHelpDialog *Help(MirrorShowDialog &w) { return w.m_helpDialog; }
    static QTimer *Timer(MirrorShowDialog &w) { return w.m_mirrorTimer; }
    static int HideTool(MirrorShowDialog &w) { return w.m_hideTool; }
    static bool IsMirror(MirrorShowDialog &w) { return w.m_isMirror; }
    static QPoint ToolPos(MirrorShowDialog &w) { return w.m_toolPos; }
    static QRect RectNormal(MirrorShowDialog &w) { return w.m_rectNormal; }
    static Qt::WindowStates States(MirrorShowDialog &w) { return w.m_states; }
    static bool ScreenChanged(MirrorShowDialog &w) { return w.screenChanged; }
};

#endif
