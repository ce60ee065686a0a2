/*
 * Stream data transfer: the client's attachment to the service's shared queue map, the table
 * of transfer streams with their queue and buffer pool, and the buffer operations on them.
 */
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "media_client_internal.h"
#include "media_json.h"
#include "vyra_os_queue.h"

namespace {

constexpr uint32_t kTableSize = 16u;
constexpr uint32_t kInfoLen = 256u;
constexpr uint32_t kPoolTextLen = 1024u;

struct TransferState {
    std::mutex lock;  // guards table and serverName
    MediaCliTransferSlot table[kTableSize] = {};
    std::string serverName;
};

TransferState &State()
{
    static TransferState *state = new TransferState;  // used by media threads until the process ends
    return *state;
}

using Handler = int (*)(uint32_t streamId, uint32_t queueId, VyraMediaStreamBufferOpt &opt);

int AllocOne(uint32_t streamId, uint32_t queueId, VyraMediaStreamBufferOpt &opt)
{
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(queueId, 1u);
    if (buf == nullptr) {
        char text[kPoolTextLen] = {0};
        (void)OsShmAdvancedPrintBufferPool(queueId, text, sizeof(text));
        MEDIA_CLI_INFO("buffer state %s", text);
        MEDIA_CLI_ERR("stream %#x queue %#x OsShmAdvancedMemAllocBuffer Failed", streamId, queueId);
        return -1;
    }
    opt.buffers[0] = buf;
    opt.count = 1;
    return 0;
}

int FreeBuffers(uint32_t streamId, uint32_t queueId, VyraMediaStreamBufferOpt &opt)
{
    int32_t count = opt.count < static_cast<int32_t>(VYRA_MEDIA_TRANSFER_MAX_BUFFERS)
                        ? opt.count
                        : static_cast<int32_t>(VYRA_MEDIA_TRANSFER_MAX_BUFFERS);
    for (int32_t i = 0; i < count; ++i) {
        if (OsShmAdvancedMemFreeBuffer(opt.buffers[i]) != 0) {
            MEDIA_CLI_ERR("stream %#x queue %#x OsShmAdvancedMemFreeBuffer Failed", streamId, queueId);
            return -1;
        }
    }
    return 0;
}

int WriteBuffers(uint32_t streamId, uint32_t queueId, VyraMediaStreamBufferOpt &opt)
{
    if (opt.count > static_cast<int32_t>(VYRA_MEDIA_TRANSFER_MAX_BUFFERS)) {
        MEDIA_CLI_ERR("stream %#x queue %#x write count %d out of range", streamId, queueId, opt.count);
        return -1;
    }
    if (opt.count <= 0) {
        return 0;
    }
    uint32_t count = static_cast<uint32_t>(opt.count);
    int ret = OsShmAdvancedWriteBulkQueue(queueId, opt.buffers, count);
    if (ret != 0) {
        MEDIA_CLI_ERR("stream %#x queue %#x OsShmAdvancedWriteBulkQueue error %u", streamId, queueId,
                      static_cast<uint32_t>(ret));
        // The queue kept none of them: give them back to their pool so that it cannot starve.
        (void)OsShmAdvancedMemFreeBulk(opt.buffers, count);
    }
    return 0;
}

int ReadBuffers(uint32_t, uint32_t queueId, VyraMediaStreamBufferOpt &opt)
{
    uint32_t count = opt.count >= 1 && opt.count <= static_cast<int32_t>(VYRA_MEDIA_TRANSFER_MAX_BUFFERS)
                         ? static_cast<uint32_t>(opt.count)
                         : VYRA_MEDIA_TRANSFER_MAX_BUFFERS;
    uint32_t got = OsShmAdvancedReadBulkQueue(queueId, static_cast<uint8_t>(opt.wait), opt.buffers, count);
    opt.count = static_cast<int32_t>(got);
    return 0;
}

const std::unordered_map<uint32_t, Handler> &Operations()
{
    static const std::unordered_map<uint32_t, Handler> ops = {
        {VYRA_MEDIA_TRANSFER_ALLOC, AllocOne},
        {VYRA_MEDIA_TRANSFER_FREE, FreeBuffers},
        {VYRA_MEDIA_TRANSFER_WRITE, WriteBuffers},
        {VYRA_MEDIA_TRANSFER_READ, ReadBuffers},
    };
    return ops;
}
// Filled when the library is loaded, before any call.
const bool g_opsBuilt = (Operations(), true);

// The queue and pool of a stream from its transfer information; queue 0 when it has none.
void ReadTransferInfo(uint32_t streamId, uint32_t &queueId, uint32_t &poolId)
{
    queueId = 0u;
    poolId = 0u;
    // One byte beyond the 256 the service may fill keeps the text terminated.
    char info[kInfoLen + 1u] = {0};
    if (VyraMediaStreamGetParam(streamId, VYRA_MEDIA_DEVICE_TRANSFER, info, kInfoLen) != 0) {
        MEDIA_CLI_ERR("get transfer info failed");
        return;
    }
    MediaJson json;
    if (GetJsonValue(std::string(info, strnlen(info, sizeof(info))), json) != 0) {
        MEDIA_CLI_ERR("parse json failed!");
        return;
    }
    if (json.IsMember("queueId")) {
        queueId = json["queueId"].AsUInt();
    }
    if (json.IsMember("bufferPoolId")) {
        poolId = json["bufferPoolId"].AsUInt();
    }
}

bool ReadServerName(std::string &name)
{
    char info[kInfoLen + 1u] = {0};
    if (VyraMediaGetDevicesInfo(VYRA_MEDIA_DEVICE_TRANSFER, info, kInfoLen) != 0) {
        MEDIA_CLI_ERR("get serverNameParam failed!");
        return false;
    }
    MediaJson json;
    if (GetJsonValue(std::string(info, strnlen(info, sizeof(info))), json) != 0) {
        MEDIA_CLI_ERR("GetJsonValue failed, %s", info);
        return false;
    }
    name = json["typeName"].AsString();
    if (name.empty()) {
        MEDIA_CLI_ERR("Get server name failed!");
        return false;
    }
    return true;
}

}  // namespace

