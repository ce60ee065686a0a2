// The encode and decode capabilities of the service: read from the codec capability file, then
// filled from the codec task's report of its libraries, and answered to the client's capability
// requests. The file also carries switches of the encoder and decoder side. VCTL only.
#include <tinyxml2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_vdm_interface.h"
#include "video_neighbours.h"

namespace {

// Size of one record in the codec task's report; the report is a plain sequence of such records.
constexpr uint32_t kAbilityLen = 76u;
// The first eight records describe encoders and those after them decoders, so record 8 is decoder
// library 0.
constexpr uint32_t kEncRecords = 8u;
// Serves both as the number of entries in each codec table and as the answer for a library type
// without a codec, so a value below it is a valid index.
constexpr uint32_t kTypeButt = 14u;
constexpr uint32_t kH263Enc = 2u;
constexpr uint32_t kH263Dec = 9u;
constexpr uint32_t kMaxBandWidth = 50000000u;
constexpr uint32_t kMaxMtu = 0xFFFFu;

// Filled in two stages: the capability file sets the channel limit and error-correction flags,
// then the codec task's report adds the sizes, rates and profiles. Reloading the file clears both
// tables, including what a report had supplied.
VyraVideoEncodeCapability g_encodeCapability;
VyraVideoDecodeCapability g_decodeCapability;
std::atomic<uint32_t> g_encHardCodecType{0u};
std::atomic<uint32_t> g_decHardCodecType{0u};
std::atomic<uint8_t> g_isMirrorDec{0u};
std::atomic<uint8_t> g_isBgResourceReady{0u};

// Each function pointer that is set replaces the matching device manager query; a null one leaves
// the real query in use.
JbxvMcPlatformProbes g_probes{};

bool IsTargetCpu(const char *name)
{
    return g_probes.isTargetCpu != nullptr ? g_probes.isTargetCpu(name) : VyraVideoVdmIsTargetCpu(name);
}
bool IsTargetOs(const char *name)
{
    return g_probes.isTargetOs != nullptr ? g_probes.isTargetOs(name) : VyraVideoVdmIsTargetOs(name);
}
uint32_t SystemOs()
{
    return g_probes.systemOs != nullptr ? g_probes.systemOs() : VideoVdmGetSystemOs();
}

bool IsTavirCpu()
{
    return IsTargetCpu("Taviro-A") || IsTargetCpu("Taviro-D") || IsTargetCpu("Taviro-B") || IsTargetCpu("Taviro-C");
}
bool IsUosOrKylin()
{
    return IsTargetOs("Uos") || IsTargetOs("Kylin");
}

// The bytes of one ability record that are read here.
struct Ability {
    uint8_t support;
    uint8_t isEncoder;
    uint32_t blocksPs;
    uint32_t maxWidth, minWidth, maxHeight, minHeight;
    uint32_t maxChannel;
    uint8_t isSvc;
    uint8_t isTile;
    uint8_t decProfiles[6];
    uint8_t encProfiles[6];
};

// memcpy allows any alignment of the record; the value is taken in the byte order of the host.
uint32_t U32At(const uint8_t *rec, size_t off)
{
    uint32_t v = 0u;
    std::memcpy(&v, rec + off, sizeof v);
    return v;
}

// Picks fields by fixed offset. The furthest byte read is 49, so the caller must supply a record
// of at least 50 bytes; the loop over the report guarantees 76.
Ability ReadAbility(const uint8_t *rec)
{
    Ability a{};
    a.support = rec[0];
    a.isEncoder = rec[1];
    a.blocksPs = U32At(rec, 4);
    a.maxWidth = U32At(rec, 8);
    a.minWidth = U32At(rec, 12);
    a.maxHeight = U32At(rec, 16);
    a.minHeight = U32At(rec, 20);
    a.maxChannel = U32At(rec, 24);
    a.isSvc = rec[28];
    a.isTile = rec[29];
    std::memcpy(a.decProfiles, rec + 40, sizeof a.decProfiles);
    std::memcpy(a.encProfiles, rec + 44, sizeof a.encProfiles);
    return a;
}

void LogProfiles(const uint8_t *profiles)
{
    std::string line = "profiles support info: ";
    char part[32];
    for (int i = 0; i < 6; ++i) {
        (void)std::snprintf(part, sizeof part, i < 5 ? "%i-%d, " : "%d-%d", i, static_cast<int>(profiles[i]));
        line += part;
    }
    VM_LOG_INFO("%s", line.c_str());
}

// libType is the position of the record in the report. A record that is not marked as an encoder
// is skipped, so its codec entry keeps its former content.
void VideoSetEncodeCapability(uint32_t libType, const Ability &a)
{
    if (a.isEncoder == 0u) {
        VM_LOG_WARN("type is not encode, type=%d", static_cast<int>(libType));
        return;
    }
    const uint32_t codec = VideoSwitchEncCodecType(libType);
    // Eight encoder records are possible but just five library types have a codec, so records 5 to
    // 7 end here.
    if (codec >= kTypeButt) {
        return;
    }
    // The limit can rise but not fall: with 4 from the file, a library reporting 2 leaves it at 4
    // and one reporting 8 raises it to 8.
    if (a.maxChannel > g_encodeCapability.maxChannel) {
        g_encodeCapability.maxChannel = a.maxChannel;
    }
    // The error-correction flags of this entry are left alone, because they come from the
    // capability file and the report does not carry them.
    VyraVideoEncodeCodecCap &e = g_encodeCapability.codec[codec];
    e.isSupport = a.support;
    e.blocksPs = a.blocksPs;
    e.maxWidth = a.maxWidth;
    e.minWidth = a.minWidth;
    e.maxHeight = a.maxHeight;
    e.minHeight = a.minHeight;
    e.isSvc = a.isSvc;
    // A fixed figure for each reported encoder; the record is not consulted for it.
    e.bandwidth = kMaxBandWidth;
    std::memcpy(e.profile, a.encProfiles, sizeof e.profile);
    VM_LOG_INFO("encode capability info: codecType=%u isSupport[%u] blocksPs=%u maxWH[%u-%u] minWH[%u-%u]", codec,
                static_cast<uint32_t>(e.isSupport), e.blocksPs, e.maxWidth, e.maxHeight, e.minWidth, e.minHeight);
    LogProfiles(e.profile);
}

// Works like the encoder side but has no test of the record's encoder mark: the position in the
// report alone makes it a decoder.
void VideoSetDecodeCapability(uint32_t libType, const Ability &a)
{
    const uint32_t codec = VideoSwitchDecCodecType(libType);
    if (codec >= kTypeButt) {
        return;
    }
    if (a.maxChannel > g_decodeCapability.maxChannel) {
        g_decodeCapability.maxChannel = a.maxChannel;
    }
    VyraVideoDecodeCodecCap &d = g_decodeCapability.codec[codec];
    d.support = a.support;
    d.blocksPs = a.blocksPs;
    d.maxWidth = a.maxWidth;
    d.minWidth = a.minWidth;
    d.maxHeight = a.maxHeight;
    d.minHeight = a.minHeight;
    d.isSvc = a.isSvc;
    d.isTile = a.isTile;
    std::memcpy(d.profiles, a.decProfiles, sizeof d.profiles);
    VM_LOG_INFO("decode capability info: codecType=%u blocksPs=%u maxWH[%u-%u] minWH[%u-%u]", codec, d.blocksPs,
                d.maxWidth, d.maxHeight, d.minWidth, d.minHeight);
    LogProfiles(d.profiles);
}

// The integer text of an element (0 when it has none).
int32_t IntOf(const tinyxml2::XMLElement *e)
{
    // Stays 0 when the query fails, so text that is not a number is treated like a missing value.
    int v = 0;
    (void)e->QueryIntText(&v);
    return v;
}

template <typename Entries>
void SetFecs(Entries &codec)
{
    // Switches the flags on for every codec type except the two H.263 ones, 2 on the encoder side
    // and 9 on the decoder side. Both are excluded in either table, so one loop serves both.
    for (uint32_t t = 0; t < kTypeButt; ++t) {
        const uint8_t on = (t == kH263Enc || t == kH263Dec) ? 0u : 1u;
        std::memset(codec[t].fecs, on, sizeof codec[t].fecs);
    }
}

// Applies one setting of the encoder section. An element with an unknown name is passed over
// without an error, unlike an unknown section name in ApplyCodecCapDoc.
void ParseEnc(const tinyxml2::XMLElement *e)
{
    const std::string name = e->Name();
    const int32_t v = IntOf(e);
    // The presence of the element is what matters; its number is not looked at.
    if (name == "sec") {
        for (uint32_t t = 0; t < kTypeButt; ++t) {
            const uint8_t on = (t == kH263Enc || t == kH263Dec) ? 0u : 1u;
            std::memset(g_encodeCapability.codec[t].fec, on, sizeof g_encodeCapability.codec[t].fec);
        }
    } else if (name == "maxChannel") {
        g_encodeCapability.maxChannel = static_cast<uint32_t>(v);
    } else if (name == "sec_small_lost_enable") {
        if (v == 1) {
            (void)JBX_V_MC_EnableSecHP10Per(1u);
            VM_LOG_INFO("set small lost enable");
        }
    } else if (name == "maxNaluSize") {
        uint32_t size = static_cast<uint32_t>(v);
        // A size of 70000 is brought down to 65535; kept in 16 bits it would have become 4464. The
        // limited size goes to both the NALU length and the MTU, so the two agree.
        if (v < 0 || size > kMaxMtu) {
            // The MTU is a 16-bit word: a larger size would wrap to a tiny one.
            VM_LOG_WARN("maxNaluSize[%d] out of range, %u taken", static_cast<int>(v), kMaxMtu);
            size = v < 0 ? 0u : kMaxMtu;
        }
        SetMaxNaluLenFromXml(static_cast<int32_t>(size));
        (void)JBXV_SetMTU(size);
    } else if (name == "HardwareCaps") {
        g_encHardCodecType.store(static_cast<uint32_t>(v));
    } else if (name == "force_strm_type") {
        // A value outside 0 to 2 is ignored and the earlier setting stays in force.
        if (v >= 0 && v <= 2) {
            JBXV_SetForceStrmType(static_cast<uint32_t>(v));
            VM_LOG_INFO("force_strm_type: %d", static_cast<int>(v));
        }
    }
}

// Applies one setting of the decoder section; unknown names are ignored here too.
void ParseDec(const tinyxml2::XMLElement *e)
{
    const std::string name = e->Name();
    const int32_t v = IntOf(e);
    if (name == "sec") {
        SetFecs(g_decodeCapability.codec);
    } else if (name == "maxChannel") {
        g_decodeCapability.maxChannel = static_cast<uint32_t>(v);
    } else if (name == "msgCVFree") {
        // A value of 1 switches this on, but no other value switches it off again. The same holds
        // for mirror_dec below, so loading a second file does not undo either.
        if (v == 1) {
            JBXV_SetDecMsgCVFree(1u);
        }
    } else if (name == "dec_caps") {
        g_decHardCodecType.store(static_cast<uint32_t>(v));
    } else if (name == "mirror_dec") {
        if (v == 1) {
            g_isMirrorDec.store(1u);
        }
    }
}

}  // namespace

