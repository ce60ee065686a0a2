// The S-shape fence: frame pairs, the model steps, the noise suppressor and noise bank, the level
// analysis, the held decision and the zone decision. Everything here runs on the thread on which
// the library calls the fence callback; the dumps are opened and closed on that thread only.
#include "auds_sf_fence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "aud_absent_algos.h"
#include "aud_cap_points.h"
#include "ans_api.h"
#include "apa_d_api.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_fence.h"
#include "auds_fence_internal.h"
#include "auds_sf_fence_internal.h"

namespace {

constexpr uint32_t kBlockOff[4] = {AUD_SFENCE_BLOCK0, AUD_SFENCE_BLOCK1, AUD_SFENCE_BLOCK2, AUD_SFENCE_BLOCK3};
constexpr uint16_t kNoiseIdxWrap = 29999u;
constexpr uint16_t kNoiseIdxRestart = 200u;
constexpr uint32_t kBankLastChunk = 147456u;
constexpr uint32_t kBankLastRead = 152064u;

// The dumps, in their order: the six input-echo files, the six input-make files, then the rest.
const char *const kDumpNames[AUD_SFENCE_DUMPS] = {
    "input_echo_mic1_16k.pcm", "input_echo_mic2_16k.pcm", "input_echo_mic3_16k.pcm", "input_echo_mic4_16k.pcm",
    "input_echo_mic5_16k.pcm", "input_echo_mic6_16k.pcm", "input_make_mic1_16k.pcm", "input_make_mic2_16k.pcm",
    "input_make_mic3_16k.pcm", "input_make_mic4_16k.pcm", "input_make_mic5_16k.pcm", "input_make_mic6_16k.pcm",
    "outBeforeResData.pcm",    "outData.pcm",             "outBranchData.pcm",       "outsideRes.pcm",
    "out_after_ans.pcm",       "out_in_original_mic1.pcm", "out_post_process.pcm",
};
enum Dump : uint32_t {
    kEcho0 = 0u,
    kMake0 = 6u,
    kBeforeRes = 12u,
    kOutData = 13u,
    kBranch = 14u,
    kOutsideRes = 15u,
    kAfterAns = 16u,
    kOriginal = 17u,
    kPostProcess = 18u,
};

AudFencePostInfo g_info;
bool g_dumpsInit = false;

int32_t DefaultModelProcess(uint32_t, const AudFencePostInfo *, int16_t *, int16_t *, int16_t *, int16_t *)
{
    return FenceModelProcess();
}
void DefaultModelUpdate(const float *, float *, float *) { FenceModelUpdate(); }
uint32_t DefaultAnsProcess(const int16_t *in, int16_t *out)
{
    void *h = AudFenceGetState()->ansMem[0];
    return h == nullptr ? 1u : ANS_Process(h, in, out, AUD_SFENCE_ANS_HALF, 1.0f);
}
uint32_t DefaultAnsNoise(uint32_t *noise)
{
    void *h = AudFenceGetState()->ansMem[0];
    if (h == nullptr) {
        return 1u;
    }
    AnsCtrlRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    const uint32_t rc = ANS_Control(h, ANS_CMD_GET_STATUS, &rec);
    *noise = rec.noiseFrame[0];
    return rc;
}
uint8_t DefaultCapOpen(void) { return AudioCapIsOpen(AUD_SFENCE_CAP_POINT); }
uint8_t DefaultMicsAllOff(void)
{
    // The beamformer configuration lists the microphones the fence hears.
    const AudmXmlCfg *cfg = AudmGetXmlCfg();
    return (cfg == nullptr || cfg->beamForm.micNum == 0u) ? 1u : 0u;
}

const AudSfFenceOps kDefaultOps = {DefaultModelProcess, DefaultModelUpdate, FenceModelPostProc, DefaultAnsProcess,
                                   DefaultAnsNoise,     DefaultCapOpen,     AudioGetCapRootPath, DefaultMicsAllOff};
std::mutex g_opsMu;
AudSfFenceOps g_ops = kDefaultOps;

AudSfFenceOps Ops()
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    return g_ops;
}


