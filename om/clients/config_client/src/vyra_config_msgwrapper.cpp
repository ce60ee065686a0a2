// Large payloads of the configuration messages: a payload the bus cannot carry travels in a
// named shared-memory block whose name is sent instead, with the header's paramNum as flag.
//
// Sender and receiver live in one process and share this library, so the library keeps the
// sender's own mapping of every block it created until the receiver releases its mapping;
// then both go together and the block is released once. Each converting thread gets its own
// name buffer, so concurrent large sends never hand out each other's block names.
#include <cstring>
#include <mutex>
#include <vector>

#include "boundsafe.h"
#include "config_client_internal.h"

namespace {

std::mutex g_shmLock;
char g_namePrefix[OS_SHM_PREFIX_LEN] = {0};
// The name of the block that carried the last large payload sent.
char g_sharedMem[VYRA_OM_CONFIG_SHM_NAME_LEN] = {0};
// Creator mappings waiting for their receiver to release the block.
std::vector<OsShmInfo> g_sentBlocks;

thread_local char t_blockName[VYRA_OM_CONFIG_SHM_NAME_LEN];

void CurrentPrefix(char *out)
{
    {
        std::lock_guard<std::mutex> guard(g_shmLock);
        if (g_namePrefix[0] != '\0') {
            std::memcpy(out, g_namePrefix, OS_SHM_PREFIX_LEN);
            return;
        }
    }
    // No prefix set yet: the bus's process name names the blocks.
    char proc[OS_MSG_NAME_LEN] = {0};
    if (OsMsgGetProcName(proc, sizeof(proc)) == 0u && proc[0] != '\0') {
        proc[OS_MSG_NAME_LEN - 1u] = '\0';
        (void)strcpy_s(out, OS_SHM_PREFIX_LEN, proc);
        return;
    }
    (void)strcpy_s(out, OS_SHM_PREFIX_LEN, "config");
}

// Whether the named block is one this library created for a large payload of `declared`
// bytes and whose receiver has not released it yet: the only blocks a message may name.
bool IsPendingBlock(const char *name, uint32_t declared)
{
    std::lock_guard<std::mutex> guard(g_shmLock);
    for (const OsShmInfo &sent : g_sentBlocks) {
        if (strncmp(sent.name, name, sizeof(sent.name)) == 0) {
            return sent.size == declared;
        }
    }
    return false;
}

// Takes the creator mapping of the named block out of the list; true when there was one.
bool TakeSentBlock(const char *name, OsShmInfo *out)
{
    std::lock_guard<std::mutex> guard(g_shmLock);
    for (auto it = g_sentBlocks.begin(); it != g_sentBlocks.end(); ++it) {
        if (strncmp(it->name, name, sizeof(it->name)) == 0) {
            *out = *it;
            g_sentBlocks.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" void SetProcName(const char *name)
{
    if (name == nullptr) {
        CFG_LOG_GENERAL(1, "SetProcName param is null");
        return;
    }
    std::lock_guard<std::mutex> guard(g_shmLock);
    if (strncpy_s(g_namePrefix, sizeof(g_namePrefix), name, sizeof(g_namePrefix) - 1u) != 0) {
        CFG_LOG_GENERAL(1, "SetProcName: name too long");
        g_namePrefix[0] = '\0';
    }
}

extern "C" int ConvertData(TagMsgBlock *msg, void **data, uint32_t *len)
{
    if (msg == nullptr || data == nullptr || len == nullptr || *data == nullptr) {
        CFG_LOG_GENERAL(1, "ConvertData param is null");
        return -1;
    }
    if (*len < VYRA_OM_CONFIG_SHM_THRESHOLD) {
        return 0;
    }
    msg->paramNum = 1;
    // The one parameter word in use declares the payload's length; the receiver maps the
    // block only when its size is that length.
    msg->params[0] = *len;
    OsShmReq req;
    std::memset(&req, 0, sizeof(req));
    CurrentPrefix(req.name);
    req.size = *len;
    OsShmInfo info;
    std::memset(&info, 0, sizeof(info));
    const int ret = OsSharememCreate(&req, &info);
    if (ret != 0) {
        CFG_LOG_GENERAL(1, "OsSharememCreate failed: %d", ret);
        return ret;
    }
    const int copyRet = memcpy_s(info.addr, info.size, *data, *len);
    if (copyRet != 0) {
        CFG_LOG_GENERAL(1, "ConvertData: memcpy_s failed, %d", copyRet);
        (void)OsSharememFree(&info);
        return copyRet;
    }
    info.name[sizeof(info.name) - 1u] = '\0';
    {
        std::lock_guard<std::mutex> guard(g_shmLock);
        g_sentBlocks.push_back(info);
        std::memcpy(g_sharedMem, info.name, sizeof(g_sharedMem));
    }
    std::memcpy(t_blockName, info.name, sizeof(t_blockName));
    *data = t_blockName;
    *len = static_cast<uint32_t>(strlen(t_blockName) + 1u);
    return 0;
}

extern "C" int ConvertMsgData(TagMsgBlock *msg, void *data, uint32_t len)
{
    if (msg == nullptr) {
        CFG_LOG_GENERAL(1, "ConvertMsgData param is null");
        return -1;
    }
    if (len >= VYRA_OM_CONFIG_SHM_THRESHOLD) {
        msg->paramNum = 1;
        const int ret = ConvertData(msg, &data, &len);
        if (ret != 0) {
            return ret;
        }
    } else {
        msg->paramNum = 0;
    }
    msg->data = data;
    msg->dataLen = (data == nullptr) ? 0u : len;
    return 0;
}

extern "C" int GetMsgData(const TagMsgBlock *msg, OsShmInfo *desc)
{
    if (msg == nullptr || desc == nullptr) {
        CFG_LOG_GENERAL(1, "GetMsgData param is null");
        return -1;
    }
    std::memset(desc, 0, sizeof(*desc));
    if (msg->paramNum != 1u) {
        desc->addr = msg->data;
        desc->size = msg->dataLen;
        return 0;
    }
    // The data names the block; it must be a NUL-terminated name that fits a name field.
    const char *name = static_cast<const char *>(msg->data);
    if (name == nullptr || msg->dataLen == 0u || msg->dataLen > VYRA_OM_CONFIG_SHM_NAME_LEN ||
        strnlen(name, msg->dataLen) >= msg->dataLen) {
        CFG_LOG_GENERAL(1, "OsSharememGetHandle failed: %d,(%d)", -1, static_cast<int>(msg->dataLen));
        return -1;
    }
    // Only a block this library made for a large payload of the declared length is read as
    // one: another component's block (or a forged name) is never mapped or read.
    const uint32_t declared = msg->params[0];
    if (declared < VYRA_OM_CONFIG_SHM_THRESHOLD || !IsPendingBlock(name, declared)) {
        CFG_LOG_GENERAL(1, "GetMsgData: block %s is not a payload block of %u bytes", name, declared);
        return -1;
    }
    const int ret = OsSharememGetHandle(name, desc);
    if (ret != 0) {
        CFG_LOG_GENERAL(1, "OsSharememGetHandle failed: %d,(%d)", ret, static_cast<int>(msg->dataLen));
        return ret;
    }
    if (desc->size != declared) {
        CFG_LOG_GENERAL(1, "GetMsgData: block %s holds %u bytes, %u declared", name, desc->size, declared);
        (void)OsSharememFree(desc);
        std::memset(desc, 0, sizeof(*desc));
        return -1;
    }
    const int copyRet = strcpy_s(desc->name, sizeof(desc->name), name);
    if (copyRet != 0) {
        CFG_LOG_GENERAL(1, "GetMsgData:failed msg->data, %d", copyRet);
        (void)OsSharememFree(desc);
        return copyRet;
    }
    return 0;
}

extern "C" int FreeMsgData(OsShmInfo *desc)
{
    if (desc == nullptr) {
        CFG_LOG_GENERAL(1, "FreeMsgData param is null");
        return -1;
    }
    // A described payload that travelled in the message has no name and nothing to release;
    // every block GetMsgData mapped is released whatever its size.
    if (desc->name[0] == '\0') {
        return 0;
    }
    char name[VYRA_OM_CONFIG_SHM_NAME_LEN];
    std::memcpy(name, desc->name, sizeof(name));
    name[sizeof(name) - 1u] = '\0';
    OsShmInfo creator;
    const bool haveCreator = TakeSentBlock(name, &creator);
    if (haveCreator && creator.addr == desc->addr) {
        // The sender releases its own block: there is one mapping only.
    } else if (haveCreator) {
        if (OsSharememFree(&creator) != 0) {
            CFG_LOG_GENERAL(1, "OsSharememFree failed:%d", -1);
        }
    }
    const int ret = OsSharememFree(desc);
    if (ret != 0) {
        CFG_LOG_GENERAL(1, "OsSharememFree failed:%d", ret);
        return ret;
    }
    desc->name[0] = '\0'; // a second release finds nothing to do
    return 0;
}

extern "C" void ConfigReleaseSentBlock(const char *name)
{
    if (name == nullptr) {
        return;
    }
    OsShmInfo creator;
    if (TakeSentBlock(name, &creator) && OsSharememFree(&creator) != 0) {
        CFG_LOG_GENERAL(1, "OsSharememFree failed:%d", -1);
    }
}

extern "C" int ResMsg(const TagMsgBlock *request, const void *data, uint32_t len, uint32_t *result)
{
    if (request == nullptr || data == nullptr) {
        CFG_LOG_GENERAL(1, "ResMsg param is null");
        return -1;
    }
    // The answer travels on a copy, so the flag describes this payload and not the request's.
    TagMsgBlock resp = *request;
    const int ret = ConvertMsgData(&resp, const_cast<void *>(data), len);
    if (ret != 0) {
        return ret;
    }
    const uint32_t sendRet = OsMsgSynSendResp(&resp, resp.data, resp.dataLen);
    if (sendRet != 0u && resp.paramNum == 1u) {
        ConfigReleaseSentBlock(static_cast<const char *>(resp.data));
    }
    if (result != nullptr) {
        *result = sendRet;
    }
    return 0;
}

extern "C" uint32_t ConfigClientSeamPendingBlocks(void)
{
    std::lock_guard<std::mutex> guard(g_shmLock);
    return static_cast<uint32_t>(g_sentBlocks.size());
}
