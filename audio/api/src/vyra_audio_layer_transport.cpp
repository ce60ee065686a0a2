/*
 * The layer's transport for the requests: posting plain and data messages to the service, the
 * synchronous request with its exact reply size, and posting to the layer task itself.
 */
#include <cstring>

#include "audio_api_internal.h"

#define AUD_API_MODULE "vyra_audio_layer"

/* ---- Transport ------------------------------------------------------------------------------------- */

uint32_t AudLayerTransferMsg2Master(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "msg");
        return 1;
    }
    const uint32_t ret =
        AudApiAsynTransferMasterMsg(AudGetLayerInfo()->masterCpuId.load(), msg->udwTaskID, TASKIDX_AUDIOCTRL, msg, 0);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[0x%x] To AudLayer Failed! Ret[0x%x]", msg->uwMsgID, ret);
        return 1;
    }
    return 0;
}

uint32_t AudLayerTransferDataMsg2Master(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "msg");
        return 1;
    }
    const uint32_t ret =
        AudApiAsynTransferMasterMsg(AudGetLayerInfo()->masterCpuId.load(), msg->udwTaskID, TASKIDX_AUDIOCTRL, msg, 1);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[%d] To AudLayer Failed! Ret[0x%x]", msg->uwMsgID, ret);
    }
    return ret;
}

uint32_t AudLayerBroadCastDataMsg(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "msg");
        return 1;
    }
    const uint32_t ret = AudApiAsynTransferMasterMsg(AudApiGetLocalCpuId(), msg->udwTaskID, TASKIDX_AUDIOCTRL, msg, 1);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[%d] To AudLayer Failed! Ret[0x%x]", msg->uwMsgID, ret);
        return 1;
    }
    return 0;
}

uint32_t AudLayerTransferSynMsg2Master(const AudSerMsg *msg, TagMsgBlock **reply)
{
    if (msg == nullptr || reply == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, msg == nullptr ? "msg" : "respPtr");
        return 1;
    }
    const uint32_t ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDIOCTRL, msg, reply, 0);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send SyncMsg[0x%x] To Audio Master Failed! Ret[0x%x]", msg->uwMsgID, ret);
    }
    return ret;
}

uint32_t AudLayerGetSyncMsgRespData(const AudSerMsg *msg, void *buffer, uint32_t length)
{
    if (msg == nullptr || buffer == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, msg == nullptr ? "msg" : "buf");
        return 1;
    }
    if (length == 0u) {
        return 1;
    }
    TagMsgBlock *reply = nullptr;
    if (AudLayerTransferSynMsg2Master(msg, &reply) != 0u || reply == nullptr) {
        return 1;
    }
    uint32_t ret = 1;
    if (reply->data != nullptr && reply->dataLen == length) {
        memcpy(buffer, reply->data, length);
        ret = 0;
    }
    (void)OsMsgSynRespFree(reply);
    return ret;
}

uint32_t AudLayerTransferDataMsg2Layer(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "msg");
        return 1;
    }
    char name[AUD_LAYER_PROC_NAME_LEN] = {0};
    const uint32_t got = AudLayerGetProcName(name, sizeof(name));
    if (got != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "AudLayerTransferDataMsg2Layer, Get Proc Name Failed, ret[%d]",
                    static_cast<int>(got));
        return 1;
    }
    const uint32_t ret = AudApiAsynTransferLayerMsg(AudApiGetLocalCpuId(), name, TASKIDX_AUDLAYER, msg, 1);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Data Msg[0x%x] To AudLayer Failed! Ret[0x%x]", msg->uwMsgID, ret);
        return 1;
    }
    return 0;
}

void AudLayerFreeEventMem(void *buffer)
{
    AudioMemFree(buffer, AUD_API_MODULE, __LINE__);
}