float *Block(void *frame, uint32_t chn, uint32_t block)
{
    return reinterpret_cast<float *>(static_cast<uint8_t *>(frame) + static_cast<size_t>(chn) * AUD_SFENCE_CHN_RECORD +
                                     kBlockOff[block]);
}

int16_t Sat16(double x)
{
    // Truncation toward zero, then saturation (NaN reads as 0).
    if (!(x == x)) {
        return 0;
    }
    const double t = std::trunc(x);
    return static_cast<int16_t>(t > 32767.0 ? 32767.0 : (t < -32768.0 ? -32768.0 : t));
}

void ToInt16(const float *in, int16_t *out, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) out[i] = Sat16(in[i]);
}

double Floor(double r) { return r < 0.001 ? 0.01 : r; }

double LevelOf(const int16_t *x, uint32_t n, double factor)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += factor * static_cast<double>(x[i]) * x[i] + 1e-8;
    }
    return 20.0 * std::log10(Floor(std::sqrt(sum / n)) / 32768.0);
}

double Rms(const int16_t *x, uint32_t n)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return Floor(std::sqrt(sum / n));
}

// ---- dumps: raw 16-bit files under the capture root, never following a planted link ----

void InitDumps()
{
    if (!g_dumpsInit) {
        for (int &fd : g_info.dump) fd = -1;
        g_dumpsInit = true;
    }
}

void CloseDumps()
{
    InitDumps();
    for (int &fd : g_info.dump) {
        if (fd >= 0) {
            (void)::close(fd);
            fd = -1;
        }
    }
}

// True while the capture point is open (the files then open); closes every file otherwise.
bool DumpsOn(const AudSfFenceOps &ops)
{
    InitDumps();
    if (ops.capOpen == nullptr || ops.capOpen() == 0u) {
        CloseDumps();
        return false;
    }
    const char *root = ops.capRoot != nullptr ? ops.capRoot() : nullptr;
    if (root == nullptr || root[0] == '\0') {
        return false;
    }
    if (::mkdir(root, 0700) != 0 && errno != EEXIST) {
        return false;
    }
    for (uint32_t k = 0; k < AUD_SFENCE_DUMPS; ++k) {
        if (g_info.dump[k] >= 0) {
            continue;
        }
        char path[512];
        const size_t len = std::strlen(root);
        const int n = std::snprintf(path, sizeof(path), "%s%s%s", root, (len > 0u && root[len - 1u] == '/') ? "" : "/",
                                    kDumpNames[k]);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
            continue;
        }
        g_info.dump[k] = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (g_info.dump[k] < 0) {
            AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]open %s failed", "FenceMainProcess", kDumpNames[k]);
        }
    }
    return true;
}

void DumpWrite(uint32_t k, const int16_t *samples, uint32_t count)
{
    if (g_info.dump[k] < 0) {
        return;
    }
    const ssize_t want = static_cast<ssize_t>(count * sizeof(int16_t));
    if (::write(g_info.dump[k], samples, static_cast<size_t>(want)) != want) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]write %s failed", "FenceMainProcess", kDumpNames[k]);
    }
}

void DumpFloats(uint32_t k, const float *samples, uint32_t count)
{
    int16_t tmp[AUD_SFENCE_MODEL];
    count = std::min<uint32_t>(count, AUD_SFENCE_MODEL);
    ToInt16(samples, tmp, count);
    DumpWrite(k, tmp, count);
}

// ---- rings ----

bool RingAlloc(AudFenceRing *r, uint32_t size)
{
    r->data = static_cast<float *>(std::calloc(size, sizeof(float)));
    r->head = 0u;
    r->tail = size - 1u;
    r->size = r->data != nullptr ? size : 0u;
    return r->data != nullptr;
}

void RingClear(AudFenceRing *r)
{
    if (r->data != nullptr) {
        std::memset(r->data, 0, r->size * sizeof(float));
        r->head = 0u;
        r->tail = r->size - 1u;
    }
}

void RingPush(AudFenceRing *r, float v)
{
    if (r->data == nullptr || r->size == 0u) {
        return;
    }
    // A ring is never empty once made (it starts full of zeros): the oldest entry goes first.
    r->head = (r->head + 1u) % r->size;
    const uint32_t next = (r->tail + 1u) % r->size;
    r->tail = next;
    r->data[next] = v;
}

