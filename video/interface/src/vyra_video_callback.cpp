// The client's task "VAPI": it receives the video service's notifications, checks them and
// hands each to the one registered notification function. Everything runs on the task's one
// thread, in the order the bus delivers.

#include <cstring>

#include "video_client_internal.h"

extern "C" {
VyraVideoNotifyFunc g_vyraVideoCallBackPtr = nullptr;
}

VyraVideoNotifyFunc VideoCliNotifyFunc()
{
    return __atomic_load_n(&g_vyraVideoCallBackPtr, __ATOMIC_ACQUIRE);
}

void VideoCliSetNotifyFunc(VyraVideoNotifyFunc fn)
{
    __atomic_store_n(&g_vyraVideoCallBackPtr, fn, __ATOMIC_RELEASE);
}

namespace {

// What the registered function is given for a notification.
enum class Gives {
    kLoopRecord, // an 8-byte record {ulParam1, ulParam2}, length 8
    kParam1,     // address of ulParam1, length 4
    kParam2,     // address of ulParam2, length 4
    kParam1Body, // address of ulParam1, the body length
    kBody,       // the body and its length
    kBody80,     // the body, which must be exactly 80 bytes
    kBody12,     // the body, which must be exactly 12 bytes
};

uint32_t U32At(const void *body, uint32_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t *>(body) + off, sizeof v);
    return v;
}

// The handlers' own detail lines, written only when the body holds the fields they read.
void DetailLine(uint32_t id, const VyraVideoNorthMsgHeader *data, const void *body, uint32_t len)
{
    switch (id) {
    case VYRA_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY:
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "loop action=%u result=%u", data->ulParam1, data->ulParam2);
        break;
    case VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT:
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "Enc Resource Insufficient[%u]", data->ulParam1);
        break;
    case VYRA_VIDEO_ON_ENCODE_STATUS_NOTIFY:
        if (body != nullptr && len >= 8u) {
            VIDEO_CLI_INFO("MsgOnEncodeOverloadStatusNotify data: encStmNo-%u,rts-%u.", U32At(body, 0), U32At(body, 4));
        }
        break;
    case VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY:
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "Notify ReCreate Dec[%u]", data->ulParam2);
        break;
    case VYRA_VIDEO_ON_DECODE_DISPLAY_ERROR_NOTIFY:
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "Dec Display Abnormal channelId[%u]", data->ulParam1);
        break;
    case VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY:
        if (body != nullptr && len >= 88u) {
            VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "vo in notify port = %d, val = %d", static_cast<int>(U32At(body, 0)),
                            static_cast<int>(U32At(body, 84)));
        }
        break;
    case VYRA_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY:
        if (body != nullptr && len >= 112u) {
            VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "ddcInfo:port[%u] Width[%u] height[%u] fr[%u]", U32At(body, 0),
                            U32At(body, 100), U32At(body, 104), U32At(body, 108));
        }
        break;
    case VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY:
        if (body != nullptr && len >= 140u) {
            VIDEO_CLI_INFO("%s:vi in notify port = %u, val = %u", "MsgOnViPortPlusStateNotify", U32At(body, 0),
                           U32At(body, 136));
        }
        break;
    case VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY:
        if (body != nullptr && len >= 192u) {
            VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "VI[%d]:Width=%d, height=%d, fr=%d, portType=%d",
                            static_cast<int>(U32At(body, 0)), static_cast<int>(U32At(body, 180)),
                            static_cast<int>(U32At(body, 184)), static_cast<int>(U32At(body, 188)),
                            static_cast<int>(U32At(body, 72)));
            if (U32At(body, 72) == 16u) {
                VIDEO_CLI_INFO("net camera decoder in, stmNo is [%u], port is %u", U32At(body, 68), U32At(body, 0));
            }
        }
        break;
    case VYRA_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY:
    case VYRA_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY: {
        char portName[65];
        std::memcpy(portName, static_cast<const uint8_t *>(body) + 4, 64);
        portName[64] = '\0';
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "VI[%d]:portName[%s] isDec[%d] surfaceId[%u] dataLen[%u]",
                        static_cast<int>(U32At(body, 0)), portName, static_cast<int>(U32At(body, 68)),
                        U32At(body, 72), len);
        break;
    }
    case VYRA_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY:
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "viPort[%u] camCtrlCmd[%d] errCode[%d] dataLen[%u]", U32At(body, 0),
                        static_cast<int>(U32At(body, 4)), static_cast<int>(U32At(body, 8)), len);
        break;
    default:
        break;
    }
}