void MediaCliTransferAttach()
{
    (void)g_opsBuilt;
    std::string name;
    if (!ReadServerName(name)) {
        MEDIA_CLI_ERR("get server name error");
        return;
    }
    TransferState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.serverName.empty()) {
        if (OsShmAdvancedQueueClientInit(name.c_str()) == 0) {
            MEDIA_CLI_INFO("init client succeed, server name %s", name.c_str());
            state.serverName = name;
        } else {
            MEDIA_CLI_ERR("init client error, server name %s", name.c_str());
        }
        return;
    }
    if (state.serverName == name) {
        return;
    }
    for (MediaCliTransferSlot &slot : state.table) {
        MEDIA_CLI_INFO("Reset streamId[%#x] queueId[%#x].", slot.streamId, slot.queueId);
        slot.streamId = 0u;
        slot.queueId = 0u;
    }
    if (OsShmAdvancedQueueDeinit(state.serverName.c_str()) != 0) {
        MEDIA_CLI_ERR("deinit client error, old server name %s, new server name %s", state.serverName.c_str(),
                      name.c_str());
    }
    if (OsShmAdvancedQueueClientInit(name.c_str()) == 0) {
        MEDIA_CLI_INFO("init client succeed, old server name %s, new server name %s", state.serverName.c_str(),
                       name.c_str());
        state.serverName = name;
    } else {
        MEDIA_CLI_ERR("init client error, server name %s", name.c_str());
    }
}

void MediaCliTransferCleanup(uint32_t streamId)
{
    TransferState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (MediaCliTransferSlot &slot : state.table) {
        if (slot.streamId != streamId) {
            continue;
        }
        (void)OsShmAdvancedDestroyQueue(slot.queueId, MEDIA_CTL_CLIENT_TASK_NAME);
        slot.streamId = 0u;
        slot.queueId = 0u;
        if (slot.bufferPoolId != 0u) {
            uint32_t users = 0u;
            for (const MediaCliTransferSlot &other : state.table) {
                users += other.bufferPoolId == slot.bufferPoolId ? 1u : 0u;
            }
            if (users == 1u) {
                (void)OsShmAdvancedDestroyQueue(slot.bufferPoolId, MEDIA_CTL_CLIENT_TASK_NAME);
            }
            slot.bufferPoolId = 0u;
        }
        return;
    }
}

extern "C" int VyraMediaStreamTransfer(uint32_t streamId, uint32_t unused, VyraMediaStreamBufferOpt *opt)
{
    (void)unused;
    if (opt == nullptr) {
        MEDIA_CLI_ERR("param is NULL");
        return -1;
    }
    TransferState &state = State();
    uint32_t queueId = 0u;
    {
        std::unique_lock<std::mutex> guard(state.lock);
        bool found = false;
        for (const MediaCliTransferSlot &slot : state.table) {
            if (slot.streamId == streamId) {
                queueId = slot.queueId;
                found = true;
                break;
            }
        }
        if (!found) {
            uint32_t freeIndex = kTableSize;
            for (uint32_t i = kTableSize; i > 0u; --i) {
                if (state.table[i - 1u].streamId == 0u) {
                    freeIndex = i - 1u;
                    break;
                }
            }
            uint32_t poolId = 0u;
            ReadTransferInfo(streamId, queueId, poolId);
            if (queueId == 0u) {
                guard.unlock();
                MEDIA_CLI_ERR("invalid queueId with stream %#x", streamId);
                MEDIA_CLI_ERR("QueryQueueIdByStreamId %#x failed", streamId);
                return -1;
            }
            if (freeIndex < kTableSize) {
                state.table[freeIndex] = {streamId, queueId, poolId};
                (void)OsShmAdvancedInitQueue(queueId, MEDIA_CTL_CLIENT_TASK_NAME);
                (void)OsShmAdvancedInitQueue(poolId, MEDIA_CTL_CLIENT_TASK_NAME);
            }
        }
    }
    auto it = Operations().find(opt->op);
    if (it == Operations().end()) {
        MEDIA_CLI_ERR("not support");
        return -1;
    }
    return it->second(streamId, queueId, *opt);
}

MediaCliTransferSlot MediaCliTransferEntry(uint32_t index)
{
    TransferState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return index < kTableSize ? state.table[index] : MediaCliTransferSlot{};
}

std::string MediaCliTransferServerName()
{
    TransferState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.serverName;
}

void MediaCliTransferResetForTest()
{
    TransferState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (MediaCliTransferSlot &slot : state.table) {
        slot = MediaCliTransferSlot{};
    }
    state.serverName.clear();
}