double RingMean(const AudFenceRing *r)
{
    if (r->data == nullptr || r->size == 0u) {
        return 0.0;
    }
    double sum = 0.0;
    for (uint32_t i = r->head, n = 0u; n < r->size; i = (i + 1u) % r->size, ++n) {
        sum += r->data[i];
        if (i == r->tail) {
            break;
        }
    }
    return sum / r->size;
}

void FreeRings()
{
    for (AudFenceRing *r : {&g_info.ringA, &g_info.ringB, &g_info.ringC, &g_info.ringD}) {
        std::free(r->data);
        *r = AudFenceRing{};
    }
}

// ---- output shaping ----

void DivideBlocks(float **out, double divisor)
{
    for (uint32_t b = 0; b < 3u; ++b) {
        for (uint32_t i = 0; i < AUD_SFENCE_PAIR; ++i) out[b][i] = static_cast<float>(out[b][i] / divisor);
    }
}

void DivideResidual(double divisor)
{
    for (int16_t &x : g_info.residual) x = Sat16(x / divisor);
}

void OutBlocks(float **out)
{
    for (uint32_t b = 0; b < 3u; ++b) out[b] = Block(g_info.frame, 0u, b);
}

// The noise bank's output: 1536 recorded samples (silence until the bank is full) through the
// model's post-processing into the frame, and the residual divided.
void BankOutput(const AudSfFenceOps &ops, double divisor)
{
    AudFencePostInfo &s = g_info;
    float in[AUD_SFENCE_MODEL];
    if (s.bankFull != 0u) {
        for (uint32_t i = 0; i < AUD_SFENCE_MODEL; ++i) in[i] = s.bank[s.bankRead + i];
        s.bankRead = s.bankRead >= kBankLastRead ? 0u : s.bankRead + AUD_SFENCE_MODEL;
    } else {
        std::memset(in, 0, sizeof(in));
    }
    float out1[AUD_SFENCE_MODEL] = {};
    float out2[48] = {};
    if (ops.modelPostProc != nullptr) ops.modelPostProc(in, out1, out2, AUD_SFENCE_MODEL);
    float *out[3];
    OutBlocks(out);
    for (uint32_t b = 0; b < 3u; ++b) std::memcpy(out[b], out1 + b * AUD_SFENCE_PAIR, AUD_SFENCE_PAIR * sizeof(float));
    DivideResidual(divisor);
}

void AnsLoop(const AudSfFenceOps &ops)
{
    AudFencePostInfo &s = g_info;
    for (uint32_t h = 0; h < 2u; ++h) {
        AudFenceState *fs = AudFenceGetState();
        std::memcpy(fs->ansIn, s.ansInput + h * AUD_SFENCE_ANS_HALF, sizeof(fs->ansIn));
        if (ops.ansProcess == nullptr || ops.ansProcess(fs->ansIn, fs->ansOut) != 0u) {
            AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "FENCE_NOISE PROCESS FAILED!");
            break;
        }
        uint32_t noise = 0u;
        if (ops.ansNoise == nullptr || ops.ansNoise(&noise) != 0u) {
            AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "ANS_CMD_FENCE_NOISE Failed!");
            break;
        }
        s.noiseFlag = noise != 0u ? 1u : 0u;
        if (noise == 1u) {
            const uint32_t slot = s.noiseIdx % AUD_SFENCE_NOISE_HIST;
            s.noiseSum += s.noiseLevel - s.noiseHist[slot];
            s.noiseHist[slot] = s.noiseLevel;
            s.noiseIdx = s.noiseIdx >= kNoiseIdxWrap ? kNoiseIdxRestart : static_cast<uint16_t>(s.noiseIdx + 1u);
            if (s.noiseIdx >= AUD_SFENCE_NOISE_HIST) {
                s.noiseHistFull = 1u;
            }
            if (s.noiseHistFull != 0u) {
                s.noiseMean = s.noiseSum / AUD_SFENCE_NOISE_HIST;
            }
            if (s.noiseLevel - s.noiseMean > 3.0) {
                s.noiseFlag = 0u;
            }
        }
        for (int16_t &x : s.keptIn) x = static_cast<int16_t>(x / 6);
        AudsFenceNoiseBankWrite();
        // The next kept block, and the noise level of this half of the previous pair's L0 copy.
        std::memcpy(s.keptIn, fs->ansIn, sizeof(s.keptIn));
        s.noiseLevel = LevelOf(s.keptL0 + h * AUD_SFENCE_FRAME, AUD_SFENCE_FRAME, 1.0);
    }
    std::memcpy(s.keptL0, s.l0, sizeof(s.keptL0));
    float in[AUD_SFENCE_MODEL] = {};
    for (uint32_t i = 0; i < AUD_SFENCE_PAIR; ++i) in[i] = s.l0[i];
    float out[AUD_SFENCE_MODEL] = {};
    float side[AUD_SFENCE_MODEL] = {};
    if (ops.modelUpdate != nullptr) ops.modelUpdate(in, out, side);
    ToInt16(out, s.ansInput, AUD_SFENCE_MODEL);
}

} // namespace

