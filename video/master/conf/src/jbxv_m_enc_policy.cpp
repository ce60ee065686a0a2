// The encode format and frame-rate policy: from what main control configured, what the capture
// input delivers and what the far end can decode, the picture an encoder really produces. Also
// the auxiliary streams' landscape and portrait limits by the far end's largest format, their
// frame rate from the capability budget, and the master-decoder marks.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "conf_internal.h"
#include "conf_send_path.h"
#include "jbxv_codec_ctrl.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace {

constexpr uint32_t kProtoH263 = 1u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kProto6 = 6u;
constexpr uint32_t kProfileBaseline = 66u;
constexpr uint32_t kFluentSharp = 0u;
constexpr uint32_t kFluentSmooth = 1u;
constexpr uint32_t kAdaptStretch = 1u;

// These numbers are the format codes stored in JbxvVideoDesc::format and used as keys in the
// tables below, so they must agree with the codes the format table functions take.
constexpr uint32_t kFmtCif = 4u;
constexpr uint32_t kFmt2Cif = 8u;
constexpr uint32_t kFmt2Sif = 7u;
constexpr uint32_t kFmt4Sif = 15u;
constexpr uint32_t kFmt4Cif = 20u;
constexpr uint32_t kFmt640x480 = 14u;
constexpr uint32_t kFmt768x448 = 16u;
constexpr uint32_t kFmt800x600 = 24u;
constexpr uint32_t kFmt1024x768 = 28u;
constexpr uint32_t kFmt720p = 31u;
constexpr uint32_t kFmt1280x1024 = 44u;
constexpr uint32_t kFmt1600x1200 = 56u;
constexpr uint32_t kFmt1080p = 57u;
constexpr uint32_t kFmt1920x1200 = 60u;
constexpr uint32_t kFmt4K = 77u;

constexpr uint32_t kLowFr = 3u;
constexpr uint32_t kFullFr = 60u;

// One row per bit of the far end's format capability word.
struct FmtCatRow {
    // Bit number in the far end's capability word. In the table below the row index and the bit
    // number are equal.
    uint32_t bit;
    uint32_t format;
    uint32_t width;
    uint32_t height;
};
// The sizes here are used to compare areas. The size written to a target picture comes from the
// JBXV_CodecGet...ByFormatTable functions instead, so a new row needs a matching entry there.
constexpr FmtCatRow kFmtCatTab[] = {
    {0u, 4u, 352u, 288u},      {1u, 14u, 640u, 480u},     {2u, 20u, 704u, 576u},     {3u, 24u, 800u, 600u},
    {4u, 28u, 1024u, 768u},    {5u, 31u, 1280u, 720u},    {6u, 44u, 1280u, 1024u},   {7u, 16u, 768u, 448u},
    {8u, 57u, 1920u, 1080u},   {9u, 56u, 1600u, 1200u},   {10u, 60u, 1920u, 1200u},  {11u, 77u, 3840u, 2160u},
    {12u, 34u, 1152u, 864u},   {13u, 27u, 1280u, 600u},   {14u, 33u, 1280u, 768u},   {15u, 35u, 1280u, 800u},
    {16u, 41u, 1280u, 960u},   {17u, 37u, 1360u, 768u},   {18u, 39u, 1366u, 768u},   {19u, 43u, 1440u, 900u},
    {20u, 48u, 1400u, 1050u},  {21u, 46u, 1600u, 900u},   {22u, 53u, 1680u, 1050u},  {23u, 61u, 2048u, 1152u},
    {24u, 64u, 2048u, 1236u},  {25u, 69u, 2048u, 1536u},  {26u, 70u, 2048u, 1556u},  {27u, 124u, 2560u, 1440u},
    {28u, 71u, 2560u, 1600u},  {29u, 72u, 2560u, 2048u},  {30u, 99u, 2880u, 1620u},  {31u, 100u, 2880u, 1800u},
    {32u, 101u, 3200u, 1800u},
};
constexpr uint32_t kFmtCatTabLen = sizeof kFmtCatTab / sizeof kFmtCatTab[0];
static_assert(kFmtCatTabLen == 33u, "one row per capability bit");
// The target's format is looked up among the rows below this one.
constexpr uint32_t kFmtCatLookupRows = 32u;

struct SupportRow {
    uint32_t format;
    // Smallest area in pixels that selects this row. Rows run from the largest area down and end
    // with 0, so a search always finds one.
    uint32_t minArea;
};
constexpr SupportRow kSupportWide[] = {{77u, 8294400u}, {60u, 2304000u}, {57u, 2073600u},
                                       {31u, 921600u},  {16u, 344064u},  {16u, 0u}};
constexpr SupportRow kSupport4x3[] = {{56u, 1920000u}, {44u, 1310720u}, {28u, 786432u},
                                      {24u, 480000u},  {20u, 405504u},  {15u, 337920u},
                                      {14u, 307200u},  {4u, 101376u},   {2u, 0u}};
constexpr uint32_t kSupportRows = sizeof kSupportWide / sizeof kSupportWide[0] + sizeof kSupport4x3 / sizeof kSupport4x3[0];
static_assert(kSupportRows == 15u, "fifteen supported formats");

// What an input in front of a configuration turns the configuration into.
struct AdjRow {
    // The first four fields are the key and must match exactly; the last two replace the
    // configured format and rate.
    uint32_t cfgFormat, cfgFr, inFormat, inFr, newFormat, newFr;
};
constexpr AdjRow kAdjEncStm[] = {
    {31u, 30u, 31u, 25u, 31u, 25u}, {31u, 30u, 31u, 30u, 31u, 30u}, {31u, 30u, 31u, 50u, 31u, 25u},
    {31u, 30u, 31u, 60u, 31u, 30u}, {31u, 30u, 57u, 25u, 31u, 25u}, {31u, 30u, 57u, 30u, 31u, 30u},
    {31u, 30u, 57u, 50u, 31u, 25u}, {31u, 30u, 57u, 60u, 31u, 30u},

    {31u, 60u, 31u, 25u, 31u, 25u}, {31u, 60u, 31u, 30u, 31u, 30u}, {31u, 60u, 31u, 50u, 31u, 50u},
    {31u, 60u, 31u, 60u, 31u, 60u}, {31u, 60u, 57u, 25u, 31u, 25u}, {31u, 60u, 57u, 30u, 31u, 30u},
    {31u, 60u, 57u, 50u, 31u, 50u}, {31u, 60u, 57u, 60u, 31u, 60u},

    {57u, 30u, 31u, 25u, 31u, 25u}, {57u, 30u, 31u, 30u, 31u, 30u}, {57u, 30u, 31u, 50u, 31u, 50u},
    {57u, 30u, 31u, 60u, 31u, 60u},
    {57u, 30u, 57u, 25u, 57u, 25u}, {57u, 30u, 57u, 30u, 57u, 30u}, {57u, 30u, 57u, 50u, 57u, 25u},
    {57u, 30u, 57u, 60u, 57u, 30u},

    {57u, 60u, 31u, 25u, 31u, 25u}, {57u, 60u, 31u, 30u, 31u, 30u}, {57u, 60u, 31u, 50u, 31u, 50u},
    {57u, 60u, 31u, 60u, 31u, 60u},
    {57u, 60u, 57u, 25u, 57u, 25u}, {57u, 60u, 57u, 30u, 57u, 30u}, {57u, 60u, 57u, 50u, 57u, 50u},
    {57u, 60u, 57u, 60u, 57u, 60u},

    {57u, 25u, 57u, 30u, 57u, 25u}, {20u, 30u, 20u, 25u, 20u, 25u}, {15u, 30u, 15u, 30u, 15u, 30u},

    {77u, 30u, 31u, 25u, 31u, 25u}, {77u, 30u, 31u, 30u, 31u, 30u}, {77u, 30u, 31u, 50u, 31u, 50u},
    {77u, 30u, 31u, 60u, 31u, 60u}, {77u, 30u, 57u, 25u, 57u, 25u}, {77u, 30u, 57u, 30u, 57u, 30u},
    {77u, 30u, 57u, 50u, 57u, 50u}, {77u, 30u, 57u, 60u, 57u, 60u},
    {77u, 30u, 77u, 25u, 77u, 25u}, {77u, 30u, 77u, 30u, 77u, 30u},

    {77u, 15u, 31u, 25u, 31u, 25u}, {77u, 15u, 31u, 30u, 31u, 30u}, {77u, 15u, 31u, 50u, 31u, 50u},
    {77u, 15u, 31u, 60u, 31u, 60u}, {77u, 15u, 57u, 25u, 57u, 25u}, {77u, 15u, 57u, 30u, 57u, 30u},
    {77u, 15u, 57u, 50u, 57u, 50u}, {77u, 15u, 57u, 60u, 57u, 60u},
};
static_assert(sizeof kAdjEncStm / sizeof kAdjEncStm[0] == 53u, "fifty-three input rows");

