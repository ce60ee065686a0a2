// AUDSL's diagnostics: the microphone energy records on their hour/half-hour cadence, the noise
// and MECC log in run-length form, and the capture of the localisation's inputs and results as
// 16 kHz-aligned tracks under the engine's capture root.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "aud_cap_points.h"
#include "auds_sdlocn_internal.h"

namespace audsl {
namespace {

constexpr uint32_t kCapSamples = 256u;
constexpr uint32_t kMic48k = 768u;
constexpr uint32_t kMeccText = 6072u;

struct Diag {
    uint32_t micMark;
    uint32_t arrayMark;
    uint32_t occasions;
    int32_t noise[AUDSL_NOISE_SAMPLES];
    int32_t mecc[AUDSL_NOISE_SAMPLES];
    uint32_t fill;
    uint32_t capSwitch;
    uint32_t capRunning;
    uint32_t capFailed;
    uint32_t writeMicRefCnt;
};

Diag g_diag;

// The fixed tracks, in the order they are opened.
enum CapFile { kLevel, kVad, kErrEcho, kMaxAngle, kEchoFlag, kMecc, kEngBack, kRealBack, kAngData, kAec1, kAec2,
               kFixedFiles };
const char *const kFixedNames[kFixedFiles] = {"AiLevel.pcm",   "vadStatus.pcm", "errEcho.pcm",  "AiMaxAngle.pcm",
                                              "fpEchoFlag.pcm", "AiMecc.pcm",    "AiEngBack.pcm", "AiRealBack.pcm",
                                              "AiAngData.txt",  "AiAec1.pcm",    "AiAec2.pcm"};
int g_fixed[kFixedFiles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_mic48[AUDSL_DIAG_MICS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_mic16[AUDSL_DIAG_MICS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_ref[2] = {-1, -1};

void EnergyLines(const AudSdlocnMicStatus *s)
{
    std::string low = "LOW BAND ENERGY:";
    std::string high = "HIG BAND ENERGY:";
    char v[32];
    const uint32_t n = s->micCount < AUDSL_DIAG_MICS ? s->micCount : AUDSL_DIAG_MICS;
    for (uint32_t i = 0; i < n; ++i) {
        (void)std::snprintf(v, sizeof(v), "%.1f ", static_cast<double>(s->lowDb[i]));
        low += v;
        (void)std::snprintf(v, sizeof(v), "%.1f ", static_cast<double>(s->highDb[i]));
        high += v;
    }
    SL_LOGI("%s", low.c_str());
    SL_LOGI("%s", high.c_str());
}

void CloseAll()
{
    auto close1 = [](int &fd) {
        if (fd >= 0) {
            (void)close(fd);
            fd = -1;
        }
    };
    for (int &f : g_fixed) {
        close1(f);
    }
    for (int &f : g_mic48) {
        close1(f);
    }
    for (int &f : g_mic16) {
        close1(f);
    }
    for (int &f : g_ref) {
        close1(f);
    }
}

// A capture file: under the capture root, 0600, never through a link; -1 when it cannot be made.
int OpenFile(const char *root, const char *name)
{
    char path[512];
    const int n = std::snprintf(path, sizeof(path), "%s%s", root, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        return -1;
    }
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool OpenCapFiles(uint32_t micCount)
{
    const char *root = AudioGetCapRootPath();
    const int32_t dir = AudmCapMakeDir(root);
    if (dir != 0) {
        SL_LOGE("[%s]Sdlocn Cap Data Create Dir ret: %d!!!", "AudSdlocnOpenCapFile", static_cast<int>(dir));
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < kFixedFiles; ++i) {
        ok = ok && (g_fixed[i] = OpenFile(root, kFixedNames[i])) >= 0;
    }
    char name[64];
    const uint32_t mics = micCount < AUDSL_DIAG_MICS ? micCount : AUDSL_DIAG_MICS;
    for (uint32_t m = 0; m < mics && ok; ++m) {
        (void)std::snprintf(name, sizeof(name), "mic48k16bit%u.pcm", m + 1u);
        ok = (g_mic48[m] = OpenFile(root, name)) >= 0;
        (void)std::snprintf(name, sizeof(name), "mic16k32bit%u.pcm", m + 1u);
        ok = ok && (g_mic16[m] = OpenFile(root, name)) >= 0;
    }
    for (uint32_t r = 0; r < 2u && ok; ++r) {
        (void)std::snprintf(name, sizeof(name), "AiREF%u.pcm", r + 1u);
        ok = (g_ref[r] = OpenFile(root, name)) >= 0;
    }
    g_diag.writeMicRefCnt = 0u;
    return ok;
}

bool Put(int fd, const void *data, size_t len)
{
    return fd >= 0 && write(fd, data, len) == static_cast<ssize_t>(len);
}

bool PutRepeated(int fd, int16_t value)
{
    int16_t track[kCapSamples];
    for (int16_t &s : track) {
        s = value;
    }
    return Put(fd, track, sizeof(track));
}

int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

bool WriteBlock(const AudSdlocnCapBlock *b, uint32_t micCount)
{
    static const int16_t kSilence[kCapSamples] = {};
    bool ok = PutRepeated(g_fixed[kLevel], b->azimuth) &&
              PutRepeated(g_fixed[kVad], static_cast<int16_t>(b->vadProb * 10.0f)) &&
              Put(g_fixed[kErrEcho], b->echo != nullptr ? b->echo : kSilence, kCapSamples * 2u) &&
              PutRepeated(g_fixed[kMaxAngle], static_cast<int16_t>(b->maxAngle)) &&
              PutRepeated(g_fixed[kEchoFlag], static_cast<int16_t>(b->echoFlag)) &&
              PutRepeated(g_fixed[kMecc], static_cast<int16_t>(b->mecc * 100.0f)) &&
              PutRepeated(g_fixed[kEngBack], static_cast<int16_t>(b->engBack)) &&
              PutRepeated(g_fixed[kRealBack], static_cast<int16_t>(b->realBack));
    const uint32_t mics = micCount < AUDSL_DIAG_MICS ? micCount : AUDSL_DIAG_MICS;
    for (uint32_t m = 0; m < mics && ok; ++m) {
        if (g_mic48[m] < 0 || g_mic16[m] < 0 || b->mic48k[m] == nullptr || b->mic16k[m] == nullptr) {
            SL_LOGE("[%s]sdlocn mic in file error.", "AudSdlocnWriteCapData");
            return true;
        }
        int16_t pcm[kMic48k];
        for (uint32_t i = 0; i < kMic48k; ++i) {
            pcm[i] = Sat16(b->mic48k[m][i]);
        }
        ok = Put(g_mic48[m], pcm, sizeof(pcm)) && Put(g_mic16[m], b->mic16k[m], kCapSamples * 4u);
    }
    if (ok && g_diag.writeMicRefCnt < 48000u) {
        g_diag.writeMicRefCnt++;
    }
    return ok;
}

// Capture is asked for by its switch or by capture point 58, until a failed write ends it.
bool CaptureAsked()
{
    return (g_diag.capSwitch != 0u || AudioCapIsOpen(58u) != 0u) && g_diag.capFailed == 0u;
}

}  // namespace

void DiagReset()
{
    CloseAll();
    std::memset(&g_diag, 0, sizeof(g_diag));
}

bool CaptureWanted()
{
    return g_diag.capRunning != 0u || CaptureAsked();
}

}  // namespace audsl

using namespace audsl;

extern "C" void AudSdlocnMicEnergyRecord(const AudSdlocnMicStatus *status, uint32_t writePos)
{
    if (status == nullptr) {
        SL_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudSdlocnMicEnergyRecord", "pstChan");
        return;
    }
    const int32_t *a = status->array;
    if (a[0] != 0 || a[1] != 0 || a[2] != 0) {
        if (writePos - g_diag.arrayMark > AUDSL_ARRAY_LOG_FRAMES) {
            if (a[0] == 1) {
                SL_LOGE("ALL LEV MIC ENG TOO SMALL ERROR");
            } else if (a[1] == 2) {
                SL_LOGE("ALL LEV MIC STRU ERROR");
            } else if (a[2] == 3) {
                SL_LOGE("ALL LEV MIC ENG TOO BIG ERROR");
            }
            EnergyLines(status);
            g_diag.arrayMark = writePos;
        }
        return;
    }
    if (writePos - g_diag.micMark <= AUDSL_MIC_LOG_FRAMES) {
        return;
    }
    bool any = false;
    const uint32_t n = status->micCount < AUDSL_DIAG_MICS ? status->micCount : AUDSL_DIAG_MICS;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t *w = status->mic[i];
        const char *what = w[0] == 1 ? "MIC[%d]ENG TOO SMALL ERROR"
                                     : (w[1] == 2 ? "MIC[%d] STRU ERROR" : (w[2] == 3 ? "MIC[%d]ENG TOO BIG ERROR" : nullptr));
        if (what != nullptr) {
            SL_LOGE(what, static_cast<int>(i + 1u));
            g_diag.micMark = writePos;
        }
        any = any || w[0] != 0 || w[1] != 0 || w[2] != 0;
    }
    if (any) {
        EnergyLines(status);
        g_diag.micMark = writePos;
    }
}

extern "C" uint32_t AudSdlocnRunLength(const int32_t *values, uint32_t count, char *out, uint32_t size)
{
    if (out == nullptr || size == 0u) {
        return 0u;
    }
    out[0] = '\0';
    uint32_t len = 0;
    for (uint32_t i = 0; i < count;) {
        uint32_t run = 1;
        while (i + run < count && values[i + run] == values[i]) {
            ++run;
        }
        const bool last = i + run >= count;
        const int n = run >= 2u ? std::snprintf(out + len, size - len, last ? "%u*%d" : "%u*%d,", run, values[i])
                                : std::snprintf(out + len, size - len, last ? "%d" : "%d,", values[i]);
        if (n < 0 || static_cast<uint32_t>(n) >= size - len) {
            out[0] = '\0';
            return 0u;
        }
        len += static_cast<uint32_t>(n);
        i += run;
    }
    return len;
}

extern "C" void AudSdlocnMeccLog(float noise, float mecc)
{
    g_diag.occasions++;
    if (g_diag.fill < AUDSL_NOISE_SAMPLES && g_diag.occasions % AUDSL_NOISE_EVERY == 0u) {
        g_diag.noise[g_diag.fill] = static_cast<int32_t>(noise);
        g_diag.mecc[g_diag.fill] = static_cast<int32_t>(mecc);
        g_diag.fill++;
    }
    if (g_diag.fill < AUDSL_NOISE_SAMPLES) {
        return;
    }
    static char text[kMeccText];
    char noiseText[(kMeccText - 16u) / 2u];
    char meccText[(kMeccText - 16u) / 2u];
    if (AudSdlocnRunLength(g_diag.noise, AUDSL_NOISE_SAMPLES, noiseText, sizeof(noiseText)) == 0u ||
        AudSdlocnRunLength(g_diag.mecc, AUDSL_NOISE_SAMPLES, meccText, sizeof(meccText)) == 0u) {
        SL_LOGE("AudSdlocnMeccLog AudStrBuffCreate infoPtr failed.");
        return;
    }
    (void)std::snprintf(text, sizeof(text), "NOISE[%s], MECC[%s]", noiseText, meccText);
    SL_LOGI("%s", text);
    g_diag.fill = 0u;
}

extern "C" void AudSdlocnDbgSetNoiseLog(uint32_t occasions, uint32_t samples)
{
    g_diag.occasions = occasions;
    g_diag.fill = samples < AUDSL_NOISE_SAMPLES ? samples : AUDSL_NOISE_SAMPLES - 1u;
    std::memset(g_diag.noise, 0, sizeof(g_diag.noise));
    std::memset(g_diag.mecc, 0, sizeof(g_diag.mecc));
}

extern "C" void AudSdlocnSetCapSwitch(uint32_t on)
{
    g_diag.capSwitch = on != 0u ? 1u : 0u;
    g_diag.capFailed = 0u;
}

extern "C" uint32_t AudAICapFaceAndSdlocnData(const AudSdlocnCapBlock *block, uint32_t micCount)
{
    const bool wanted = CaptureAsked();
    if (wanted && g_diag.capRunning == 0u) {
        if (OpenCapFiles(micCount)) {
            g_diag.capRunning = 1u;
        } else {
            SL_LOGE("[%s]Sdlocn Open Cap File failed!!!", "AudAICapFaceAndSdlocnData");
            CloseAll();
            SL_LOGE("[%s]start cap sdlocn data failed.\r\n", "AudAICapFaceAndSdlocnData");
        }
    } else if (!wanted && g_diag.capRunning != 0u) {
        g_diag.capRunning = 0u;
        CloseAll();
    }
    if (g_diag.capRunning != 0u && block != nullptr && !WriteBlock(block, micCount)) {
        // A full disk ends the capture once instead of leaving tracks that no longer line up.
        SL_LOGE("[%s]sdlocn capture write failed, capture stopped", "AudAICapFaceAndSdlocnData");
        g_diag.capRunning = 0u;
        g_diag.capFailed = 1u;
        CloseAll();
    }
    return g_diag.capRunning;
}
