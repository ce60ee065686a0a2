// The output watermark: composition of the 24-bit mark from the identity text and its
// embedding into the main output pair through libsoundseal.
#include "auds_aowm.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "aud_cap_points.h"
#include "aud_real_fft.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "auds_ao_proc.h"
#include "audm_xml_cfg.h"
#include "auds_aotask.h"
#include "soundseal.h"

#define WM_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define WM_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)

namespace {

constexpr int32_t kExtendLen = 8192;
constexpr double kDelta = 1.0;
constexpr double kXz = 0.1333;
constexpr double kDeltaTpl = 0.5;
constexpr int32_t kPreAudio = 9;
constexpr uint32_t kLogEvery = 1000u;

struct WmInfo {
    std::atomic<uint32_t> isEnableWaterMark{0u};
    char text[AUDAO_WM_TEXT_LEN] = {};
    uint32_t length = 0u;
    uint32_t value = 0u;
    uint32_t type = 0u;
    uint32_t bits[AUDAO_WM_BITS] = {};
};

struct WmChannel {
    CAWM_ConfigHandle *config = nullptr;
    CAWM_WaterMarkHandle *mark = nullptr;
};

WmInfo g_wm;
WmChannel g_ch[2];
// The configurations and marks: the output thread embeds with them while the debug commands'
// parameter setters change them from their own task.
std::mutex g_wmMu;
int32_t g_cfgSwitch = -1;  // -1: read the configuration
uint32_t g_invalidLogs = 0u;
int32_t g_fftSize = kExtendLen;

int Forward(float *input, float *output, void *, void *userData)
{
    AudRealFft(input, output, *static_cast<int32_t *>(userData));
    return 0;
}

int Inverse(float *input, float *output, void *, void *userData)
{
    AudRealIfft(input, output, *static_cast<int32_t *>(userData));
    return 0;
}

// Writes v's binary digits from bit k downward, least significant first, up to its highest one.
void WriteAt(uint32_t bits[AUDAO_WM_BITS], int32_t k, uint32_t v)
{
    for (int32_t b = k; v != 0u && b >= 0; --b, v >>= 1u) {
        bits[b] = v & 1u;
    }
}

uint32_t CharValue(char c)
{
    static const char kPunct[] = "!#$%&'*+-/=?^_`{|}~";
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'z') {
        return 10u + static_cast<uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return 10u + static_cast<uint32_t>(c - 'A');
    }
    for (uint32_t i = 0; kPunct[i] != '\0'; ++i) {
        if (kPunct[i] == c) {
            return 36u + i;
        }
    }
    if (c == '.') {
        return 55u;
    }
    if (c == '@') {
        return 56u;
    }
    return 62u;
}

void Lead(uint32_t bits[AUDAO_WM_BITS], uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3)
{
    bits[0] = b0;
    bits[1] = b1;
    bits[2] = b2;
    bits[3] = b3;
}

// The decimal value of chars [from, to), digits taken as character minus '0'.
uint32_t Decimal(const char *t, int32_t from, int32_t to)
{
    uint32_t v = 0u;
    for (int32_t i = from; i < to; ++i) {
        v = v * 10u + static_cast<uint32_t>(t[i] - '0');
    }
    return v;
}

int32_t FirstAt(const char *t, int32_t limit)
{
    for (int32_t i = 0; i < limit; ++i) {
        if (t[i] == '@') {
            return i;
        }
    }
    return limit;
}

// The values of the three characters before position p, '@' for a missing one.
void ThreeBefore(uint32_t bits[AUDAO_WM_BITS], const char *t, int32_t p)
{
    const int32_t at[3] = {23, 17, 11};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t idx = p - 1 - i;
        WriteAt(bits, at[i], CharValue(idx >= 0 ? t[idx] : '@'));
    }
}