// Translates the codec library's numbering into the index of the capability table. Library type 0
// gives 2 and type 1 gives 0; types from 5 upward give 14, which callers must treat as no codec.
uint32_t VideoSwitchEncCodecType(uint32_t libType)
{
    static const uint32_t map[] = {2u, 0u, 1u, 4u, 5u};
    if (libType < sizeof map / sizeof map[0]) {
        return map[libType];
    }
    VM_LOG_WARN("VideoSwitchEncCodecType error type=%d", static_cast<int>(libType));
    return kTypeButt;
}

// Decoder counterpart with its own table of six types: 0 gives 9 and 5 gives 13. The two tables
// share no index, so an encoder type cannot be passed here in place of a decoder type.
uint32_t VideoSwitchDecCodecType(uint32_t libType)
{
    static const uint32_t map[] = {9u, 7u, 8u, 11u, 12u, 13u};
    if (libType < sizeof map / sizeof map[0]) {
        return map[libType];
    }
    VM_LOG_WARN("VideoSwitchDecTypeIndex error type=%d", static_cast<int>(libType));
    return kTypeButt;
}

namespace {

// Settings take effect while the tree is walked. If an unknown section stops the walk with 1, the
// settings read before it remain applied.
uint32_t ApplyCodecCapDoc(const tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        VM_LOG_ERR("%s is NULL!", "root");
        return 1u;
    }
    for (const tinyxml2::XMLElement *outer = root->FirstChildElement(); outer != nullptr;
         outer = outer->NextSiblingElement()) {
        const std::string name = outer->Name();
        for (const tinyxml2::XMLElement *inner = outer->FirstChildElement(); inner != nullptr;
             inner = inner->NextSiblingElement()) {
            // The section name is checked for each child element, so an unknown section without
            // children is not reported.
            if (name == "enc") {
                ParseEnc(inner);
            } else if (name == "dec") {
                ParseDec(inner);
            } else {
                VM_LOG_ERR("Parse codec capacity table failed! Undefined codecNode name:%s", name.c_str());
                return 1u;
            }
        }
    }
    return 0u;
}

