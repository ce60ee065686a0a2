// The microphone-array debug module's commands: the three test frames (register, LED, flash),
// the capture-send and control-stream listings with their engine-life cursors, the terminal
// adaptation, the channel check, the sleep and LED-key tests and the sync frame counts. A test
// frame is only sent when an array is attached (the adaptation names one): on a build without
// the arrays' slot stream the frame would end up in plain speaker audio.
#include <atomic>
#include <cstring>

#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_mic_frame.h"
#include "aud_dbg_reply_buf.h"
#include "audm_log.h"
#include "auds_mic.h"
#include "vyra_audio_common.h"
#include "vyra_audio_hal_abi.h"

namespace {

constexpr uint32_t kMicBufLen = 6144u;
constexpr uint32_t kTestFrameWaitMs = 500u;
constexpr uint32_t kWords = AUD_MIC_FRAME_LEN / 4u;

std::atomic<uint32_t> g_ctrlStrmCursor{0u};
std::atomic<uint32_t> g_capSendCursor{0u};

bool ArrayAttached()
{
    AudioMicAdaptRecord rec = {};
    return AudMicGetTermAdaptInfo(&rec, sizeof(rec)) == 0 && rec.adapted != 0u && rec.layout.usedMicNum != 0u;
}

AudDbgBuff MicBuff(void *rc1, void *rc2, uint32_t len = kMicBufLen)
{
    AudDbgBuff b(AudStrBuffCreate(len));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
    }
    return b;
}

// 96 words of a 384-byte entry, "0x%08x, " each, a line break after every eighth.
void AppendWords(AudStrBuff *b, const uint8_t *entry)
{
    for (uint32_t i = 0; i < kWords; ++i) {
        uint32_t w = 0u;
        std::memcpy(&w, entry + 4u * i, sizeof(w));
        AudStrBuffAppend(b, "0x%08x, ", w);
        if (i % 8u == 7u) {
            AudStrBuffAppend(b, "  \r\n");
        }
    }
}

// "show" / "seek" <index>: the entry the cursor names, kept on the last saved one once the
// cursor passes the count. -2 refused with "invalid param", -1 refused silently, -3 nothing saved,
// else the entry.
int64_t Cursor(std::atomic<uint32_t> &cursor, uint32_t argc, char **argv, uint32_t count)
{
    uint32_t want = 0u;
    if (argc == 1u && AudioStrEqualsCase(argv[0], "show")) {
        want = cursor.fetch_add(1u);
    } else if (argc == 2u && AudioStrEqualsCase(argv[0], "seek")) {
        int32_t idx = 0;
        if (AudDbgIntArg(argv[1], 0, 199, &idx) == 0) {
            return -2;
        }
        want = static_cast<uint32_t>(idx);
        cursor.store(want + 1u);
    } else {
        return -1;
    }
    if (count == 0u) {
        return -3;
    }
    return want < count ? want : count - 1u;
}

int32_t TestFrameCmd(int32_t (*build)(uint32_t, char **, uint8_t *, uint32_t *, uint32_t *), uint32_t argc,
                     char **argv, void *rc1, void *rc2, const char *label, const char *okFormat, bool replyRefusal)
{
    if (!ArrayAttached()) {
        // Without an array the frame would be written into plain output audio.
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        if (label != nullptr) {
            AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, -1);
        }
        return -1;
    }
    uint32_t oper = 0u, data = 0u;
    if (AudMicTestFrameApply(build, argc, argv, &oper, &data) != 0) {
        if (replyRefusal) {
            AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        }
        if (label != nullptr) {
            AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, -1);
        }
        return -1;
    }
    AudClockSleepMs(kTestFrameWaitMs);
    AudMicArmTestSend();
    AudDbgBuff b = MicBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), okFormat, oper, data);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    if (label != nullptr) {
        AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, 0);
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t AudMicDbgTestReg(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return TestFrameCmd(AudMicBuildRegFrame, argc, argv, rc1, rc2, nullptr,
                        "Send Test fpga[oper: %u ] data[%#x] to Ao slot .", false);
}

int32_t AudMicDbgTestLed(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return TestFrameCmd(AudMicBuildLedFrame, argc, argv, rc1, rc2, "audmic MicTestLed",
                        "Send Test led[oper: %d ] data[%#x] to Ao slot .", false);
}

int32_t AudMicDbgTestFlash(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    return TestFrameCmd(AudMicBuildFlashFrame, argc, argv, rc1, rc2, "audmic MicTestFlash",
                        "Send Test flash[oper: %d ] data[%#x] to Ao slot .", true);
}

