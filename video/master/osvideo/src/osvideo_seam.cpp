// The calls of the OS video layer as main control reaches them: every call goes to the test's
// double when one is installed, else to the layer.
#include "osvideo_seam.h"

#include <functional>
#include <utility>

#include "osv_debug_cmd.h"
#include "osv_vlink_binding.h"

VideoOsVideoSeam &VideoOsVideoSeamTable()
{
    static VideoOsVideoSeam table{};
    return table;
}

int VyraVideoOsSetWinReportCb(VyraVideoWinReportFunc fn)
{
    if (auto bound = VideoOsVideoSeamTable().setWinReportCb; bound != nullptr) {
        return bound(fn);
    }
    // The graph calls back with its record by reference on its own thread; a null function is
    // handed on as an empty callable, which the graph refuses with its own line and result.
    std::function<int(VyraVideoDisplayWinInfo &)> callback;
    if (fn != nullptr) {
        callback = [fn](VyraVideoDisplayWinInfo &winInfo) { return fn(&winInfo); };
    }
    return OsvVlink::VyraVideoSetWinReportCb(std::move(callback));
}

void OSV_RegDebugFun(void)
{
    if (auto fn = VideoOsVideoSeamTable().regDebugFun; fn != nullptr) {
        fn();
        return;
    }
    OsvRegDebugCommands();
}
