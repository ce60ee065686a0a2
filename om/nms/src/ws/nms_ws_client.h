// The parts of a websocket client connection that do not touch the network: link ids, the
// reassembly of received fragments, the token-authentication heart period, the handshake
// headers, the CA files taken from a folder and the heartbeat decisions.
#ifndef NMS_WS_CLIENT_H
#define NMS_WS_CLIENT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "vyra_om_nms_client.h"

#define NMS_WS_FIRST_LINK_ID 3000u
#define NMS_WS_REASSEMBLY_START 32768u
#define NMS_WS_MESSAGE_MAX (1024u * 1024u)
#define NMS_WS_HEARTBEAT_GAP_MS 2000u
#define NMS_WS_HEARTBEAT_MISSES 3u

// The next link id of the process: 3000, 3001, ...
uint32_t NmsWsNextLinkId();

// Received fragments of one message; a message passing NMS_WS_MESSAGE_MAX is refused (the
// caller then drops the link) and the buffer emptied.
class NmsWsReassembly {
public:
    NmsWsReassembly() : buf_(NMS_WS_REASSEMBLY_START, '\0') {}
    // 0, or -1 for a message too large.
    int Append(const char *data, size_t len, bool final);
    // The whole message (text up to its first NUL) and an empty buffer; false when none is
    // complete.
    bool Take(std::string *msg);
    size_t Capacity() const { return buf_.size(); }

private:
    std::vector<char> buf_;
    size_t used_ = 0u;
    bool complete_ = false;
};

// The heart period of a token-authentication response ("heartperiod":N after
// "action":"tokenauthresponse"); 0 when there is none or it is not a number.
uint32_t GetHeartTimeOutValue(const char *text);
// Decimal, octal or hexadecimal text to a 32-bit value: 0, or -1.
int WsClientStrToInt32(const char *text, int32_t *value);
// 16 characters of [0-9A-Za-z]; false when the random source failed.
bool WsClientGetRandomStr(std::string *out);
// The handshake header lines of an authorisation type; false when a text holds CR or LF (it
// would add header lines of its own).
bool NmsWsHandshakeHeaders(uint32_t authType, const std::string &token, const std::string &confToken,
                           const std::string &userAgent, const std::string &requestId,
                           const NmsWebsocketHeader *extra, uint32_t extraNum, std::string *out);
// Whether a CA folder entry is loaded: its name is longer than ".pem" and its first ".pem"
// ends it.
bool NmsWsCaFileWanted(const char *name);
// The CA files of a folder in that sense, as full paths (not recursive).
std::vector<std::string> WsClientGetDirAllFiles(const std::string &dir);

// Heartbeats of one link: due at most every 2 s while a period is set; the fourth due one
// without an answer ends the link.
struct NmsWsHeartbeat {
    uint32_t period = 0u;
    uint32_t missed = 0u;
    uint64_t lastMs = 0u;
    // True when a heartbeat is due at nowMs (lastMs is then moved to nowMs).
    bool Due(uint64_t nowMs);
    // What a due heartbeat does: 1 send a ping, -1 close the link (three went unanswered).
    int Process();
    void Answered() { missed = 0u; }
};

extern "C" {
// Test seam: the gap between heartbeats (0: the 2 s of the product).
void NmsSetWsHeartbeatGapForTest(uint32_t ms);
}

#endif