// A lone mark with relaxed ordering: reading it tells a thread nothing about other data written
// before it was set.
std::atomic<uint32_t> g_masterDecoderMainStm{0u};

uint32_t MinU(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// The capability word is 64 bits wide because the catalogue reaches bit 32, so callers must not
// narrow it before testing.
bool Bit(uint64_t cap, uint32_t bit)
{
    return ((cap >> bit) & 1u) != 0u;
}

// The long side at least 1.6 times the short side; a zero side is not wide.
bool IsWide(uint32_t w, uint32_t h, bool traceZero)
{
    if (w == 0u || h == 0u) {
        if (traceZero) {
            VM_TRACE_INFO("invalid aspect[%u, %u].", w, h);
        }
        return false;
    }
    const uint64_t l = w > h ? w : h;
    const uint64_t s = w > h ? h : w;
    // Integer form of the 1.6 ratio, in 64 bits so it cannot wrap. 1280x800 is exactly on the
    // limit (12800 >= 12800) and counts as wide, while 1024x768 does not (10240 < 12288). Portrait
    // pictures are judged the same way, so 720x1280 is wide too.
    return l * 10u >= s * 16u;
}

uint32_t Area(uint32_t w, uint32_t h)
{
    // Sizes come from the format table and the capture records; a product above 32 bits is no
    // picture this system makes, so it saturates instead of wrapping to a small one.
    const uint64_t a = static_cast<uint64_t>(w) * h;
    return a > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(a);
}

// Pixels per second, the unit of JbxvVideoDesc::capability. It saturates like Area, so a huge
// product cannot pass for a small budget.
uint32_t Capability(uint32_t area, uint32_t fr)
{
    const uint64_t c = static_cast<uint64_t>(area) * fr;
    return c > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
}

// Changes format and size only. The area, capability, frame rate and field flag keep their old
// values, so a caller that needs the area afterwards must compute it again.
void SetFormat(JbxvVideoDesc *v, uint32_t format)
{
    v->format = format;
    v->ulCustWidth = JBXV_CodecGetWidthByFormatTable(format);
    v->ulCustHeight = JBXV_CodecGetHeightByFormatTable(format);
}

void SetSize(JbxvVideoDesc *tar, uint32_t format, uint32_t w, uint32_t h)
{
    tar->format = format;
    tar->ulCustWidth = w;
    tar->ulCustHeight = h;
}

// Rounds down to the largest supported format whose threshold the area reaches, using the ladder
// for the given aspect. A wide 1440x900 picture has 1296000 pixels, which is below 2073600 and
// above 921600, so it becomes format 31.
uint32_t SupportFormatByArea(uint32_t area, bool wide)
{
    const SupportRow *rows = wide ? kSupportWide : kSupport4x3;
    const size_t n = wide ? sizeof kSupportWide / sizeof kSupportWide[0] : sizeof kSupport4x3 / sizeof kSupport4x3[0];
    for (size_t i = 0; i < n; ++i) {
        if (area >= rows[i].minArea) {
            return rows[i].format;
        }
    }
    return rows[n - 1u].format;
}

// The capable catalogue row with the largest area (the first of equals); kFmtCatTabLen for none.
uint32_t MaxCapableRow(uint64_t cap)
{
    uint32_t best = kFmtCatTabLen;
    uint32_t bestArea = 0u;
    for (uint32_t i = 0; i < kFmtCatTabLen; ++i) {
        // The product stays within 32 bits because the largest row is 3840x2160, 8294400 pixels.
        const uint32_t a = kFmtCatTab[i].width * kFmtCatTab[i].height;
        if (Bit(cap, kFmtCatTab[i].bit) && (best == kFmtCatTabLen || a > bestArea)) {
            best = i;
            bestArea = a;
        }
    }
    return best;
}

// The largest format the far end shows, its width and height from the format table (the
// configured size when it has none).
void MaxFormatSize(uint64_t cap, const JbxvVideoDesc *cfg, uint32_t *format, uint32_t *w, uint32_t *h)
{
    const uint32_t row = MaxCapableRow(cap);
    *format = row < kFmtCatTabLen ? kFmtCatTab[row].format : JBXV_FORMAT_NONE;
    *w = row < kFmtCatTabLen ? JBXV_CodecGetWidthByFormatTable(*format) : 0u;
    *h = row < kFmtCatTabLen ? JBXV_CodecGetHeightByFormatTable(*format) : 0u;
    // Only the size falls back to the configuration; *format keeps the value set above. Callers
    // that test *format therefore see JBXV_FORMAT_NONE when no capability bit matched.
    if (*w == 0u || *h == 0u) {
        VM_TRACE_INFO("Get Format invalid. Adjust to Cfg Format!");
        *w = cfg->ulCustWidth;
        *h = cfg->ulCustHeight;
    }
}

// The format an auxiliary picture may use under the far end's capability bits.
uint32_t CapabilityChoice(uint32_t w, uint32_t h, uint32_t area, uint64_t cap)
{
    // A step needs both the capability bit and enough pixels in the picture, so none of these
    // steps enlarges it. With bits 5 and 8 set, 2560x1440 (3686400 pixels) becomes 1080p; with bit
    // 5 alone it becomes 720p. The last resort, 640x480, is returned without testing its bit, for
    // wide pictures as well.
    if (w != 0u && h != 0u && IsWide(w, h, false)) {
        if (Bit(cap, 11u) && area >= 8294400u) {
            return kFmt4K;
        }
        if (Bit(cap, 8u) && area >= 2073600u) {
            return kFmt1080p;
        }
        if (Bit(cap, 5u) && area >= 921600u) {
            return kFmt720p;
        }
        return kFmt640x480;
    }
    // The caller computes the area from the same two sides, so a zero side means area 0. Every
    // test below then fails and the result is 640x480.
    if (w == 0u || h == 0u) {
        VM_TRACE_INFO("invalid aspect[%u, %u].", w, h);
    }
    if (Bit(cap, 9u) && area >= 1920000u) {
        return kFmt1600x1200;
    }
    if (Bit(cap, 6u) && area >= 1310720u) {
        return kFmt1280x1024;
    }
    if (Bit(cap, 4u) && area >= 786432u) {
        return kFmt1024x768;
    }
    return kFmt640x480;
}

// The far end's choice for a non-H.264 auxiliary format, by the format's fallback chain.
uint32_t AusDtFmtCapChoice(uint32_t format, uint64_t cap)
{
    // Each helper is the tail of a fallback chain, and they nest: as44 ends in as28, and as57 ends
    // in as31. Changing one changes every larger format that falls through to it.
    auto as28 = [&]() { return Bit(cap, 4u) ? kFmt1024x768 : Bit(cap, 3u) ? kFmt800x600 : kFmt640x480; };
    auto as31 = [&]() {
        // When 720p is not available, 768x448 is preferred to 1024x768, which keeps the picture
        // wide. For 1080p with only bits 4 and 7 set the chain ends at 768x448; with only bit 4 it
        // ends at 1024x768.
        if (Bit(cap, 7u)) {
            return Bit(cap, 5u) ? kFmt720p : kFmt768x448;
        }
        return Bit(cap, 5u) ? kFmt720p : Bit(cap, 4u) ? kFmt1024x768 : kFmt640x480;
    };
    auto as44 = [&]() { return Bit(cap, 6u) ? kFmt1280x1024 : as28(); };
    auto as57 = [&]() { return Bit(cap, 8u) ? kFmt1080p : as31(); };
    switch (format) {
    // The two smallest formats handled here are accepted without looking at the capability bits,
    // since the chain has nothing below them.
    case kFmt640x480:
    case kFmt768x448:
        return format;
    case kFmt4Cif:
        return Bit(cap, 2u) ? kFmt4Cif : kFmt640x480;
    case kFmt800x600:
        return Bit(cap, 3u) ? kFmt800x600 : kFmt640x480;
    case kFmt1024x768:
        return as28();
    case kFmt720p:
        return as31();
    case kFmt1280x1024:
        return as44();
    case kFmt1600x1200:
        return Bit(cap, 9u) ? kFmt1600x1200 : as44();
    case kFmt1080p:
        return as57();
    // This format has its own chain and does not go through as57, so 768x448 and 1024x768 are
    // never chosen for it.
    case kFmt1920x1200:
        return Bit(cap, 10u) ? kFmt1920x1200 : Bit(cap, 8u) ? kFmt1080p : Bit(cap, 5u) ? kFmt720p : kFmt640x480;
    case kFmt4K:
        return Bit(cap, 11u) ? kFmt4K : as57();
    default:
        // A format without a chain is returned unchanged, which makes ApplyAusFmt leave the target
        // alone.
        VM_TRACE_ERR("ERR Aus EncFmt[%u]", format);
        return format;
    }
}

// A changed format takes its table size and drops interlacing.
void ApplyAusFmt(uint64_t cap, JbxvVideoDesc *tar, uint32_t format)
{
    // An unchanged format keeps the target's present size and field flag, even if that size
    // differs from the table's.
    if (format == tar->format) {
        return;
    }
    VM_TRACE_INFO("DtFmtCap[%llu], TEX0 is not surpport Aus-Fmt(%u, %u)P%u.", static_cast<unsigned long long>(cap),
                  tar->ulCustWidth, tar->ulCustHeight, tar->ulFrameRate);
    SetFormat(tar, format);
    tar->field = 0u;
    VM_TRACE_INFO("use Aus-Fmt(%u, %u)P%u to encode.", tar->ulCustWidth, tar->ulCustHeight, tar->ulFrameRate);
}

// Non-H.264/H.265 auxiliary streams: a supported format first, then the far end's chain.
void AusStrDtFmtCap(uint64_t cap, JbxvVideoDesc *tar)
{
    // The supported format is chosen from the size, not from tar->format, and must come first
    // because the chain only knows certain codes. For example 1280x800 is wide with 1024000 pixels
    // and becomes format 31; if the far end then lacks bit 5 and bit 7 but has bit 4, the chain
    // turns it into 1024x768.
    const uint32_t supported = JBXV_AdaptEncSupportFormat(tar->ulCustWidth, tar->ulCustHeight);
    if (supported != tar->format) {
        VM_TRACE_INFO("TEX0 is not surpport Aus-Fmt(%u, %u)P%u.", tar->ulCustWidth, tar->ulCustHeight,
                      tar->ulFrameRate);
        SetFormat(tar, supported);
        VM_TRACE_INFO("use Aus-Fmt(%u, %u)P%u to encode.", tar->ulCustWidth, tar->ulCustHeight, tar->ulFrameRate);
    }
    VM_TRACE_INFO("DtFmtCap[%llu],EncFmt[%u]", static_cast<unsigned long long>(cap), tar->format);
    uint32_t format;
    // Bit 0 overrides every other bit: when it is set the stream is pinned to CIF, however large
    // the other formats offered are.
    if (Bit(cap, 0u)) {
        VM_TRACE_INFO("DtFmtCap[%llu], Aux stm focus to enc CIF", static_cast<unsigned long long>(cap));
        format = kFmtCif;
    } else {
        format = AusDtFmtCapChoice(tar->format, cap);
    }
    ApplyAusFmt(cap, tar, format);
}

// Keeps the rate within 1 to 60. A rate of 0 from the configuration or the input becomes 1.
void ClampFr(JbxvVideoDesc *tar)
{
    if (tar->ulFrameRate < 1u || tar->ulFrameRate > 60u) {
        const uint32_t fr = tar->ulFrameRate < 1u ? 1u : 60u;
        VM_TRACE_INFO("Tar-Fr[%u] is of range 1~60, adjust it to %u.", tar->ulFrameRate, fr);
        tar->ulFrameRate = fr;
    }
}

void H263Format(const JbxvEncPolicyParam *policy, const JbxvVideoDesc *cfg, const JbxvVideoDesc *in,
                JbxvVideoDesc *tar)
{
    // The configured format at the lower of the two rates is the starting result. Only stream type
    // 1 with a configured format in the 4SIF family can replace it below, when the input itself is
    // outside that family.
    const uint32_t minFr = MinU(cfg->ulFrameRate, in->ulFrameRate);
    SetSize(tar, cfg->format, cfg->ulCustWidth, cfg->ulCustHeight);
    tar->ulFrameRate = minFr;
    if (JBXV_Is4SIFSerial(cfg->format) == 0u) {
        VM_TRACE_INFO("Cfg-Fmt is NOT 4SIFSerial, use Cfg-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.", tar->ulCustWidth,
                      tar->ulCustHeight, minFr);
    } else if (policy->stmType == 0u) {
        VM_TRACE_INFO("Main-Stm, Cfg-Fmt is 4SIFSerial, use Cfg-Fmt(%u, %u)P%u.", tar->ulCustWidth, tar->ulCustHeight,
                      minFr);
    } else if (policy->stmType == 1u) {
        if (JBXV_Is4SIFSerial(in->format) != 0u) {
            VM_TRACE_INFO("Vin-Fmt is 4SIFSerial, use Cfg-Fmt(%u, %u)P%u.", tar->ulCustWidth, tar->ulCustHeight, minFr);
        } else if (in->format == kFmt1080p && JBXV_GetConfType() != 2u) {
            // A 1080p input is reduced to 720p here, and the rate drops to 3 frames per second,
            // replacing the minimum computed above.
            SetFormat(tar, kFmt720p);
            tar->ulFrameRate = kLowFr;
            VM_TRACE_INFO("Not miniMCU, Vin-Fmt is 1080P, encode 720P(%u, %u)P%u, Low-Fr.", tar->ulCustWidth,
                          tar->ulCustHeight, kLowFr);
        } else {
            // The input is larger than the configured family, so its own size is kept and the rate
            // is cut to 3 instead of scaling the picture down.
            SetSize(tar, in->format, in->ulCustWidth, in->ulCustHeight);
            tar->ulFrameRate = kLowFr;
            VM_TRACE_INFO("Vin-Fmt is Not 4SIFSerial, use Vin-Fmt(%u, %u)P%u, Low-Fr.", tar->ulCustWidth,
                          tar->ulCustHeight, kLowFr);
        }
    } else {
        VM_TRACE_INFO("invalid StmType[%u], use Cfg-Fmt(%u, %u)P%u.", policy->stmType, tar->ulCustWidth,
                      tar->ulCustHeight, minFr);
    }
    ClampFr(tar);
    // This path produces progressive pictures only, whatever the input or configuration says.
    tar->field = 0u;
}

uint32_t RoundUp(uint32_t v, uint32_t to)
{
    // Needs a non-zero step. The sizes passed in come from 16-bit rectangle fields, so the
    // addition cannot wrap. RoundUp(1080, 16) gives 1088.
    return (v + to - 1u) / to * to;
}

void H264MainFormat(const JbxvEncPolicyParam *policy, const JbxvVideoDesc *cfg, const JbxvVideoDesc *in,
                    JbxvVideoDesc *tar)
{
    const uint32_t minFr = MinU(cfg->ulFrameRate, in->ulFrameRate);
    // Compares the stored area fields, so both records must arrive with area filled in. An input
    // that fits the configuration is encoded at its own size and is never enlarged.
    if (cfg->area >= in->area) {
        SetSize(tar, in->format, in->ulCustWidth, in->ulCustHeight);
        tar->ulFrameRate = minFr;
        VM_TRACE_INFO("Cfg-Fmt >= Vin-Fmt, use Cfg-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.", tar->ulCustWidth,
                      tar->ulCustHeight, minFr);
        return;
    }
    VM_TRACE_INFO("Main-Stm, Cfg-Fmt < Vin-Fmt.");
    // A wide input for a CIF configuration gets 416x224, 93184 pixels against CIF's 101376, so it
    // keeps a wide shape on a similar pixel count. This test must stay ahead of the 2SIF one: CIF
    // belongs to that family too and would be taken there first.
    if (cfg->format == kFmtCif && IsWide(in->ulCustWidth, in->ulCustHeight, false) &&
        in->adaptMode != kAdaptStretch &&
        (policy->h264Profile != kProfileBaseline || JBXV_GetH264TarCIFEncDefine() == 1u)) {
        SetSize(tar, JBXV_FORMAT_CUSTOM, 416u, 224u);
        tar->ulFrameRate = minFr;
        return;
    }
    if (JBXV_Is2SIFSerial(cfg->format) != 0u) {
        SetSize(tar, cfg->format, cfg->ulCustWidth, cfg->ulCustHeight);
        tar->ulFrameRate = minFr;
        VM_TRACE_INFO("Cfg-Fmt is 2SIFSerial, use Cfg-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.", tar->ulCustWidth,
                      tar->ulCustHeight, minFr);
        return;
    }
    // With stretching the picture may fill the whole configured frame, so no fitted size is
    // computed for these two formats. Other formats go on to the scaling below even in stretch
    // mode.
    if (in->adaptMode == kAdaptStretch && (cfg->format == kFmt4Sif || cfg->format == kFmt4Cif)) {
        SetSize(tar, cfg->format, cfg->ulCustWidth, cfg->ulCustHeight);
        tar->ulFrameRate = minFr;
        VM_TRACE_INFO("Cfg-Fmt is 4SIFSerial, VinAdapt is STRETCH, use Cfg-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.",
                      tar->ulCustWidth, tar->ulCustHeight, minFr);
        return;
    }
    // Rectangle fields are 16 bits wide. A larger side is held at 65535, because a plain cast
    // would turn 65536 into 0.
    const auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFFu ? 0xFFFFu : v); };
    const JbxvPicRect box{0u, 0u, u16(cfg->ulCustWidth), u16(cfg->ulCustHeight)};
    const JbxvPicRect src{0u, 0u, u16(in->ulCustWidth), u16(in->ulCustHeight)};
    // An adaptation that fails leaves the configured size, never an empty picture.
    JbxvPicRect placed = box;
    JbxvPicRect used = src;
    uint32_t full = 0u;
    if (JbxvLogicAdjImgScale(policy->picAdaptMode, &box, &src, &placed, &used, &full) != 0u) {
        VM_TRACE_ERR("JbxvLogicAdjImgScale error!");
        // Set again after a failure, since the call was given a pointer to placed and may have
        // changed it.
        placed = box;
    }
    // Without SVC both sides are rounded up to multiples of 16, the H.264 macroblock size; with
    // SVC an even size is enough.
    const uint32_t step = policy->svc != 0u ? 2u : 16u;
    uint32_t w = RoundUp(placed.usWidth, step);
    uint32_t h = RoundUp(placed.usHeight, step);
    // Undoes the rounding for well-known heights: 1080 became 1088 in steps of 16, and the picture
    // should keep its standard format.
    if (h == 1088u) {
        h = 1080u;
    }
    // The same correction for 960x540 and 640x360, tied to the exact width so that other pictures
    // with a height of 544 or 368 keep their rounded size.
    if (w == 960u && h == 544u) {
        h = 540u;
    } else if (w == 640u && h == 368u) {
        h = 360u;
    }
    SetSize(tar, JBXV_CodecGetFormatByWH(w, h), w, h);
    // Unlike the early returns above, the scaled case takes its rate from JBXV_EncGetTarFr and not
    // from minFr.
    tar->ulFrameRate = JBXV_EncGetTarFr(cfg->ulFrameRate, in->ulFrameRate);
    VM_TRACE_INFO("scale VinFmt(%u, %u)P%u by Cfg-Fmt(%u, %u)P%u to Tar-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.",
                  in->ulCustWidth, in->ulCustHeight, in->ulFrameRate, cfg->ulCustWidth, cfg->ulCustHeight,
                  cfg->ulFrameRate, w, h, tar->ulFrameRate);
}