// Clears the two tables but not the hardware codec types or the other flags, which keep their
// values until an element sets them again or JbxvMcSeamResetCodecCap runs.
void ZeroCapabilities()
{
    std::memset(&g_encodeCapability, 0, sizeof g_encodeCapability);
    std::memset(&g_decodeCapability, 0, sizeof g_decodeCapability);
}

}  // namespace

// A null path is refused before anything changes. After that the tables are already cleared, so a
// file that cannot be opened or parsed leaves them zeroed instead of holding the previous
// capabilities.
uint32_t VyraVideoInitCodecCap(const char *path)
{
    if (path == nullptr) {
        VM_LOG_ERR("%s is NULL!", "tblPath");
        return 1u;
    }
    ZeroCapabilities();
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        VM_LOG_ERR("Failed to open file: %s", path);
        return 1u;
    }
    tinyxml2::XMLDocument doc;
    // The whole file is read into the document here, so it can be closed before the result is
    // examined, which covers the failure path as well.
    const tinyxml2::XMLError loaded = doc.LoadFile(f);
    (void)std::fclose(f);
    if (loaded != tinyxml2::XML_SUCCESS) {
        VM_LOG_ERR("Load xml failed");
        return 1u;
    }
    return ApplyCodecCapDoc(doc);
}