AudFencePostInfo *AudSfFenceGetInfo(void) { return &g_info; }

void AudSfFenceSetOps(const AudSfFenceOps *ops)
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    g_ops = ops != nullptr ? *ops : kDefaultOps;
}

const char *AudSfFenceDumpName(uint32_t k) { return k < AUD_SFENCE_DUMPS ? kDumpNames[k] : nullptr; }

void AudSfFenceCloseDumps(void) { CloseDumps(); }

extern "C" void AudsFencePostInfoInit(void)
{
    AudFencePostInfo &s = g_info;
    FreeRings();
    if (!RingAlloc(&s.ringA, 18u) || !RingAlloc(&s.ringB, 18u) || !RingAlloc(&s.ringC, 18u) ||
        !RingAlloc(&s.ringD, 35u)) {
        FreeRings();
    }
    s.zone = 2;
    s.zoneState = 2;
    s.entryPhase = 2;
    s.zoneCount = 0u;
    s.entryCount = 0u;
    std::memset(s.postIn, 0, sizeof(s.postIn));
    std::memset(s.postOut1, 0, sizeof(s.postOut1));
    std::memset(s.postOut2, 0, sizeof(s.postOut2));
    std::memset(s.residual, 0, sizeof(s.residual));
    std::memset(s.l0, 0, sizeof(s.l0));
    s.L0 = 0.0;
    s.L2 = 0.0;
    s.L3 = 0.0;
}

extern "C" void AudsFenceNoiseBankWrite(void)
{
    AudFencePostInfo &s = g_info;
    if (s.noiseFlag == 0u) {
        return;
    }
    std::memcpy(s.bankStage + s.bankStageLen, s.keptIn, sizeof(s.keptIn));
    s.bankStageLen += AUD_SFENCE_ANS_HALF;
    if (s.bankStageLen < AUD_SFENCE_BANK_CHUNK) {
        return;
    }
    s.bankStageLen = 0u;
    const uint32_t j = s.bankWrite;
    std::memcpy(s.bank + j, s.bankStage, sizeof(s.bankStage));
    int16_t *b = s.bank;
    // Smooth the joint with what the bank held before this chunk (averages truncate toward zero).
    if (j == 0u) {
        int16_t &last = b[AUD_SFENCE_BANK - 1u];
        b[0] = static_cast<int16_t>((last + b[2]) / 2);
        b[1] = static_cast<int16_t>((b[0] + b[2]) / 2);
        last = static_cast<int16_t>((b[0] + b[AUD_SFENCE_BANK - 2u]) / 2);
    } else {
        b[j] = static_cast<int16_t>((b[j - 1u] + b[j + 1u]) / 2);
        b[j + 1u] = static_cast<int16_t>((b[j] + b[j + 2u]) / 2);
        b[j - 1u] = static_cast<int16_t>((b[j] + b[j - 2u]) / 2);
    }
    if (j >= kBankLastChunk) {
        s.bankFull = 1u;
        s.bankWrite = 0u;
    } else {
        s.bankWrite = j + AUD_SFENCE_BANK_CHUNK;
    }
}

