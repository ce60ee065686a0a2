// The capture module's commands: the task state, the RTP copy switch and the capture points.
#include <arpa/inet.h>

#include <cstdio>
#include <memory>

#include "aud_cap_points.h"
#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "audm_cap_task.h"
#include "audm_log.h"

extern "C" void AudmCapGetRunFileName(uint32_t index, char *out, uint32_t size);
extern "C" void AudmCapRtpOff(void);
extern "C" int32_t AudmCapRtpOn(uint32_t site, uint32_t dstIp, uint32_t inEnable, uint32_t outEnable,
                                uint32_t inPort, uint32_t outPort);

namespace {

constexpr uint32_t kCapBufLen = 4096u;
constexpr uint32_t kSwitchWaitMs = 50u;

struct BuffDeleter {
    void operator()(AudStrBuff *b) const { AudStrBuffDestroy(b); }
};
using Buff = std::unique_ptr<AudStrBuff, BuffDeleter>;

bool WholeUint(const char *text, uint32_t max, uint32_t *out)
{
    int32_t v = 0;
    if (!AudDbgIntArg(text, 0, static_cast<int32_t>(max), &v)) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

extern "C" {

int32_t AudCapDbgShowState(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argc;
    (void)argv;
    Buff b(AudStrBuffCreate(kCapBufLen));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
        return -1;
    }
    AudmCapStatus st;
    AudmCapGetStatus(&st);
    const struct {
        const char *name;
        int value;
    } rows[] = {
        {"Enable", static_cast<int>(st.enable)},
        {"CapType", static_cast<int>(st.capType)},
        {"DstPort", static_cast<int>(st.dstPort)},
        {"DstCpuID", static_cast<int>(st.dstCpuId)},
        {"SendSocket", st.sendSocket},
        {"RtpInCapSocket", st.rtpInCapSocket},
        {"RtpOutCapSocket", st.rtpOutCapSocket},
        {"MaecChnID", static_cast<int>(st.maecChnId)},
        {"RecordType", static_cast<int>(st.recordType)},
        {"MaxWriteFileTime", static_cast<int>(st.maxWriteFileTime)},
        {"FileCreate", static_cast<int>(st.fileCreate)},
        {"PktChn", static_cast<int>(st.pktChn)},
        {"LastSeq", static_cast<int>(st.lastSeq)},
        {"RcvFirstPkt", static_cast<int>(st.rcvFirstPkt)},
        {"LostPktCnt", static_cast<int>(st.lostPktCnt)},
        {"RvcPktCnt", static_cast<int>(st.rcvPktCnt)},
    };
    for (const auto &r : rows) {
        AudStrBuffAppend(b.get(), "%s: %d\r\n", r.name, r.value);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudStrBuffReset(b.get());
    for (uint32_t i = 0; i < AUDM_CAP_FILE_NUM; ++i) {
        char name[128];
        AudmCapGetRunFileName(i, name, sizeof(name));
        if (name[0] != '\0') {
            AudStrBuffAppend(b.get(), "ID[%d]: %s\r\n", static_cast<int>(i + 1u), name);
        }
    }
    for (uint32_t p = 0; p < AUD_CAP_POINT_NUM; ++p) {
        if (AudioCapIsOpen(p) != 0u) {
            const AudioCapPoint *pt = AudioCapGetPoint(p);
            AudStrBuffAppend(b.get(), "cap pcm data, id:%d, filePath:%s/%s.pcm, writeSize:%u\r\n",
                             static_cast<int>(p), pt->rootPath, pt->fileName, pt->writeCount);
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudCapDbgCapRtpPkt(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc == 0u) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return -1;
    }
    if (AudioStrEquals(argv[0], "off")) {
        AudmCapRtpOff();
        AUDM_LOGE("[%s]rtp copy off", __FUNCTION__);
        return 0;
    }
    if (!AudioStrEquals(argv[0], "on")) {
        return 1;
    }
    in_addr addr = {};
    uint32_t site = 0;
    uint32_t inPort = 0;
    uint32_t outPort = 0;
    if (argc != 7u || inet_pton(AF_INET, argv[1], &addr) != 1 || !WholeUint(argv[2], AUDM_CAP_RTP_SITE_NUM - 1u, &site) ||
        !AudioIsIntStr(argv[3]) || !AudioIsIntStr(argv[4]) || !WholeUint(argv[5], 65535u, &inPort) ||
        !WholeUint(argv[6], 65535u, &outPort)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return -1;
    }
    const uint32_t inEnable = AudioStrToInt(argv[3], 0) != 0 ? 1u : 0u;
    const uint32_t outEnable = AudioStrToInt(argv[4], 0) != 0 ? 1u : 0u;
    if (AudmCapRtpOn(site, ntohl(addr.s_addr), inEnable, outEnable, inPort, outPort) != 0) {
        AudDbgReply(rc1, rc2, "Create rtp socket failed!\r\n");
        return -1;
    }
    // Copies of a call's packets leave the engine: every switch-on is logged with its destination.
    AUDM_LOGE("[%s]rtp copy on: site[%u] in[%u] out[%u] to %s ports %u/%u", __FUNCTION__, site, inEnable, outEnable,
              argv[1], inPort, outPort);
    return 0;
}

int32_t AudCapDbgCapPcmData(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    Buff b(AudStrBuffCreate(kCapBufLen));
    if (argc == 0u) {
        if (!b) {
            AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
            return -1;
        }
        for (uint32_t p = 0; p < AUD_CAP_POINT_NUM; ++p) {
            AudStrBuffReset(b.get());
            AudStrBuffAppend(b.get(), "%4d : %-25s", static_cast<int>(p), AudioCapGetPointName(p));
            if (p % 3u == 0u) {
                AudStrBuffAppend(b.get(), "\r\n");
            }
            AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        }
        return 0;
    }
    if (argc == 1u && AudioStrEquals(argv[0], "0")) {
        AudioCapCloseAll();
        AudDbgReply(rc1, rc2, "close all cap");
        return 0;
    }
    const uint8_t enable = AudioStrToInt(argv[0], 0) != 0 ? 1u : 0u;
    for (uint32_t i = 1; i < argc; ++i) {
        AudioCapOpenTargetId(enable, static_cast<uint32_t>(AudioStrToInt(argv[i], AUD_CAP_POINT_NUM)));
    }
    AudClockSleepMs(kSwitchWaitMs);
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
        return 0;
    }
    for (uint32_t i = 1; i < argc; ++i) {
        const int32_t p = AudioStrToInt(argv[i], AUD_CAP_POINT_NUM);
        const AudioCapPoint *pt = p >= 0 ? AudioCapGetPoint(static_cast<uint32_t>(p)) : nullptr;
        if (pt == nullptr) {
            continue;
        }
        AudStrBuffAppend(b.get(), "cap pcm data, id:%d, filePath:%s/%s.pcm, capEnable:%u isMutFiles:%u, %d files\r\n",
                         static_cast<int>(p), pt->rootPath, pt->fileName,
                         static_cast<unsigned>(pt->enabled.load(std::memory_order_relaxed)),
                         static_cast<unsigned>(pt->isMultiFile),
                         pt->isMultiFile != 0u ? static_cast<int>(pt->channelCount) : 1);
    }
    if (argc > 1u) {
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    }
    return 0;
}

}  // extern "C"