// Takes the same path as VyraVideoInitCodecCap from text in memory, with no file involved.
uint32_t JbxvMcLoadCodecCapText(const char *text, size_t len)
{
    ZeroCapabilities();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text, len) != tinyxml2::XML_SUCCESS) {
        VM_LOG_ERR("Load xml failed");
        return 1u;
    }
    return ApplyCodecCapDoc(doc);
}

void JbxvMcTakeCodecReport(const uint8_t *buf, uint32_t len)
{
    // Handles complete records and drops a trailing fragment. A length of 800 gives 800 / 76 = 10
    // records, 8 encoders and 2 decoders, and the last 40 bytes are ignored. A length below 76
    // does nothing.
    for (uint32_t i = 0; i + 1u <= len / kAbilityLen; ++i) {
        const Ability a = ReadAbility(buf + static_cast<size_t>(i) * kAbilityLen);
        if (i < kEncRecords) {
            VideoSetEncodeCapability(i, a);
        } else {
            VideoSetDecodeCapability(i - kEncRecords, a);
        }
    }
}

void JBXV_McDealSetCodecCapability(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("%s is NULL!", "userMsg->ulParam1");
        return;
    }
    VM_LOG_INFO("received VIDEO_CODEC_MAIN_CAPABILITY msg");
    // The report must be read before the buffer is returned. The capability tables hold copied
    // values and no pointers into it, so they remain valid afterwards.
    JbxvMcTakeCodecReport(reinterpret_cast<const uint8_t *>(msg->ulParam1), msg->ulParam2);
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                     __func__, __LINE__);
}

// Gives the caller a copy, so later reports do not alter what it received.
uint32_t VideoServer::VyraVideoGetEncodeCapability(VyraVideoEncodeCapability *dest)
{
    if (dest == nullptr) {
        VM_LOG_ERR("param error, encodeCapability=nullptr");
        return 1u;
    }
    *dest = g_encodeCapability;
    return 0u;
}