// One handler's whole behaviour. named: the handler traces and logs (the forwarders do not).
int Handle(const char *handlerName, const char *eventName, uint32_t id, Gives gives, bool silentWithoutFunc,
           VyraVideoNorthMsgHeader *data, void *body, uint32_t bodyLen)
{
    if (handlerName != nullptr) {
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "%s %s\n", handlerName, eventName);
    }
    VyraVideoNotifyFunc fn = VideoCliNotifyFunc();
    if (fn == nullptr) {
        if (silentWithoutFunc) {
            return 0;
        }
        VIDEO_CLI_ERR("%s is nullptr!", "callback");
        return 1;
    }
    if (data == nullptr) {
        VIDEO_CLI_ERR("%s is nullptr!", "jbxvMsg");
        return 1;
    }
    switch (gives) {
    case Gives::kLoopRecord: {
        DetailLine(id, data, body, bodyLen);
        uint32_t record[2] = {data->ulParam1, data->ulParam2};
        return fn(id, record, VYRA_VIDEO_LOOP_STATE_LEN);
    }
    case Gives::kParam1:
        DetailLine(id, data, body, bodyLen);
        return fn(id, &data->ulParam1, sizeof(uint32_t));
    case Gives::kParam2:
        DetailLine(id, data, body, bodyLen);
        return fn(id, &data->ulParam2, sizeof(uint32_t));
    case Gives::kParam1Body:
        return fn(id, &data->ulParam1, bodyLen);
    case Gives::kBody80:
    case Gives::kBody12: {
        uint32_t want = gives == Gives::kBody80 ? VYRA_VIDEO_DISPLAY_FRAME_LEN : VYRA_VIDEO_CAMERA_CTRL_RESULT_LEN;
        if (body == nullptr || bodyLen != want) {
            VIDEO_CLI_ERR("dataLen error");
            return 1;
        }
        DetailLine(id, data, body, bodyLen);
        return fn(id, body, want);
    }
    case Gives::kBody:
        if (handlerName == nullptr) {
            return fn(id, body, bodyLen); // forwarders pass what came, a null body included
        }
        if (body == nullptr) {
            VIDEO_CLI_ERR("%s is nullptr!", "data");
            return 1;
        }
        DetailLine(id, data, body, bodyLen);
        return fn(id, body, bodyLen);
    }
    return 1;
}

struct Entry {
    uint32_t id;
    const char *handler; // null: forwards only
    const char *event;
    Gives gives;
    bool silentWithoutFunc;
};