uint32_t WmSetConfig(WmChannel &ch)
{
    if (ch.config == nullptr) {
        ch.config = CAWM_CreateConfig();
        if (ch.config == nullptr) {
            return AUDAO_WM_ERR_CFG;
        }
    }
    const int32_t rate = AudAoGetSampleRate() == 1u ? 16000 : 48000;
    if (Config_SetSampleRate(ch.config, rate) != 0) {
        WM_LOGE("watermark set sample rate failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (Config_SetLengy(ch.config, static_cast<int32_t>(AudAoGetFrameLen())) != 0) {
        WM_LOGE("watermark set lengy failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (Config_SetExtendLengy(ch.config, kExtendLen) != 0) {
        WM_LOGE("watermark set ExtendLengy failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (Config_SetDelta(ch.config, kDelta) != 0) {
        WM_LOGE("watermark set Delta failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (Config_SetXZ(ch.config, kXz) != 0) {
        WM_LOGE("watermark set xz failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (Config_SetDeltaTpl(ch.config, kDeltaTpl) != 0) {
        WM_LOGE("watermark set DeltaTpl failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (Config_SetPreAudioCount(ch.config, kPreAudio) != 0) {
        WM_LOGE("watermark set PreAudioCount failed");
        return AUDAO_WM_ERR_CFG;
    }
    return 0u;
}

using Setter = int (*)(CAWM_ConfigHandle *, double);

int32_t SetBoth(Setter set, float value, const char *failL, const char *failR, const char *ok)
{
    std::lock_guard<std::mutex> lock(g_wmMu);
    if (g_ch[0].config == nullptr || set(g_ch[0].config, value) != 0) {
        WM_LOGE(failL, "AudSetWaterMark", static_cast<double>(value));
        return 1;
    }
    if (g_ch[1].config == nullptr || set(g_ch[1].config, value) != 0) {
        WM_LOGE(failR, "AudSetWaterMark", static_cast<double>(value));
        return 1;
    }
    WM_LOGI(ok, "AudSetWaterMark", static_cast<double>(value));
    return 0;
}

}  // namespace

extern "C" uint32_t AudAoWaterMarkCompose(const char *text, uint32_t length, uint32_t type,
                                          uint32_t bits[AUDAO_WM_BITS])
{
    std::memset(bits, 0, AUDAO_WM_BITS * sizeof(uint32_t));
    if (text == nullptr) {
        return 1u;
    }
    const uint32_t len = length > AUDAO_WM_TEXT_LEN ? AUDAO_WM_TEXT_LEN : length;
    const int32_t L = static_cast<int32_t>(len);
    char t[AUDAO_WM_TEXT_LEN + 1] = {};
    std::memcpy(t, text, len);
    switch (type) {
        case 0u: {
            unsigned char a[4] = {};
            if (inet_pton(AF_INET, t, a) != 1) {
                return 1u;
            }
            Lead(bits, 1u, 1u, 1u, 1u);
            WriteAt(bits, 15, a[2]);
            WriteAt(bits, 23, a[3]);
            break;
        }
        case 1u: {
            unsigned char a[16] = {};
            if (inet_pton(AF_INET6, t, a) != 1) {
                return 1u;
            }
            char hex[8] = {};
            if (std::snprintf(hex, sizeof(hex), "%x%02x%02x", a[13] & 0x0Fu, a[14], a[15]) != 5) {
                return 1u;
            }
            Lead(bits, 1u, 0u, 1u, 0u);
            for (int32_t k = 0; k < 5; ++k) {
                const char c = hex[k];
                const uint32_t v = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'a' + 10);
                WriteAt(bits, 7 + 4 * k, v);
            }
            break;
        }
        case 2u: {
            if (L < 2) {
                break;
            }
            const int32_t take = (L - 1) < 6 ? (L - 1) : 6;
            WriteAt(bits, 23, Decimal(t, L - 1 - take, L - 1));
            break;
        }
        case 3u: {
            if (L < 2) {
                break;
            }
            const int32_t p = FirstAt(t, L - 1);
            if (p < 1) {
                break;
            }
            const int32_t from = p - 6 > 0 ? p - 6 : 0;
            WriteAt(bits, 23, Decimal(t, from, p));
            break;
        }
        case 4u:
            Lead(bits, 0u, 1u, 0u, 1u);
            ThreeBefore(bits, t, L >= 1 ? L - 1 : 0);
            break;
        case 5u:
            Lead(bits, 0u, 1u, 0u, 1u);
            ThreeBefore(bits, t, L < 2 ? 0 : FirstAt(t, L - 1));
            break;
        default: break;
    }
    return 0u;
}

extern "C" uint32_t AudAoWaterMarkInit(void)
{
    const int32_t sw = g_cfgSwitch >= 0 ? g_cfgSwitch : AudmGetWaterMarkEnable();
    // The switch is inverted: 1 turns the watermark off.
    if (sw == 1) {
        return 0u;
    }
    static FftMethods methods = {Forward, Inverse, nullptr, &g_fftSize};
    const int rv = CAWM_RegisterFFTMethod(&methods);
    if (rv != 0) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "register armfft fail, rv = %x", static_cast<unsigned>(rv));
        return AUDAO_WM_ERR_CFG;
    }
    (void)AudsSlaveLog(1, __FILE__, __LINE__, "register armfft success!");
    std::lock_guard<std::mutex> lock(g_wmMu);
    if (WmSetConfig(g_ch[0]) != 0u) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "watermark-L set config failed");
        return AUDAO_WM_ERR_CFG;
    }
    if (WmSetConfig(g_ch[1]) != 0u) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "watermark-R set config failed");
        return AUDAO_WM_ERR_CFG;
    }
    (void)AudsSlaveLog(1, __FILE__, __LINE__, "Aud init waterMark success");
    return 0u;
}

