// The small decision tables main control consults when it builds an encoder: the H.264 level an
// encoder signals, the frame-rate and bit-rate ceiling of an auxiliary stream whose configured
// and chosen formats match a restriction row, whether a recomputed custom frame rate is adopted,
// the codec type VIO understands, and the largest NAL unit the packetiser may make for the MTU.
#include <cstdint>

#include "conf_send_path.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_stmproc.h"

namespace {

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
constexpr LevelRow kBitrateTab[] = {
    {10u, 64u},     {9u, 128u},     {11u, 192u},    {12u, 384u},    {13u, 768u},     {20u, 2000u},
    {21u, 4000u},   {22u, 4000u},   {30u, 10000u},  {31u, 14000u},  {32u, 20000u},   {40u, 20000u},
    {41u, 50000u},  {42u, 50000u},  {50u, 135000u}, {51u, 240000u}, {51u, 0xFFFFFFFFu},
};

template <size_t N>
uint32_t PickRow(const LevelRow (&tab)[N], uint64_t value, const char *tabName, const char *fieldName,
                 const char *levelName)
{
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
constexpr uint32_t kVioCodecTypeNum = 14u;

}  // namespace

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

uint32_t JBXV_RestricAusFrBr(uint32_t encPort)
{
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPort", encPort, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 0x80000101u;
    }
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPort);
    const JbxvStmEncInfo *stm = port != nullptr ? JBXV_StmEnc_GetStmInfoPtr(ConfLoad(port->ulStreamNo)) : nullptr;
    if (port == nullptr) {
        CONF_FAIL("%s is NULL!", "encPortInfo");
        return 0x80000102u;
    }
    uint32_t cfgFormat = stm != nullptr ? stm->udwFormat : JBXV_FORMAT_NONE;
    if (cfgFormat == kFmt704x480) {
        cfgFormat = kFmt704x576;
    }
    JbxvFmtGroup &chosen = port->targetFmt;
    size_t first = sizeof kAusRestrict / sizeof kAusRestrict[0];
    uint32_t reNum = 0u;
    for (size_t i = 0; i < sizeof kAusRestrict / sizeof kAusRestrict[0]; ++i) {
        const RestrictRow &r = kAusRestrict[i];
        if (r.cfgFormat == cfgFormat && r.format == chosen.format && r.width == chosen.width &&
            r.height == chosen.height) {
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
    if (fr > e.maxFr) {
        newBr = br < e.maxBr ? br : e.maxBr;
    }
    for (size_t i = first; i < sizeof kAusRestrict / sizeof kAusRestrict[0]; ++i) {
        const RestrictRow &r = kAusRestrict[i];
        const bool match = r.cfgFormat == cfgFormat && r.format == chosen.format && r.width == chosen.width &&
                           r.height == chosen.height;
        if (match && fr <= r.maxFr) {
            newBr = br < r.maxBr ? br : r.maxBr;
        }
    }
    VM_TRACE_INFO("Restrict Aux, Old:BR[%u] FR[%u]->New:BR[%u] FR[%u]", br, fr, newBr, newFr);
    chosen.frameRate = newFr;
    chosen.bitRate = newBr;
    return 0u;
}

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
    const bool useMultiSlice = port->udwProto == 2u && port->H264Profile == 66u &&
                               (multiSlice == 1u || multiSlice == 2u) && stmType != 2u && port->bIsSvc == 0u;
    const uint32_t ceiling = useMultiSlice ? 1470u : 1500u;
    uint32_t size;
    if (ceiling < mtu) {
        size = ceiling - 70u;
    } else {
        size = mtu < 270u ? 200u : mtu - 70u;
    }
    VM_TRACE_INFO("bUseMultiSlice[%d], ulMaxNaluSize[%d]", useMultiSlice ? 1 : 0, static_cast<int>(size));
    return size;
}

uint32_t JBXV_MC_SetAirAuxMaxNaluSize(uint32_t size)
{
    (void)VideoSendNotifyMsg(107u, size, 0u, nullptr, 0u);
    VM_TRACE_INFO("send msg air aux set MaxNaluSize to MC, NaluSize[%u].", size);
    return 0u;
}