// The far end's capability bits an H.264 auxiliary stream may use, by its source stream.
uint64_t AuxCapMask(uint32_t srcStmNo, uint64_t cap)
{
    VM_TRACE_INFO("streamNo[%u]", srcStmNo);
    // For these source streams everything up to bit 32 is kept except bit 0. The first mask also
    // cuts off bit 32, so it is added back separately.
    if ((srcStmNo >= 97u && srcStmNo <= 99u) || (srcStmNo >= 52u && srcStmNo <= 67u)) {
        return (cap & 0xFFFFFFFEull) | (cap & (1ull << 32));
    }
    // Other source streams keep bits 1 to 22 without bit 11, so 3840x2160 and all catalogue rows
    // from bit 23 upward are ruled out. Bit 0 is cleared in both cases, which means an H.264
    // stream cannot be pinned to CIF by the test in H264AuxFormat.
    return cap & 0x7FF7FEull;
}

void H264AuxFormat(const JbxvEncPolicyParam *policy, const JbxvVideoDesc *cfg, const JbxvVideoDesc *in,
                   JbxvVideoDesc *tar)
{
    VM_TRACE_INFO("Aus1-Stm.");
    // Conference type 2 ignores the configured fluency level: the all-ones value equals neither
    // the smooth nor the sharp constant.
    const uint32_t fluent = JBXV_GetConfType() == 2u ? 0xFFFFFFFFu : policy->fluentLevel;
    SetSize(tar, in->format, in->ulCustWidth, in->ulCustHeight);
    tar->field = in->field;
    // 405504 is 704x576. Only larger inputs are reduced in smooth mode, where picture size is
    // given up for frame rate.
    if (fluent == kFluentSmooth && in->area > 405504u) {
        SetFormat(tar, JBXV_SeletcAusFormatInSmoothMode(in, cfg, tar));
        tar->field = 0u;
        VM_TRACE_INFO("fluent-smooth, VimFmt > 4CIF, Tar-Fmt(%u, %u).", tar->ulCustWidth, tar->ulCustHeight);
    } else {
        VM_TRACE_INFO(fluent == kFluentSmooth  ? "fluent-smooth, use VinFmt. Tar-Fmt(%u, %u)."
                      : fluent == kFluentSharp ? "fluent-sharp, use VinFmt. Tar-Fmt(%u, %u)."
                                               : "fluent-None, use VinFmt. Tar-Fmt(%u, %u).",
                      tar->ulCustWidth, tar->ulCustHeight);
    }
    // A custom size has no code that the catalogue lookup below could rely on, so it is first
    // mapped to a supported format by its area.
    if (tar->format == JBXV_FORMAT_CUSTOM) {
        const uint32_t supported = JBXV_AdaptEncSupportFormat(tar->ulCustWidth, tar->ulCustHeight);
        if (supported != tar->format) {
            VM_TRACE_INFO("TEX0 is not surpport Aus-Fmt(%u, %u).", tar->ulCustWidth, tar->ulCustHeight);
            SetFormat(tar, supported);
            VM_TRACE_INFO("use Aus-Fmt(%u, %u) to encode.", tar->ulCustWidth, tar->ulCustHeight);
        }
    }
    uint64_t cap = policy->DtFmtCap;
    // Only H.264 is masked. H.265 is judged by the full capability word, including bit 0.
    if (policy->proto == kProtoH264) {
        cap = AuxCapMask(policy->srcStmNo, cap);
    }
    uint32_t format = tar->format;
    if (Bit(cap, 0u)) {
        VM_TRACE_INFO("DtFmtCap[%llu], Aux stm focus to enc CIF", static_cast<unsigned long long>(cap));
        format = kFmtCif;
    } else {
        // Covers all 33 rows, unlike the format lookup below, which stops after 32. The maximum
        // stays 0 when no bit matches.
        uint32_t maxArea = 0u;
        for (uint32_t i = 0; i < kFmtCatTabLen; ++i) {
            const uint32_t c = Bit(cap, kFmtCatTab[i].bit) ? 1u : 0u;
            VM_TRACE_DEBUG("g_fmtCatTab[%u].ulCap[%u].", i, c);
            const uint32_t a = kFmtCatTab[i].width * kFmtCatTab[i].height;
            if (c != 0u && a > maxArea) {
                maxArea = a;
            }
        }
        VM_TRACE_INFO("DtCapMaxArea[%u].", maxArea);
        VM_TRACE_INFO("fmtCapTabLen[%u].", kFmtCatTabLen);
        uint32_t row = kFmtCatLookupRows;
        for (uint32_t i = 0; i < kFmtCatLookupRows; ++i) {
            if (kFmtCatTab[i].format == tar->format) {
                row = i;
                break;
            }
        }
        const uint32_t area = Area(tar->ulCustWidth, tar->ulCustHeight);
        // A listed format is kept if its own bit is set and replaced if it is not, whatever larger
        // formats the far end offers. An unlisted format is replaced only when it has more pixels
        // than the largest capable row. Example: a 1080p target with only bits 4 and 5 set finds
        // row 8 without its bit, and CapabilityChoice gives 720p.
        if (row < kFmtCatLookupRows && Bit(cap, kFmtCatTab[row].bit)) {
            VM_TRACE_INFO("g_fmtCatTab[%u].Cap is enough.", row);
        } else if (row < kFmtCatLookupRows || area > maxArea) {
            if (row < kFmtCatLookupRows) {
                VM_TRACE_INFO("g_fmtCatTab[%u].Cap is not enough.", row);
            }
            format = CapabilityChoice(tar->ulCustWidth, tar->ulCustHeight, area, cap);
        }
    }
    ApplyAusFmt(cap, tar, format);
    tar->area = Area(tar->ulCustWidth, tar->ulCustHeight);
    (void)JbxvMcAdjVerticallyAuxStmEncFormat(in, cfg, tar, cap, policy);
    // The portrait step may have replaced the size, and JbxvMcSetAuxStmEncFramerate divides the
    // budget by this area. A stale value would give a wrong frame rate.
    tar->area = Area(tar->ulCustWidth, tar->ulCustHeight);
    (void)JbxvMcSetAuxStmEncFramerate(in, cfg, tar);
}