int32_t AudMicDbgGetCapSendData(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    const uint32_t count = AudMicGetCapSendCount();
    int32_t rc = 0;
    if (argc != 0u) {
        const int64_t entry = Cursor(g_capSendCursor, argc, argv, count);
        if (entry == -2) {
            AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
            return -1;
        }
        if (entry == -1) {
            return -1;
        }
        uint8_t data[AUD_MIC_FRAME_LEN];
        if (entry >= 0 && AudMicCopyCapSendEntry(static_cast<uint32_t>(entry), data) == 0) {
            AudDbgBuff b = MicBuff(rc1, rc2);
            if (!b) {
                return -1;
            }
            AudStrBuffAppend(b.get(), "CurIndex[%d], \r\n", static_cast<int>(entry));
            AppendWords(b.get(), data);
            AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        }
    }
    AudDbgBuff b = MicBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "g_ulSendBrisaDataEndIndex:   %u \r\n", count);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return rc;
}

int32_t AudMicDbgGetCtrlStrm(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    const int64_t entry = Cursor(g_ctrlStrmCursor, argc, argv, AudMicGetCtrlStrmCount());
    if (entry == -2) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return -1;
    }
    uint8_t data[AUD_MIC_FRAME_LEN];
    if (entry < 0 || AudMicCopyCtrlStrmEntry(static_cast<uint32_t>(entry), data, sizeof(data)) != 0) {
        return -1;
    }
    AudDbgBuff b = MicBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AppendWords(b.get(), data);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudDbgGetTermAdapt(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    AudioMicAdaptRecord rec = {};
    (void)AudMicGetTermAdaptInfo(&rec, sizeof(rec));
    AudDbgBuff b = MicBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(),
                     "-------adapt------\r\nbAdapted:       %u \r\n ulMicNum:       %u \r\nulAiSlot:       %u \r\n "
                     "ulAoSlot:       %u \r\n",
                     rec.adapted, rec.layout.usedMicNum, rec.layout.aiSlotNum, rec.layout.aoSlotNum);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudStrBuffReset(b.get());
    AudStrBuffAppend(b.get(), "g_culMicCtrlOffset:     %u \r\n", rec.layout.ctrlSlotOffset);
    AudStrBuffAppend(b.get(), "index    slot1   slot2 \r\n");
    for (uint32_t i = 0; i < AUDIO_MIC_ARRAY_NUM; ++i) {
        AudStrBuffAppend(b.get(), "%-8u 0x%x 0x%x  \r\n", i, rec.layout.ctrl[i].ctrlFir, rec.layout.ctrl[i].ctrlSec);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudMicDbgCheckUpChannel(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t on = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 1, &on) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audmic CheckUpChannel", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudMicSetUpChannelCheck(static_cast<uint32_t>(on));
    AudDbgReply(rc1, rc2, on != 0 ? "start checking up channel\r\n" : "stop checking up channel\r\n");
    AudmLogSshCmd("audmic CheckUpChannel", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudMicDbgSetSleep(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    const int32_t on = argc == 1u && argv != nullptr ? AudDbgOnOff(argv[0]) : -1;
    if (on < 0) {
        AudmLogSshCmd("audmic SetMicSleep", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudMicSetSleep(static_cast<uint32_t>(on));
    AudDbgBuff b = MicBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "bSleep:   %u \r\n", static_cast<uint32_t>(on));
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudmLogSshCmd("audmic SetMicSleep", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudMicDbgTestSendLed(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t on = 0, interval = 0;
    if (argc != 2u || argv == nullptr || AudDbgIntArg(argv[0], 0, 1, &on) == 0 ||
        AudDbgIntArg(argv[1], 150, 1500, &interval) == 0) {
        AudmLogSshCmd("audmic TestSendLed", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudMicSetTestSendLed(static_cast<uint32_t>(on));
    AudMicSetTestSendLedInterval(interval);
    AudDbgBuff b = MicBuff(rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "bTestKey[%d], interval[%d] \r\n.", static_cast<int>(on), static_cast<int>(interval));
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudmLogSshCmd("audmic TestSendLed", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudMicDbgSetSyncFrameCnt(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t up = 0, down = 0;
    if (argc != 2u || argv == nullptr || AudDbgIntArg(argv[0], 50, 100, &up) == 0 ||
        AudDbgIntArg(argv[1], 50, 100, &down) == 0) {
        AudmLogSshCmd("audmic SetSyncFrameCnt", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudMicSetUpNeedSyncFrame(static_cast<uint32_t>(up));
    AudMicSetDownNeedSyncFrame(static_cast<uint32_t>(down));
    AudDbgReply(rc1, rc2, "set frame success!");
    AudmLogSshCmd("audmic SetSyncFrameCnt", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

void AudMicDbgResetCursorsForTest(void)
{
    g_ctrlStrmCursor.store(0u);
    g_capSendCursor.store(0u);
}

}  // extern "C"