extern "C" void AudsFenceLevelAnalysis(void)
{
    AudFencePostInfo &s = g_info;
    const AudSfFenceOps ops = Ops();
    s.L0 = LevelOf(s.l0, AUD_SFENCE_PAIR, 1.0);
    s.L1 = LevelOf(s.l1, AUD_SFENCE_PAIR, 1.0);
    s.L2 = LevelOf(s.l2, AUD_SFENCE_PAIR, 1.0);
    for (uint32_t i = 0; i < AUD_SFENCE_MODEL; ++i) s.postIn[i] = s.model[i];
    float out2[48] = {};
    std::memset(s.postOut1, 0, sizeof(s.postOut1));
    if (ops.modelPostProc != nullptr) ops.modelPostProc(s.postIn, s.postOut1, out2, AUD_SFENCE_MODEL);
    ToInt16(s.postOut1, s.l3Blk, AUD_SFENCE_PAIR);
    std::memset(s.fenceOut, 0, sizeof(s.fenceOut));
    std::memset(s.postOut2, 0, sizeof(s.postOut2));
    if (ops.modelPostProc != nullptr) ops.modelPostProc(s.postIn, s.fenceOut, s.postOut2, AUD_SFENCE_MODEL);
    ToInt16(s.fenceOut, s.residual, AUD_SFENCE_PAIR);
    s.L3 = LevelOf(s.l3Blk, AUD_SFENCE_PAIR, 1.0);
    s.R = Rms(s.residual, AUD_SFENCE_PAIR);
    s.Lb = LevelOf(s.lb, AUD_SFENCE_PAIR, 1.0);
    s.Lc = LevelOf(s.lc, AUD_SFENCE_PAIR, 1.0);
}

extern "C" void AudsFenceRingUpdate(void)
{
    AudFencePostInfo &s = g_info;
    RingPush(&s.ringA, static_cast<float>(s.L0 - s.L3));
    RingPush(&s.ringB, static_cast<float>(s.L0 - s.L3));
    RingPush(&s.ringC, static_cast<float>(s.L3 - s.L2));
    RingPush(&s.ringD, static_cast<float>(s.Lb - s.L2));
}

extern "C" void AudsFenceZoneDecide(double scale)
{
    AudFencePostInfo &s = g_info;
    const AudSfFenceOps ops = Ops();
    const double v = s.noiseMean;
    if (v > s.L3 && v > s.L2) {
        if (s.L0 - s.L3 > 20.0) {
            s.zone = 2;
            BankOutput(ops, scale);
        } else {
            s.zone = 0;
        }
        return;
    }
    if (s.L3 - s.L2 > 10.0) {
        if (++s.burstCount >= 5u) {
            for (AudFenceRing *r : {&s.ringA, &s.ringB, &s.ringC, &s.ringD}) RingClear(r);
            s.burstCount = 0u;
        }
    } else {
        s.burstCount = 0u;
    }
    AudsFenceRingUpdate();
    const double mA = RingMean(&s.ringA);
    const double mB = RingMean(&s.ringB);
    const double mD = RingMean(&s.ringD);
    if (std::fabs(s.L3 - s.L2) > 17.0) {
        s.zone = s.L2 >= s.L3 ? (mA >= 17.0 ? 1 : 3) : 0;
    } else {
        s.zone = (s.L2 - s.L3 > 14.0 && mB >= 17.0) ? 1 : 3;
    }
    bool holdBack = false;
    bool keep = false;
    if ((s.zone == 0 || s.zone == 3) && mD < -12.0) {
        if (s.Lb - s.Lc > 10.0) {
            s.releaseCount = 0u;
            s.zone = 1;
            holdBack = true;
        } else {
            s.keepCount = 0u;
            s.zone = 3;
            keep = true;
        }
    }
    float *out[3];
    OutBlocks(out);
    if (s.zone == 0) {
        if (s.zoneState == 1) {
            if (s.zoneCount <= 18u) {
                ++s.zoneCount;
            } else {
                s.zoneState = 3;
                s.zoneCount = 0u;
            }
        } else if (s.zoneState != 0) {
            s.zoneState = 0;
            s.zoneCount = 0u;
        }
    } else if (s.zone == 1) {
        if (s.zoneState == 1) {
            BankOutput(ops, std::max(2.0, 2.0 * s.R / 3.0));
            ++s.zoneCount;
        } else if (holdBack && s.keepCount <= 39u) {
            ++s.keepCount;
            s.zone = 3;
        } else {
            bool complete;
            if (s.entryPhase != 1) {
                s.entryPhase = 1;
                s.entryCount = 0u;
                ++s.zoneCount;
                complete = s.zoneCount < 51u;
            } else {
                ++s.zoneCount;
                ++s.entryCount;
                complete = s.entryCount > 3u || s.zoneCount < 51u;
            }
            if (complete) {
                s.zoneCount = s.entryCount;
                s.zoneState = 1;
                s.entryPhase = 2;
                s.entryCount = 0u;
            } else {
                const double d = std::max(2.0, 2.0 * s.R / (0.7 * s.Rprev + 0.9));
                DivideBlocks(out, d);
                DivideResidual(d);
            }
        }
    } else if (s.zone == 3) {
        if (s.zoneState == 3) {
            ++s.zoneCount;
        } else if (s.zoneState == 1) {
            if (s.zoneCount <= 18u && s.L0 - s.L3 > 17.0) {
                ++s.zoneCount;
            } else {
                s.zoneState = 3;
                s.zoneCount = 0u;
            }
            if (keep && s.releaseCount <= 4u) {
                ++s.releaseCount;
                s.zone = 1;
            }
        } else {
            s.zoneState = 3;
            s.zoneCount = 0u;
        }
    }
}

