// The small decision tables main control consults when it builds an encoder: the H.264 level an
// encoder signals, the frame-rate and bit-rate ceiling of an auxiliary stream whose configured
// and chosen formats match a restriction row, whether a recomputed custom frame rate is adopted,
// the codec type VIO understands, and the largest NAL unit the packetiser may make for the MTU.
#include <cstdint>
#include <utility>

#include "conf_send_path.h"
#include "video_service_internal.h"
#include "jbxv_codec_ctrl.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_stmproc.h"

namespace {

// A row covers every value up to and including its limit, so the rows of a table must stand in
// rising order of limit for PickRow to find the tightest one.
struct LevelRow {
    uint32_t level;
    uint32_t limit;
};

// Level codes are ten times the level number; 9 is level 1b. The last row of each table is
// above every limit.
constexpr LevelRow kMaxMBpsTab[] = {
    {9u, 1485u},     {11u, 3000u},    {12u, 6000u},    {20u, 11880u},   {21u, 19800u},
    {22u, 20250u},   {30u, 40500u},   {31u, 108000u},  {32u, 216000u},  {41u, 245760u},
    {42u, 522240u},  {50u, 589824u},  {51u, 983040u},  {51u, 0xFFFFFFFFu},
};
constexpr LevelRow kMaxFSTab[] = {
    {9u, 99u},     {20u, 396u},   {21u, 792u},    {30u, 1620u},   {31u, 3600u},       {32u, 5060u},
    {41u, 8192u},  {42u, 8704u},  {50u, 22080u},  {51u, 36864u},  {51u, 0xFFFFFFFFu},
};
// Some neighbours share a limit, and the earlier row answers for both: 4000 gives 21 and 20000
// gives 32.
constexpr LevelRow kBitrateTab[] = {
    {10u, 64u},     {9u, 128u},     {11u, 192u},    {12u, 384u},    {13u, 768u},     {20u, 2000u},
    {21u, 4000u},   {22u, 4000u},   {30u, 10000u},  {31u, 14000u},  {32u, 20000u},   {40u, 20000u},
    {41u, 50000u},  {42u, 50000u},  {50u, 135000u}, {51u, 240000u}, {51u, 0xFFFFFFFFu},
};

// Scans from the top and returns the level of the first row whose limit is not below value. The
// three name strings go only into the trace. Example with kMaxFSTab: 3600 stops at the row with
// limit 3600 and gives 31, while 3601 moves on to 5060 and gives 32.
template <size_t N>
uint32_t PickRow(const LevelRow (&tab)[N], uint64_t value, const char *tabName, const char *fieldName,
                 const char *levelName)
{
    // Starting on the last row covers a 64-bit value larger than even 0xFFFFFFFF, which no row
    // matches; the answer is then still the table's top level and the index stays in range.
    size_t row = N - 1u;
    for (size_t i = 0; i < N; ++i) {
        if (tab[i].limit >= value) {
            row = i;
            break;
        }
    }
    VM_TRACE_INFO("%s[%u].%s is %u.", tabName, static_cast<uint32_t>(row), fieldName, tab[row].limit);
    VM_TRACE_INFO("%s is %u.", levelName, tab[row].level);
    return tab[row].level;
}

// The key is cfgFormat (the configured format) together with the chosen format, width and height;
// maxFr and maxBr are the ceilings for that key. A key may have several rows, each trading a lower
// frame rate for a higher bit rate.
struct RestrictRow {
    uint32_t one;
    uint32_t two;
    uint32_t cfgFormat;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t maxFr;
    uint32_t maxBr; // bit/s
};

// Rows that share a key stand together, by falling frame rate and rising bit rate.
constexpr RestrictRow kAusRestrict[] = {
    {1u, 2u, 20u, 20u, 704u, 576u, 25u, 1600000u},    {1u, 2u, 20u, 15u, 704u, 480u, 25u, 1600000u},
    {1u, 2u, 20u, 145u, 704u, 528u, 25u, 1700000u},   {1u, 2u, 20u, 24u, 800u, 600u, 15u, 2000000u},
    {1u, 2u, 20u, 28u, 1024u, 768u, 13u, 1000000u},   {1u, 2u, 20u, 28u, 1024u, 768u, 10u, 1800000u},
    {1u, 2u, 20u, 28u, 1024u, 768u, 7u, 2800000u},    {1u, 2u, 20u, 31u, 1280u, 720u, 10u, 1000000u},
    {1u, 2u, 20u, 31u, 1280u, 720u, 7u, 2000000u},    {1u, 2u, 20u, 44u, 1280u, 1024u, 7u, 768000u},
    {1u, 2u, 20u, 44u, 1280u, 1024u, 5u, 1700000u},   {1u, 2u, 4u, 44u, 1280u, 1024u, 3u, 768000u},
};

constexpr uint32_t kFmt704x480 = 15u;
constexpr uint32_t kFmt704x576 = 20u;
constexpr uint32_t kFmt3840x2160 = 77u;
constexpr uint32_t kFmt1920x1080 = 57u;
constexpr uint32_t kFmt1280x720 = 31u;
// Serves both as the number of valid codec types and as the value handed out for anything outside
// them.
constexpr uint32_t kVioCodecTypeNum = 14u;

}  // namespace