uint32_t VideoServer::VyraVideoGetDecodeCapability(VyraVideoDecodeCapability *dest)
{
    if (dest == nullptr) {
        VM_LOG_ERR("param error, decodeCapability=nullptr");
        return 1u;
    }
    *dest = g_decodeCapability;
    return 0u;
}

// The answer is one byte at the start of a record that is otherwise zero. An unknown type also
// returns 0 as its result, with the answer 0, so callers cannot tell it from an unsupported
// feature.
uint32_t VideoServer::VyraVideoGetCapability(uint32_t type, VyraVideoCapability *cap)
{
    if (cap == nullptr) {
        VM_LOG_ERR("%s is NULL!", "capability");
        return 1u;
    }
    uint8_t answer = 0u;
    switch (type) {
    case 0u:
        // On these two systems the processor decides; elsewhere the answer is the flag last stored
        // by JBXV_SetBgResourceReady.
        if (IsUosOrKylin()) {
            answer = IsTavirCpu() ? 1u : 0u;
        } else {
            answer = g_isBgResourceReady.load();
            VM_LOG_INFO("VyraVideoGetCapability g_isBgResourceReady:%d", static_cast<int>(answer));
        }
        break;
    case 5u:
        // Refused for the combination of a listed processor with one of the two systems, or for
        // system number 6 on any processor. A listed processor under another system still gets 1.
        answer = ((IsTavirCpu() && IsUosOrKylin()) || SystemOs() == 6u) ? 0u : 1u;
        break;
    case 6u:
        answer = VyraVideoGetByomSrCap();
        VM_LOG_INFO("byom sr cap is:%d", static_cast<int>(answer));
        break;
    default:
        break;
    }
    std::memset(cap, 0, sizeof *cap);
    std::memcpy(cap, &answer, sizeof answer);
    return 0u;
}

uint32_t JBXV_GetEncHardCodecType(void)
{
    return g_encHardCodecType.load();
}

uint32_t JBXV_GetDecHardCodecType(void)
{
    return g_decHardCodecType.load();
}

uint8_t JBXV_GetIsMirrorDec(void)
{
    return g_isMirrorDec.load();
}

void JBXV_SetBgResourceReady(uint8_t ready)
{
    // Any nonzero value is stored as 1, because the flag is copied unchanged into the capability
    // answer.
    g_isBgResourceReady.store(ready != 0u ? 1u : 0u);
}

// Returns a reference to the live table, so a pointer assigned through it takes effect at the next
// query.
JbxvMcPlatformProbes &JbxvMcSeamPlatformProbes()
{
    return g_probes;
}

// Goes further than ZeroCapabilities by also resetting the four atomic values. The platform probes
// are left installed.
void JbxvMcSeamResetCodecCap()
{
    std::memset(&g_encodeCapability, 0, sizeof g_encodeCapability);
    std::memset(&g_decodeCapability, 0, sizeof g_decodeCapability);
    g_encHardCodecType.store(0u);
    g_decHardCodecType.store(0u);
    g_isMirrorDec.store(0u);
    g_isBgResourceReady.store(0u);
}

void VideoDealGetEncodeCapability(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoEncodeCapability cap;
    (void)VideoServer::VyraVideoGetEncodeCapability(&cap);
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    VideoSyncMsgResponse(msg, &reply, &cap, sizeof cap);
}

void VideoDealGetDecodeCapability(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoDecodeCapability cap;
    (void)VideoServer::VyraVideoGetDecodeCapability(&cap);
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    VideoSyncMsgResponse(msg, &reply, &cap, sizeof cap);
}

void VideoDealGetCapability(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    // The capability call clears the whole record before writing its answer, so no uninitialised
    // bytes are sent. The requested type is in ulParam2, not ulParam1.
    VyraVideoCapability cap;
    (void)VideoServer::VyraVideoGetCapability(header->ulParam2, &cap);
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    VideoSyncMsgResponse(msg, &reply, &cap, sizeof cap);
}
