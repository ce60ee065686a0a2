// Requests to "omRestTask": certificates, upgrade information, device information, log
// upload, TLS verify mode, and the websocket channel with its packing and unpacking.
#include <cstring>
#include <unistd.h>

#include "boundsafe.h"
#include "nms_client_internal.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"

namespace {

int SendAsync(uint32_t msgId, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    NmsFillRequest(&msg, msgId, data, len);
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        NMS_LOG_ERR("asyn send fail, msgId[%u] ret[0x%x]", msgId, ret);
        return 1;
    }
    return 0;
}

// A synchronous request whose answer is not read: 0 when a response came.
int SendSyncNoRead(uint32_t msgId, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    NmsFillRequest(&msg, msgId, data, len);
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, NmsSyncTimeout(msgId));
    if (ret != OS_MSG_OK || resp == nullptr) {
        NMS_LOG_ERR("syn send fail, msgId[%u] ret[0x%x]", msgId, ret);
        return 1;
    }
    (void)OsMsgSynRespFree(resp);
    return 0;
}

int SendPacked(uint32_t msgId, const NmsWebsocketSendDataInfo *message, bool sync)
{
    uint32_t total = 0;
    uint8_t *packed = PackNmsWebsocketSendData(message, &total);
    if (packed == nullptr) {
        NMS_LOG_ERR("PackNmsWebsocketSendData fail");
        return 1;
    }
    const int ret = sync ? SendSyncNoRead(msgId, packed, total) : SendAsync(msgId, packed, total);
    OsMemFree(packed);
    return ret;
}

}  // namespace

extern "C" void NmsFillRequest(TagMsgBlock *msg, uint32_t msgId, const void *data, uint32_t dataLen)
{
    std::memset(msg, 0, sizeof(*msg));
    msg->msgId = msgId;
    errno_t e = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), NMS_SERVER_PROC_NAME);
    if (e != EOK) {
        NMS_LOG_ERR("secure func failed, err = %d!\n", e);
    }
    e = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), NMS_SERVER_TASK_NAME);
    if (e != EOK) {
        NMS_LOG_ERR("secure func failed, err = %d!\n", e);
    }
    msg->dataLen = dataLen;
    msg->data = const_cast<void *>(data);
}

extern "C" int VyraOmNmsSetHttpsTlsVerifyMode(uint32_t mode)
{
    NMS_LOG_INFO("SetHttpsTlsVerifyMode[%u] start", mode);
    return SendSyncNoRead(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE, &mode, sizeof(mode));
}

extern "C" int VyraOmNmsGetCertificateVersion(const void *query)
{
    NMS_LOG_INFO("GetCertificateVersion enter");
    return SendAsync(NMS_MSG_GET_CERT_VERSION, query, NMS_CERT_VERSION_QUERY_LEN);
}

extern "C" int VyraOmNmsUpdateCertificate(const void *request)
{
    NMS_LOG_INFO("UpdateCertificate enter");
    return SendAsync(NMS_MSG_UPDATE_CERT, request, NMS_CERT_UPDATE_REQ_LEN);
}

extern "C" int VyraOmNmsGetUpgradeInfo(const void *query)
{
    NMS_LOG_INFO("GetUpgradeInfo enter");
    return SendAsync(NMS_MSG_GET_UPGRADE_INFO, query, NMS_UPGRADE_INFO_QUERY_LEN);
}

extern "C" int VyraOmNmsUploadDeviceInfo(const void *info)
{
    NMS_LOG_INFO("VyraOmNmsUploadDeviceInfo enter");
    return SendAsync(NMS_MSG_UPLOAD_DEVICE_INFO, info, NMS_DEVICE_INFO_LEN);
}