// Looks up one level each for macroblock rate, picture size in macroblocks and bit rate, then
// returns the highest, so that no single limit is exceeded. Example: 1920x1080 at 30 fps and 4000
// kbit/s has 2073600 >> 8 = 8100 macroblocks and 243000 per second; the tables give 41, 41 and 21,
// so the result is 41.
uint32_t JBXV_GetH264LevelByFormatTable(uint32_t width, uint32_t height, uint32_t frameRate, uint32_t bitRateKbps)
{
    // In 64 bits: a picture of 8192 x 8192 at 60 fps would wrap 32-bit arithmetic to a small
    // level.
    const uint64_t fs = (static_cast<uint64_t>(width) * height) >> 8;
    const uint64_t mbps = static_cast<uint64_t>(frameRate) * fs;
    VM_TRACE_INFO("ulFSNum[%llu] ulMBpsNum[%llu].", static_cast<unsigned long long>(fs),
                  static_cast<unsigned long long>(mbps));
    const uint32_t mbpsLevel = PickRow(kMaxMBpsTab, mbps, "g_H264Level_MaxMBpsTab", "ulMBNum", "ulMBpsLevel");
    const uint32_t fsLevel = PickRow(kMaxFSTab, fs, "g_H264Level_MaxFSTab", "ulMBNum", "ulFSLevel");
    const uint32_t brLevel = PickRow(kBitrateTab, bitRateKbps, "g_H264Level_BitrateTab", "bitrate", "ulBRLevel");
    VM_TRACE_INFO("ulMBpsLevel[%u] ulFSLevel[%u] ulBRLevel[%u].", mbpsLevel, fsLevel, brLevel);
    uint32_t level = mbpsLevel > fsLevel ? mbpsLevel : fsLevel;
    return level > brLevel ? level : brLevel;
}

// Lowers the port's chosen frame rate and bit rate in place to the ceilings of the matching rows.
// A port number out of range, a null port and a missing row each have their own error code, and
// targetFmt is left as it was in all three cases. Neither value is ever raised.
uint32_t JBXV_RestricAusFrBr(uint32_t encPort)
{
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPort", encPort, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 0x80000101u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    // The port is tested here as well as below because its stream number is needed for this
    // lookup. A missing stream is not an error in itself: the search goes on with JBXV_FORMAT_NONE
    // as the configured format.
    const JbxvStmEncInfo *stm = port != nullptr ? JBXV_StmEnc_GetStmInfoPtr(ConfLoad(port->ulStreamNo)) : nullptr;
    if (port == nullptr) {
        CONF_FAIL("%s is NULL!", "encPortInfo");
        return 0x80000102u;
    }
    uint32_t cfgFormat = stm != nullptr ? stm->udwFormat : JBXV_FORMAT_NONE;
    // No row has 15 as its configured format, so a stream configured that way uses the rows for
    // 20. Without the mapping the search would find nothing and return 0x80000020. The chosen
    // format is not mapped, since the table has a row of its own for 15 there.
    if (cfgFormat == kFmt704x480) {
        cfgFormat = kFmt704x576;
    }
    // A reference into the port, so the two assignments at the end are what change the port.
    JbxvFmtGroup &chosen = port->targetFmt;
    size_t first = sizeof kAusRestrict / sizeof kAusRestrict[0];
    uint32_t reNum = 0u;
    for (size_t i = 0; i < sizeof kAusRestrict / sizeof kAusRestrict[0]; ++i) {
        const RestrictRow &r = kAusRestrict[i];
        if (r.cfgFormat == cfgFormat && r.format == chosen.format && r.width == chosen.width &&
            r.height == chosen.height) {
            // Remembers the first match, which by the table's order holds the highest frame rate
            // allowed for the key.
            if (reNum == 0u) {
                first = i;
            }
            ++reNum;
        }
    }
    if (reNum == 0u) {
        VM_TRACE_ERR("%s is Invalid!", "reNum");
        return 0x80000020u;
    }
    const uint32_t fr = chosen.frameRate;
    const uint32_t br = chosen.bitRate;
    const RestrictRow &e = kAusRestrict[first];
    uint32_t newFr = fr <= e.maxFr ? fr : e.maxFr;
    uint32_t newBr = br;
    // Above the highest allowed rate, the frame rate drops to that row's maxFr and the bit rate is
    // held to the same row's maxBr. No row can satisfy fr <= maxFr in the loop below, so this
    // value stands.
    if (fr > e.maxFr) {
        newBr = br < e.maxBr ? br : e.maxBr;
    }
    for (size_t i = first; i < sizeof kAusRestrict / sizeof kAusRestrict[0]; ++i) {
        const RestrictRow &r = kAusRestrict[i];
        const bool match = r.cfgFormat == cfgFormat && r.format == chosen.format && r.width == chosen.width &&
                           r.height == chosen.height;
        // Later matches overwrite earlier ones, so the last row that still admits fr decides, and
        // it has the largest bit rate. Example: format 28 under configured 20 at 8 fps and 3000000
        // bit/s passes the rows for 13 and 10 but not 7, so the bit rate becomes 1800000 and the
        // frame rate stays 8.
        if (match && fr <= r.maxFr) {
            newBr = br < r.maxBr ? br : r.maxBr;
        }
    }
    VM_TRACE_INFO("Restrict Aux, Old:BR[%u] FR[%u]->New:BR[%u] FR[%u]", br, fr, newBr, newFr);
    chosen.frameRate = newFr;
    chosen.bitRate = newBr;
    return 0u;
}

// Returns 0 only for the listed pairs of configured format and rate with particular new rates, and
// 1 for everything else. The configured rate is compared exactly: 3840x2160 at 8 going to
// 1920x1080 gives 0 for a new rate of 30 but 1 for 60, while from a configured 30 it is the other
// way round.
uint32_t JBXV_GetFlagAdjCustFR(uint32_t cfgFormat, uint32_t cfgFr, uint32_t newFormat, uint32_t newFr)
{
    const bool fiftySixty = newFr == 50u || newFr == 60u;
    if (cfgFormat == kFmt3840x2160 && cfgFr == 8u && newFormat == kFmt1920x1080) {
        return newFr == 25u || newFr == 30u ? 0u : 1u;
    }
    if (cfgFormat == kFmt3840x2160 && cfgFr == 8u && newFormat == kFmt1280x720) {
        return fiftySixty ? 0u : 1u;
    }
    if (cfgFormat == kFmt3840x2160 && cfgFr == 30u && (newFormat == kFmt1920x1080 || newFormat == kFmt1280x720)) {
        return fiftySixty ? 0u : 1u;
    }
    if (cfgFormat == kFmt1920x1080 && cfgFr == 30u && newFormat == kFmt1280x720) {
        return fiftySixty ? 0u : 1u;
    }
    return 1u;
}