const Entry kTable[VYRA_VIDEO_NOTIFY_TABLE_SIZE] = {
    {0, "MsgOnLocalLoopStateNotify", "VYRA_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY", Gives::kLoopRecord, false},
    {1, "MsgOnEncResourceInsufficient", "VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT", Gives::kParam1, false},
    {2, "MsgOnEncodeOverloadStatusNotify", "VYRA_VIDEO_ON_ENCODE_STATUS_NOTIFY", Gives::kBody, false},
    {3, "MsgOnReCreateDecNotify", "VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY", Gives::kParam2, false},
    {4, "MsgOnDecodeStateNotify", "VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY", Gives::kBody, false},
    {5, nullptr, "VYRA_VIDEO_ON_IFREAME_REQUEST", Gives::kParam1Body, false},
    {6, "MsgOnWallPaperDecOkNotify", "VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY", Gives::kParam1Body, false},
    {7, "MsgOnDecDisplayAbnormalNotify", "VYRA_VIDEO_ON_DECODE_DISPLAY_ERROR_NOTIFY", Gives::kParam1, false},
    {16, nullptr, "", Gives::kBody, false},
    {17, nullptr, "", Gives::kBody, false},
    {18, nullptr, "", Gives::kBody, false},
    {31, nullptr, "", Gives::kBody, false},
    {100, "MsgOnVoPortPlugStateNotify", "VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY", Gives::kBody, true},
    {101, "MsgOnVoPortDdcInfoNotify", "VYRA_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY", Gives::kBody, true},
    {102, "MsgOnViPortPlusStateNotify", "VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY", Gives::kBody, true},
    {103, "MsgOnViPortPixelInfoNotify", "VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY", Gives::kBody, true},
    {104, nullptr, "", Gives::kBody, false},
    {105, nullptr, "VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY", Gives::kBody, false},
    {106, "MsgOnVioPortUpdateNotify", "VYRA_VIDEO_ON_VIO_PORT_UPDATE_NOTIFY", Gives::kBody, false},
    {107, "MsgOnDisplayFirstFrameNotify", "VYRA_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY", Gives::kBody80, false},
    {108, "MsgOnCameraCtrlResultNotify", "VYRA_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY", Gives::kBody12, false},
    {109, "MsgOnDisplayDestroyLinkNotify", "VYRA_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY", Gives::kBody80, false},
    {110, "MsgOnVideoAnnotationReadyNotify", "VYRA_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY", Gives::kBody, false},
    {200, nullptr, "", Gives::kBody, false},
    {201, nullptr, "", Gives::kBody, false},
    {202, nullptr, "", Gives::kBody, false},
    {203, nullptr, "", Gives::kBody, false},
    {204, nullptr, "", Gives::kBody, false},
    {205, nullptr, "", Gives::kBody, false},
    {206, "MsgOnVideoproxyDieNotify", "VYRA_VIDEO_ON_VIDEO_DIE_NOTIFY", Gives::kBody, false},
    {207, "MsgOnVideoproxyRestartNotify", "VYRA_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY", Gives::kBody, false},
    {208, "MsgOnVideoBgResourceInitReadyNotify", "VYRA_VIDEO_ON_VIDEO_CAPABILITY_UPDATE", Gives::kBody, false},
};

const Entry *Find(uint32_t id)
{
    for (const Entry &e : kTable) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

int RunEntry(uint32_t id, VyraVideoNorthMsgHeader *data, void *body, uint32_t bodyLen)
{
    const Entry *e = Find(id);
    return Handle(e->handler, e->event, e->id, e->gives, e->silentWithoutFunc, data, body, bodyLen);
}

// A name may be printed when a terminator comes before any CR or LF within its 16 characters.
bool SafeName(const char (&name)[OS_MSG_NAME_LEN])
{
    for (char c : name) {
        if (c == '\0') {
            return true;
        }
        if (c == '\r' || c == '\n') {
            return false;
        }
    }
    return false;
}

} // namespace

extern "C" {

#define VIDEO_NOTIFY_HANDLER_BODY(name, id)                                                     \
    int name(TagMsgBlock *msg, VyraVideoNorthMsgHeader *data, void *body, uint32_t bodyLen)               \
    {                                                                                           \
        (void)msg;                                                                              \
        return RunEntry((id), data, body, bodyLen);                                             \
    }
VIDEO_NOTIFY_HANDLER_BODY(MsgOnLocalLoopStateNotify, 0u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnEncResourceInsufficient, 1u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnEncodeOverloadStatusNotify, 2u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnReCreateDecNotify, 3u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnDecodeStateNotify, 4u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnWallPaperDecOkNotify, 6u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnDecDisplayAbnormalNotify, 7u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVoPortPlugStateNotify, 100u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVoPortDdcInfoNotify, 101u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnViPortPlusStateNotify, 102u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnViPortPixelInfoNotify, 103u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVioPortUpdateNotify, 106u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnDisplayFirstFrameNotify, 107u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnCameraCtrlResultNotify, 108u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnDisplayDestroyLinkNotify, 109u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVideoAnnotationReadyNotify, 110u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVideoproxyDieNotify, 206u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVideoproxyRestartNotify, 207u)
VIDEO_NOTIFY_HANDLER_BODY(MsgOnVideoBgResourceInitReadyNotify, 208u)

void VyraVideoCtrlToNorthMsg(TagMsgBlock *msg, VyraVideoNorthMsgHeader *data, void *body, uint32_t bodyLen)
{
    if (msg == nullptr) {
        VIDEO_CLI_ERR("%s is nullptr!", "inMsg");
        return;
    }
    if (data == nullptr) {
        VIDEO_CLI_ERR("%s is nullptr!", "jbxvMsg");
        return;
    }
    const bool safe = SafeName(msg->sendProcName) && SafeName(msg->sendTaskName) && SafeName(msg->recvProcName) &&
                      SafeName(msg->recvTaskName);
    if (Find(msg->msgId) == nullptr) {
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "no handle!");
        return;
    }
    (void)RunEntry(msg->msgId, data, body, bodyLen);
    if (safe) {
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO,
                        "recv video msg: type=%d, msgId=%d, sendCpuId=%d, sendProcName=%s, sendTaskName=%s\n"
                        "\trecvCpuId=%d, recvProcName=%s, recvTaskName=%s, dataLen=%d\n",
                        static_cast<int>(msg->msgType), static_cast<int>(msg->msgId), static_cast<int>(msg->sendCpuId),
                        msg->sendProcName, msg->sendTaskName, static_cast<int>(msg->recvCpuId), msg->recvProcName,
                        msg->recvTaskName, static_cast<int>(msg->dataLen));
    } else {
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "recv video msg: type=%d, msgId=%d, sendCpuId=%d, recvCpuId=%d,  dataLen=%d",
                        static_cast<int>(msg->msgType), static_cast<int>(msg->msgId), static_cast<int>(msg->sendCpuId),
                        static_cast<int>(msg->recvCpuId), static_cast<int>(msg->dataLen));
    }
}

