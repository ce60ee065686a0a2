// Messages from other components as the two tasks receive them: any id, any sender, any body
// length. The input is a sequence of messages, each: id index, flags, u16 body length, body
// (flags bit 0: a foreign sender; bit 1: the body padded with zeros to the full record or
// batch; bit 2: to the registration task). After every message the store's rings, the module
// registry, the custom logs and the files on disk must still be consistent.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plog_test_env.h"
#include "vyra_os_thread.h"

using namespace plogtest;

namespace {

const uint32_t kIds[] = {0x11101u, 0x1110Au, 0x11102u, 0x11103u, 0x11104u, 0x11105u, 0x1110Bu,
                         0x11106u, 0x11107u, 0x11108u, 0x11109u, 0x1110Cu, 0x1110Du, 0x1110Eu,
                         0x1110Fu, 0x11110u, 0x11111u, 0x11112u, 0x11113u, 0x11114u, 0x11115u,
                         0x11116u, 0u,       0xFFFFFFFFu};
const char *const kConfigured[] = {"AppService.log", "slave.log", "noext"};

void Check(bool ok, const char *what)
{
    FuzzCheck(ok, "om_log_msg_fuzz", what);
}

PlogConfig g_cfg;

void StartService()
{
    ResetService();
    PlogSetPrintLevel(0);
    Check(ModuleListInit() == 0u && CreateLogServerInit() == 0u, "registries");
    g_cfg = MakeConfig(8192, 262144, 3);  // small rings: they fill and wrap within one input
    for (size_t i = 0; i < sizeof(kConfigured) / sizeof(kConfigured[0]); ++i) {
        CreateLogConfig &m = g_cfg.astModuleCfg[i];
        strcpy(m.name, kConfigured[i]);
        m.maxSize = 512;
        m.fileNum = 2;
        m.fileSize = 524288;
    }
    MakeTypeDirs(g_cfg);
    Check(VQSP_LOG_Config(&g_cfg) == 0u && LogBaseInit(1) == 0u, "store");
}

bool IsCustomLogFile(const std::string &name)
{
    for (const char *log : kConfigured) {
        std::string n = log;
        if (name == n) {
            return true;
        }
        size_t dot = n.rfind('.');
        std::string base = dot == std::string::npos ? n : n.substr(0, dot);
        std::string ext = dot == std::string::npos ? "" : n.substr(dot);
        if (name == base + "_1" + ext) {
            return true;
        }
    }
    return false;
}

void CheckState()
{
    const PlogMemBuff *buf = g_plogMemBuff;
    Check(buf != nullptr, "store gone");
    for (uint32_t t = 0; t < PLOG_TYPE_NUM; ++t) {
        const PlogCache &c = buf->astCache[t];
        Check(c.ulMaxNum == g_cfg.astTypeCfg[t].ulCacheSize / PLOG_START_MAX_LOG_LEN, "capacity changed");
        Check(c.num <= c.ulMaxNum && c.ulReadIdx < c.ulMaxNum && c.ulWriteIdx < c.ulMaxNum, "ring index out of range");
        Check((c.ulReadIdx + c.num) % c.ulMaxNum == c.ulWriteIdx, "ring indices disagree with its count");
        const PlogDir &d = buf->astDir[t];
        auto files = ListDir(d.acPath);
        Check(d.ulPreFileNum == files.size(), "file count differs from the folder");
        Check(d.ulPreFileNum <= PlogStandardFileNum(&d), "more files than the type keeps");
    }
    std::vector<uint8_t> list(PLOG_MODULE_LIST_LEN, 0);
    GetModuleList(list.data());
    uint32_t count = 0;
    memcpy(&count, list.data(), 4);
    Check(count <= PLOG_MODULE_CFG_NUM, "module list longer than its reply");
    for (uint32_t i = 0; i < count; ++i) {
        const char *slot = reinterpret_cast<const char *>(list.data() + 4 + 32 * i);
        size_t n = strnlen(slot, 32);
        Check(n >= 1u && n <= 31u, "module name empty or unterminated");
        uint8_t id = FindModuleByName(slot, static_cast<uint32_t>(n));
        Check(id >= 1u && id <= 254u, "registered name without its id");
        const char *back = GetModuleNameById(id);
        Check(back != nullptr && strcmp(back, slot) == 0, "id does not name its module");
    }
    const PlogModuleCache *ring = PlogCustomRing();
    if (ring != nullptr && ring->start != nullptr) {
        Check(ring->number <= ring->capacity, "custom ring overfull");
        Check(ring->readPos >= ring->start && ring->readPos < ring->end, "custom read position outside the ring");
        Check(ring->writePos >= ring->start && ring->writePos < ring->end, "custom write position outside the ring");
    }
    for (const std::string &f : ListDir(LogRoot() + "/logout")) {
        Check(IsCustomLogFile(f), "a custom-log file of an unconfigured name");
    }
    for (const std::string &f : ListDir(AppDir())) {
        Check(f == "vyralog", "a file outside the log root");
    }
    Check(strlen(LogGetCurrentUser()) < PLOG_USER_LEN, "current user too long");
    Check(PlogGetPrintLevel() <= 5u, "print level above 5");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzUseMemoryTemp();
    (void)AppDir();
    // The service prints its diagnostics to standard output (a message may raise the level).
    (void)freopen("/dev/null", "w", stdout);
    SetClock(1765791005);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StartService();
    size_t at = 0;
    std::vector<uint8_t> body;
    while (size - at >= 4u) {
        uint32_t id = kIds[data[at] % (sizeof(kIds) / sizeof(kIds[0]))];
        uint8_t flags = data[at + 1];
        size_t len = static_cast<size_t>(data[at + 2]) | (static_cast<size_t>(data[at + 3]) << 8);
        at += 4;
        len = len < size - at ? len : size - at;
        body.assign(data + at, data + at + len);
        at += len;
        if ((flags & 2u) != 0u) {
            if (id == PLOG_MSG_MODULE_LOG) {
                // A batch: the bytes fill the first slots, the count comes from their first two.
                uint32_t countField = body.size() >= 2u ? (body[0] | (body[1] << 8)) % 402u : 0u;
                body.resize(sizeof(PLogCacheBatch), 0);
                memcpy(body.data() + offsetof(PLogCacheBatch, count), &countField, sizeof(countField));
            } else if (body.size() < sizeof(PLogInfo)) {
                body.resize(sizeof(PLogInfo), 0);
            }
        }
        TagMsgBlock msg;
        memset(&msg, 0, sizeof(msg));
        msg.msgId = id;
        msg.uid = (flags & 1u) != 0u ? OsGetUId() + 1u : OsGetUId();
        msg.data = body.empty() ? nullptr : body.data();
        msg.dataLen = static_cast<uint32_t>(body.size());
        if ((flags & 4u) != 0u) {
            (void)PlogInitMsgProc(&msg);
        } else {
            (void)PlogMsgProc(&msg);
        }
        CheckState();
    }
    return 0;
}