uint32_t JbxvEncCodecTypeToVio(uint32_t codecType)
{
    // The map is the identity on 0..13; anything else is VIO's "none".
    return codecType < kVioCodecTypeNum ? codecType : kVioCodecTypeNum;
}

// Takes 70 bytes off the smaller of the MTU and a ceiling, and never goes below 200. With an MTU
// of 1500 the result is 1430, or 1400 when the multi-slice ceiling of 1470 applies. A null port
// gets 1500 without the MTU being read.
uint32_t JBXV_GetMaxNaluSize(const JbxvEncPortInfo *port)
{
    (void)GetMaxNaluLenFromXml();
    if (port == nullptr) {
        return 1500u;
    }
    const uint32_t mtu = JBXV_GetMTU() & 0xFFFFu;
    VM_TRACE_INFO("ulMTU[%d]", static_cast<int>(mtu));
    const uint32_t stmType = ConfLoad(port->ulStmType);
    const uint32_t multiSlice = port->ulMultiSliceMode;
    VM_TRACE_INFO("ulStreamType[%d], ulH264EncProfile[%d], ulMultiSliceMode[%d], bIsSvc[%d]", static_cast<int>(stmType),
                  static_cast<int>(port->H264Profile), static_cast<int>(multiSlice), static_cast<int>(port->bIsSvc));
    // All five conditions must hold for the lower ceiling; any other port uses 1500.
    const bool useMultiSlice = port->udwProto == 2u && port->H264Profile == 66u &&
                               (multiSlice == 1u || multiSlice == 2u) && stmType != 2u && port->bIsSvc == 0u;
    const uint32_t ceiling = useMultiSlice ? 1470u : 1500u;
    uint32_t size;
    if (ceiling < mtu) {
        size = ceiling - 70u;
    } else {
        // The test comes before the subtraction because an unsigned MTU below 70 would wrap to a
        // huge size. At 270 both arms give 200, so there is no jump.
        size = mtu < 270u ? 200u : mtu - 70u;
    }
    VM_TRACE_INFO("bUseMultiSlice[%d], ulMaxNaluSize[%d]", useMultiSlice ? 1 : 0, static_cast<int>(size));
    return size;
}

// The size travels as the message's first parameter with no payload. The outcome of the send is
// not passed on: the caller gets 0 either way.
uint32_t JBXV_MC_SetAirAuxMaxNaluSize(uint32_t size)
{
    (void)VideoSendNotifyMsg(107u, size, 0u, nullptr, 0u);
    VM_TRACE_INFO("send msg air aux set MaxNaluSize to MC, NaluSize[%u].", size);
    return 0u;
}

// ---- Picture adaptation, the auxiliary frame-rate ladder and the air-aux policy --------------

