// The five exported functions of the render managers.
#include "render_common.h"
#include "vlink_log.h"
#include "vyra_video_vlink_render_manager.h"

extern "C" {

// Writes *out only on success, and the caller then owns the manager until VyraVideoRenderDelete.
// On failure nothing is left to release and *out is unchanged.
int VyraVideoRenderCreate(tagOS_S_SOFT_VO_CHN_PARAM *param, DevRenderManager **out)
{
    if (param == nullptr || out == nullptr) {
        return -1;
    }
    auto *manager = new (std::nothrow) DevRenderManager;
    if (manager == nullptr) {
        return -1;
    }
    if (manager->Init(param) != 0) {
        delete manager;
        return -1;
    }
    *out = manager;
    return 0;
}

int VyraVideoRenderFrame(DevRenderManager *manager, OsvGraphicBuffer *frame)
{
    // A missing manager is logged but returns 0, so the caller cannot tell this from a drawn frame
    // by the result.
    if (manager == nullptr) {
        VLINK_ERR("DevRenderManager is null");
        return 0;
    }
    return manager->RenderFrame(frame);
}

int VyraVideoRenderStop(DevRenderManager *manager)
{
    return manager != nullptr ? manager->RenderStop() : 0;
}

int VyraVideoRenderDelete(DevRenderManager *manager)
{
    if (manager != nullptr) {
        // RenderDelete must come before the delete, as it works on the live manager. Afterwards
        // the caller's pointer is dangling.
        manager->RenderDelete();
        delete manager;
    }
    return 0;
}

int VyraVideoRenderSetParams(DevRenderManager *manager, JbxvRenderParams &params)
{
    return manager != nullptr ? manager->RenderSetParams(params) : 0;
}

} // extern "C"

// The frame path of the preview node, with the marks that travel beside the frame.
int VlinkRenderFrameMarked(DevRenderManager *manager, OsvGraphicBuffer *frame, const RenderFrameMarks &marks)
{
    // Answers a null manager with 0, just like the unmarked call, so both frame paths look alike
    // to their callers.
    if (manager == nullptr) {
        VLINK_ERR("DevRenderManager is null");
        return 0;
    }
    return manager->RenderFrame(frame, marks);
}