extern "C" void AudAoWaterMarkDeInit(void)
{
    std::lock_guard<std::mutex> lock(g_wmMu);
    for (WmChannel &ch : g_ch) {
        if (ch.mark != nullptr) {
            CAWM_DeleteWaterMark(ch.mark);
            ch.mark = nullptr;
        }
        if (ch.config != nullptr) {
            CAWM_DeleteConfig(ch.config);
            ch.config = nullptr;
        }
    }
    g_wm.isEnableWaterMark.store(0u);
    g_invalidLogs = 0u;
}

extern "C" uint32_t AudAoGetWaterMarkCharSCInfo(void)
{
    uint32_t bits[AUDAO_WM_BITS];
    if (AudAoWaterMarkCompose(g_wm.text, g_wm.length, g_wm.type, bits) != 0u) {
        WM_LOGE("resolve watermark fail, ret = 0x%x", 1u);
        return 1u;
    }
    std::memcpy(g_wm.bits, bits, sizeof(bits));
    // The identity text is personal data: the line carries the type and the bits only.
    char digits[AUDAO_WM_BITS + 1] = {};
    for (uint32_t i = 0; i < AUDAO_WM_BITS; ++i) {
        digits[i] = static_cast<char>('0' + bits[i]);
    }
    WM_LOGI("[waterMarkInfo:type %u]->[resInfo:%s]", g_wm.type, digits);
    std::lock_guard<std::mutex> lock(g_wmMu);
    int msg[AUDAO_WM_BITS];
    for (uint32_t i = 0; i < AUDAO_WM_BITS; ++i) {
        msg[i] = static_cast<int>(bits[i]);
    }
    for (WmChannel &ch : g_ch) {
        if (ch.mark != nullptr) {
            CAWM_DeleteWaterMark(ch.mark);
            ch.mark = nullptr;
        }
        int err = 0;
        ch.mark = CAWM_CreateWaterMark(&err, msg, static_cast<int>(AUDAO_WM_BITS), ch.config);
        if (ch.mark == nullptr || err != 0) {
            WM_LOGE("create watermark fail, rv = 0x%x", static_cast<unsigned>(err));
            return 1u;
        }
    }
    return 0u;
}

