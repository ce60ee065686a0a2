/*
 * The conference channel messages 1806..1820 (see audm_conf.h): the receive codec capability
 * table, volume scales, the remote loss report and the site stream information the manager
 * passes on to the local AUDCTRL.
 */
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_conf.h"
#include "audm_conf_internal.h"
#include "audm_log.h"
#include "audm_loop.h"
#include "aud_ser_comm.h"
#include "iae_stream_impl.h"

namespace {

// Conference requests enter through one switch, which runs the owner check and then stores,
// forwards or refuses each message. A request that names its stream by track is first resolved to
// a channel number, which is also the row of the capability table. A receive capability is mapped
// to the codec type its decoder is made for, written into a slot of that row and posted as a whole
// slot. The table and the Opus loop rate are plain globals without a lock, so writers must stay on
// the owner thread.
constexpr uint32_t kRemoteLossLen = 20;

// The decoder description inside a capability slot: the words of a decoder block, the base
// protocol in the last one. Whether the type was mapped is kept in the slot's spare word.
enum CapWord : uint32_t {
    // The numbers are word positions in the slot's description. Positions without a name here stay
    // zero, because SetAddDecInf clears the description before it fills the named ones.
    kCapSite = 0,
    kCapPt = 2,
    kCapProtocol = 10,
    kCapRateIdx = 11,
    kCapChannels = 12,
    kCapBitRate = 13,
    kCapFrameLen = 15,
    kCapSubFrames = 17,
    kCapWinType = 18,
    kCapPackMode = 19,
    kCapLatm = 20,
    kCapBaseProtocol = 32,
};

// The row is the channel number itself, so StoreRcvCap, which accepts 1 to 39, leaves row 0 empty.
// Static storage starts zeroed, which makes every slot free at first, since a free slot is one
// with used equal to 0.
AudmDecCapSlot g_caps[AUD_CONF_SITE_NUM][AUD_CONF_CAP_SLOT_NUM];
uint32_t g_opusLoopRate = 0;

// Values above 2 are held at 2, so 7 becomes 2, while 0 and 1 pass unchanged.
uint32_t Tri(uint32_t v)
{
    return v <= 2u ? v : 2u;
}

// The capability record with the codec type a decoder is made for.
struct Mapped {
    AudmCodecCapRecord cap;
    bool changed;
    uint32_t base;
};
// Works on a copy, so the caller's record keeps its own type. For example, G.722.1C (13) at 24000
// bit/s becomes AUD_PROTOCOL_G7221_B24 (14) with changed set and base 13; at a rate other than
// 24000 or 32000 it stays 13.
Mapped MapCap(const AudmCodecCapRecord &in)
{
    Mapped m = {in, false, 0u};
    if (audconf::G722ProtocolAt(in.codecType, in.bitRate) != in.codecType) {
        m.cap.codecType = audconf::G722ProtocolAt(in.codecType, in.bitRate);
    } else if (in.codecType == AUD_PROTOCOL_G7221_C && (in.bitRate == 24000u || in.bitRate == 32000u)) {
        m.cap.codecType = in.bitRate == 24000u ? AUD_PROTOCOL_G7221_B24 : AUD_PROTOCOL_G7221_B32;
    } else if (in.codecType == AUD_PROTOCOL_PCM) {
        const uint32_t words[] = {127u, 116u, 5u, 2u, 64000u, 0u, 0u};
        // The copy runs over seven consecutive words starting at word1, replacing what the caller
        // sent there. The array therefore depends on the field order of the record.
        memcpy(&m.cap.word1, words, sizeof(words));
    }
    // A base of 0 is also a valid protocol id, so the changed flag is what tells whether base
    // means anything.
    if (m.cap.codecType != in.codecType) {
        m.changed = true;
        m.base = in.codecType;
    }
    return m;
}

// Fills the description and the mapped flag only. The slot index and the used flag belong to
// StoreRcvCap, so refreshing a slot in place keeps both.
void SetAddDecInf(AudmDecCapSlot &slot, int32_t channel, const Mapped &m)
{
    const AudmCodecCapRecord &c = m.cap;
    uint32_t *d = slot.description;
    memset(d, 0, sizeof(slot.description));
    d[kCapSite] = static_cast<uint32_t>(channel);
    d[kCapPt] = c.payloadType;
    // The rate goes in as whole kbit/s, with the remainder cut off: 64000 gives 64 and 5300 gives
    // 5. SameCap divides the same way, which keeps the two comparable.
    d[kCapProtocol] = AudGetAudioProtocolNum(c.codecType, c.bitRate / 1000u);
    d[kCapRateIdx] = AudConfSampleRateIdx(c.sampleRate);
    d[kCapChannels] = c.codecType == AUD_PROTOCOL_AAC_LD ? c.channels : 1u;
    d[kCapBitRate] = c.bitRate / 1000u;
    const float frameLen = 20.0f;
    // The word has to hold the bit pattern of the float; a plain assignment would convert it to
    // the integer 20.
    memcpy(&d[kCapFrameLen], &frameLen, sizeof(frameLen));
    if (c.codecType == AUD_PROTOCOL_AAC_LD) {
        d[kCapSubFrames] = c.subFrames;
        d[kCapPackMode] = c.packMode <= 5u ? c.packMode : 5u;
        d[kCapLatm] = Tri(c.latm);
        d[kCapWinType] = Tri(c.windowType);
    }
    d[kCapBaseProtocol] = m.base;
    slot.reserved = m.changed ? 1u : 0u;
    AUDM_LOGI("[%s]cap_name:%s rate:%d,", "AudmSetAddDecInf", audconf::ProtocolName(c.codecType),
              static_cast<int>(c.bitRate));
    if (c.codecType == AUD_PROTOCOL_AAC_LD) {
        AUDM_LOGI("[%s]VyraAudioSetRcvCodecCap latm:%u, pkmode:%u, wintype:%u, subframe:%u", "AudmSetAddDecInf",
                  d[kCapLatm], d[kCapPackMode], d[kCapWinType], d[kCapSubFrames]);
    }
}

uint32_t SendCap(const AudmDecCapSlot &slot)
{
    const uint32_t ret = audconf::PostData(AUD_MSG_ADD_CODEC_CAP, &slot, sizeof(slot));
    if (ret != 0u) {
        AUDM_LOGE("[%s]Set DecCodec Cap Failed! lRet[0x%x]", "AudmAddRcvCodecCap", ret);
    }
    return ret;
}

// A slot matches on protocol and payload type. For the three G.722 protocols the rate must match
// too, so two modes under one payload type keep separate slots; for other codecs a new rate with
// the same protocol updates the existing slot.
bool SameCap(const AudmDecCapSlot &slot, const Mapped &m)
{
    const uint32_t protocol = AudGetAudioProtocolNum(m.cap.codecType, m.cap.bitRate / 1000u);
    if (slot.used == 0u || slot.description[kCapProtocol] != protocol ||
        slot.description[kCapPt] != m.cap.payloadType) {
        return false;
    }
    const bool byRate = protocol >= AUD_PROTOCOL_G722_48K && protocol <= AUD_PROTOCOL_G722_64K;
    return !byRate || slot.description[kCapBitRate] == m.cap.bitRate / 1000u;
}

// Stores one capability of a channel: the slot of the same codec when there is one, else the
// first free slot. 0 also when all 30 slots are taken (nothing is stored then).
int32_t StoreRcvCap(int32_t channel, const AudmCodecCapRecord *cap)
{
    if (cap == nullptr) {
        AUDM_CHECK_PTR_LOG("codecCapPtr");
        return -1;
    }
    if (channel < 1 || channel > static_cast<int32_t>(AUD_CONF_MAX_CHANNEL)) {
        AUDM_LOGE("invalid Channel,channel=%u codecType=%s payloadType=%d", static_cast<unsigned>(channel),
                  audconf::ProtocolName(cap->codecType), static_cast<int>(cap->payloadType));
        return -1;
    }
    const Mapped m = MapCap(*cap);
    AudmDecCapSlot *slots = g_caps[channel];
    for (uint32_t i = 0; i < AUD_CONF_CAP_SLOT_NUM; ++i) {
        if (SameCap(slots[i], m)) {
            SetAddDecInf(slots[i], channel, m);
            if (SendCap(slots[i]) == 0u) {
                return 0;
            }
            break;
        }
    }
    for (uint32_t i = 0; i < AUD_CONF_CAP_SLOT_NUM; ++i) {
        if (slots[i].used == 0u) {
            SetAddDecInf(slots[i], channel, m);
            // Index and used flag are set before the post, because the message block is the slot
            // itself and must carry both.
            slots[i].slotIndex = i;
            slots[i].used = 1u;
            return SendCap(slots[i]) == 0u ? 0 : -4;
        }
    }
    return 0;
}

// The first parameter is a track and the second the level, stored as a float without scaling. Only
// the channel record changes; no message is posted from here.
uint32_t SetVolumeScale(uint32_t direct, const AudSerMsg *msg)
{
    const int32_t ch = audconf::ChannelOfTrack(direct, static_cast<uint32_t>(msg->sdwParam1));
    AudConfChannel *rec = nullptr;
    // The channel test comes first, so a track without a channel ends here with no record lookup.
    if (ch < 0 || AudGetChannel(direct, ch, &rec) != 0) {
        AUDM_LOGE("invalid channel stat in direct: %u, channel: %d", direct, static_cast<int>(ch));
        return static_cast<uint32_t>(AUD_CONF_ERR_CHANNEL);
    }
    rec->volumeScale[1] = static_cast<float>(msg->sdwParam2);
    AUDM_LOGI("[%s]direct: %s, channel: %d, level: %d", "AudEngineRunSetChannelVolumeScale",
              audconf::DirectName(direct), static_cast<int>(ch), static_cast<int>(msg->sdwParam2));
    return 0;
}

uint32_t RemoteLoss(const AudSerMsg *msg)
{
    AUDM_LOGI("[%s]process remote loss rate info msg", "AudmCtrlProConfNetAdaptabilityMsg");
    const auto *data = static_cast<const uint32_t *>(AudSerMsgGetData(msg, kRemoteLossLen));
    if (data == nullptr) {
        AUDM_LOGE("[%s]invalid params[0x%llx, 0x%llx] for remote loss rate info msg",
                  "AudmCtrlProConfNetAdaptabilityMsg", static_cast<unsigned long long>(msg->sdwParam1),
                  static_cast<unsigned long long>(static_cast<uint32_t>(msg->sdwParam2)));
        return AUD_CONF_ERR_REMOTE_LOSS;
    }
    // The report is copied so that its first word can change from track to channel without
    // touching the sender's block.
    uint32_t report[kRemoteLossLen / 4u];
    memcpy(report, data, sizeof(report));
    const int32_t ch = audconf::ChannelOfTrack(AUD_CONF_DIRECT_SEND, report[0]);
    if (ch < 0) {
        AUDM_LOGE("[%s]invalid siteIndex[%d]", "AudmCtrlProConfNetAdaptabilityMsg", static_cast<int>(ch));
        return AUD_CONF_ERR_REMOTE_LOSS;
    }
    report[0] = static_cast<uint32_t>(ch);
    // The copied message keeps the other fields of the original but points to the report on this
    // stack, which exists only until this function returns.
    AudSerMsg out = *msg;
    out.sdwParam1 = reinterpret_cast<intptr_t>(report);
    out.sdwParam2 = static_cast<int32_t>(sizeof(report));
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &out, 1u);
    if (ret != 0u) {
        AUDM_LOGE("[%s]send remote loss info msg from audm failed, 0x%x", "AudmCtrlProConfNetAdaptabilityMsg", ret);
    }
    return ret;
}

