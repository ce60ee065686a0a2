/*
 * Large request data through shared memory: message 24 creates a named block for a client, and
 * the request that names it later claims it exactly once.
 */
#include <openssl/crypto.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "cert_frame.h"
#include "cert_shm.h"

namespace cert {
namespace {

/* Blocks created for clients, by actual name, and the order they were created in. */
struct PendingBlocks {
    // Held for each access to the two containers below, which have to change together.
    std::mutex mu;
    std::map<std::string, OsShmInfo> byName;
    std::deque<std::string> order;
};

// The function-local static is built on first use, and C++ runs that construction once even when
// several threads arrive together.
PendingBlocks &Pending()
{
    static PendingBlocks pending;
    return pending;
}

// The wipe comes before the free, while the memory can still be reached; OPENSSL_cleanse, unlike a
// plain memset, is not optimized away. The struct itself is left as it was, so a caller that keeps
// it must clear it, as CertShmRelease does.
void CleanseAndFree(OsShmInfo *info)
{
    if (info->addr != nullptr && info->size != 0u) {
        OPENSSL_cleanse(info->addr, info->size);
    }
    (void)OsSharememFree(info);
}

/* Holds the block under its name; the oldest block goes when the map is full. */
void Remember(const OsShmInfo &info)
{
    PendingBlocks &p = Pending();
    // A copy of the evicted block, so that logging, wiping and freeing happen after the lock is
    // dropped.
    OsShmInfo evicted{};
    bool evict = false;
    {
        std::lock_guard<std::mutex> lock(p.mu);
        // Checked before the insert, so one old block makes room for one new: with
        // CERT_SHM_PENDING_MAX blocks waiting, the next create drops the front of the order.
        if (p.byName.size() >= CERT_SHM_PENDING_MAX && !p.order.empty()) {
            auto it = p.byName.find(p.order.front());
            if (it != p.byName.end()) {
                evicted = it->second;
                evict = true;
                p.byName.erase(it);
            }
            p.order.pop_front();
        }
        p.byName[info.name] = info;
        p.order.emplace_back(info.name);
    }
    if (evict) {
        CERT_SRV_LOG(CERT_SRV_ERR, "share mem %s never claimed, freed", evicted.name);
        CleanseAndFree(&evicted);
    }
}

// Lookup and erase share one lock, so of two requests naming the same block one gets it and the
// other gets false. On success the caller owns the block; on false, out is untouched.
bool Claim(const char *name, OsShmInfo *out)
{
    PendingBlocks &p = Pending();
    std::lock_guard<std::mutex> lock(p.mu);
    auto it = p.byName.find(name);
    if (it == p.byName.end()) {
        return false;
    }
    *out = it->second;
    p.byName.erase(it);
    // A name left in the order would later spend an eviction on a block that is already gone, and
    // the map would grow past its limit.
    for (auto o = p.order.begin(); o != p.order.end(); ++o) {
        if (*o == name) {
            p.order.erase(o);
            break;
        }
    }
    return true;
}

}  // namespace

uint32_t ParseCreateShmRequest(const TagMsgBlock *msg, char name[CERT_SHM_REQ_NAME_LEN], uint32_t *size)
{
    if (msg->data == nullptr || msg->dataLen == 0u || msg->paramNum == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "MsgCreateShareMem:msg err %u|%u", msg->dataLen, msg->paramNum);
        return 1u;
    }
    // The name is at most the data length; it must leave room for its NUL in the request buffer.
    const auto *text = static_cast<const char *>(msg->data);
    // The search stops at dataLen, so the text needs no NUL of its own: "abc" sent with dataLen 3,
    // or with its NUL and dataLen 4, gives len 3 both times.
    const size_t len = strnlen(text, msg->dataLen);
    if (len == 0u || len >= CERT_SHM_REQ_NAME_LEN) {
        CERT_SRV_LOG(CERT_SRV_ERR, "create shareMem: memcpy_s failed: %d, %s|%u", -1, "name", msg->dataLen);
        return 1u;
    }
    std::memcpy(name, text, len);
    name[len] = '\0';
    // A block is the asked size and one byte more; the client never asks beyond its largest
    // request (an import of the largest certificate with the largest key).
    if (msg->params[0] > CERT_SHM_BLOCK_MAX) {
        CERT_SRV_LOG(CERT_SRV_ERR, "create shareMem: OsSharememCreate fail %d, len %d", -1,
                     static_cast<int>(msg->params[0]));
        return 1u;
    }
    *size = msg->params[0] + 1u;
    return 0u;
}