void H264Format(const JbxvEncPolicyParam *policy, const JbxvVideoDesc *cfg, const JbxvVideoDesc *in,
                JbxvVideoDesc *tar)
{
    if (policy->stmType == 0u) {
        H264MainFormat(policy, cfg, in, tar);
    } else if (policy->stmType <= 3u) {
        H264AuxFormat(policy, cfg, in, tar);
    } else {
        // For any other type the target keeps the format and size the caller passed in; only the
        // rate clamp and the field flag below still apply.
        VM_TRACE_WARN("Abnormal Stm type %d\n", static_cast<int>(policy->stmType));
    }
    ClampFr(tar);
    // Decided last and from both sides, so it replaces whatever the branches above left in
    // tar->field: the target is interlaced only if input and configuration both are.
    tar->field = in->field != 0u && cfg->field != 0u ? 1u : 0u;
}

// Changes the caller's configuration record in place, so the limits also hold for everything
// computed from it afterwards.
void SpecialBrFr(const JbxvEncPolicyParam *policy, JbxvVideoDesc *cfg)
{
    const bool h264Bp = policy->proto == kProtoH264 && policy->h264Profile == kProfileBaseline;
    if (h264Bp && (cfg->format == kFmtCif || cfg->format == kFmt2Cif) && cfg->ulFrameRate >= 26u) {
        VM_TRACE_INFO("JBXV_SpecialBrFr: encode H264 BP CIF/2CIF, cfg-fr is %u, adjust to 25.", cfg->ulFrameRate);
        cfg->ulFrameRate = 25u;
    }
    // The 2 Mbit/s limit is for H.264 baseline only, while the 1.2 Mbit/s limit in the second
    // branch applies to every protocol. The two format pairs do not overlap, so at most one limit
    // takes effect.
    if (h264Bp && (cfg->format == kFmt4Sif || cfg->format == kFmt4Cif) && cfg->bitRate > 2000000u) {
        VM_TRACE_INFO("JBXV_SpecialBrFr: encode H264 BP 4CIF/4SIF, bitrate is %u, adjust to 2M.", cfg->bitRate);
        cfg->bitRate = 2000000u;
    } else if ((cfg->format == kFmt2Sif || cfg->format == kFmt2Cif) && cfg->bitRate > 1200000u) {
        VM_TRACE_INFO("JBXV_SpecialBrFr: encode 2CIF/2SIF, bitrate is %u, adjust to 1.2M.", cfg->bitRate);
        cfg->bitRate = 1200000u;
    }
    // The rate is set to exactly 25, so a lower setting such as 15 is raised too. H263Format then
    // takes the minimum with the input's rate, so a slower input still wins.
    if (policy->proto == kProtoH263 && cfg->format == kFmt4Cif && cfg->ulFrameRate != 25u) {
        VM_TRACE_INFO("JBXV_SpecialBrFr: encode H263 4CIF, cfg-fr is %u, adjust to 25.", cfg->ulFrameRate);
        cfg->ulFrameRate = 25u;
    }
}

}  // namespace

