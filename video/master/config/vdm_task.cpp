// Task VDM: camera-control work is posted to it and served one message at a time.
#include <pthread.h>

#include <cstring>

#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_config.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"

namespace {

struct VdmHandler {
    uint32_t id;
    void (*handler)(JBXV_S_MESSAGE *msg);
};
const VdmHandler kVdmHandlers[] = {
    {VIDEO_CAMCTRL_CAM_PLUG_IN, VyraVideoDealCamPlugMsg},
    {VIDEO_CAMCTRL_CAM_PLUG_OUT, VyraVideoDealCamPlugMsg},
    {VIDEO_CAMCTRL_CAM_PROCESS, VyraVideoDealCamCtrlProcessMsg},
    {VIDEO_CAMCTRL_CAM_SAVE_PRESET, VyraVideoDealCamSavePresetMsg},
    {VIDEO_CAMCTRL_CAM_SET_PRESET, VyraVideoDealCamSetPresetMsg},
    {VIDEO_CAMCTRL_CAM_PIXEL_INFO, VyraVideoDealCamPixelInfoMsg},
    {VIDEO_CAMCTRL_CAM_SET_PARAM, VyraVideoDealCamParamMsg},
};

}  // namespace

int JbxvVdmTask(TASK_INFO *self)
{
    (void)self;
    (void)pthread_setname_np(pthread_self(), "VDM_TASK");
    VM_LOG_INFO("----------JBXV_VDMTask Start------------\n");
    PrintVyraVideoInitTime("Vdm_Beg");
    if (JBXVScIsInit(static_cast<int>(VYRA_VIDEO_QUEUE_WAIT_POLLS)) != 0) {
        VM_LOG_ERR("JBXVScIsInit is error");
        return 0;
    }
    VyraVideoDealCamBootInit();
    VM_LOG_INFO("VyraVideoDealCamBootInit");
    VM_TRACE_INFO("----------Vdm Init OK------------\n");
    VM_LOG_INFO("----------Vdm Init OK------------\n");
    (void)VyraVideoAddInfo();
    PrintVyraVideoInitTime("Vdm_End");
    if (OsMsgTaskRoutineByName("VDM") != 0u) {
        VM_TRACE_INFO("init routine encimg fail");
    }
    VM_TRACE_INFO("exit Vdm task!.");
    VM_LOG_INFO("exit Vdm task!.");
    return 0;
}

int JbxvVdmMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    if (ParseSimpleMsg(msg, &m) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    for (const VdmHandler &h : kVdmHandlers) {
        if (h.id == m.usMsgID) {
            h.handler(&m);
            return 0;
        }
    }
    VM_TRACE_ERR("CamCtrl Recv Msg ERR!,MsgID = %u.", static_cast<uint32_t>(m.usMsgID));
    VM_LOG_ERR("CamCtrl Recv Msg ERR!,MsgID = %u.", static_cast<uint32_t>(m.usMsgID));
    return 1;
}

int VideoNotifyVdmCamCtrl(const VideoCamCtrlParam *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "param");
        return 1;
    }
    VM_TRACE_INFO("VideoCamCtrlProcess viPort[%u] cmdType[%d] presetId[%u] ", param->viPort, param->cmdType,
                  param->presetId);
    auto *ctrl = static_cast<VideoCamCtrlParam *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof(VideoCamCtrlParam), __func__, __LINE__));
    if (ctrl == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "ctrlParam");
        VM_LOG_ERR("%s is NULL!", "ctrlParam");
        return 1;
    }
    std::memcpy(ctrl, param, sizeof *ctrl);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = VIDEO_CAMCTRL_CAM_PROCESS;
    req.ulParam1 = reinterpret_cast<uintptr_t>(ctrl);
    req.ulParam2 = sizeof(VideoCamCtrlParam);
    uint32_t cpu = VyraVideoGetCpuId();
    int rc = JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VDM, req);
    if (rc != 0) {
        VM_TRACE_ERR("Send VIDEO_CAMCTRL_CAM_PROCESS FAIL! viPort[%u] cmdType[%d] presetId[%u] ret[%d]",
                     param->viPort, param->cmdType, param->presetId, rc);
        VM_LOG_ERR("Send VIDEO_CAMCTRL_CAM_PROCESS FAIL! viPort[%u] cmdType[%d] presetId[%u] ret[%d]",
                   param->viPort, param->cmdType, param->presetId, rc);
        (void)JBXV_ReturnBuffer_FuncLine(ctrl, sizeof(VideoCamCtrlParam), JBXV_BUFFER_QMSG, __func__, __LINE__);
        return 1;
    }
    VM_TRACE_INFO("Send VIDEO_CAMCTRL_CAM_PROCESS viPort[%u] cmdType[%d] presetId[%u] ret[%d]", param->viPort,
                  param->cmdType, param->presetId, rc);
    VM_LOG_INFO("Send VIDEO_CAMCTRL_CAM_PROCESS viPort[%u] cmdType[%d] presetId[%u] ret[%d]", param->viPort,
                param->cmdType, param->presetId, rc);
    return 0;
}

int VideoNotifyVdmSetCamParam(uint32_t viPort, int32_t value, int32_t mode)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = VIDEO_CAMCTRL_CAM_SET_PARAM;
    req.usSubMsgID = static_cast<uint16_t>(viPort);
    req.ulParam1 = static_cast<uint32_t>(mode);
    req.ulParam2 = static_cast<uint32_t>(value);
    uint32_t cpu = VyraVideoGetCpuId();
    if (JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VDM, req) != 0) {
        VM_TRACE_ERR("Send CAM_PARAM FAIL! viPort[%u] Mode[%d] Value[%d]", viPort, mode, value);
        VM_LOG_ERR("Send CAM_PARAM FAIL! viPort[%u] Mode[%d] Value[%d]", viPort, mode, value);
        return 1;
    }
    VM_TRACE_INFO("Send VIDEO_CAMCTRL_CAM_SET_PARAM viPort[%u] Mode[%d] Value[%d]", viPort, mode, value);
    VM_LOG_INFO("Send VIDEO_CAMCTRL_CAM_SET_PARAM viPort[%u] Mode[%d] Value[%d]", viPort, mode, value);
    return 0;
}