uint32_t RcvCodecCap(const AudSerMsg *msg)
{
    struct CapMsg {
        uint32_t track;
        AudmCodecCapRecord cap;
    };
    // Four bytes of track plus the 72-byte record. The size is also the length asked of the
    // message, so a changed record would no longer fit what senders pass.
    static_assert(sizeof(CapMsg) == 76, "capability message");
    const void *data = AudSerMsgGetData(msg, sizeof(CapMsg));
    if (data == nullptr) {
        AUDM_CHECK_PTR_LOG("codecCapInfoPtr");
        return 1u;
    }
    CapMsg m;
    memcpy(&m, data, sizeof(m));
    // A track without a receive channel gives -1, which the range check in StoreRcvCap refuses, so
    // it needs no test here.
    const int32_t ch = audconf::ChannelOfTrack(AUD_CONF_DIRECT_RCV, m.track);
    return static_cast<uint32_t>(AudmAddRcvCodecCap(ch, &m.cap));
}

}  // namespace

// Hands out a pointer into the live table, so its contents follow later additions and deletions.
// An index out of range gives null, while row 0 can be read.
extern "C" const AudmDecCapSlot *AudmGetSiteDecCapInfo(uint32_t site, uint32_t slot)
{
    return (site < AUD_CONF_SITE_NUM && slot < AUD_CONF_CAP_SLOT_NUM) ? &g_caps[site][slot] : nullptr;
}

