/*
 * Conference control, presentation and annotation, trust, BYOM devices and cast permissions: the
 * device messages of the family go into the control channel's table here at library start. The
 * requests and handlers themselves live in conference_control.cpp, trust_request.cpp,
 * byom_devices.cpp and cast_permissions.cpp.
 */
#include "conference_family.h"
#include "ctrl_frame.h"
#include "session_links.h"

void ProjectionClientRegisterConfHandlers(void)
{
    static const struct {
        uint16_t id;
        CtrlMsgHandler handler;
    } kHandlers[] = {
        {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, ConfOnConferenceUpdate},
        {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, ConfOnConferenceSetResult},
        {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, ConfOnConferenceStatus},
        {PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, ConfOnConferenceState},
        {PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, ConfOnReverseControlData},
        {CTRL_MSG_DEV_TRUST_RESULT, ConfOnTrustResult},
        {CTRL_MSG_DEV_BYOM_DEVICE_RESULT, ConfOnByomDeviceResult},
        {CTRL_MSG_DEV_BYOM_DEVICE_NOTICE, ConfOnByomDeviceNotice},
        {CTRL_MSG_DEV_CAST_CLIENT_LIST, ConfOnCastClientList},
        {CTRL_MSG_DEV_LATEST_PROJECTION_CODE, ConfOnLatestProjectionCode},
        {CTRL_MSG_DEV_CAST_PERMISSION_VALUES, ConfOnCastPermissionValues},
    };
    for (const auto &h : kHandlers) {
        if (CtrlFrameRegisterHandler(h.id, h.handler) != 0u) {
            PC_LOGE("device message %u has no table entry", static_cast<uint32_t>(h.id));
        }
    }
}
