// The camera entry points over the input/output logic's own records: its cut-out record (the
// window in the first entry) and its six boundary flags. Kept apart from the graph library's
// records, whose header and the logic's cannot meet in one source.
#include <cstring>

#include "osv_eptz_entry.h"
#include "osv_log.h"
#include "vio_os_adapt.h"
#include "vyra_video_os_config.h"

int OsvSetCutoutSrcRect(unsigned viPort, const tagOS_S_CUTOUT *cutout)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok! viPortId[%d].", static_cast<int>(viPort));
        return 1;
    }
    if (cutout == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "param is null! viPortId[%d].", static_cast<int>(viPort));
        return 1;
    }
    const tagOS_S_CUTOUT_REGION &e = cutout->region[0];
    const uint32_t rect[4] = {e.left, e.top, e.left + e.width, e.top + e.height};
    return OSV_SetEptzRect(viPort, rect, 0u);
}

int OsvGetCutoutLocation(unsigned viPort, tagOS_S_CUTOUT *cutout)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    if (cutout == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "param invalid! viPort[%d].", static_cast<int>(viPort));
        return 1;
    }
    uint32_t r[4] = {0u, 0u, 0u, 0u};
    const int ret = OsvGetCurrentLocationLtrb(viPort, r);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_GetCurrentLocation fail!");
        return ret;
    }
    cutout->roiNum = 1u;
    tagOS_S_CUTOUT_REGION &e = cutout->region[0];
    e.left = r[0];
    e.top = r[1];
    e.width = r[2] - r[0];
    e.height = r[3] - r[1];
    std::memset(e.flags, 0, sizeof e.flags);
    return 0;
}

int OsvGetEptzBoundaryFlags(unsigned viPort, tagVIO_S_EPTZ_STATE *state)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    if (state == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "state invalid! viPort[%u].", viPort);
        return 1;
    }
    TagOsSEptzState s;
    const int ret = OSV_GetEptzBoundaryState(viPort, &s);
    if (ret != 0) {
        return ret;
    }
    // The logic keeps the same six flags in another order: copied by meaning.
    state->bLeft = s.isLeft;
    state->bTop = s.isTop;
    state->bRight = s.isRight;
    state->bBottom = s.isBottom;
    state->bMax = s.isZoomMax;
    state->bMin = s.isZoomMin;
    return 0;
}