uint32_t ParseShmNameRequest(const TagMsgBlock *msg, char name[CERT_SHM_NAME_LEN])
{
    if (msg->dataLen == 0u || msg->dataLen > CERT_SHM_NAME_LEN || msg->data == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "share mem name error");
        return 1u;
    }
    const auto *text = static_cast<const char *>(msg->data);
    // Unlike in the create request, the NUL must be the last data byte: "blk" has to come with
    // dataLen 4. This makes the copied name a terminated string for Claim and the log.
    if (text[msg->dataLen - 1u] != '\0') {
        CERT_SRV_LOG(CERT_SRV_ERR, "share mem name error");
        return 1u;
    }
    std::memcpy(name, text, msg->dataLen);
    return 0u;
}

void MsgCreateShareMem(TagMsgBlock *msg)
{
    char reqName[CERT_SHM_REQ_NAME_LEN] = {0};
    uint32_t size = 0;
    if (ParseCreateShmRequest(msg, reqName, &size) != 0u) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    OsShmReq req{};
    std::memcpy(req.name, reqName, sizeof(req.name));
    req.size = size;
    OsShmInfo info{};
    int ret = OsSharememCreate(&req, &info);
    // A success code without an address counts as a failure too, so Remember gets no block that
    // lacks memory.
    if (ret != 0 || info.addr == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "create shareMem: OsSharememCreate fail %d, len %d", ret, static_cast<int>(size));
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    const uint32_t nameLen = static_cast<uint32_t>(strnlen(info.name, sizeof(info.name)));
    // Registered before the reply goes out, since the client may name the block as soon as it has
    // the answer, and Claim must find it then.
    Remember(info);
    CertSendRspData(msg, CERT_OK, reinterpret_cast<const uint8_t *>(info.name), nameLen);
    CERT_SRV_LOG(CERT_SRV_INFO, "create shareMem success %s|%s", reqName, info.name);
}

// Gives one view for both transports: out points into msg itself or into the claimed block. It is
// therefore usable only while msg lives, or until CertShmRelease is called on shm, which the
// caller does after a return of 0.
uint32_t CertGetMsgData(const TagMsgBlock *msg, OsShmInfo *shm, CertRequestData *out)
{
    // Zeroed first, so that a release after inline data does nothing: CertShmRelease returns on a
    // null address.
    std::memset(shm, 0, sizeof(*shm));
    if (msg->paramNum == 0u || msg->data == nullptr || msg->dataLen == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "MsgGetSrvCertId:msg type null");
        return 1u;
    }
    out->data = static_cast<const uint8_t *>(msg->data);
    out->len = msg->dataLen;
    if (msg->params[0] != CERT_MSG_TYPE_SHM) {
        return 0u;
    }
    char name[CERT_SHM_NAME_LEN] = {0};
    if (ParseShmNameRequest(msg, name) != 0u) {
        return 1u;
    }
    if (!Claim(name, shm)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get share mem fail:%s", name);
        return 1u;
    }
    out->data = static_cast<const uint8_t *>(shm->addr);
    out->len = shm->size;
    if (out->data == nullptr || out->len == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "share certBuf null");
        CertShmRelease(shm);
        return 1u;
    }
    return 0u;
}

uint32_t CertGetMsgDataString(const TagMsgBlock *msg, std::string *out)
{
    OsShmInfo shm{};
    CertRequestData data;
    if (CertGetMsgData(msg, &shm, &data) != 0u) {
        return 1u;
    }
    // Copied before the release, because data still points into the block.
    out->assign(reinterpret_cast<const char *>(data.data), data.len);
    CertShmRelease(&shm);
    return 0u;
}

void CertShmRelease(OsShmInfo *shm)
{
    if (shm->addr == nullptr) {
        return;
    }
    CleanseAndFree(shm);
    // With the address cleared, a second release is a no-op instead of a double free.
    std::memset(shm, 0, sizeof(*shm));
}

uint32_t CertShmPendingCount()
{
    PendingBlocks &p = Pending();
    std::lock_guard<std::mutex> lock(p.mu);
    return static_cast<uint32_t>(p.byName.size());
}

}  // namespace cert

namespace cert {

void CertShmFreePending()
{
    PendingBlocks &p = Pending();
    std::map<std::string, OsShmInfo> blocks;
    {
        // The swap empties the store at once and keeps the lock short; the wiping runs on the
        // local map. Blocks already claimed are not in it and stay with their owners.
        std::lock_guard<std::mutex> lock(p.mu);
        blocks.swap(p.byName);
        p.order.clear();
    }
    for (auto &kv : blocks) {
        CleanseAndFree(&kv.second);
    }
}

}  // namespace cert