extern "C" int VyraOmNmsUploadLog(const void *request)
{
    if (request == nullptr) {
        NMS_LOG_ERR("info is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    const char *path = static_cast<const char *>(request);
    const size_t len = strnlen(path, NMS_UPLOAD_LOG_PATH_MAX + 1u);
    if (len == 0u || len > NMS_UPLOAD_LOG_PATH_MAX) {
        NMS_LOG_ERR("log path length %zu invalid", len);
        return VYRA_OM_NMS_ERR_PARAM;
    }
    if (OsAccess(path, F_OK) != 0) {
        NMS_LOG_ERR("log file not exist");
        return VYRA_OM_NMS_ERR_FILE_NOT_EXIST;
    }
    const char *dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strcmp(dot, ".zip") != 0) {
        NMS_LOG_ERR("log file is not a zip");
        return VYRA_OM_NMS_ERR_FILE_TYPE;
    }
    uint32_t size = 0;
    if (OsGetFileSize(path, &size) != 0 || size > NMS_UPLOAD_LOG_SIZE_MAX) {
        NMS_LOG_ERR("log file size invalid");
        return VYRA_OM_NMS_ERR_FILE_SIZE;
    }
    TagMsgBlock msg;
    NmsFillRequest(&msg, NMS_MSG_UPLOAD_LOG, request, NMS_UPLOAD_LOG_REQ_LEN);
    const uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        NMS_LOG_ERR("send msg fail %d", static_cast<int>(ret));
        return 1;
    }
    return 0;
}