uint32_t JBXV_IsSIFSerial(uint32_t format)
{
    return format == 0u || format == 1u || format == 2u || format == 4u ? 1u : 0u;
}

// The families are nested: this one includes every SIF format, and the 4SIF test includes every
// format accepted here. A caller asking about one family therefore also gets the smaller ones.
uint32_t JBXV_Is2SIFSerial(uint32_t format)
{
    return JBXV_IsSIFSerial(format) != 0u || format == 7u || format == 8u ? 1u : 0u;
}

uint32_t JBXV_Is4SIFSerial(uint32_t format)
{
    return JBXV_Is2SIFSerial(format) != 0u || format == 15u || format == 20u ? 1u : 0u;
}

uint32_t JBXV_AdaptEncSupportFormat(uint32_t width, uint32_t height)
{
    // Only area and aspect count, not the exact sides. A zero side gives area 0 and not wide,
    // which ends at the last 4:3 row, format 2.
    const uint32_t area = Area(width, height);
    const bool wide = IsWide(width, height, true);
    const uint32_t format = SupportFormatByArea(area, wide);
    VM_TRACE_INFO("area (%d) len (%d) uiISWSFMT (%d) format(%u).", static_cast<int>(area),
                  static_cast<int>(kSupportRows), wide ? 1 : 0, format);
    return format;
}