extern "C" int32_t AudmAddRcvCodecCap(int32_t channel, const AudmCodecCapRecord *cap)
{
    audconf::CheckOwner();
    return StoreRcvCap(channel, cap);
}

// Zeroing the row frees its 30 slots at once, and nothing is posted. A negative site from a
// message becomes a huge unsigned number and is caught by the upper bound.
extern "C" int32_t AudmProDelCodecCap(uint32_t site)
{
    audconf::CheckOwner();
    if (site == 0u) {
        return -1;
    }
    if (site >= AUD_CONF_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid Site Index, Pro Del Codec Cap Failed. siteIndex[%d]", __FUNCTION__,
                  static_cast<int>(site));
        return -1;
    }
    memset(g_caps[site], 0, sizeof(g_caps[site]));
    AUDM_LOGI("[%s]Pro Del Codec Cap Failed, SiteIndex[%d]", __FUNCTION__, static_cast<int>(site));
    return 0;
}

extern "C" uint32_t AudmGetOpusLoopRate(void)
{
    return g_opusLoopRate;
}

// Negative results are cast to unsigned, so -1 comes back as 0xFFFFFFFF and still counts as a
// failure for a caller that tests for nonzero.
extern "C" uint32_t AudmCtrlProConfChannelMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return 1u;
    }
    audconf::CheckOwner();
    const int32_t p1 = AudSerMsgParam1I32(msg);
    switch (msg->uwMsgID) {
    case AUD_MSG_SET_RCV_CODEC_CAP:
        return RcvCodecCap(msg);
    case AUD_MSG_DEL_SEND_CHANNEL:
    case AUD_MSG_DEL_RCV_CHANNEL:
        // The delete messages carry the channel number itself, unlike the volume and capability
        // messages, which carry a track.
        return static_cast<uint32_t>(AudDeleteChannel(msg->uwMsgID == AUD_MSG_DEL_SEND_CHANNEL ? 0u : 1u, p1));
    case AUD_MSG_DEL_SEND_CODEC:
    case AUD_MSG_DEL_RCV_CODEC:
        return static_cast<uint32_t>(AudEngineDelSite(msg->uwMsgID == AUD_MSG_DEL_SEND_CODEC ? 0u : 1u, p1));
    case AUD_MSG_SET_CHANNEL_INPUT_VOL_SCALE:
        return SetVolumeScale(AUD_CONF_DIRECT_SEND, msg);
    case AUD_MSG_SET_CHANNEL_OUTPUT_VOL_SCALE:
        return SetVolumeScale(AUD_CONF_DIRECT_RCV, msg);
    case AUD_MSG_REMOTE_PKT_LOSS:
        return RemoteLoss(msg);
    case AUD_MSG_DEC_SITE_STREAM_INFO:
    case AUD_MSG_ENC_SITE_STREAM_INFO:
        return AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, AudIsApiDataMsg(msg->uwMsgID) ? 1u : 0u);
    case AUD_MSG_DEL_DEC_CAP:
        return static_cast<uint32_t>(AudmProDelCodecCap(static_cast<uint32_t>(p1)));
    case AUD_MSG_LOOP_OPUS_RATE:
        g_opusLoopRate = static_cast<uint32_t>(p1);
        return 0u;
    case AUD_MSG_RESET_CODEC:
        return static_cast<uint32_t>(IAEReleaseAllCodecStream());
    case AUD_MSG_SET_AUDIO_LOOP:
        return static_cast<uint32_t>(
            AudmSetAudioLoop(static_cast<const AudmAudioLoop *>(AudSerMsgGetData(msg, sizeof(AudmAudioLoop)))));
    case AUD_MSG_SET_LOCAL_CODEC_LOOP:
    default:
        return AUD_CONF_ERR_NOT_SERVED;
    }
}