extern "C" void FencePostProcess(void)
{
    AudFencePostInfo &s = g_info;
    const AudSfFenceOps ops = Ops();
    AudsFenceLevelAnalysis();
    ApaComDebugLogInt16Ap(s.model, AUD_SFENCE_MODEL, "fenceOutBeforeAns_0.pcm");
    float *out[3];
    OutBlocks(out);
    for (uint32_t b = 0; b < 3u; ++b) {
        std::memcpy(out[b], s.fenceOut + b * AUD_SFENCE_PAIR, AUD_SFENCE_PAIR * sizeof(float));
    }
    if (DumpsOn(ops)) {
        DumpWrite(kBranch, s.l2, AUD_SFENCE_PAIR);
        DumpWrite(kOriginal, s.l0, AUD_SFENCE_PAIR);
    }
    const double g = LevelOf(s.l1, AUD_SFENCE_PAIR, 4.0);
    const double diff = s.Lb - s.L3;
    bool strong = false;
    bool hold = false;
    if (g <= -60.0) {
        s.candidate = 1;
    } else if (diff > 12.0) {
        s.candidate = 2;
        strong = true;
    } else if (diff > 9.0 && s.state == 2 && s.stayCount >= 6u) {
        s.candidate = 2;
        hold = true;
    } else if (s.state == 2 && s.R <= 200.0) {
        s.candidate = 2;
        strong = true;
    } else {
        s.candidate = 3;
    }
    if (hold || s.candidate == s.state) {
        ++s.stayCount;
        s.pending = 0;
        s.pendingCount = 0u;
    } else {
        if (s.candidate == s.pending) {
            ++s.pendingCount;
        } else {
            s.pending = s.candidate;
            s.pendingCount = 0u;
        }
        ++s.stayCount;
        const uint32_t pc = s.pendingCount;
        const uint32_t stay = s.stayCount;
        const bool heldBack = s.state != 2 ? (strong && ((pc <= 6u && stay > 50u) || (pc <= 7u && stay > 312u)))
                                           : ((pc <= 1u && stay > 50u) || (pc <= 2u && stay >= 313u));
        if (!heldBack) {
            s.state = s.candidate;
            s.stayCount = s.pendingCount;
            s.pending = 0;
            s.pendingCount = 0u;
        }
    }
    const double scale = std::max(1.0, s.R / 3.0);
    if (s.candidate != 2) {
        AudsFenceZoneDecide(scale);
    } else {
        BankOutput(ops, scale);
    }
    if (DumpsOn(ops)) {
        DumpFloats(kPostProcess, out[0], AUD_SFENCE_PAIR);
        DumpWrite(kOutsideRes, s.lc, AUD_SFENCE_PAIR);
    }
    if (s.zone != 1) {
        s.voice = 0;
    } else {
        s.voice = (s.L1 < -40.0 || (s.L2 > -30.0 && s.L0 - s.Lb >= 10.0)) ? 1 : 0;
    }
    s.Rprev = Rms(s.residual, AUD_SFENCE_PAIR);
    for (uint32_t b = 0; b < 3u; ++b) {
        for (uint32_t i = 0; i < AUD_SFENCE_PAIR; ++i) out[b][i] *= 2.3f;
    }
    if (ops.micsAllOff != nullptr && ops.micsAllOff() != 0u) {
        for (uint32_t b = 0; b < 3u; ++b) std::memset(out[b], 0, AUD_SFENCE_PAIR * sizeof(float));
    }
}