int VyraProcDealToNorthInterfaceMsg(TagMsgBlock *msg)
{
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "##### NorthInterfaceMsg enter #####");
    if (msg == nullptr) {
        VIDEO_CLI_ERR("recv msg pstMsg is null");
        return 1;
    }
    if (msg->data == nullptr) {
        VIDEO_CLI_ERR("%s: %s is NULL!", __func__, "pstMsg->data");
        return 1;
    }
    if (msg->dataLen < VYRA_VIDEO_MSG_HEAD_LEN) {
        return 0; // too short for a header: dropped
    }
    auto *data = static_cast<VyraVideoNorthMsgHeader *>(msg->data);
    void *body = nullptr;
    uint32_t bodyLen = 0;
    if (msg->dataLen > VYRA_VIDEO_MSG_HEAD_LEN) {
        body = static_cast<uint8_t *>(msg->data) + VYRA_VIDEO_MSG_HEAD_LEN;
        bodyLen = msg->dataLen - VYRA_VIDEO_MSG_HEAD_LEN;
    }
    VyraVideoCtrlToNorthMsg(msg, data, body, bodyLen);
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "##### NorthInterfaceMsg end #####");
    return 0;
}

void logprintf(uint32_t type, const char *text)
{
    if (text == nullptr) {
        VIDEO_CLI_ERR("%s is nullptr!", "logStr");
        return;
    }
    if (type == 3u) {
        VIDEO_CLI_ERR("msg log=%s", text);
    } else {
        VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "msg log=%s", text);
    }
}

void *VyraVideoToNorthInterfaceHandler(void *info)
{
    (void)info;
    (void)OsMsgSetLogLevel(2);
    OsMsgRegLogFunc(logprintf);
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "OsMsgTaskRoutine task[%d]", 1);
    (void)OsMsgTaskRoutineByName(VYRA_VIDEO_CLIENT_TASK);
    return nullptr;
}

void CreateRecvMsgProcEntry(void)
{
    VyraVideoMsgTaskInfo info;
    std::memset(&info, 0, sizeof info);
    info.used = 1;
    std::memcpy(info.taskName, VYRA_VIDEO_CLIENT_TASK, sizeof(VYRA_VIDEO_CLIENT_TASK));
    info.handler = VyraProcDealToNorthInterfaceMsg;
    info.cpuMask = 0;
    info.priority = 0;
    info.stackSize = 0;
    // The thread does not read the description: it may end with this call.
    info.entry = VyraVideoToNorthInterfaceHandler;
    if (VyraVideoRegOneMsgTask(&info) != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("Reg One Msg Task Fail");
        return;
    }
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "VyraVideoRegOneMsgTask SUCCESS");
}

} // extern "C"