uint32_t JBXV_SeletcAusFormatInSmoothMode(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg, const JbxvVideoDesc *tar)
{
    if (in == nullptr || cfg == nullptr || tar == nullptr) {
        VM_TRACE_ERR("%s is NULL!", in == nullptr ? "pstVinVideo" : cfg == nullptr ? "pstCfgVideo" : "pstTarVideo");
        return kFmt4Cif;
    }
    const bool wide = IsWide(in->ulCustWidth, in->ulCustHeight, true);
    // Dividing pixels per second by 11 gives the largest picture the configured budget can carry
    // at 11 frames per second. A 720p configuration at 30 has 27648000, which allows 2513454
    // pixels, so a 1080p input (2073600) is limited by its own area.
    const uint32_t budget = MinU(cfg->capability / 11u, in->area);
    const uint32_t f1 = SupportFormatByArea(budget, wide);
    const uint32_t cfgArea =
        Area(JBXV_CodecGetWidthByFormatTable(cfg->format), JBXV_CodecGetHeightByFormatTable(cfg->format));
    // The input's aspect is used for the configured area as well, so both codes come from the same
    // ladder.
    const uint32_t f2 = SupportFormatByArea(cfgArea, wide);
    VM_TRACE_INFO("VIDM_SeletcAusFormatInSmoothMode: ulFormat[%u], ulFormatCfg[%u]", f1, f2);
    // Within each ladder the codes fall as the areas fall, so the smaller code is the smaller
    // picture. In the 720p example f1 is 57 and f2 is 31, and the result is 31. A new ladder row
    // must keep this order.
    uint32_t format = MinU(f1, f2);
    // 4:3 pictures do not go below 704x576 here; for wide ones the ladder itself ends at 768x448.
    if (!wide && format < kFmt4Cif) {
        format = kFmt4Cif;
    }
    return format;
}

void JBXV_AdjEncStm(uint32_t stmType, uint32_t svc, const JbxvVideoDesc *in, JbxvVideoDesc *cfg)
{
    if (in == nullptr || cfg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", in == nullptr ? "stVinVideo" : "cfgVideo");
        return;
    }
    const AdjRow *row = nullptr;
    for (const AdjRow &r : kAdjEncStm) {
        // Format and rate must match exactly on both sides. An input at 29 frames per second, for
        // instance, matches no row.
        if (r.cfgFormat == cfg->format && r.cfgFr == cfg->ulFrameRate && r.inFormat == in->format &&
            r.inFr == in->ulFrameRate) {
            row = &r;
            break;
        }
    }
    if (row == nullptr) {
        // Without a matching row the configuration stays untouched, including its area, capability
        // and field flag.
        return;
    }
    const JbxvVideoDesc old = *cfg;
    SetFormat(cfg, row->newFormat);
    uint32_t fr = row->newFr;
    // An SVC main stream runs at half the high rates: 50 becomes 25 and 60 becomes 30.
    if (stmType == 0u && svc != 0u && fr >= 31u) {
        fr /= 2u;
    }
    // Halves the rate for interlaced input. A rate already halved for SVC is 25 or 30 and no
    // longer matches, so it is not halved twice.
    if (in->field != 0u && (fr == 50u || fr == 60u)) {
        fr /= 2u;
    }
    cfg->ulFrameRate = fr;
    cfg->field = old.field != 0u && in->field != 0u ? 1u : 0u;
    // Both values must follow the new size and rate: H264MainFormat compares the area, and the
    // auxiliary rate calculation divides the capability by the target's area.
    cfg->area = Area(cfg->ulCustWidth, cfg->ulCustHeight);
    cfg->capability = Capability(cfg->area, cfg->ulFrameRate);
    VM_TRACE_INFO("bIsSvc(%u) VinFmt(%u, %u)P%u,Field(%u),CfgFmt(%u, %u)P%u,Field(%u), adjust CfgFmt(%u, %u)P%u,"
                  "Field(%u).",
                  svc, in->ulCustWidth, in->ulCustHeight, in->ulFrameRate, in->field, old.ulCustWidth,
                  old.ulCustHeight, old.ulFrameRate, old.field, cfg->ulCustWidth, cfg->ulCustHeight,
                  cfg->ulFrameRate, cfg->field);
    VM_LOG_INFO("bIsSvc(%u) VinFmt(%u, %u)P%u,Field(%u),CfgFmt(%u, %u)P%u,Field(%u), adjust CfgFmt(%u, %u)P%u,"
                "Field(%u).",
                svc, in->ulCustWidth, in->ulCustHeight, in->ulFrameRate, in->field, old.ulCustWidth, old.ulCustHeight,
                old.ulFrameRate, old.field, cfg->ulCustWidth, cfg->ulCustHeight, cfg->ulFrameRate, cfg->field);
}

uint32_t JBXV_Get4K_2KAusStrDtFmtCap(const uint8_t *capBytes, uint32_t format)
{
    if (capBytes == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "capBytes");
        return kFmt640x480;
    }
    // The array must hold at least 11 bytes. Each byte index used here is one less than the
    // matching bit of the capability word: byte 10 goes with bit 11, byte 7 with bit 8, byte 4
    // with bit 5.
    if (capBytes[10] != 0u) {
        return format;
    }
    if (capBytes[7] != 0u) {
        return kFmt1080p;
    }
    if (capBytes[4] != 0u) {
        return kFmt720p;
    }
    // Tested before byte 3 so that a wide format is preferred to 1024x768, the same order as in
    // the 720p chain of AusDtFmtCapChoice.
    if (capBytes[6] != 0u) {
        return kFmt768x448;
    }
    if (capBytes[3] != 0u) {
        return kFmt1024x768;
    }
    return kFmt640x480;
}