extern "C" int32_t FenceMainProcess(void *frame, uint32_t channels)
{
    if (frame == nullptr || channels > AUD_SFENCE_MAX_CHN) {
        return 0;
    }
    AudFencePostInfo &s = g_info;
    AudFenceState *fs = AudFenceGetState();
    const AudSfFenceOps ops = Ops();
    if (fs->fenceGain != 1.0f) {
        for (uint32_t k = 0; k < channels; ++k) {
            float *p = Block(frame, k, 0u);
            for (uint32_t i = 0; i < 3u * AUD_SFENCE_BLOCK_ROOM; ++i) p[i] *= fs->fenceGain;
        }
        float *p4 = Block(frame, 0u, 3u);
        for (uint32_t i = 0; i < AUD_SFENCE_FRAME; ++i) p4[i] *= fs->fenceGain;
    }
    const uint32_t half = (fs->procCount % 2u) * AUD_SFENCE_FRAME;
    for (uint32_t k = 0; k < channels; ++k) {
        for (uint32_t b = 0; b < 3u; ++b) {
            std::memcpy(&s.stage[k][b][half], Block(frame, k, b), AUD_SFENCE_FRAME * sizeof(float));
        }
        std::memcpy(&s.stage4[k][half], Block(frame, k, 3u), AUD_SFENCE_FRAME * sizeof(float));
    }
    const bool first = (fs->procCount % 2u) == 0u;
    ++fs->procCount;
    if (first) {
        for (uint32_t b = 0; b < 3u; ++b) {
            std::memcpy(Block(frame, 0u, b), s.savedOut[b], sizeof(s.savedOut[b]));
        }
        return 1;
    }
    s.frame = static_cast<float *>(frame);
    if (fs->modelHandle != 0u) {
        if (DumpsOn(ops)) {
            for (uint32_t k = 0; k < AUD_SFENCE_MAX_CHN; ++k) {
                DumpFloats(kEcho0 + k, s.stage[k][0], AUD_SFENCE_PAIR);
                DumpFloats(kMake0 + k, s.stage4[k], AUD_SFENCE_PAIR);
            }
        }
        if (ops.modelProcess != nullptr) {
            (void)ops.modelProcess(fs->modelHandle, &s, s.model, s.l2, s.lb, s.lc);
        }
        ToInt16(s.stage[0][0], s.l0, AUD_SFENCE_PAIR);
        ToInt16(s.stage4[0], s.l1, AUD_SFENCE_PAIR);
        AnsLoop(ops);
        if (DumpsOn(ops)) {
            DumpWrite(kOutData, s.model, AUD_SFENCE_MODEL);
            DumpWrite(kBeforeRes, s.lb, AUD_SFENCE_PAIR);
            DumpWrite(kBranch, s.l2, AUD_SFENCE_PAIR);
            DumpWrite(kAfterAns, fs->ansOut, AUD_SFENCE_ANS_HALF);
        }
    } else {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", "FenceMainProcess",
                "modelProcess");
    }
    FencePostProcess();
    AudsFenceAddVote(static_cast<uint16_t>(s.zone), static_cast<uint16_t>(s.voice));
    for (uint32_t b = 0; b < 3u; ++b) {
        std::memcpy(s.savedOut[b], Block(frame, 0u, b) + AUD_SFENCE_FRAME, sizeof(s.savedOut[b]));
    }
    s.frame = nullptr;
    return 1;
}

extern "C" int32_t AudsSFenceExtProcess(void *frame, void *out)
{
    (void)out;
    return FenceMainProcess(frame, AudApaGetParam()->echoChnNum);
}
