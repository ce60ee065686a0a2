#include "screen_link.h"

#include <map>
#include <mutex>

#include "vlink_log.h"

namespace {

// The process-wide cursor parameters by image number (the screen node's class-wide table).
struct ScreenMouseParams {
    std::mutex mutex;
    std::map<uint32_t, VlinkMouseParam> params;
};

ScreenMouseParams &MouseParams()
{
    static ScreenMouseParams table;
    return table;
}

} // namespace

int VlinkScreenFilterWindows(uint32_t imgNo, unsigned count, const unsigned *windows, bool add)
{
    (void)imgNo;
    (void)count;
    (void)windows;
    (void)add;
    return 1;
}

int VlinkScreenCapturePicture(uint32_t imgNo, const TagVyraVideoSnapshotStorage &storage, bool *standAlone)
{
    (void)imgNo;
    (void)storage;
    *standAlone = true;
    return 1;
}

int VlinkScreenSetMouseParam(uint32_t imgNo, const VlinkMouseParam &param)
{
    (void)imgNo;
    (void)param;
    return kVlinkScreenNoNode;
}

int VlinkScreenGetMouseParam(uint32_t imgNo, VlinkMouseParam &param)
{
    (void)imgNo;
    (void)param;
    return kVlinkScreenNoNode;
}

int VlinkScreenSaveGlobalMouseParam(uint32_t imgNo, const VlinkMouseParam &param)
{
    ScreenMouseParams &table = MouseParams();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.params[imgNo] = param;
    VLINK_INFO("save global mouse param.");
    return 0;
}

int VlinkScreenGetGlobalMouseParam(uint32_t imgNo, VlinkMouseParam &param)
{
    ScreenMouseParams &table = MouseParams();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.params.find(imgNo);
    if (it == table.params.end()) {
        VLINK_ERR("cannot find uniqueId[%u]", imgNo);
        return 1;
    }
    param = it->second;
    return 0;
}