void JBXV_PolicyOfEncFmtFr(const JbxvEncPolicyParam *policy, JbxvVideoDesc *cfg, const JbxvVideoDesc *in,
                           JbxvVideoDesc *tar)
{
    if (policy == nullptr || cfg == nullptr || in == nullptr || tar == nullptr) {
        VM_TRACE_ERR("%s is NULL!", policy == nullptr ? "encPolicyParam"
                                    : cfg == nullptr  ? "cfgVideo"
                                    : in == nullptr   ? "stVinVideo"
                                                      : "tarVideo");
        return;
    }
    const bool h26x = policy->proto == kProtoH264 || policy->proto == kProtoH265;
    if (h26x) {
        // Must run before the limits and the format choice, because both read the adjusted
        // configuration. A main stream set to 1080p at 30 with a 1080p input at 60 stays at 30
        // here; H264MainFormat then finds equal areas and encodes 1080p at MIN(30, 60) = 30.
        JBXV_AdjEncStm(policy->stmType, policy->svc, in, cfg);
    }
    SpecialBrFr(policy, cfg);
    // Copied after SpecialBrFr so that the target gets the limited bit rate.
    tar->bitRate = cfg->bitRate;
    if (policy->proto == kProtoH263) {
        H263Format(policy, cfg, in, tar);
    } else if (h26x) {
        H264Format(policy, cfg, in, tar);
    } else {
        *tar = *cfg;
        VM_TRACE_INFO("proto[%u], use Cfg-Fmt(%u, %u)P%u, Fld[%u], Adapt[%u].", policy->proto, tar->ulCustWidth,
                      tar->ulCustHeight, tar->ulFrameRate, tar->field, tar->adaptMode);
    }
    // Set after the branches because the last one copies the whole configuration, including its
    // adaptMode.
    tar->adaptMode = 2u;
    if (policy->stmType == 1u || policy->stmType == 3u) {
        // H.264 and H.265 streams already went through the capability check in H264AuxFormat.
        // Protocol 6 keeps its configured format without any check.
        if (!h26x && policy->proto != kProto6) {
            AusStrDtFmtCap(policy->DtFmtCap, tar);
        }
        tar->adaptMode = 0u;
        VM_TRACE_INFO("Aus1-Stm, AdaptMode just surpport ZOOM mode.");
    }
    // The auxiliary paths compute their own rates, so the result is capped again: when the input
    // is slower than both the configuration and the target, the target follows the input.
    if (in->ulFrameRate < cfg->ulFrameRate && in->ulFrameRate < tar->ulFrameRate) {
        VM_LOG_INFO("Cfg-Fr[%u]>Vin-Fr[%u], TarFr[%u]>Vin-Fr[%u], adjust Tar-Fr = Vin-Fr[%u].", cfg->ulFrameRate,
                    in->ulFrameRate, tar->ulFrameRate, in->ulFrameRate, in->ulFrameRate);
        tar->ulFrameRate = in->ulFrameRate;
    }
    if (h26x && policy->stmType == 0u && JBXV_Is2SIFSerial(tar->format) == 0u) {
        VM_TRACE_INFO("Main-Stm H264, Cfg-fmt[%u] is NOT 2SIFSerial", tar->format);
        tar->adaptMode = 0u;
    }
    // Computed last, from the final size and rate, since several steps above change these without
    // updating the derived fields.
    tar->area = Area(tar->ulCustWidth, tar->ulCustHeight);
    tar->capability = Capability(tar->area, tar->ulFrameRate);
}

// ---- The auxiliary streams' limits by the far end's largest format -------------------------

uint32_t JbxvMcAdjHorizontallyAuxStmEncFormat(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg, JbxvVideoDesc *tar,
                                              uint64_t cap, const JbxvEncPolicyParam *policy)
{
    if (in == nullptr || cfg == nullptr || tar == nullptr || policy == nullptr) {
        VM_TRACE_ERR("%s is NULL!", in == nullptr    ? "inVideo"
                                    : cfg == nullptr ? "cfgVideo"
                                    : tar == nullptr ? "tarVideo"
                                                     : "encPolicyParam");
        return 1u;
    }
    uint32_t maxFormat = 0u;
    uint32_t maxW = 0u;
    uint32_t maxH = 0u;
    MaxFormatSize(cap, cfg, &maxFormat, &maxW, &maxH);
    // Other protocols take the maximum size directly, whatever the input's size, and tar->format
    // is not changed.
    if (policy->proto != kProtoH264 && policy->proto != kProtoH265) {
        tar->ulCustWidth = maxW;
        tar->ulCustHeight = maxH;
        return 0u;
    }
    // An input smaller than the maximum on both sides leaves the target as it was. If one side
    // equals the maximum, the fitting below is done.
    if (in->ulCustWidth < maxW && in->ulCustHeight < maxH) {
        return 0u;
    }
    // Protects the divisions below, which use one input side or the other as divisor.
    if (in->ulCustWidth == 0u || in->ulCustHeight == 0u) {
        VM_TRACE_ERR("invalid aspect[%u, %u].", in->ulCustWidth, in->ulCustHeight);
        return 1u;
    }
    tar->format = JBXV_FORMAT_CUSTOM;
    // Compares the aspect ratios by cross-multiplying in 64 bits. If the input is wider than the
    // maximum, the width is the limit: 2560x1080 in 1920x1080 gives 1920x810. Otherwise the height
    // is the limit: 1600x1200 in 1280x720 gives 960x720. Widths are rounded down to multiples of
    // 8, so the result stays inside the maximum.
    if (static_cast<uint64_t>(maxH) * in->ulCustWidth > static_cast<uint64_t>(in->ulCustHeight) * maxW) {
        tar->ulCustWidth = maxW & ~7u;
        tar->ulCustHeight = static_cast<uint32_t>(static_cast<uint64_t>(maxW) * in->ulCustHeight / in->ulCustWidth) &
                            ~1u;
    } else {
        tar->ulCustHeight = maxH;
        tar->ulCustWidth = static_cast<uint32_t>(static_cast<uint64_t>(maxH) * in->ulCustWidth / in->ulCustHeight) &
                           ~7u;
        VM_TRACE_INFO("inVideo->ulCustHeight >= maxHeight, width[%u] height[%u]", tar->ulCustWidth,
                      tar->ulCustHeight);
    }
    return 0u;
}