extern "C" uint32_t AudAoWaterMarkProcess(int16_t *left, int16_t *right, uint32_t n)
{
    if (g_wm.isEnableWaterMark.load() == 0u) {
        return 0u;
    }
    std::lock_guard<std::mutex> lock(g_wmMu);
    if (left == nullptr || right == nullptr || g_ch[0].mark == nullptr || g_ch[0].config == nullptr ||
        g_ch[1].mark == nullptr || g_ch[1].config == nullptr) {
        if (g_invalidLogs++ % kLogEvery == 0u) {
            WM_LOGE("[%s]WaterMark param invalid", "AudAoWaterMarkProcess");
        }
        return 0u;
    }
    const AudioCapFrameDesc desc = {5u, 0u, n, 0u, 0u};
    if (AudioCapIsOpen(28u) != 0u) {
        (void)AudioCapWriteData(28u, &desc, 2u, left, right);
    }
    int ret = CAWM_Embed(g_ch[0].mark, left, g_ch[0].config);
    if (ret != 0) {
        WM_LOGE("[%s]add watermark-L fail, ret = 0x%x", "AudAoWaterMarkProcess", static_cast<unsigned>(ret));
    }
    if (AudAoGetWorkMode() != 0u) {
        ret = CAWM_Embed(g_ch[1].mark, right, g_ch[1].config);
        if (ret != 0) {
            WM_LOGE("[%s]add watermark-R fail, ret = 0x%x", "AudAoWaterMarkProcess", static_cast<unsigned>(ret));
        }
    } else {
        std::memcpy(right, left, n * sizeof(int16_t));
    }
    if (AudioCapIsOpen(29u) != 0u) {
        (void)AudioCapWriteData(29u, &desc, 2u, left, right);
    }
    return 1u;
}

extern "C" void AudAoWaterMarkSetEnable(uint32_t on)
{
    g_wm.isEnableWaterMark.store(on != 0u ? 1u : 0u);
}

extern "C" uint32_t AudAoWaterMarkIsEnabled(void)
{
    return g_wm.isEnableWaterMark.load();
}

extern "C" void AudAoSetWaterMarkInfo(const uint8_t *data, uint32_t bytes)
{
    if (data == nullptr || bytes != AUDAO_WM_INFO_BYTES) {
        WM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudAoSetWaterMarkInfo", "waterMarkInfo");
        return;
    }
    uint32_t head[2];
    uint32_t length = 0u;
    std::memcpy(head, data, sizeof(head));
    std::memcpy(&length, data + 8u + AUDAO_WM_TEXT_LEN, sizeof(length));
    std::memset(g_wm.text, 0, sizeof(g_wm.text));
    if (length > AUDAO_WM_TEXT_LEN) {
        return;
    }
    std::memcpy(g_wm.text, data + 8u, length);
    g_wm.length = length;
    g_wm.value = head[1];
    g_wm.type = head[1];
    g_wm.isEnableWaterMark.store(1u);
    const uint32_t ret = AudAoGetWaterMarkCharSCInfo();
    if (ret != 0u) {
        g_wm.isEnableWaterMark.store(0u);
        WM_LOGE("[%s]AO Set water mark info fail!, ret[0x%x]", "AudAoSetWaterMarkInfo", ret);
        return;
    }
    WM_LOGI("[%s]AO Set water mark info success!, [type %u length %u]", "AudAoSetWaterMarkInfo", g_wm.type, length);
    WM_LOGI("AO Set water mark info success!");
}

extern "C" void AudAoWaterMarkGetBits(uint32_t bits[AUDAO_WM_BITS])
{
    std::memcpy(bits, g_wm.bits, sizeof(g_wm.bits));
}

extern "C" void AudAoWaterMarkSetCfgSwitchForTest(int32_t enableValue)
{
    g_cfgSwitch = enableValue;
}

extern "C" int32_t AudSetWaterMarkDelta(float value)
{
    return SetBoth(Config_SetDelta, value, "[%s]watermark set l delta failed, delta = %f",
                   "[%s]watermark set r delta failed, delta = %f", "[%s]watermark set delta success, delta = %f");
}

extern "C" int32_t AudSetWaterMarkXZ(float value)
{
    return SetBoth(Config_SetXZ, value, "[%s]watermark set l xz failed, xz = %f", "[%s]watermark set r xz failed, xz = %f",
                   "[%s]watermark set xz success, xz = %f");
}

extern "C" int32_t AudSetWaterMarkA(float value)
{
    return SetBoth(Config_SetFrequencyDomain, value, "[%s]watermark set l a failed, xz = %f",
                   "[%s]watermark set r a failed, xz = %f", "[%s]watermark set a success, a = %f");
}

extern "C" int32_t AudSetWaterMarkTpl(float value)
{
    return SetBoth(Config_SetDeltaTpl, value, "[%s]watermark set l tpl failed, tpl = %f",
                   "[%s]watermark set r tpl failed, tpl = %f", "[%s]watermark set tpl success, tpl = %f");
}
