// Link ids, reassembly, heart period, handshake headers, CA files and heartbeats of the
// websocket client connections.
#include "nms_ws_client.h"

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "nms_https.h"
#include "nms_internal.h"

namespace {

// Holds the state and decisions a websocket connection needs between network callbacks, with no
// socket or lock of its own. A connection builds its handshake text from a random request id and
// its tokens, feeds received fragments to Append, collects a whole message with Take and looks in
// it for a heart period. Due and Process then decide between waiting, pinging and closing. The
// link id counter and the heartbeat gap are shared by the whole process and atomic; the reassembly
// and heartbeat objects rely on their owner's locking.
std::atomic<uint32_t> g_nextLinkId{NMS_WS_FIRST_LINK_ID};
std::atomic<uint64_t> g_heartbeatGapMs{NMS_WS_HEARTBEAT_GAP_MS};

bool HasLineBreak(const std::string &s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

uint32_t NmsWsNextLinkId() { return g_nextLinkId.fetch_add(1u); }

extern "C" void NmsSetWsHeartbeatGapForTest(uint32_t ms) { g_heartbeatGapMs.store(ms != 0u ? ms : NMS_WS_HEARTBEAT_GAP_MS); }

int NmsWsReassembly::Append(const char *data, size_t len, bool final)
{
    if (complete_) {
        // A message not taken yet: a new one starts over it.
        used_ = 0u;
        complete_ = false;
    }
    // Testing len alone first keeps used_ + len from wrapping. Exactly 1048576 bytes still pass;
    // one more is refused and the fragments gathered so far go with it.
    if (len > NMS_WS_MESSAGE_MAX || used_ + len > NMS_WS_MESSAGE_MAX) {
        NMS_LOG(NMS_LOG_ERROR, "<m_stWsLinkMutexClientAppendMsg> malloc falied len:%zu", used_ + len);
        used_ = 0u;
        return -1;
    }
    size_t cap = buf_.size();
    // The >= leaves a byte for the NUL that the final fragment writes: 32768 bytes in an empty
    // starting buffer double it to 65536. The grown size is kept for later messages.
    while (used_ + len >= cap) {
        cap *= 2u;
    }
    if (cap != buf_.size()) {
        buf_.resize(cap, '\0');
    }
    if (len != 0u) {
        std::memcpy(buf_.data() + used_, data, len);
    }
    used_ += len;
    if (final) {
        buf_[used_] = '\0';
        complete_ = true;
    }
    return 0;
}

bool NmsWsReassembly::Take(std::string *msg)
{
    if (!complete_) {
        return false;
    }
    // A NUL inside the payload cuts the message there. Clearing used_ + 1 bytes covers the
    // terminator too and stays in range, because Append keeps used_ below the buffer size.
    msg->assign(buf_.data(), strnlen(buf_.data(), used_));
    std::memset(buf_.data(), 0, used_ + 1u);
    used_ = 0u;
    complete_ = false;
    return true;
}

int WsClientStrToInt32(const char *text, int32_t *value)
{
    if (text == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<WsClientStrToInt32>: nptr is nullptr");
        return -1;
    }
    if (value == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<WsClientStrToInt32>: value is nullptr");
        return -1;
    }
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 0);
    // Overflow of a long shows only in errno, which is why it is cleared before the call; end ==
    // text means no number was found. Text after the number is ignored, so "12ab" gives 12.
    if (end == text || errno == ERANGE || v > INT32_MAX || v < INT32_MIN) {
        return -1;
    }
    *value = static_cast<int32_t>(v);
    return 0;
}

uint32_t GetHeartTimeOutValue(const char *text)
{
    if (text == nullptr || std::strstr(text, "\"action\":\"tokenauthresponse\"") == nullptr) {
        return 0u;
    }
    // Both keys are searched from the start of the text, so their order does not matter, but the
    // match is exact: a space before the colon gives 0.
    const char *at = std::strstr(text, "\"heartperiod\":");
    if (at == nullptr) {
        return 0u;
    }
    at += std::strlen("\"heartperiod\":");
    char digits[12] = {};
    size_t n = 0u;
    // Spaces are skipped and the first other non-digit ends the number: " 30}" gives 30, while a
    // quoted "30" stops at once and gives 0. The limit of 11 digits leaves room for the NUL in
    // digits.
    for (; *at != '\0' && n < 11u; ++at) {
        if (*at == ' ') {
            continue;
        }
        if (*at < '0' || *at > '9') {
            break;
        }
        digits[n++] = *at;
    }
    int32_t v = 0;
    if (n == 0u || WsClientStrToInt32(digits, &v) != 0 || v <= 0) {
        return 0u;
    }
    return static_cast<uint32_t>(v);
}

bool WsClientGetRandomStr(std::string *out)
{
    static const char *kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    out->clear();
    for (int i = 0; i < 16; ++i) {
        uint32_t r = 0u;
        if (!NmsKeymRandom(&r)) {
            NMS_LOG(NMS_LOG_ERROR, "<WsCallbackAppendHandshakeHeader>: WSClientGetRandomStr failed");
            return false;
        }
        out->push_back(kChars[r % 62u]);
    }
    return true;
}

bool NmsWsHandshakeHeaders(uint32_t authType, const std::string &token, const std::string &confToken,
                           const std::string &userAgent, const std::string &requestId,
                           const NmsWebsocketHeader *extra, uint32_t extraNum, std::string *out)
{
    out->clear();
    const std::string agent = userAgent.empty() ? "fernvault quillon" : userAgent;
    if (HasLineBreak(token) || HasLineBreak(confToken) || HasLineBreak(agent) || HasLineBreak(requestId)) {
        NMS_LOG(NMS_LOG_ERROR, "<WsCallbackAppendHandshakeHeader>: header text refused");
        return false;
    }
    NMS_LOG(NMS_LOG_INFO, "<WsCallbackAppendHandshakeHeader>: authType = %u, RequestId %s", authType,
            requestId.c_str());
    switch (authType) {
        case 0u:
            *out = "Authorization: Basic " + token + "\r\nX-Request-ID:" + requestId + "\r\nUser-Agent: " + agent + "\r\n";
            break;
        case 1u:
            *out = "authorization:" + token + "\r\nX-Request-ID:" + requestId + "\r\nUser-Agent:" + agent + " \r\n";
            // Only this type sends the extra headers. The fields may fill their arrays without a
            // NUL, hence strnlen, and a colon in a name would move the border between name and
            // value.
            for (uint32_t i = 0; extra != nullptr && i < extraNum && i < NMS_WS_HEADER_NUM; ++i) {
                const std::string name(extra[i].name, strnlen(extra[i].name, sizeof(extra[i].name)));
                const std::string value(extra[i].value, strnlen(extra[i].value, sizeof(extra[i].value)));
                if (HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
                    out->clear();
                    return false;
                }
                *out += name + ":" + value + "\r\n";
            }
            break;
        case 2u:
            *out = "Authorization: Basic " + token + "\r\nConference-Authorization: Basic " + confToken +
                   "\r\nUser-Agent: " + agent + "\r\n";
            break;
        case 3u:
            *out = "Authorization: Bearer " + token + "\r\n";
            break;
        default:
            break;
    }
    return true;
}

bool NmsWsCaFileWanted(const char *name)
{
    const size_t n = std::strlen(name);
    const char *at = std::strstr(name, ".pem");
    // For "root.pem" n is 8 and the match at 4 ends at 8, so it is taken; in "a.pem.pem" the first
    // match ends at 5 of 9, so it is not.
    return n > 4u && at != nullptr && at + 4 == name + n;
}

std::vector<std::string> WsClientGetDirAllFiles(const std::string &dir)
{
    std::vector<std::string> out;
    if (dir.empty()) {
        NMS_LOG(NMS_LOG_ERROR, "<WsClientGetDirAllFiles>: Get a empty dirPath-path");
        return out;
    }
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<WsClientGetDirAllFiles>: OsOpenDir failed");
        return out;
    }
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && NmsWsCaFileWanted(e->d_name)) {
            out.push_back(dir + "/" + e->d_name);
        }
    }
    (void)closedir(d);
    return out;
}

bool NmsWsHeartbeat::Due(uint64_t nowMs)
{
    if (period == 0u) {
        return false;
    }
    // The period only switches heartbeats on; the spacing comes from the gap. With lastMs 10000
    // and a gap of 2000, 11999 is too early and 12000 is due. A clock behind lastMs counts as due,
    // which avoids an unsigned wrap.
    if (nowMs >= lastMs && nowMs - lastMs < g_heartbeatGapMs.load()) {
        return false;
    }
    lastMs = nowMs;
    return true;
}

int NmsWsHeartbeat::Process()
{
    // The count rises when a ping is about to be sent and falls to 0 on an answer, so three
    // unanswered pings bring it to 3 and the next due heartbeat closes the link.
    if (missed < NMS_WS_HEARTBEAT_MISSES) {
        ++missed;
        return 1;
    }
    NMS_LOG(NMS_LOG_ERROR, "<HeartbeatProcess>: destroy connection because heartbeat fails");
    missed = 0u;
    return -1;
}
