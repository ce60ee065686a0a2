#include "inspect_common.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "boundsafe.h"
#include "vyra_os_msg.h"

namespace {

std::atomic<VyraOmLogTap> g_logTap{nullptr};
std::atomic<uint16_t> g_logType{VYRA_OM_LOG_TYPE_DEBUG};
std::atomic<void (*)(uint32_t)> g_sleeper{nullptr};
std::atomic<uint32_t> g_runTimeout{0u};

}  // namespace

extern "C" void InspectServerSetLogTapForTest(VyraOmLogTap tap) { g_logTap.store(tap); }
extern "C" void InspectServerSetSleepForTest(void (*sleeper)(uint32_t ms)) { g_sleeper.store(sleeper); }
extern "C" void InspectServerSetRunTimeoutForTest(uint32_t ms) { g_runTimeout.store(ms); }

VyraOmLogTap InspectServerLogTap() { return g_logTap.load(); }
uint16_t InspectServerLogType() { return g_logType.load(); }
void InspectServerSetLogId(uint16_t logId) { g_logType.store(logId); }

void InspectSleep(uint32_t ms)
{
    void (*sleeper)(uint32_t) = g_sleeper.load();
    if (sleeper != nullptr) {
        sleeper(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t InspectRunTimeout()
{
    uint32_t ms = g_runTimeout.load();
    return ms != 0u ? ms : INSPECT_SYNC_TIMEOUT_MS;
}

namespace inspect {

bool CopyField(char *field, size_t width, const std::string &text)
{
    if (text.size() >= width) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1u);
    return true;
}

void FillResult(InspectResult *r, const char *name, const char *state, const char *info)
{
    std::memset(r, 0, sizeof(*r));
    (void)std::snprintf(r->itemName, sizeof(r->itemName), "%s", name);
    (void)std::snprintf(r->result, sizeof(r->result), "%s", state);
    (void)std::snprintf(r->detail, sizeof(r->detail), "%s", info);
}

bool IsFinal(const InspectResult &r)
{
    return std::strncmp(r.result, INSPECT_STATE_RUNNING, sizeof(r.result)) != 0;
}

std::string StopText(const char *name)
{
    // The name is the registrant's text: escaped so that the request stays one JSON object.
    std::string out = "{\"name\":\"";
    for (const char *p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20u) {
            char esc[8];
            (void)std::snprintf(esc, sizeof(esc), "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\", \"cmd\":\"stop\"}";
    return out;
}

bool ParseRequest(const char *text, size_t len, char name[INSPECT_NAME_LEN], char cmd[INSPECT_DETAIL_LEN])
{
    name[0] = '\0';
    cmd[0] = '\0';
    cJSON *root = cJSON_ParseWithLength(text, len);
    if (root == nullptr) {
        return false;
    }
    bool ok = cJSON_IsObject(root);
    const cJSON *n = cJSON_GetObjectItemCaseSensitive(root, "name");
    if (cJSON_IsString(n) && n->valuestring != nullptr) {
        (void)CopyField(name, INSPECT_NAME_LEN, n->valuestring);
    }
    const cJSON *c = cJSON_GetObjectItemCaseSensitive(root, "cmd");
    if (cJSON_IsString(c) && c->valuestring != nullptr) {
        (void)CopyField(cmd, INSPECT_DETAIL_LEN, c->valuestring);
    }
    cJSON_Delete(root);
    return ok;
}

std::string DataText(const void *data, uint32_t len)
{
    if (data == nullptr || len == 0u) {
        return std::string();
    }
    const char *p = static_cast<const char *>(data);
    const void *nul = std::memchr(p, '\0', len);
    return std::string(p, nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - p) : len);
}

void SendASyncResult(const Requester &to, uint32_t msgId, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    if (!CopyField(msg.recvProcName, sizeof(msg.recvProcName), to.proc) ||
        !CopyField(msg.recvTaskName, sizeof(msg.recvTaskName), to.task)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "SendASyncMsg cpy err %u", msgId);
        return;
    }
    msg.msgId = msgId;
    msg.data = const_cast<void *>(data);
    msg.dataLen = len;
    uint32_t ret = OsMsgAsynSend(&msg);
    if (ret != OS_MSG_OK) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "SendASyncResult send fail ret:#%x id:%u", ret, msgId);
    }
}

}  // namespace inspect