namespace {

// The portrait rules shared by the conference terminals and the soft terminals.
uint32_t VerticallyByMaxFmt(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg, JbxvVideoDesc *tar, uint64_t cap,
                            const JbxvEncPolicyParam *policy)
{
    // Callers pass only inputs that are higher than wide, so the height is at least 1 and the
    // divisions by h below are valid.
    uint32_t maxFormat = 0u;
    uint32_t maxW = 0u;
    uint32_t maxH = 0u;
    MaxFormatSize(cap, cfg, &maxFormat, &maxW, &maxH);
    // A landscape maximum turns for the first auxiliary stream unless the input is nearly square.
    if (policy->stmType == 1u && maxW > maxH &&
        !(static_cast<uint64_t>(in->ulCustHeight) * 4u < static_cast<uint64_t>(in->ulCustWidth) * 5u)) {
        // Swapped when the height is at least 1.25 times the width. A 1080x1920 input turns a
        // 1920x1080 maximum into 1080x1920 and keeps its full size; against the unturned maximum
        // it would shrink to 600x1080.
        const uint32_t t = maxW;
        maxW = maxH;
        maxH = t;
    }
    // For other protocols the target is not written, yet the call still reports success.
    if (policy->proto != kProtoH264 && policy->proto != kProtoH265) {
        return 0u;
    }
    uint32_t w = in->ulCustWidth;
    uint32_t h = in->ulCustHeight;
    // With this maximum the height limit is fixed at 2160, whether or not the sides were swapped
    // above. A 2160x3840 input becomes 1214x2160, with the width rounded down to an even number.
    if (maxFormat == kFmt4K) {
        if (h >= 2160u) {
            w = static_cast<uint32_t>(2160ull * w / h) & ~1u;
            h = 2160u;
        }
        VM_TRACE_INFO("maxFormat == VIDEO_3840X2160, width[%u] height[%u]", w, h);
    } else if (h < maxH) {
        VM_TRACE_INFO("inVideo->ulCustHeight < maxHeight, width[%u] height[%u]", w, h);
    } else {
        // The width follows the height in proportion and is rounded down to a multiple of 8. It is
        // not compared with maxW.
        w = static_cast<uint32_t>(static_cast<uint64_t>(maxH) * w / h) & ~7u;
        h = maxH;
        VM_TRACE_INFO("maxFormat != VIDEO_3840X2160, width[%u] height[%u]", w, h);
    }
    // Keeps H.264 within 2073600 pixels, the area of 1920x1080. A 1200x1920 input therefore
    // becomes 1080x1920, while H.265 keeps 1200x1920.
    if (policy->proto == kProtoH264 && h == 1920u && w > 1080u) {
        w = 1080u;
        h = (2073600u / w) & ~7u;
    }
    // The result is derived from the input, so for portrait pictures it replaces the size and
    // format chosen earlier from the capability bits. The area is left for the caller to compute.
    SetSize(tar, JBXV_FORMAT_CUSTOM, w, h);
    return 0u;
}

}  // namespace

uint32_t JbxvMcAdjVerticallyAuxStmEncFormat(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg, JbxvVideoDesc *tar,
                                            uint64_t cap, const JbxvEncPolicyParam *policy)
{
    if (in == nullptr || cfg == nullptr || tar == nullptr || policy == nullptr) {
        VM_TRACE_ERR("%s is NULL!", in == nullptr    ? "inVideo"
                                    : cfg == nullptr ? "cfgVideo"
                                    : tar == nullptr ? "tarVideo"
                                                     : "encPolicyParam");
        return 1u;
    }
    // Landscape and square inputs return success with the target untouched.
    if (in->ulCustHeight <= in->ulCustWidth) {
        return 0u;
    }
    (void)VerticallyByMaxFmt(in, cfg, tar, cap, policy);
    VM_TRACE_INFO("Aux adjust vertically pixel!!! viW[%u] viH[%u] tarW[%u] tarH[%u].", in->ulCustWidth,
                  in->ulCustHeight, tar->ulCustWidth, tar->ulCustHeight);
    return 0u;
}

uint32_t SoftTerminalGetVerticallyAuxStmEnc(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg, JbxvVideoDesc *tar,
                                            uint64_t cap, const JbxvEncPolicyParam *policy)
{
    if (in == nullptr || cfg == nullptr || tar == nullptr || policy == nullptr) {
        VM_TRACE_ERR("%s is NULL!", in == nullptr    ? "inVideo"
                                    : cfg == nullptr ? "cfgVideo"
                                    : tar == nullptr ? "tarVideo"
                                                     : "encPolicyParam");
        return 1u;
    }
    if (in->ulCustHeight <= in->ulCustWidth) {
        return 0u;
    }
    (void)VerticallyByMaxFmt(in, cfg, tar, cap, policy);
    // For H.264 and H.265 the size is already portrait, as scaling keeps the input's shape. The
    // swap matters for other protocols, where the target still has the size it came in with.
    if (tar->ulCustWidth > tar->ulCustHeight) {
        const uint32_t t = tar->ulCustWidth;
        tar->ulCustWidth = tar->ulCustHeight;
        tar->ulCustHeight = t;
    }
    // Done after the swap so that it applies to the final width. The 4K path and unscaled inputs
    // do not guarantee a multiple of 8: 1214 becomes 1208.
    tar->ulCustWidth &= ~7u;
    VM_TRACE_INFO("Aux adjust vertically pixel!!! viW[%u] viH[%u] tarW[%u] tarH[%u].", in->ulCustWidth,
                  in->ulCustHeight, tar->ulCustWidth, tar->ulCustHeight);
    return 0u;
}

uint32_t JbxvMcSetAuxStmEncFramerate(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg, JbxvVideoDesc *tar)
{
    if (in == nullptr || cfg == nullptr || tar == nullptr) {
        VM_TRACE_ERR("%s is NULL!", in == nullptr ? "inVideo" : cfg == nullptr ? "cfgVideo" : "tarVideo");
        return 1u;
    }
    // Tested before the budget, so the smallest formats run at 3 frames per second even when far
    // more would be affordable.
    if (JBXV_IsSIFSerial(tar->format) != 0u) {
        tar->ulFrameRate = kLowFr;
        VM_TRACE_INFO("enc SIFSerial, use LOW_FR %u.", kLowFr);
        return 0u;
    }
    // Avoids dividing by zero below. The rate given here is still subject to the caller's later
    // limit by the input rate.
    if (tar->area == 0u) {
        tar->ulFrameRate = kFullFr;
        VM_TRACE_INFO("invalid Tar-Fmt(%u, %u), use FULL_FR %u.", tar->ulCustWidth, tar->ulCustHeight, kFullFr);
        return 0u;
    }
    // The whole number of frames per second that the configured budget allows at this picture
    // size, so tar->area must be current. A budget of 27648000 (720p at 30) spent on 1080p gives
    // 13. JBXV_EncAdjustAuxTarFr then settles the final rate with the input's rate.
    const uint32_t fr = cfg->capability / tar->area;
    VM_TRACE_INFO("calculate Fr %u.", fr);
    tar->ulFrameRate = JBXV_EncAdjustAuxTarFr(fr, in->ulFrameRate);
    VM_TRACE_INFO("Adjust Fr to %u.", tar->ulFrameRate);
    return 0u;
}

// ---- Master-decoder marks --------------------------------------------------------------------

uint32_t JBXV_SetMasterDecoderMainStm(uint32_t mark)
{
    g_masterDecoderMainStm.store(mark, std::memory_order_relaxed);
    return mark;
}

uint32_t JBXV_GetMasterDecoderMainStm(void)
{
    return g_masterDecoderMainStm.load(std::memory_order_relaxed);
}

uint32_t JBXV_IsOnlySlaveCpuDecoder(uint32_t stmNo)
{
    uint32_t req[12];
    // Every request word not set below stays at 0xFFFFFFFF.
    std::memset(req, 0xFF, sizeof req);
    req[0] = stmNo;
    // Only the mark value 1 leaves words 1 to 3 at all ones; any other value, including the
    // initial 0, fills them in and so changes the lookup.
    if (JBXV_GetMasterDecoderMainStm() != 1u) {
        req[1] = 1u;
        req[2] = 0u;
        req[3] = 0u;
    }
    // Returns 1 for any CPU id other than the master's, and 0 when the lookup gives the master
    // itself.
    return JBXV_CpuStCodecInfoRec(req) != JBXV_GetMasterCpuId() ? 1u : 0u;
}
