// The glue onto the engine's beamformer: its parameter record, creation, one frame (or the
// microphones passed through when it is not there), the beams' gains, mutes and meters, and the
// beam capture files under the engine's capture root.
#include "auds_beamform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "acm_volume.h"
#include "aud_absent_algos.h"
#include "aud_cap_points.h"
#include "audm_msg_record.h"
#include "audm_xml_apa.h"
#include "auds_ai_internal.h"
#include "vyra_audio_common.h"

namespace audai {
namespace {

struct BfState {
    uint32_t calls;
    uint32_t enabled;
    void *handle;
    void *memory;
    uint32_t dsaMode;
    uint32_t mics;
    uint32_t beams;
    float in[AUD_BF_MAX_MICS][AUD_BF_SAMPLES];
    float outA[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    float outB[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    int16_t in16[AUD_BF_MAX_MICS][AUD_BF_SAMPLES];
    int16_t out16A[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    int16_t out16B[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    uint32_t wantEnable;
    uint32_t appliedEnable;
    uint32_t fenceSwitch;
    uint32_t capture;
    uint32_t capCount;
    uint32_t capFailed;
    int fileIn[AUD_BF_MAX_MICS];
    int fileOut[AUD_BF_MAX_BEAMS];
    AudVolInfo level[AUD_BF_MAX_BEAMS];
    uint8_t param[AUD_BF_DSA_PARAM_LEN];
};

BfState g_bf = [] {
    BfState s = {};
    for (int &f : s.fileIn) {
        f = -1;
    }
    for (int &f : s.fileOut) {
        f = -1;
    }
    return s;
}();
AudPeriodLogRecord g_capLog = {500, 0, 0, 0};

int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

void CloseCapture()
{
    for (int &f : g_bf.fileIn) {
        if (f >= 0) {
            (void)close(f);
            f = -1;
        }
    }
    for (int &f : g_bf.fileOut) {
        if (f >= 0) {
            (void)close(f);
            f = -1;
        }
    }
    g_bf.capCount = 0u;
}

// A capture file of the engine: under the capture root, 0600, never through a link.
int OpenCapture(const char *format, uint32_t number)
{
    char name[256];
    const int n = std::snprintf(name, sizeof(name), "%s", AudioGetCapRootPath());
    if (n < 0 || static_cast<size_t>(n) >= sizeof(name) ||
        std::snprintf(name + n, sizeof(name) - static_cast<size_t>(n), format, number) >=
            static_cast<int>(sizeof(name)) - n) {
        AI_LOGE("[%s]Secure Function Check Failed  !. \r\n", "AudCapDsaBeamData");
        return -2;
    }
    return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool WriteAll(int fd, const void *data, size_t len)
{
    return fd >= 0 && write(fd, data, len) == static_cast<ssize_t>(len);
}

// A failed write (a full disk) ends the capture with one line, rather than leaving short tracks.
void CaptureFrame(const int32_t *const *mics, int32_t *const *beams)
{
    if (g_bf.capture == 0u || g_bf.capFailed != 0u) {
        if (g_bf.capture == 0u) {
            CloseCapture();
        }
        return;
    }
    for (uint32_t k = 0; k < g_bf.beams; ++k) {
        if (g_bf.fileOut[k] < 0 && (g_bf.fileOut[k] = OpenCapture("BeamOut_%d.pcm", k + 1u)) == -2) {
            return;
        }
    }
    for (uint32_t m = 0; m < g_bf.mics; ++m) {
        if (g_bf.fileIn[m] < 0 && (g_bf.fileIn[m] = OpenCapture("BeamIn_%d.pcm", m + 1u)) == -2) {
            return;
        }
    }
    bool ok = true;
    for (uint32_t m = 0; m < g_bf.mics && ok; ++m) {
        if (g_bf.fileIn[m] < 0) {
            AudsPeriodLog(&g_capLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__,
                          "[%s]null point[pstBeamInfo->pafCapFileMicIn[%d]], write file fail", "AudCapDsaBeamData",
                          static_cast<int>(m));
            continue;
        }
        ok = WriteAll(g_bf.fileIn[m], mics[m], AUD_BF_SAMPLES * 4u);
    }
    for (uint32_t k = 0; k < g_bf.beams && ok; ++k) {
        if (g_bf.fileOut[k] < 0) {
            AudsPeriodLog(&g_capLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__,
                          "[%s]null point[pstBeamInfo->pafCapFileMicOut[%d]], write file fail", "AudCapDsaBeamData",
                          static_cast<int>(k));
            continue;
        }
        ok = WriteAll(g_bf.fileOut[k], beams[k], AUD_BF_SAMPLES * 4u);
    }
    if (!ok) {
        AI_LOGE("[%s]beam capture write failed, capture stopped", "AudCapDsaBeamData");
        g_bf.capFailed = 1u;
        CloseCapture();
        return;
    }
    g_bf.capCount++;
}

}  // namespace
}  // namespace audai

using namespace audai;

extern "C" void AudInitDsaParam(uint8_t *param, uint32_t beams, uint32_t mics)
{
    std::memset(param, 0, AUD_BF_DSA_PARAM_LEN);
    const uint16_t one = 1u, w256 = 256u;
    std::memcpy(param, &one, 2u);
    param[2] = 1u;
    param[3] = 1u;
    param[4] = static_cast<uint8_t>(beams);
    std::memcpy(param + 5, &w256, 2u);  // unaligned by the record's layout
    param[8] = 1u;
    std::memcpy(param + 10, &one, 2u);
    std::memcpy(param + 16, &mics, 4u);
}

extern "C" int32_t AudBeamformInit(void *holder, uint32_t mode)
{
    (void)holder;
    (void)mode;
    AudmBeamFormCfg cfg = {};
    AudmCopyBeamFormCfg(&cfg);
    g_bf.dsaMode = cfg.dsaMode;
    g_bf.mics = cfg.micNum > AUD_BF_MAX_MICS ? AUD_BF_MAX_MICS : cfg.micNum;
    g_bf.beams = cfg.beamOut > AUD_BF_MAX_BEAMS ? AUD_BF_MAX_BEAMS : cfg.beamOut;
    AudInitDsaParam(g_bf.param, g_bf.beams, g_bf.mics);
    if (g_bf.dsaMode == AUD_BF_MODE_3A) {
        return 0;
    }
    const int32_t size = DsaGetMemSize(0u);
    if (size <= 0) {
        AI_LOGE("[%s]Malloc Mem For Dsa Failed!", "AudBeamformInit");
        return 1;
    }
    g_bf.memory = AudmMallocEx(static_cast<uint32_t>(size) + 32u, __FILE__, __LINE__);
    if (g_bf.memory == nullptr) {
        AI_LOGE("[%s]Malloc Mem For Dsa Failed!", "AudBeamformInit");
        return 1;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(g_bf.memory) + 15u) & ~static_cast<uintptr_t>(15u);
    int32_t rc = DsaCreate(&g_bf.handle, reinterpret_cast<void *>(aligned), static_cast<uint32_t>(size), 0u);
    const char *what = "[%s]Create Dsa Failed! ret[0x%x]";
    if (rc == 0 && (rc = DsaInit(g_bf.handle, 0u)) != 0) {
        what = "[%s]Init Dsa Failed! ret[0x%x]";
    } else if (rc == 0 && (rc = DsaCheckParam(g_bf.param)) != 0) {
        what = "[%s]Check Dsa Param Failed! ret[0x%x]";
    } else if (rc == 0 && (rc = DsaSetParam(g_bf.handle, g_bf.param)) != 0) {
        what = "[%s]Set Dsa Param Failed! ret[0x%x]";
    }
    if (rc != 0) {
        AI_LOGE(what, "AudBeamformInit", static_cast<unsigned>(rc));
        AudBeamformDeinit();
        return 1;
    }
    AI_LOGI("[%s]Dsa Init Ok", "AudBeamformInit");
    g_bf.enabled = 1u;
    g_bf.wantEnable = g_bf.appliedEnable = 1u;
    return 0;
}

extern "C" void AudBeamformDeinit(void)
{
    if (g_bf.handle != nullptr) {
        (void)DsaDelete(g_bf.handle);
        g_bf.handle = nullptr;
    }
    if (g_bf.memory != nullptr) {
        AudmFreeEx(g_bf.memory, __FILE__, __LINE__);
        g_bf.memory = nullptr;
    }
    g_bf.enabled = 0u;
    CloseCapture();
}

extern "C" int32_t AudDsaProcess(const int32_t *const *mics, int32_t *const *beams, int32_t *const *refs,
                                 uint32_t samples)
{
    g_bf.calls++;
    if (samples != AUD_BF_SAMPLES) {
        AI_LOGE("[%s]Bad Sample Num, Only Support 48k 8ms, ulSamples[%d]", "AudBeamformCheck",
                static_cast<int>(samples));
        return static_cast<int32_t>(AUD_BF_ERR_PARAM);
    }
    for (uint32_t m = 0; m < g_bf.mics; ++m) {
        if (mics == nullptr || mics[m] == nullptr) {
            AI_LOGE("[%s]Invalid Beam In Data, i[%d]", "AudBeamformCheck", static_cast<int>(m));
            return static_cast<int32_t>(AUD_BF_ERR_PARAM);
        }
    }
    for (uint32_t k = 0; k < g_bf.beams; ++k) {
        if (beams == nullptr || refs == nullptr || beams[k] == nullptr || refs[k] == nullptr) {
            AI_LOGE("[%s]Invalid Beam Out Data, i[%d]", "AudBeamformCheck", static_cast<int>(k));
            return static_cast<int32_t>(AUD_BF_ERR_PARAM);
        }
    }
    for (uint32_t m = 0; m < g_bf.mics; ++m) {
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            g_bf.in[m][i] = static_cast<float>(mics[m][i]);
            g_bf.in16[m][i] = static_cast<int16_t>(static_cast<uint16_t>(mics[m][i] & 0xFFFF));
        }
    }
    if (g_bf.enabled != 0u) {
        if (g_bf.wantEnable != g_bf.appliedEnable) {
            (void)DsaSetEnable(g_bf.handle, g_bf.wantEnable);
            uint8_t status[DSA_STATUS_SIZE] = {};
            if (DsaGetStatus(g_bf.handle, status) != 0) {
                g_bf.appliedEnable = g_bf.wantEnable;
            } else {
                g_bf.wantEnable = g_bf.appliedEnable = status[12] != 0u ? 1u : 0u;
            }
        }
        int16_t rc = DsaSetFenceSwitch(g_bf.handle, g_bf.fenceSwitch);
        if (rc != 0) {
            AI_LOGE("[%s]SetFenceSwitch Fail[0x%x]!!!", "AudDsaProcess", static_cast<unsigned>(rc));
            return static_cast<int32_t>(AUD_BF_ERR_ALGO);
        }
        (void)DsaSetRunParam(g_bf.handle, g_bf.mics, g_bf.beams, static_cast<float>(g_bf.dsaMode));
        // The algorithm takes its planes as blocks of its own layout.
        rc = DsaProcess(g_bf.handle, reinterpret_cast<const int16_t *>(g_bf.in),
                        reinterpret_cast<const int16_t *>(g_bf.outA), reinterpret_cast<const int16_t *>(g_bf.outB),
                        nullptr);
        if (rc != 0) {
            AI_LOGE("[%s]DSA Process Fail[0x%x]!!!", "AudDsaProcess", static_cast<unsigned>(rc));
            return static_cast<int32_t>(AUD_BF_ERR_ALGO);
        }
    } else {
        if (g_bf.beams > AUD_BF_MAX_BEAMS || g_bf.beams > g_bf.mics) {
            AI_LOGE("[%s]Secure Function Check Failed  !. \r\n", "AudDsaProcess");
            return -1;
        }
        for (uint32_t k = 0; k < g_bf.beams; ++k) {
            std::memcpy(g_bf.outA[k], g_bf.in[k], sizeof(g_bf.outA[k]));
            std::memcpy(g_bf.outB[k], g_bf.in[k], sizeof(g_bf.outB[k]));
        }
    }
    for (uint32_t k = 0; k < g_bf.beams; ++k) {
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            beams[k][i] = static_cast<int32_t>(g_bf.outA[k][i]);
            refs[k][i] = static_cast<int32_t>(g_bf.outB[k][i]);
            g_bf.out16A[k][i] = Sat16(beams[k][i]);
            g_bf.out16B[k][i] = Sat16(refs[k][i]);
        }
    }
    CaptureFrame(mics, beams);
    return 0;
}

extern "C" void AudBeamOutGain(int32_t *const *beams32, int16_t *const *beams16, uint32_t beams)
{
    for (uint32_t k = 0; k < beams && k < AUD_BF_MAX_BEAMS; ++k) {
        AudDigitGain32Val(beams32[k], static_cast<int32_t>(AUD_BF_SAMPLES));
        AudDigitGain(beams16[k], static_cast<int32_t>(AUD_BF_SAMPLES), Equip(k).gainVal);
    }
    if (AudioCapIsOpen(62u) != 0u && beams >= 1u) {
        int16_t frame[4u * AUD_BF_SAMPLES];
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            frame[4u * i] = Sat16(beams32[0][i]);
            frame[4u * i + 1u] = Sat16(beams > 1u ? beams32[1][i] : 0);
            frame[4u * i + 2u] = 0;
            frame[4u * i + 3u] = beams16[0][i];
        }
        (void)AudioCapWriteRcvData(62u, kRate48k, frame, sizeof(frame));
    }
}

extern "C" void AudBeamOutMute(int16_t *const *beams16, uint32_t beams)
{
    for (uint32_t k = 0; k < beams && k < AUD_BF_MAX_BEAMS; ++k) {
        if (Equip(k).bEnable.load(std::memory_order_relaxed) == 0u) {
            std::memset(beams16[k], 0, AUD_BF_SAMPLES * 2u);
        }
    }
}

extern "C" void AudBeamOutLevel(int16_t *const *beams16, uint32_t beams)
{
    for (uint32_t k = 0; k < beams && k < AUD_BF_MAX_BEAMS; ++k) {
        (void)AudVolumeCalc(&g_bf.level[k], beams16[k], AUD_BF_SAMPLES);
    }
}

extern "C" void AudBeamformSetCapture(uint32_t on)
{
    g_bf.capture = on != 0u ? 1u : 0u;
    g_bf.capFailed = 0u;
    if (on == 0u) {
        CloseCapture();
    }
}
