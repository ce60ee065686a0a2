// A receive channel's FEC entry over any packet sequence: the channel gets the real decoder of
// the scheme the first byte names (bits 0-1: TND, STND, Reed-Solomon or SEC6; bit 2: H.265; bit
// 3: the decoder switched off; bit 4: the decoder left uncreated), then records of {length (2
// bytes, little-endian), bytes} are its packets, each in a receive buffer as VSPR hands it on.
// The decoder is deleted at the end, which flushes what it holds. Every buffer must be back in
// its pool after each input (a lost or doubled one aborts), and nothing may be read or written
// outside a buffer (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "jbxv_secctrl_dec.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kDecNo = 5u;
constexpr uint32_t kMaxPackets = 96u;
constexpr uint32_t kBufLen = 2048u;
const uint32_t kCaps[4] = {1u, 2u, 3u, 5u};

// The channel's buffer functions: every buffer out is known, and one given back that is not out
// aborts.
std::set<void *> g_out;

void *GetBuf(uint32_t *length, uint32_t bufType)
{
    if (length == nullptr || bufType != JBXV_BUFFER_QSDE) {
        std::abort();
    }
    void *b = std::malloc(kBufLen);
    *length = kBufLen;
    g_out.insert(b);
    return b;
}

uint32_t RtnBuf(void *buffer, uint32_t length, uint32_t bufType)
{
    if (g_out.erase(buffer) == 0u || length > kBufLen || bufType != JBXV_BUFFER_QSDE) {
        std::abort(); // a buffer that was not out, or a packet longer than its buffer
    }
    std::free(buffer);
    return 0u;
}

// The depacketiser's place: every packet the decoder hands on is given back as it would be.
int32_t Depacketise(void *, uint8_t *data, int32_t len, uint32_t, uint32_t, uint32_t)
{
    if (data != nullptr) {
        (void)RtnBuf(data, len < 0 ? kBufLen + 1u : static_cast<uint32_t>(len), JBXV_BUFFER_QSDE);
    }
    return 0;
}

const Rfc3984IntfcFxns kFxns = [] {
    Rfc3984IntfcFxns f{};
    f.Rfc3984Process = Depacketise;
    return f;
}();
Rfc3984Handle g_handle{};
StmProcRecvChn *g_chn = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        // The receive buffers' size, as the memory file gives it (the give-back path reads it).
        JBXV_GetQueueTblPtr()[JBXV_BUFFER_QSDE].BufSize = kBufLen;
        JbxvStmProcInitChnTables();
        (void)JBXVStmProcAdaptSmCreate(&g_stVidSecSem, 0, 1u);
        (void)JBXVStmProcAdaptSmCreate(&g_stVidSec6DecSem, 0, 1u);
        JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
        int32_t idx = -1;
        g_chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        if (g_chn == nullptr) {
            std::abort();
        }
        g_chn->stChnPublic.udwChnIsOk = 1u;
        g_chn->stChnPublic.udwChnCdcNo = kDecNo;
        g_handle.pFxns = &kFxns;
        return true;
    }();
    (void)once;
    if (size < 1u) {
        return 0;
    }
    const uint8_t sel = data[0];
    const uint32_t cap = kCaps[sel & 3u];
    const uint32_t proto = (sel & 4u) != 0u ? 3u : 2u;
    StmProcRecvChn *r = g_chn;
    std::memset(r->stDecConfig, 0, sizeof r->stDecConfig);
    r->stDecConfig[kDecCfgDecNo] = kDecNo;
    r->stDecConfig[kDecCfgProto] = proto;
    r->stDecConfig[kDecCfgSecCap] = cap;
    r->stDecConfig[kDecCfgSecEnable] = 1u;
    r->pfnGetBuf = GetBuf;
    r->pfnRtnBuf = RtnBuf;
    r->pRfc3984Handle = &g_handle;
    std::memset(&r->SecCtrlDecMng, 0, sizeof r->SecCtrlDecMng);
    r->SecCtrlDecMng.udwSecOpenFlag = (sel & 8u) != 0u ? 0u : 1u;
    const bool created = (sel & 0x10u) == 0u && JBXVStmSecCreateDec(r) == 0u;
    bool firstSeq = false;
    size_t at = 1u;
    for (uint32_t n = 0; n < kMaxPackets && at + 2u <= size; ++n) {
        const size_t len = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1u]) << 8);
        at += 2u;
        const size_t have = size - at < len ? size - at : len;
        // A length the buffer cannot hold is still claimed, as a broken caller could.
        const size_t copy = have < kBufLen ? have : kBufLen;
        uint32_t got = kBufLen;
        auto *buf = static_cast<uint8_t *>(GetBuf(&got, JBXV_BUFFER_QSDE));
        std::memcpy(buf, data + at, copy);
        at += have;
        if (cap == 5u && created && !firstSeq && copy >= 4u) {
            JBXVStmSec6SetFirstRtpSeqNum(r->stChnPublic.udwChnID, static_cast<uint16_t>((buf[2] << 8) | buf[3]));
            firstSeq = true;
        }
        (void)JBXVStmSecRtpDecProcess(r, buf, static_cast<uint32_t>(len <= kBufLen ? copy : len));
    }
    if (created) {
        (void)(cap == 5u ? JBXVStmSec6DeleteDec(r) : JBXVStmSecDeleteDec(r));
    }
    if (!g_out.empty()) {
        std::abort(); // a buffer kept
    }
    return 0;
}