extern "C" int VyraOmNmsWebsocketStartUp(const void *startInfo, uint32_t *linkId)
{
    NMS_LOG_INFO("VyraOmNmsWebsocketStartUp start");
    if (startInfo == nullptr) {
        NMS_LOG_ERR("VyraOmNmsWebsocketStartUp, info is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    if (static_cast<const uint8_t *>(startInfo)[NMS_WS_STARTUP_SERVER_ADDR_OFFSET] == 0u) {
        NMS_LOG_ERR("VyraOmNmsWebsocketStartUp, serverAddr not exist");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    if (linkId == nullptr) {
        NMS_LOG_ERR("VyraOmNmsWebsocketStartUp, linkId is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    TagMsgBlock msg;
    NmsFillRequest(&msg, NMS_MSG_WEBSOCKET_STARTUP, startInfo, NMS_WS_STARTUP_INFO_LEN);
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, NmsSyncTimeout(NMS_MSG_WEBSOCKET_STARTUP));
    if (ret != OS_MSG_OK || resp == nullptr || resp->data == nullptr || resp->dataLen < 2u * sizeof(uint32_t)) {
        NMS_LOG_ERR("syn send fail, msgId[%u] ret[0x%x]", NMS_MSG_WEBSOCKET_STARTUP, ret);
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return 1;
    }
    uint32_t words[2];
    std::memcpy(words, resp->data, sizeof(words));
    NMS_LOG_INFO("VyraOmNmsWebsocketStartUp linkId is %u", words[1]);
    NMS_LOG_INFO("VyraOmNmsWebsocketStartUp ret is %u", words[0]);
    *linkId = words[1];
    (void)OsMsgSynRespFree(resp);
    return static_cast<int>(words[0]);
}

extern "C" int VyraOmNmsWebsocketSubscribe(const NmsWebsocketSendDataInfo *message)
{
    if (message == nullptr) {
        NMS_LOG_ERR("VyraOmNmsWebsocketSubscribe, info is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    NMS_LOG_INFO("VyraOmNmsWebsocketSubscribe start, linkId is %u", message->linkId);
    return SendPacked(NMS_MSG_WEBSOCKET_SUBSCRIBE, message, true);
}

extern "C" int VyraOmNmsWebsocketUnsubscribe(const NmsWebsocketSendDataInfo *message)
{
    if (message == nullptr) {
        NMS_LOG_ERR("VyraOmNmsWebsocketUnsubscribe, info is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    NMS_LOG_INFO("VyraOmNmsWebsocketUnsubscribe start, linkId is %u", message->linkId);
    return SendPacked(NMS_MSG_WEBSOCKET_UNSUBSCRIBE, message, true);
}

extern "C" int VyraOmNmsWebsocketSendData(const NmsWebsocketSendDataInfo *message)
{
    if (message == nullptr) {
        NMS_LOG_ERR("VyraOmNmsWebsocketSendData, info is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    NMS_LOG_INFO("VyraOmNmsWebsocketSendData start, linkId is %u, type is %d", message->linkId,
                 static_cast<int>(message->type));
    if (message->linkId == 0u) {
        return VYRA_OM_NMS_ERR_PARAM;
    }
    return SendPacked(NMS_MSG_WEBSOCKET_SEND_DATA, message, false);
}

extern "C" int VyraOmNmsWebsocketDestory(uint32_t linkId)
{
    NMS_LOG_INFO("VyraOmNmsWebsocketDestory(linkId = %u) start", linkId);
    return SendSyncNoRead(NMS_MSG_WEBSOCKET_DESTROY, &linkId, sizeof(linkId));
}

extern "C" uint8_t *PackNmsWebsocketSendData(const NmsWebsocketSendDataInfo *message, uint32_t *totalLen)
{
    if (message == nullptr || totalLen == nullptr) {
        NMS_LOG_ERR("invalid param");
        return nullptr;
    }
    const uint32_t bodyLen = message->bodyLen;
    if (bodyLen != 0u && message->body == nullptr) {
        NMS_LOG_ERR("invalid param");
        return nullptr;
    }
    if (bodyLen > OS_MSG_MAX_DATA_LEN - NMS_WS_HEAD_LEN) {
        NMS_LOG_ERR("invalid param");
        return nullptr;
    }
    const uint32_t total = NMS_WS_HEAD_LEN + bodyLen;
    auto *block = static_cast<uint8_t *>(OsMemMalloc(total));
    if (block == nullptr) {
        NMS_LOG_ERR("OsMemMalloc failed");
        return nullptr;
    }
    // The head travels without the body pointer: its four bytes on the wire are zero.
    if (memcpy_s(block, total, message, NMS_WS_BODY_PTR_OFFSET) != EOK) {
        NMS_LOG_ERR("memcpy_s info failed");
        OsMemFree(block);
        return nullptr;
    }
    std::memset(block + NMS_WS_BODY_PTR_OFFSET, 0, NMS_WS_HEAD_LEN - NMS_WS_BODY_PTR_OFFSET);
    if (bodyLen != 0u && memcpy_s(block + NMS_WS_HEAD_LEN, total - NMS_WS_HEAD_LEN, message->body, bodyLen) != EOK) {
        NMS_LOG_ERR("memcpy_s body failed");
        OsMemFree(block);
        return nullptr;
    }
    *totalLen = total;
    NMS_LOG_INFO("totalLen=%u", total);
    return block;
}

extern "C" int DeserializePacket(const uint8_t *packet, uint32_t packetLen, uint32_t *linkId, uint32_t *businessType,
                                 uint8_t **message)
{
    if (packet == nullptr || linkId == nullptr || businessType == nullptr || message == nullptr) {
        NMS_LOG_ERR("DeserializePacket: invalid parameter");
        return 1;
    }
    *message = nullptr;
    // The three head words must be there before any of them is read.
    if (packetLen < NMS_WS_PACKET_HEAD_LEN) {
        NMS_LOG_ERR("DeserializePacket: invalid msgLen");
        return 1;
    }
    uint32_t msgLen = 0;
    if (memcpy_s(linkId, sizeof(*linkId), packet, sizeof(uint32_t)) != EOK) {
        NMS_LOG_ERR("DeserializePacket: memcpy_s linkId failed");
        return 1;
    }
    if (memcpy_s(businessType, sizeof(*businessType), packet + 4, sizeof(uint32_t)) != EOK) {
        NMS_LOG_ERR("DeserializePacket: memcpy_s businessType failed");
        return 1;
    }
    if (memcpy_s(&msgLen, sizeof(msgLen), packet + 8, sizeof(uint32_t)) != EOK) {
        NMS_LOG_ERR("DeserializePacket: memcpy_s msgLen failed");
        return 1;
    }
    if (msgLen == 0u || msgLen > packetLen - NMS_WS_PACKET_HEAD_LEN) {
        NMS_LOG_ERR("DeserializePacket: invalid msgLen");
        return 1;
    }
    auto *copy = static_cast<uint8_t *>(OsMemMalloc(msgLen));
    if (copy == nullptr) {
        NMS_LOG_ERR("DeserializePacket: OsMemMalloc message failed");
        return 1;
    }
    if (memcpy_s(copy, msgLen, packet + NMS_WS_PACKET_HEAD_LEN, msgLen) != EOK) {
        NMS_LOG_ERR("DeserializePacket: memcpy_s message failed");
        OsMemFree(copy);
        return 1;
    }
    *message = copy;
    return 0;
}