namespace {

// Adaptation modes run from 0 to 7; this is the first value refused.
constexpr uint32_t kPicAdaptButt = 8u;

void Fill(const JbxvPicRect &box, JbxvPicRect *out)
{
    *out = box;
}

// Places a w by h picture in the middle of the box, in the box's own coordinates. When the picture
// is larger than the box the offset is 0 instead of a wrapped unsigned difference; the size itself
// is not clamped.
void Centre(const JbxvPicRect &box, uint32_t w, uint32_t h, JbxvPicRect *out)
{
    out->usWidth = static_cast<uint16_t>(w);
    out->usHeight = static_cast<uint16_t>(h);
    out->x = static_cast<uint16_t>(box.x + (box.usWidth > w ? (box.usWidth - w) / 2u : 0u));
    out->y = static_cast<uint16_t>(box.y + (box.usHeight > h ? (box.usHeight - h) / 2u : 0u));
}

// Fits the whole source into the box with its aspect kept, except that nearly equal shapes simply
// fill the box. Both heights and the source width are divisors, so the caller must have ruled out
// zero sizes.
void Zoom(const JbxvPicRect &box, const JbxvPicRect &src, JbxvPicRect *out)
{
    // Aspect ratios in hundredths, subtracted as signed numbers because the result may be
    // negative. A 1920x1080 box gives 177 and a 1280x1024 source 125, so the difference is 52 and
    // the picture becomes 1080 * 1280 / 1024 = 1350 wide with x 285 beyond the box's own.
    const int32_t sum = static_cast<int32_t>(100u * box.usWidth / box.usHeight) -
                        static_cast<int32_t>(100u * src.usWidth / src.usHeight);
    VM_TRACE_DEBUG("subPic(%u, %u) sourcePic(%u, %u)", box.usWidth, box.usHeight, src.usWidth, src.usHeight);
    // Up to 0.10 of difference is accepted as a slight stretch in place of thin bars: 720x576
    // (125) against 704x576 (122) fills the box.
    if (sum >= -10 && sum <= 10) {
        Fill(box, out);
    } else if (sum < -10) {
        // The source is wider: bars above and below.
        Centre(box, box.usWidth, static_cast<uint32_t>(box.usWidth) * src.usHeight / src.usWidth, out);
    } else {
        Centre(box, static_cast<uint32_t>(box.usHeight) * src.usWidth / src.usHeight, box.usHeight, out);
    }
}

// Works the other way round from Zoom: the box is filled completely and used receives the part of
// the source to show in it.
void Smart(const JbxvPicRect &box, const JbxvPicRect &src, JbxvPicRect *used)
{
    // Cross products compare the two aspect ratios exactly, with no rounding from a division, and
    // 64 bits hold them without overflow. For a 1080x1920 box and a 1920x1080 source they are
    // 1166400 and 3686400, so the slice is 1166400 / 1920 = 607 wide and starts at x 656.
    const uint64_t boxW_srcH = static_cast<uint64_t>(box.usWidth) * src.usHeight;
    const uint64_t boxH_srcW = static_cast<uint64_t>(box.usHeight) * src.usWidth;
    if (boxW_srcH == boxH_srcW) {
        *used = JbxvPicRect{0u, 0u, src.usWidth, src.usHeight};
    } else if (boxW_srcH < boxH_srcW) {
        // The box is relatively taller: the full source height, a centred slice of its width.
        const uint32_t w = static_cast<uint32_t>(boxW_srcH / box.usHeight);
        *used = JbxvPicRect{static_cast<uint16_t>((src.usWidth - w) / 2u), 0u, static_cast<uint16_t>(w), src.usHeight};
    } else {
        // The box is relatively wider, so rows are cut: a 1920x1080 box on a 1024x768 source keeps
        // 1080 * 1024 / 1920 = 576 rows starting at 96. A source wider than 64 also loses 32
        // columns on each side.
        const uint32_t h = static_cast<uint32_t>(boxH_srcW / box.usWidth);
        const uint32_t w = src.usWidth > 64u ? src.usWidth - 64u : src.usWidth;
        *used = JbxvPicRect{32u, static_cast<uint16_t>(src.usHeight > h ? (src.usHeight - h) / 2u : 0u),
                            static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
    }
}

// The 1280x720-referenced window; a source larger than the reference has no margin.
void Referenced(const JbxvPicRect &box, const JbxvPicRect &src, JbxvPicRect *out)
{
    // Half of what the source lacks against 1280, scaled to the box, is the margin on one side;
    // that is why the divisor is 2 * 1280. A 640x360 source in a 1920x1080 box gets margins of 480
    // and 270 and a window of 960x540. The comparison also keeps the unsigned subtraction from
    // wrapping.
    const uint32_t mx = src.usWidth < 1280u ? (1280u - src.usWidth) * box.usWidth / 2560u : 0u;
    const uint32_t my = src.usHeight < 720u ? (720u - src.usHeight) * box.usHeight / 1440u : 0u;
    // Margins are rounded down to even numbers before the window is sized from them.
    const uint32_t x = mx & ~1u;
    const uint32_t y = my & ~1u;
    // The width is rounded down to a multiple of 16 after x is fixed, so the columns lost, at most
    // 15, end up on the right.
    const uint32_t w = box.usWidth > 2u * x ? (box.usWidth - 2u * x) & ~15u : 0u;
    const uint32_t h = box.usHeight > 2u * y ? (box.usHeight - 2u * y) & ~1u : 0u;
    *out = JbxvPicRect{static_cast<uint16_t>(box.x + x), static_cast<uint16_t>(box.y + y), static_cast<uint16_t>(w),
                       static_cast<uint16_t>(h)};
}

uint32_t MinU(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

}  // namespace

// Works out where in the box the picture goes (subPicAdapt) and which part of the source feeds it
// (destSrcPic). Bad arguments return 1 before any output is written; otherwise all three outputs
// are set and the result is 0.
uint32_t JbxvLogicAdjImgScale(uint32_t mode, const JbxvPicRect *subPic, const JbxvPicRect *sourcePic,
                              JbxvPicRect *subPicAdapt, JbxvPicRect *destSrcPic, uint32_t *fullScreen)
{
    if (mode >= kPicAdaptButt || subPic == nullptr || sourcePic == nullptr || subPicAdapt == nullptr ||
        destSrcPic == nullptr || fullScreen == nullptr) {
        VM_TRACE_ERR("JbxvLogicAdjImgScale input param error! mode[%u]", mode);
        return 1u;
    }
    // Working on copies lets a caller pass the same rectangle as input and output; Centre, for
    // one, writes the new width before it reads the box's width.
    const JbxvPicRect box = *subPic;
    const JbxvPicRect src = *sourcePic;
    // The helpers divide by these sizes, so zeros have to be turned away before the switch.
    if (box.usWidth == 0u || box.usHeight == 0u || src.usWidth == 0u || src.usHeight == 0u) {
        VM_TRACE_ERR("JbxvLogicAdjImgScale size error! box(%u, %u) src(%u, %u)", box.usWidth, box.usHeight,
                     src.usWidth, src.usHeight);
        return 1u;
    }
    switch (mode) {
    case 0u:
        Zoom(box, src, subPicAdapt);
        break;
    case 4u:
        // Only a source smaller than the box in both directions is shown at its own size;
        // otherwise it fills the box.
        if (src.usWidth < box.usWidth && src.usHeight < box.usHeight) {
            Centre(box, src.usWidth, src.usHeight, subPicAdapt);
        } else {
            Fill(box, subPicAdapt);
        }
        break;
    case 2u:
        Fill(box, subPicAdapt);
        // Mode 2 is the one mode that crops the source, which is why the general assignment of
        // destSrcPic below is skipped for it.
        Smart(box, src, destSrcPic);
        break;
    case 6u:
        Referenced(box, src, subPicAdapt);
        break;
    // Modes 1, 3, 5 and 7 all stretch the source over the whole box.
    default:
        Fill(box, subPicAdapt);
        break;
    }
    *fullScreen = 0u;
    if (mode != 2u) {
        *destSrcPic = JbxvPicRect{0u, 0u, src.usWidth, src.usHeight};
    }
    // A small source in a large box grows no further than 4CIF.
    if (src.usWidth >= 1u && src.usWidth <= 174u && src.usHeight >= 1u && src.usHeight <= 144u &&
        box.usWidth >= 705u && box.usHeight >= 481u) {
        // The rectangle chosen by the mode is replaced here, while destSrcPic stays as set.
        // Comparing the shapes tells which side to pin so that the other stays inside the box. A
        // 160x120 source in a 1920x1080 box is pinned to 480 high, becomes 640 wide, and sits 640
        // across and 300 down.
        const bool boxTaller = static_cast<uint64_t>(box.usWidth) * src.usHeight <
                               static_cast<uint64_t>(box.usHeight) * src.usWidth;
        if (boxTaller) {
            Centre(box, 704u, 704u * src.usHeight / src.usWidth, subPicAdapt);
        } else {
            Centre(box, 480u * src.usWidth / src.usHeight, 480u, subPicAdapt);
        }
    }
    return 0u;
}

// Takes the lower of the two rates, except that a configured 30 halves an input of 50 or 60. For
// 50 that gives 25, an even half of the input, where the plain minimum would give 30.
uint32_t JBXV_EncGetTarFr(uint32_t cfgFr, uint32_t inFr)
{
    if (cfgFr == 30u && (inFr == 50u || inFr == 60u)) {
        return inFr / 2u;
    }
    return MinU(cfgFr, inFr);
}

// Steps the wanted rate v down to the highest rung that r, the rate that can be afforded, reaches.
// Examples: r 45 with v 60 gives 40, and r 27 with v 30 gives 25. The result is never above v.
uint32_t JBXV_EncAdjustAuxTarFr(uint32_t r, uint32_t v)
{
    if (r >= 60u) {
        return MinU(v, 60u);
    }
    if (r >= 50u) {
        return MinU(v, 50u);
    }
    if (r >= 40u) {
        return MinU(v, 40u);
    }
    if (r >= 30u) {
        // On this rung 50 and 60 are halved, as in JBXV_EncGetTarFr, so r 33 with v 50 gives 25
        // and not 30.
        return v == 50u || v == 60u ? v / 2u : MinU(v, 30u);
    }
    const uint32_t steps[] = {25u, 20u, 15u, 10u, 8u, 5u};
    for (uint32_t s : steps) {
        if (r >= s) {
            return MinU(v, s);
        }
    }
    // Below 5 there is no rung left and r itself is the cap, so an r of 0 yields 0.
    return MinU(r, v);
}

// Chooses the size first, then a frame rate that keeps size times rate within the configured
// capability. A null argument leaves tar untouched. The field adaptMode of tar is not written
// here, so the caller must have initialised it.
void JBXV_PolicyOfH264AirAux(const JbxvEncPolicyParam *policy, const JbxvVideoDesc *cfg, JbxvVideoDesc *in,
                             JbxvVideoDesc *tar)
{
    if (policy == nullptr || cfg == nullptr || in == nullptr || tar == nullptr) {
        VM_TRACE_ERR("%s is NULL!", policy == nullptr ? "encPolicyParam"
                                    : cfg == nullptr  ? "cfgVideo"
                                    : in == nullptr   ? "stVinVideo"
                                                      : "tarVideo");
        return;
    }
    const uint32_t os = VideoServiceVdmSystemOs();
    tar->bitRate = cfg->bitRate;
    tar->format = JBXV_FORMAT_CUSTOM;
    tar->ulCustWidth = in->ulCustWidth;
    tar->ulCustHeight = in->ulCustHeight;
    tar->field = 0u;
    // The box in the input's orientation.
    uint32_t boxW = cfg->ulCustWidth;
    uint32_t boxH = cfg->ulCustHeight;
    // A portrait input is measured against a portrait box and a landscape one against a landscape
    // box; a 1920x1080 configuration becomes 1080x1920 for a 1080x1920 input.
    if ((boxW >= boxH) != (in->ulCustWidth >= in->ulCustHeight)) {
        std::swap(boxW, boxH);
    }
    uint32_t w = in->ulCustWidth;
    uint32_t h = in->ulCustHeight;
    if (policy->picAdaptMode != 1u || os == 6u || os == 7u) {
        // A zero size is only logged: w and h keep the input's values and the function goes on.
        if (boxW == 0u || boxH == 0u || w == 0u || h == 0u) {
            VM_TRACE_ERR("%s is NULL!", boxW == 0u ? "cfgPic->usWidth"
                                        : boxH == 0u ? "cfgPic->usHeight"
                                        : w == 0u    ? "srcPic->usWidth"
                                                     : "srcPic->usHeight");
            VM_LOG_ERR("JBXV_PolicyAdjAdapt error!");
        } else if (w > boxW || h > boxH) {
            // Fitted in, aspect kept, never enlarged.
            if (static_cast<uint64_t>(w) * boxH > static_cast<uint64_t>(h) * boxW) {
                // The height has to be worked out before w is overwritten, as it needs the input
                // width; the other branch does the same with the roles exchanged. A 2560x1600
                // input in a 1920x1080 box takes that other branch and becomes 1728x1080.
                h = static_cast<uint32_t>(static_cast<uint64_t>(boxW) * h / w);
                w = boxW;
            } else {
                w = static_cast<uint32_t>(static_cast<uint64_t>(boxH) * w / h);
                h = boxH;
            }
        }
    } else if (static_cast<uint64_t>(boxW) * boxH < static_cast<uint64_t>(w) * h) {
        // In this mode the areas are compared, not the sides, and a smaller box is taken as it
        // stands, so the input's aspect is not kept.
        w = boxW;
        h = boxH;
    }
    if (os == 6u) {
        // Here the configured size and rate are used directly, in the configuration's own
        // orientation and without the fitted w and h.
        tar->ulCustWidth = cfg->ulCustWidth;
        tar->ulCustHeight = cfg->ulCustHeight;
        tar->ulFrameRate = cfg->ulFrameRate;
    } else {
        uint32_t fr = os == 2u ? 60u : 30u;
        const uint64_t area = static_cast<uint64_t>(w) * h;
        // Avoids a division by zero; with an empty picture the starting rate stays. Example: a
        // capability of 1920 * 1080 * 30 = 62208000 over 1728x1080 gives 33, which the ladder
        // turns into 30.
        if (area != 0u) {
            fr = JBXV_EncAdjustAuxTarFr(static_cast<uint32_t>(cfg->capability / area), fr);
        }
        // Odd sizes are rounded up to even, before the area test below, so that test sees the size
        // really set.
        w = (w + 1u) & ~1u;
        h = (h + 1u) & ~1u;
        // 2073600 is 1920 x 1080. Exactly that size may keep 60 fps; anything larger is held to
        // 30.
        if (static_cast<uint64_t>(w) * h > 2073600u && fr > 30u) {
            fr = 30u;
        }
        tar->ulCustWidth = w;
        tar->ulCustHeight = h;
        tar->ulFrameRate = fr;
    }
    // Derived last, from the size and rate finally chosen, so that the description agrees with
    // itself.
    tar->area = tar->ulCustWidth * tar->ulCustHeight;
    tar->capability = tar->area * tar->ulFrameRate;
    VM_LOG_INFO("H264AirAux: codecType[%u] viW[%u] viH[%u] viFr[%u] cfgW[%u] cfgH[%u] cfgFr[%u] dir[%u] tarBr[%u] "
                "tarFm[%u] tarW[%u] tarH[%u] tarFr[%u] mode[%u]",
                policy->codecType, in->ulCustWidth, in->ulCustHeight, in->ulFrameRate, cfg->ulCustWidth,
                cfg->ulCustHeight, cfg->ulFrameRate, in->ulCustHeight > in->ulCustWidth ? 1u : 0u, tar->bitRate,
                tar->format, tar->ulCustWidth, tar->ulCustHeight, tar->ulFrameRate, policy->picAdaptMode);
    if (os == 2u && policy->stmType == 2u) {
        VM_TRACE_INFO("H264AirAux vi framerate[%u] force to [60]", in->ulFrameRate);
        // Changes the caller's input description, after the log line has shown the original rate.
        // JBXV_SetEncPortInfo then copies the 60 into the port's inputFmt.
        in->ulFrameRate = 60u;
    }
}

// ---- Encoder port information --------------------------------------------------------------

namespace {

constexpr uint32_t kVioEncInfo = 700u;
constexpr uint32_t kNotifyDataAuxFmt = 115u;

// Fills in area and capability (pixels per second) from the other values. A zero width, height or
// rate makes capability zero, which JBXV_SetEncPortInfo uses as its single test for an unusable
// description.
JbxvVideoDesc Describe(uint32_t br, uint32_t adapt, uint32_t format, uint32_t w, uint32_t h, uint32_t fr,
                       uint32_t field)
{
    const uint32_t area = w * h;
    return JbxvVideoDesc{br, adapt, format, w, h, fr, field, area, area * fr};
}

JbxvFmtGroup Group(const JbxvVideoDesc &v)
{
    return JbxvFmtGroup{v.format, v.ulCustWidth, v.ulCustHeight, v.ulFrameRate, v.bitRate};
}

}  // namespace

uint32_t JBXV_EncGetTarColorDepth(const JbxvEncPortInfo *port, uint32_t cameraDepth)
{
    // Ten bits only for an H.265 Main10 encoder behind a ten-bit camera.
    if (port != nullptr && port->udwProto == 3u && cameraDepth == 3u && port->H265Profile == 2u) {
        return 3u;
    }
    return 2u;
}

// The value 2 needs both the configuration and the camera to have it; every other combination
// falls back to 1.
uint32_t JBXV_EncGetTarColorGamut(uint32_t cfgGamut, uint32_t cameraGamut)
{
    return cfgGamut == 2u && cameraGamut == 2u ? 2u : 1u;
}

// Replaces the chosen format by one H.263 can carry and takes width and height from the format
// table to match. It reads H263PT, the stream number and the stream type from the port, so those
// must be stored first.
uint32_t JBXV_H263EncFmtAdapt(const JbxvVideoDesc *in, const JbxvEncPortInfo *port, JbxvVideoDesc *tar)
{
    if (in == nullptr || port == nullptr || tar == nullptr) {
        VM_TRACE_ERR("input params is invalid!");
        return 1u;
    }
    uint32_t format = tar->format;
    if (port->H263PT == 34u) {
        // With H263PT 34 only formats 4 and 20 are allowed. Another format is decided by the
        // input: at least 704x576 in both directions gives 20, anything smaller 4.
        if (format != 4u && format != 20u) {
            format = in->ulCustWidth >= 704u && in->ulCustHeight >= 576u ? 20u : 4u;
        }
    } else {
        const JbxvStmEncInfo *stm = JBXV_StmEnc_GetStmInfoPtr(ConfLoad(port->ulStreamNo));
        const int32_t size = stm != nullptr ? stm->stH263Params.h263AuxFmt : 0;
        const uint32_t stmType = ConfLoad(port->ulStmType);
        // An explicit size in the stream's H.263 parameters wins over the format the policy chose.
        if (size == 2) {
            format = 28u;
        } else if (size == 1) {
            format = 24u;
        } else if (format == 4u || format == 14u || format == 20u || format == 24u || format == 28u) {
            // A picture H.263 has.
        } else if (stmType == 0u) {
            format = format < 21u ? 4u : 20u;
        } else if (stmType == 1u) {
            // Each range drops to the picture format at or below it: 31 becomes 28, 26 becomes 24,
            // 22 becomes 20, 17 becomes 14 and 9 becomes 4.
            format = format >= 29u ? 28u : format >= 25u ? 24u : format >= 21u ? 20u : format < 15u ? 4u : 14u;
        } else {
            VM_TRACE_INFO("H263 invalid StreamType[%u]", stmType);
        }
    }
    tar->format = format;
    tar->ulCustWidth = JBXV_CodecGetWidthByFormatTable(format);
    tar->ulCustHeight = JBXV_CodecGetHeightByFormatTable(format);
    return 0u;
}

// Accepts stream numbers from VIDEO_LOC_STREAM_FIRST up to, but not including,
// VIDEO_LOC_STREAM_BUTT. Any failure to send is reduced to 1.
uint32_t JBXV_McDealEncReportKxupDataAuxFmt(uint32_t encStmNo, const JbxvDataAuxEncInfo *report)
{
    if (encStmNo < VIDEO_LOC_STREAM_FIRST || encStmNo >= VIDEO_LOC_STREAM_BUTT) {
        VM_TRACE_ERR("invalid %s: %u.", "streamNo", encStmNo);
        return 1u;
    }
    if (report == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pDataAuxEncInfo");
        return 1u;
    }
    VM_TRACE_INFO("width[%u] height[%u] frameRate[%u] PT[%u]!", report->width, report->height, report->frameRate,
                  report->payloadType);
    return VideoSendNotifyMsg(kNotifyDataAuxFmt, encStmNo, 0u, report, sizeof *report) == 0u ? 0u : 1u;
}

// Copies the stream's settings into the port, describes the configured and the camera picture,
// lets a policy choose the target, and reports the result to VIO. Each failed step up to that
// report has its own return code, except that a null request and a missing stream share one. Steps
// already done are not undone: a failure after the lookups leaves the port with its new stream
// settings.
uint32_t JBXV_SetEncPortInfo(const JbxvEncPortInfoReq *req)
{
    if (req == nullptr) {
        CONF_FAIL("%s is NULL!", "pstReq");
        return 0x70000642u;
    }
    JbxvStmEncInfo *stm = JBXV_StmEnc_GetStmInfoPtr(req->encStmNo);
    if (stm == nullptr) {
        CONF_FAIL("%s is NULL!", "stmEncInfo");
        return 0x70000642u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(req->encPortNo);
    if (port == nullptr) {
        CONF_FAIL("%s is NULL!", "pEncPortInfo");
        return 0x70000643u;
    }
    // The stream's parameters.
    ConfStore(port->ulStreamNo, req->encStmNo);
    ConfStore(port->ulStmType, stm->udwStreamType);
    // The switch channel the local-stream task sends the port's packets to: the stream's own
    // channel, which the switch reads back as the stream (96..107) of the packet's sub id.
    port->ulSwhvChannel = stm->udwChannelNo;
    // The protocol and profile fields must be in place before the colour depth and H.263 steps
    // further down, which read them from the port and not from the stream.
    port->udwProto = stm->udwProto;
    port->format = stm->udwFormat;
    port->RfcNum = stm->udwRfcNum;
    // From thousands of bits to bit/s, the unit in which JBXV_RestricAusFrBr later compares the
    // port's bit rate.
    const uint32_t br = stm->udwEncBR * 1000u;
    port->MBType = stm->udwMBTYPE;
    port->H265Profile = stm->h265EncProfile;
    port->H264Profile = stm->H264EncProfile;
    port->H264PT = stm->H264EncPT;
    port->H263PT = stm->H263EncPT;
    port->IsCABAC = stm->EnableCABAC;
    port->Is8x8Mode = stm->EnableTrans8x8Mode;
    port->FecCap = stm->udwSecCap;
    port->RoiState = stm->udwROIEnable;
    port->bAddExtraByte = stm->bAddExtraByteInPayload;
    port->bInEncryptConf = stm->bInEncryptConf;
    port->bIs4E1 = stm->bIs4E1;
    port->bIsSvc = stm->bIsSvc;
    port->eSvcResType = stm->eSvcResType;
    port->bAnnotation = stm->bAnnotation;
    VM_TRACE_INFO("---------pEncPortInfo->ulStreamNo=%u encPortNo= %u--------", req->encStmNo, req->encPortNo);
    VM_TRACE_DEBUG("ulImageType=%d", static_cast<int>(JBXV_StmEnc_GetImageType(req->encStmNo)));
    // Local loop outside a conference: to the port of the loop's destination stream.
    if (JBXV_StmEnc_IsLocLoopOutConf(req->encStmNo) != 0u) {
        port->bLocLoopOut = 1u;
        port->dstDecPort = JBXV_StmDec_GetPortNo(JBXV_StmEnc_GetDstStreamNo(req->encStmNo));
        VM_TRACE_INFO("Local Loop, DstDecPort: %u.", port->dstDecPort);
    } else {
        port->bLocLoopOut = 0u;
        // The out-of-range port number marks that there is no local decoder, and replaces any
        // value left from an earlier loop.
        port->dstDecPort = JBXV_DEC_PORT_BUTT;
    }
    uint32_t mcFr = stm->udwFR;
    // Has to come before Describe: a rate of 0 would make the capability zero and the whole
    // request would fail.
    if (mcFr == 0u) {
        mcFr = 30u;
        VM_TRACE_INFO("MCFrameRate is 0, set it to %u.", mcFr);
    }
    const JBX_V_ENC_PARAMS &p = stm->stEncParams;
    JbxvVideoDesc cfg = Describe(br, 8u, stm->udwFormat, p.uiWidth, p.uiHeight, mcFr, stm->udwISFieldEnc);
    VM_TRACE_DEBUG("stmEncInfo->udwFormat = %d", static_cast<int>(stm->udwFormat));
    VM_TRACE_DEBUG("stCfgVideo.ulArea = %d stCfgVideo.ulFrameRate = %d", static_cast<int>(cfg.area),
                   static_cast<int>(cfg.ulFrameRate));
    if (cfg.capability == 0u) {
        CONF_FAIL("stCfgVideo: capability of channel is zero, w=%d, h=%d, Fps=%d.", static_cast<int>(cfg.ulCustWidth),
                  static_cast<int>(cfg.ulCustHeight), static_cast<int>(cfg.ulFrameRate));
        return 0x70000644u;
    }
    // The camera is looked up by the stream's input engine number, not by the encoder stream
    // number.
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(stm->udwInEngNo);
    if (cam == nullptr) {
        CONF_FAIL("%s is NULL!", "pstCameraInfo");
        return 0x70000645u;
    }
    const JBX_V_CAPTURE_PARAMS &cp = cam->stCapParams;
    VM_TRACE_INFO("inEngNo=%u, w=%u, h=%u", stm->udwInEngNo, cp.uiWidth, cp.uiHeight);
    JbxvVideoDesc in = Describe(0u, cam->eAdaptMode, JBXV_CodecGetFormatByWH(cp.uiWidth, cp.uiHeight), cp.uiWidth,
                                cp.uiHeight, cp.uiFrameRate, 0u);
    VM_TRACE_INFO("stVinVideo.ulCustWidth = %d stVinVideo.ulCustHeight = %d stVinVideo.ulFrameRate = %d",
                  static_cast<int>(in.ulCustWidth), static_cast<int>(in.ulCustHeight), static_cast<int>(in.ulFrameRate));
    if (in.capability == 0u) {
        VM_TRACE_ERR("stVinVideo: capability of image is zero.");
        return 0x70000646u;
    }
    const uint32_t colorDepth = JBXV_EncGetTarColorDepth(port, cp.colorDepth);
    const uint32_t colorGamut = JBXV_EncGetTarColorGamut(stm->cfgColorGamut, cp.colorGamut);
    JbxvEncPolicyParam policy{};
    policy.inEngNo = stm->udwInEngNo;
    policy.proto = stm->udwProto;
    policy.h264Profile = stm->H264EncProfile;
    policy.stmType = stm->udwStreamType;
    policy.fluentLevel = stm->udwFluentLevel;
    policy.one = 1u;
    policy.DtFmtCap = stm->udwDtFmtCap;
    policy.srcStmNo = stm->udwStreamNoSrc;
    policy.svc = stm->bIsSvc;
    policy.restrictAusFmt = JBXV_GetRestrictAusFmt();
    // Without extended parameters the mode is 0, which JBXV_PolicyOfH264AirAux treats as fitting
    // with the aspect kept.
    policy.picAdaptMode = stm->bEncParamsExFlag != 0u ? stm->stEncParamsEx.adaptMode : 0u;
    policy.codecType = p.eCodecType;
    // The zero initialisation matters: with the air-aux policy adaptMode stays 0 and is copied to
    // the port further down.
    JbxvVideoDesc tar{};
    if (VideoServiceVdmTerminalType() == 200u) {
        JBXV_PolicyOfH264AirAux(&policy, &cfg, &in, &tar);
    } else {
        JBXV_PolicyOfEncFmtFr(&policy, &cfg, &in, &tar);
    }
    // Must follow the policy, whose format it adjusts, and come before the target is copied into
    // the port.
    if (port->udwProto == 1u) {
        (void)JBXV_H263EncFmtAdapt(&in, port, &tar);
    }
    port->cfgFmt = Group(cfg);
    // Taken after the policy has run, so a forced input rate is included.
    port->inputFmt = Group(in);
    port->targetFmt = Group(tar);
    VM_LOG_INFO("StmNo=%u EncNo= %u  Fmt[%u](%u, %u)P%u Field[%u] BR[%u] DtFmtCap[%llu].", req->encStmNo,
                req->encPortNo, tar.format, tar.ulCustWidth, tar.ulCustHeight, tar.ulFrameRate, tar.field, tar.bitRate,
                static_cast<unsigned long long>(policy.DtFmtCap));
    port->adaptMode = tar.adaptMode;
    port->colorDepth = colorDepth;
    port->encColorGamut = colorGamut;
    port->dynamicRange = cp.dynamicRange;
    uint32_t tarBr = tar.bitRate;
    // Stream type 0 gets at least 30000 bit/s: a configured 16 arrives as 16000 and is raised. The
    // value copied with targetFmt is overwritten below for this reason.
    if (ConfLoad(port->ulStmType) == 0u && tarBr <= 29999u) {
        tarBr = 30000u;
    }
    port->targetFmt.bitRate = tarBr;
    // The first pass seeds both extremes with the current rate; later passes can only widen the
    // range. Rates of 2000000 and then 1000000 leave a maximum of 2000000 and a minimum of
    // 1000000.
    if (port->bBitRateExtremesUnset != 0u) {
        port->MaxBitRate = tarBr;
        port->MinBitRate = tarBr;
        port->bBitRateExtremesUnset = 0u;
    } else {
        port->MaxBitRate = tarBr > port->MaxBitRate ? tarBr : port->MaxBitRate;
        port->MinBitRate = tarBr < port->MinBitRate ? tarBr : port->MinBitRate;
    }
    // The chosen size back into the stream.
    stm->stEncParams.uiWidth = tar.ulCustWidth;
    // The port's cfgFmt still holds the configured size, because cfg was copied earlier. The next
    // call builds its configured size from these two fields, so it starts from the size chosen
    // here unless they are set again.
    stm->stEncParams.uiHeight = tar.ulCustHeight;
    if (stm->fxnFeedbackVIO == nullptr) {
        CONF_FAIL("%s is NULL!", "stmEncInfo->pCallbackFunc");
        return 0x70000647u;
    }
    const uint32_t *handle = JbxvStmEncResolveHandle(req->encStmNo);
    if (handle == nullptr) {
        CONF_FAIL("%s is NULL!", "pEncHandle");
        return 0x70000648u;
    }
    // Filled by position, so the order must follow the struct's fields. The report lives on the
    // stack, and its address is valid only until this function returns.
    JbxvVioEncReport report{tar.ulCustWidth, tar.ulCustHeight, tar.ulFrameRate, req->encPortNo, req->bUpdateEnc,
                            colorDepth, colorGamut, cp.dynamicRange, stm->stPreParams.ColorEnhance,
                            stm->stPreParams.Denoise, stm->stPreParams.ResizeMode, JbxvEncCodecTypeToVio(p.eCodecType)};
    VM_LOG_INFO("Call back enc info to VIO: w[%u] H[%u] Fr[%u] EncNo[%u] bUpdateEnc[%u] colorD[%u] colorG[%u] "
                "dynamicR[%u] bColorEnhance[%d] bDenoise[%d] eResizeMode[%d].",
                report.width, report.height, report.frameRate, report.encPort, report.bUpdateEnc, report.colorDepth,
                report.colorGamut, report.dynamicRange, static_cast<int>(report.colorEnhance),
                static_cast<int>(report.denoise), static_cast<int>(report.resizeMode));
    // VIO's capture handle is a reference whose first word is the input engine number.
    stm->fxnFeedbackVIO(reinterpret_cast<uintptr_t>(req), reinterpret_cast<uintptr_t>(&stm->udwInEngNo), kVioEncInfo,
                        &report);
    // Stream type 3 is also reported to KXUP. By then VIO has already been told, so a failed send
    // returns 1 with the port, the stream and VIO all holding the new values.
    if (stm->udwStreamType == 3u) {
        const JbxvDataAuxEncInfo aux{tar.ulCustWidth, tar.ulCustHeight, tar.ulFrameRate, stm->H264EncPT};
        VM_TRACE_INFO("Call back enc info to KXUP: w[%u] H[%u] Fr[%u] udwPT[%u]", aux.width, aux.height,
                      aux.frameRate, aux.payloadType);
        if (JBXV_McDealEncReportKxupDataAuxFmt(req->encStmNo, &aux) != 0u) {
            VM_TRACE_ERR("Call back enc info to KXUP error! stmNo:%u", req->encStmNo);
            return 1u;
        }
    }
    return 0u;
}
