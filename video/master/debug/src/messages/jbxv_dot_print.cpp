// The debug shell's printers of the dot-trace counters ("show 6", "show 11") and of the codec
// task's message ring ("codecmsg").
#include <cstdio>

#include "jbxv_msg_print_internal.h"
#include "jbxv_msg_record_internal.h"
#include "video_master_internal.h"
#include "vyra_video_debug_cmd.h"

namespace {

constexpr uint32_t kPerLine = 5u;
constexpr uint32_t kCodecLinesPerPiece = 30u;

// Counters [first, first + lines * 5) five per line into the reply buffer, then one send; false
// when a line does not fit.
bool SendCounters(const uint32_t *counters, uint32_t first, uint32_t lines, uint32_t replyA, uint32_t replyB)
{
    char *buf = JbxvDbgOutBuf();
    int32_t used = 0;
    for (uint32_t l = 0; l < lines; ++l) {
        const int32_t room = JBXV_DBG_OUT_BUF_LEN - 1 - used;
        if (room <= 0) {
            VM_TRACE_ERR("%s is Invalid!", "(int32_t)sizeof(s_cOutputBuf) - strLen - 1");
            return false;
        }
        uint32_t v[kPerLine];
        const uint32_t at = first + l * kPerLine;
        for (uint32_t k = 0; k < kPerLine; ++k) {
            v[k] = __atomic_load_n(&counters[at + k], __ATOMIC_RELAXED);
        }
        const int n = std::snprintf(buf + used, static_cast<size_t>(room) + 1u,
                                    "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", at, v[0], at + 1u,
                                    v[1], at + 2u, v[2], at + 3u, v[3], at + 4u, v[4]);
        if (n < 0 || n > room) {
            buf[used] = '\0';
            VM_TRACE_ERR("%s is %d.", "tempStrLen", -1);
            return false;
        }
        used += n;
    }
    VM_TRACE_DEBUG("lConnectionId[%d], lMode[%d]", static_cast<int>(replyA), static_cast<int>(replyB));
    JBXV_DebugSendToClient(replyA, replyB, buf, used);
    return true;
}

}  // namespace

int JBXV_DbgShowCodecTestInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
    }
    constexpr uint32_t kPiece = kCodecLinesPerPiece * kPerLine;
    for (uint32_t first = 0; first < JBXV_CODEC_DOT_NUM; first += kPiece) {
        if (!SendCounters(g_ulJbxvtest, first, kCodecLinesPerPiece, replyA, replyB)) {
            break;
        }
    }
    return 0;
}

int JBXV_DbgShowMcTestInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
    }
    (void)SendCounters(g_ulJbxvMcTest, 0u, JBXV_MC_DOT_NUM / kPerLine, replyA, replyB);
    return 0;
}

int JBXV_DbgPrintCodecMsg(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t n = 0u;
    if (argv == nullptr || !JbxvMsgPrintArg(argc, argv, JBXV_MSG_RECORD_NUM, &n)) {
        return 1;
    }
    const JbxvMsgRingReader reader{JbxvCodecMsgRecordRead, " ", "DbgPrintCodecMsgPrintContent", false};
    JbxvMsgPrintRing(reader, n, replyA, replyB);
    return 0;
}
