/*
 * Conference channels and sites (see audm_conf.h): the channel table, the codec set-up that turns
 * a stream's codec description into a site request, and the adding and deleting of a site's
 * encoder and decoder with the payload-type tables and the 3A work mode.
 */
#include <pthread.h>

#include <atomic>
#include <cassert>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_conf.h"
#include "audm_conf_internal.h"
#include "audm_log.h"
#include "audm_msg_record.h"

namespace {

// Word count of a site request. The highest index in use is kReqTimestampFlag at 38, so a new word
// past it needs this raised too, or the request array in SetCodec is overrun.
constexpr uint32_t kSiteReqWords = 39;
constexpr uint32_t kFecPt = 120;
constexpr uint32_t kAiCmdWorkState = 23;
constexpr float kFrameLenMs = 20.0f;

constexpr uint32_t kPtDefaults[AUD_PROTOCOL_NUM] = {0, 8, 9, 9, 9, 4, 15, 18, 18, 98, 99, 111, 113, 102, 102, 102,
                                                    88, 116, 0};
// Starting values for a sender's network adaptation block. SetCodec copies them by the size of the
// channel record's array, so the two must stay the same length.
constexpr uint32_t kNetAdaptDefaults[AUDM_NET_ADAPT_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 0, 0};
// The bit rate in kbit/s a protocol's row needs; 0: any.
constexpr uint32_t kRowBitRate[AUD_PROTOCOL_NUM] = {64, 64, 48, 56, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 32, 0, 0, 0};
// The position in this list is the index sent in the messages: 8000 is 0 and 48000 is 5.
// Reordering or inserting a rate changes what AddDecoder's test for index 3 (32000) matches.
constexpr uint32_t kRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};

// One direction of a site.
struct SitePart {
    // Nonzero only once the add message was posted; the other fields may already hold the values
    // of an attempt that failed.
    uint32_t open;
    uint32_t protocol;
    uint32_t payloadType;
    uint32_t sampleRateIdx;
    uint32_t channels;
    uint32_t bitRate;
    uint32_t fec;
    uint32_t red;
    // Same order as AudConfCodecParam's options: sub-frames, pack mode, LATM, option 4, option 5,
    // G.722.1 mode.
    uint32_t options[6];
    uint32_t netAdapt[AUDM_NET_ADAPT_WORDS]; // out part only
    float frameLen;                          // in part only
};
// A site is indexed by its channel number, and its two directions open and close independently.
struct Site {
    SitePart out;
    SitePart in;
};

// The site request, word by word.
enum SiteReq : uint32_t {
    kReqChannel = 0,
    kReqSite = 1,
    kReqPt = 3,
    kReqBitRate = 4,
    // 1 selects the encoder and 0 the decoder. This is the reverse of the direct argument of
    // AudEngineDelSite, where 1 deletes the decoder.
    kReqDirect = 5,
    kReqOpen = 6,
    kReqEncProtocol = 8,
    kReqDecProtocol = 9,
    kReqRateIdx = 10,
    kReqChannels = 11,
    kReqPackMode = 12,
    kReqLatm = 13,
    kReqAacWord = 14,
    kReqSubFrames = 15,
    kReqOption5 = 16,
    kReqOption4 = 17,
    kReqG7221Mode = 18,
    kReqFecEnable = 19,
    kReqFecPt = 20,
    kReqRedEnable = 21,
    kReqRedFecPt = 22,
    kReqIsDecoder = 23,
    kReqFecVersion = 24,
    kReqRedPt = 25,
    kReqNetAdaptEnable = 26,
    // Takes words 28 to 37, AUDM_NET_ADAPT_WORDS of them; word 38 follows at once, so the block
    // cannot grow without moving the timestamp flag.
    kReqNetAdapt = 28,
    kReqTimestampFlag = 38, // the encoder's lTimestampFlag
};

// The state shared by the functions below. Channel numbers start at 1, so the arrays have one
// extra entry and slot 0 stays null. The table owns the channel records: AudCreateChannel
// allocates them and AudDeleteChannel frees them. The payload-type tables belong to the protocol
// and not to a site, so sites using the same protocol share one entry.
struct Tables {
    AudConfChannel *channels[2][AUD_CONF_MAX_CHANNEL + 1] = {};
    Site sites[AUD_CONF_SITE_NUM] = {};
    uint32_t sendPt[AUD_PROTOCOL_NUM];
    uint32_t rcvPt[AUD_PROTOCOL_NUM];
    Tables()
    {
        // A zeroed table would report payload type 0 for every protocol until a codec is set up,
        // hence the defaults from the start.
        memcpy(sendPt, kPtDefaults, sizeof(sendPt));
        memcpy(rcvPt, kPtDefaults, sizeof(rcvPt));
    }
};
Tables g_tab;

// Atomic because it is bound through its own entry point, which has no owner-thread check.
std::atomic<AudConfAiCmdControl> g_aiCmd{nullptr};
std::atomic<bool> g_ownerSet{false};
std::atomic<pthread_t> g_owner{};

// Protocols a site can be opened with. AUD_PROTOCOL_NUM fails the range test, and that is how a
// codec AudGetAudioProtocolNum could not match is turned away before a message is posted.
bool IsSiteProtocol(uint32_t p)
{
    return p < AUD_PROTOCOL_NUM && p != AUD_PROTOCOL_G7231 && p != AUD_PROTOCOL_G729 && p != AUD_PROTOCOL_AAC_LC &&
           p != AUD_PROTOCOL_ARM;
}

// Protocols whose send table entry stays at its default: AddEncoder does not store the request's
// payload type for them, though the message still carries it.
bool IsStaticPayload(uint32_t p)
{
    return p <= AUD_PROTOCOL_G722_64K || p == AUD_PROTOCOL_G728 || p == AUD_PROTOCOL_G729A || p == AUD_PROTOCOL_OPUS;
}

bool IsG7221(uint32_t p)
{
    // Relies on the G.722.1 values being consecutive in the protocol enum.
    return p >= AUD_PROTOCOL_G7221_C && p <= AUD_PROTOCOL_G7221_B32;
}

// Limits an option to 0, 1 or 2; a larger value becomes 2, so 7 gives 2.
uint32_t Tri(uint32_t v)
{
    return v <= 2u ? v : 2u;
}

bool ValidChannel(int32_t channel)
{
    return channel >= 1 && channel <= static_cast<int32_t>(AUD_CONF_MAX_CHANNEL);
}

// 3A work mode for a channel count: param1 says whether the 3A runs in its multi-channel mode.
int32_t AudConfSet3AWorkMode(uint32_t channels)
{
    // With no function bound nothing is posted and the result is -1. AddEncoder ignores that
    // result and DelEncoder only logs it, so encoders can be added and deleted without it.
    const AudConfAiCmdControl fn = g_aiCmd.load(std::memory_order_acquire);
    if (fn == nullptr) {
        AUDM_LOGE("AudConfSet3AWorkMode faied, reurn[%d]", -1);
        return -1;
    }
    // Zeroed because the command's return value is dropped: if it writes nothing, the state reads
    // as 0.
    uint32_t state[4] = {0};
    (void)fn(kAiCmdWorkState, state);
    // Two channels in state 0 or 1 give 1; two channels in state 2, or one channel in whatever
    // state, give 0.
    const int32_t multi = (state[0] < 2u && channels != 1u) ? 1 : 0;
    const uint32_t ret = audconf::PostSimple(AUD_MSG_3A_WORK_MODE, multi, static_cast<int32_t>(channels));
    if (ret != 0u) {
        AUDM_LOGE("AudmTransferMsg faied, reurn[%d]", static_cast<int>(ret));
        return static_cast<int32_t>(ret);
    }
    return 0;
}

// Remembers the request in the site's part. It leaves open alone, because the caller sets that
// only after the message has gone out.
void StorePart(SitePart &part, const uint32_t *req, uint32_t protocol)
{
    part.protocol = protocol;
    part.payloadType = req[kReqPt];
    part.sampleRateIdx = req[kReqRateIdx];
    part.channels = req[kReqChannels];
    part.bitRate = req[kReqBitRate];
    part.fec = req[kReqFecEnable];
    part.red = req[kReqRedPt];
    part.options[0] = req[kReqSubFrames];
    part.options[1] = req[kReqPackMode];
    part.options[2] = req[kReqLatm];
    part.options[3] = req[kReqOption4];
    part.options[4] = req[kReqOption5];
    part.options[5] = req[kReqG7221Mode];
}

// The codec words a block carries: AAC-LD's for AAC-LD only, the code mode for G.722.1 only.
struct CodecWords {
    uint32_t aacWord, subFrames, option5, option4, g7221Mode;
};
CodecWords WordsFor(uint32_t protocol, const uint32_t *req)
{
    // Starts from zero so that words belonging to another codec go out as 0, even where the
    // request has them filled; BuildSiteReq sets the AAC word to 23 for every protocol.
    CodecWords w = {};
    if (protocol == AUD_PROTOCOL_AAC_LD) {
        w.aacWord = req[kReqAacWord];
        w.subFrames = req[kReqSubFrames];
        w.option5 = req[kReqOption5];
        w.option4 = req[kReqOption4];
    }
    if (IsG7221(protocol)) {
        w.g7221Mode = req[kReqG7221Mode];
    }
    return w;
}

// Opens the site's send direction: check, store, post the encoder block, then update the 3A mode
// and the encode status. It returns 1 when refused or when the block cannot be posted.
int32_t AddEncoder(uint32_t site, const uint32_t *req)
{
    Site &s = g_tab.sites[site];
    const uint32_t protocol = req[kReqEncProtocol];
    // An open direction is not reconfigured in place; it has to be deleted with AudEngineDelSite
    // before another codec can be set.
    if (s.out.open != 0u) {
        AUDM_LOGE("Err. Out-Direction Chn is already Open.~!  ");
        return 1;
    }
    if (!IsSiteProtocol(protocol)) {
        AUDM_LOGE("invalid enc protocol(%s) ~!", audconf::ProtocolName(protocol));
        return 1;
    }
    // Stored before the post, so a failed post leaves the new values here. As open is still 0, a
    // later attempt is not refused and overwrites them.
    StorePart(s.out, req, protocol);
    memcpy(s.out.netAdapt, &req[kReqNetAdapt], sizeof(s.out.netAdapt));
    if (!IsStaticPayload(protocol)) {
        g_tab.sendPt[protocol] = req[kReqPt];
    }
    const CodecWords w = WordsFor(protocol, req);
    AudmAddEncoderMsg m = {};
    m.siteIndex = site;
    m.open = req[kReqOpen];
    m.payloadType = req[kReqPt];
    m.fecEnable = req[kReqFecEnable];
    m.fecPt = req[kReqFecPt];
    m.fecVersion = req[kReqFecVersion];
    m.netAdaptEnable = req[kReqNetAdaptEnable];
    m.redPt = req[kReqRedPt];
    // The timestamp flag travels in the word the block calls reserved9; it is 1 for Opus and 0
    // otherwise.
    m.reserved9 = req[kReqTimestampFlag];
    m.encProtocol = protocol;
    m.sampleRateIdx = req[kReqRateIdx];
    m.channels = req[kReqChannels];
    m.bitRate = req[kReqBitRate];
    m.aacldWord = w.aacWord;
    m.aacldSubFrames = w.subFrames;
    m.codecOption5 = w.option5;
    m.aacldPackMode = req[kReqPackMode];
    m.latm = req[kReqLatm];
    m.codecOption4 = w.option4;
    m.g7221cMode = w.g7221Mode;
    memcpy(m.netAdapt, &req[kReqNetAdapt], sizeof(m.netAdapt));
    const uint32_t ret = audconf::PostData(AUD_MSG_ADD_ENCODER, &m, sizeof(m));
    if (ret != 0u) {
        AUDM_LOGE("Transfer add encoder msg failed, return[%d]\r\n", static_cast<int>(ret));
        AUDM_LOGE("AudConfAddEncoder fail, return[%d]", 1);
        return 1;
    }
    AUDM_LOGI("[%s]AddEnc: site[%u] encPrtl[%s] chn[%u] ok. ", __FUNCTION__, site, audconf::ProtocolName(protocol),
              m.channels);
    (void)AudConfSet3AWorkMode(m.channels);
    // Param1 is 1 for encoding on; DelEncoder posts 0 once no encoder is open. A failure here, or
    // in the work mode before it, does not undo the add, since the encoder message has already
    // been posted.
    const uint32_t st = audconf::PostSimple(AUD_MSG_ENCODE_STATUS, 1, 0);
    if (st != 0u) {
        AUDM_LOGE("broadcast encode status[%u] msg[%u] failed, ret:0x%x", 1u, AUD_MSG_ENCODE_STATUS, st);
    }
    s.out.open = 1u;
    return 0;
}

// Opens the site's receive direction in the same order as AddEncoder, but touches neither the 3A
// mode nor the encode status.
int32_t AddDecoder(uint32_t site, const uint32_t *req)
{
    Site &s = g_tab.sites[site];
    const uint32_t protocol = req[kReqDecProtocol];
    if (s.in.open != 0u) {
        AUDM_LOGE("Err. In-Direction Chn is already Open.~! ulSiteIndex[%u]", site);
        return 1;
    }
    if (!IsSiteProtocol(protocol)) {
        AUDM_LOGE("invalid dec protocol[%s] ~!", audconf::ProtocolName(protocol));
        return 1;
    }
    StorePart(s.in, req, protocol);
    s.in.frameLen = kFrameLenMs;
    g_tab.rcvPt[protocol] = req[kReqPt];
    AUDM_LOGI("[%s]siteInfoPtr->decPt:%d!", __FUNCTION__, static_cast<int>(req[kReqPt]));
    const CodecWords w = WordsFor(protocol, req);
    AudmAddDecoderMsg m = {};
    m.siteIndex = site;
    m.open = req[kReqOpen];
    m.payloadType = req[kReqPt];
    // The decoder reads its FEC switch and payload type from the request's RED words; BuildSiteReq
    // gives them the same values as the FEC words the encoder reads.
    m.fecEnable = req[kReqRedEnable];
    m.fecPt = req[kReqRedFecPt];
    m.isDecoder = req[kReqIsDecoder];
    m.fecVersion = req[kReqFecVersion];
    m.netAdaptEnable = req[kReqNetAdaptEnable];
    m.redPt = req[kReqRedPt];
    m.decProtocol = protocol;
    m.sampleRateIdx = req[kReqRateIdx];
    m.channels = req[kReqChannels];
    m.bitRate = req[kReqBitRate];
    // Index 3 is 32000 Hz, so AAC-LD at 32 kHz gives 0, while AAC-LD at 48 kHz (index 5) or
    // another codec at 32 kHz gives 1.
    m.mode = (protocol == AUD_PROTOCOL_AAC_LD && req[kReqRateIdx] == 3u) ? 0u : 1u;
    m.frameLen = kFrameLenMs;
    m.aacldWord = w.aacWord;
    m.aacldSubFrames = w.subFrames;
    m.codecOption5 = w.option5;
    m.aacldPackMode = req[kReqPackMode];
    m.latm = req[kReqLatm];
    m.g7221cMode = w.g7221Mode;
    const uint32_t ret = audconf::PostData(AUD_MSG_ADD_DECODER, &m, sizeof(m));
    if (ret != 0u) {
        AUDM_LOGE("AudmTransferMsg fail, return[%d]\r\n", static_cast<int>(ret));
        AUDM_LOGE("AudConfAddDecoder fail ret[%d]", 1);
        return 1;
    }
    AUDM_LOGI("[%s]AddDec: site[%u] decPrtl[%s] chn[%u], packTimeLen[%f]  ok .", __FUNCTION__, site,
              audconf::ProtocolName(protocol), m.channels, static_cast<double>(kFrameLenMs));
    // Set last, so that a decoder whose message failed can be added again.
    s.in.open = 1u;
    return 0;
}

int32_t AudConfHandleAddSite(const uint32_t *req)
{
    const uint32_t site = req[kReqSite];
    AUDM_LOGW("AddSite: site[%u] dirct[%d (0:in 1:out)] encPrtl[%s] decPrtl[%s] chn[%u] redPT:[%u] fecVersion:[%u].",
              site, static_cast<int>(req[kReqDirect]), audconf::ProtocolName(req[kReqEncProtocol]),
              audconf::ProtocolName(req[kReqDecProtocol]), req[kReqChannels], req[kReqRedPt], req[kReqFecVersion]);
    // Must come before the site is used as an index into g_tab.sites, which neither AddEncoder nor
    // AddDecoder checks.
    if (site > AUD_CONF_MAX_CHANNEL) {
        return 1;
    }
    return req[kReqDirect] == 1u ? AddEncoder(site, req) : AddDecoder(site, req);
}

// The site request of a direction's codec parameters.
void BuildSiteReq(uint32_t *req, uint32_t channel, const AudConfChannel &rec, const AudConfCodecParam &p,
                  uint32_t isEncoder, uint32_t protocol)
{
    // The size is spelled out because req is a pointer here, so sizeof(req) would cover only the
    // pointer. SetCodec passes an uninitialised array, and words not set below must be 0.
    memset(req, 0, sizeof(uint32_t) * kSiteReqWords);
    req[kReqChannel] = channel;
    req[kReqSite] = channel;
    req[2] = channel;
    req[kReqPt] = p.payloadType;
    // From bit/s to whole kbit/s, the remainder dropped: 64000 gives 64 and 6300 gives 6.
    req[kReqBitRate] = p.rate / 1000u;
    req[kReqDirect] = isEncoder;
    req[kReqOpen] = 1u;
    // The direction not being set up gets AUD_PROTOCOL_NUM, which is no protocol; the log prints
    // it as "Unknow".
    req[kReqEncProtocol] = isEncoder != 0u ? protocol : static_cast<uint32_t>(AUD_PROTOCOL_NUM);
    req[kReqDecProtocol] = isEncoder != 0u ? static_cast<uint32_t>(AUD_PROTOCOL_NUM) : protocol;
    req[kReqRateIdx] = AudConfSampleRateIdx(p.sampleFreq);
    req[kReqChannels] = p.channels;
    // Pack modes above 5 become 5, so 9 is sent as 5.
    req[kReqPackMode] = p.options[1] <= 5u ? p.options[1] : 5u;
    req[kReqLatm] = Tri(p.options[2]);
    req[kReqAacWord] = 23u;
    req[kReqSubFrames] = p.options[0];
    req[kReqOption5] = Tri(p.options[4]);
    req[kReqOption4] = Tri(p.options[3]);
    req[kReqG7221Mode] = Tri(p.options[5]);
    // A fecFlag of 2 gives enable 1 with version 2, a flag of 3 gives enable 0 with version 3, and
    // other values give enable 0 with version 2.
    req[kReqFecEnable] = req[kReqRedEnable] = p.fecFlag == 2u ? 1u : 0u;
    req[kReqFecPt] = req[kReqRedFecPt] = kFecPt;
    req[kReqIsDecoder] = isEncoder != 0u ? 0u : 1u;
    req[kReqFecVersion] = p.fecFlag == 3u ? 3u : 2u;
    AUDM_LOGW("Add Site Param fecVersion: %d", static_cast<int>(req[kReqFecVersion]));
    req[kReqRedPt] = rec.redPT;
    req[kReqNetAdaptEnable] = rec.netAdaptEnable;
    // Opus runs its RTP clock at 48 kHz whatever the site's sample rate: a standard peer reads
    // the timestamps in 48 kHz units, so every Opus encoder site is told so.
    req[kReqTimestampFlag] = protocol == AUD_PROTOCOL_OPUS ? 1u : 0u;
    // Only an encoder with adaptation switched on carries the block; otherwise words 28 to 37 stay
    // 0 from the memset.
    if (isEncoder != 0u && rec.netAdaptEnable != 0u) {
        memcpy(&req[kReqNetAdapt], rec.netAdapt, sizeof(rec.netAdapt));
    }
}

void FillParam(AudConfCodecParam &p, const AudmCodecDesc &d)
{
    // Clears what an earlier set-up left, including fields the description does not supply, such
    // as name.
    memset(&p, 0, sizeof(p));
    p.payloadType = d.payloadType;
    p.sampleFreq = d.sampleFreq;
    p.channels = d.channels;
    p.rate = d.rate;
    p.fecFlag = d.fecFlag;
    // The AAC-LD words fill the options from 0 on, in the order BuildSiteReq reads them; option 5
    // is set afterwards from the G.722.1 code mode.
    memcpy(p.options, d.aacld, sizeof(d.aacld));
    p.options[5] = d.g7221CCode;
}

// The codec set-up of one direction; the two directions log in their own words.
int32_t SetCodec(uint32_t direct, uint32_t channel, const AudmCodecDesc *desc)
{
    const bool enc = direct == AUD_CONF_DIRECT_SEND;
    const char *fn = enc ? "AudmSetSendCodec" : "AudmSetRcvCodec";
    if (desc == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", fn, enc ? "encParamPtr" : "decParamPtr");
        return -3;
    }
    const int32_t ch = static_cast<int32_t>(channel);
    AudConfChannel *rec = nullptr;
    // This also checks the channel's range, so the number can be used as a table index from here
    // on. Failures up to the record lookup return -3 and change nothing; a failed site add returns
    // -1.
    if ((AudIsChannelOpen(direct, ch) & 0xFFu) == 0u) {
        if (enc) {
            AUDM_LOGE("invalid params channel is not OK, channel[%d]\r\n", ch);
        } else {
            AUDM_LOGE("[%s]invalid params channel is not OK, channel[%d]\r\n", fn, ch);
        }
        return -3;
    }
    if (AudGetChannel(direct, ch, &rec) != 0 || rec == nullptr) {
        if (enc) {
            AUDM_LOGE("jbx get channel handle error, channel[%d]\r\n", ch);
        } else {
            AUDM_LOGE("[%s]jbx get channel handle error, channel[%d]\r\n", fn, ch);
        }
        return -3;
    }
    // The record is updated before the site is added, so after a -1 it already describes the new
    // codec although the site was not opened with it.
    AudConfCodecParam &p = enc ? rec->send : rec->rcv;
    FillParam(p, *desc);
    rec->netAdaptEnable = desc->netateEnable;
    // The defaults are loaded again at each send set-up with adaptation on, replacing what the
    // record held. This must precede BuildSiteReq, which copies them into the request.
    if (enc && desc->netateEnable != 0u) {
        memcpy(rec->netAdapt, kNetAdaptDefaults, sizeof(rec->netAdapt));
    }
    rec->redPT = desc->redPT;
    if (enc) {
        AUDM_LOGI("[%s]ENC:iRate:%u, iSampleFreq:%u,iChannels:%u,fecflag:%u,Name:%s RedPT:%d", fn,
                  p.rate, p.sampleFreq, p.channels, p.fecFlag, p.name, static_cast<int>(rec->redPT));
    }
    // Picks the G.722 row first, then checks the rate. The 48k type at 56000 bit/s becomes the 56k
    // row, which needs 56 and matches. At 32000 it stays the 48k row, 32 does not match 48, and
    // the resulting AUD_PROTOCOL_NUM makes the add fail.
    const uint32_t protocol = AudGetAudioProtocolNum(audconf::G722ProtocolAt(desc->protocol, p.rate), p.rate / 1000u);
    uint32_t req[kSiteReqWords];
    BuildSiteReq(req, channel, *rec, p, enc ? 1u : 0u, protocol);
    AUDM_LOGI("[%s]add site, rtpPt[set:%d using:%d], fecPt[set:%d using:%d], fecVer:%d", fn,
              static_cast<int>(desc->payloadType), static_cast<int>(req[kReqPt]), static_cast<int>(kFecPt),
              static_cast<int>(req[kReqFecPt]), static_cast<int>(req[kReqFecVersion]));
    if (AudConfHandleAddSite(req) != 0) {
        if (enc) {
            AUDM_LOGE("AudConfHandleAddSite error\r\n");
        } else {
            AUDM_LOGE("[%s]AudConfHandleAddSite error\r\n", fn);
        }
        return -1;
    }
    return 0;
}

// Closes the receive direction. The result of the post is ignored, so the site counts as closed
// even if the message was not accepted; deleting a closed direction returns 1.
int32_t DelDecoder(uint32_t site)
{
    Site &s = g_tab.sites[site];
    if (s.in.open == 0u) {
        AUDM_LOGE("[%s]Site[%u],In-direction has been delete", __FUNCTION__, site);
        return 1;
    }
    (void)audconf::PostSimple(AUD_MSG_DEL_DECODER, static_cast<int32_t>(site), 0);
    memcpy(g_tab.rcvPt, kPtDefaults, sizeof(g_tab.rcvPt));
    s.in.open = 0u;
    return 0;
}

// Closes the send direction and, when it was the last one open, turns the encode status off.
// Failed posts do not stop the clean-up.
int32_t DelEncoder(uint32_t site)
{
    Site &s = g_tab.sites[site];
    if (s.out.open == 0u) {
        AUDM_LOGE("[%s]Site[%u],out-direction has been delete", __FUNCTION__, site);
        return 1;
    }
    if (audconf::PostSimple(AUD_MSG_DEL_ENCODER, static_cast<int32_t>(site), 0) != 0u) {
        AUDM_LOGE("[%s]send error\r\n", __FUNCTION__);
    }
    memcpy(g_tab.sendPt, kPtDefaults, sizeof(g_tab.sendPt));
    // One channel always gives multi-channel mode 0, whatever state the 3A reports.
    if (AudConfSet3AWorkMode(1u) != 0) {
        AUDM_LOGE("[%s]AudConfSet3AWorkMode faied", __FUNCTION__);
    }
    // Must be cleared before the loop, which would otherwise find this very site open and never
    // post the encode status 0.
    s.out.open = 0u;
    for (uint32_t i = 0; i < AUD_CONF_SITE_NUM; ++i) {
        if (g_tab.sites[i].out.open != 0u) {
            AUDM_LOGW("encode channel[%d] in using, keep encode status", static_cast<int>(i));
            return 0;
        }
    }
    (void)audconf::PostSimple(AUD_MSG_ENCODE_STATUS, 0, 0);
    return 0;
}

}  // namespace

namespace audconf {

// Checks that the caller is the thread recorded by AudConfSetOwnerThread; until one is recorded,
// every thread passes. The tables have no lock and depend on single-thread use. The check is an
// assert, so a build with NDEBUG does not perform it.
void CheckOwner()
{
    if (g_ownerSet.load(std::memory_order_acquire)) {
        assert(pthread_equal(g_owner.load(std::memory_order_acquire), pthread_self()) &&
               "conference tables touched off the AUDMCTRL thread");
    }
}

const char *ProtocolName(uint32_t protocol)
{
    static const char *const kNames[AUD_PROTOCOL_NUM] = {
        "g711u", "g711a", "g722_48k", "g722_56k",  "g722_64k",  "g7231", "g728", "g729", "g729a", "aac_ld",
        "aac_lc", "qva_ld", "arm",    "g7221_c",   "g7221_b24", "g7221_b32", "g719", "opus", "pcm"};
    return protocol < AUD_PROTOCOL_NUM ? kNames[protocol] : "Unknow";
}

// For log text only: a rate not listed gives "Unknow" and has no effect on whether a codec is
// accepted.
const char *BitRateName(uint32_t kbps)
{
    struct Row {
        uint32_t kbps;
        const char *name;
    };
    static const Row kRows[] = {{7, "7k"},   {8, "8k"},   {16, "16k"}, {24, "24k"},  {30, "30k"},  {32, "32k"},
                                {36, "36k"}, {40, "40k"}, {48, "48k"}, {56, "56k"},  {63, "63k"},  {64, "64k"},
                                {88, "88k"}, {96, "96k"}, {112, "112k"}, {128, "128k"}};
    for (const Row &r : kRows) {
        if (r.kbps == kbps) {
            return r.name;
        }
    }
    return "Unknow";
}

const char *DirectName(uint32_t direct)
{
    return direct == AUD_CONF_DIRECT_SEND ? "snd" : direct == AUD_CONF_DIRECT_RCV ? "rcv" : "Unknow";
}

// Posts a message without a data block, from the AUDMCTRL task to itself. The id is narrowed to 16
// bits.
uint32_t PostSimple(uint32_t msgId, int32_t param1, int32_t param2)
{
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    msg.sdwParam1 = param1;
    msg.sdwParam2 = param2;
    return AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &msg, 0u);
}

uint32_t PostData(uint32_t msgId, const void *block, uint32_t len)
{
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    // Param1 carries the block's address and param2 its length in bytes; the final argument 1
    // marks a message with data, where PostSimple passes 0.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(block);
    msg.sdwParam2 = static_cast<int32_t>(len);
    // The bus copies the block, so it may live on the caller's stack.
    return AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &msg, 1u);
}

// Splits the 48k G.722 type by its rate in bit/s, comparing exactly: 64000 gives the 64k row, but
// 64500 stays at 48k and then fails the rate check in AudGetAudioProtocolNum. Other types pass
// through unchanged.
uint32_t G722ProtocolAt(uint32_t codecType, uint32_t bitRate)
{
    if (codecType != AUD_PROTOCOL_G722_48K) {
        return codecType;
    }
    if (bitRate == 56000u) {
        return AUD_PROTOCOL_G722_56K;
    }
    return bitRate == 64000u ? static_cast<uint32_t>(AUD_PROTOCOL_G722_64K) : codecType;
}

int32_t ChannelOfTrack(uint32_t direct, uint32_t track)
{
    if (direct > AUD_CONF_DIRECT_RCV) {
        return -1;
    }
    // Creation does not reject a track already in use; if several channels share one, the lowest
    // channel number is returned.
    for (uint32_t ch = 1; ch <= AUD_CONF_MAX_CHANNEL; ++ch) {
        const AudConfChannel *rec = g_tab.channels[direct][ch];
        if (rec != nullptr && rec->track == track) {
            return static_cast<int32_t>(ch);
        }
    }
    return -1;
}

}  // namespace audconf

extern "C" void AudConfSetOwnerThread(void)
{
    // The thread is stored before the flag, and CheckOwner reads the flag first, so whoever sees
    // the flag set also sees the thread.
    g_owner.store(pthread_self(), std::memory_order_release);
    g_ownerSet.store(true, std::memory_order_release);
}

extern "C" void AudConfBindAiCmdControl(AudConfAiCmdControl fn)
{
    g_aiCmd.store(fn, std::memory_order_release);
}

extern "C" uint32_t AudConfSampleRateIdx(uint32_t hz)
{
    for (uint32_t i = 0; i < sizeof(kRates) / sizeof(kRates[0]); ++i) {
        if (kRates[i] == hz) {
            return i;
        }
    }
    // One past the last index of kRates, meaning the rate is not listed; it is passed on in the
    // request as it is.
    return 8u;
}

extern "C" uint32_t AudGetAudioProtocolNum(uint32_t codecType, uint32_t bitRateKbps)
{
    AUDM_LOGI("[%s]bitRate =%u", __FUNCTION__, bitRateKbps);
    // The range test comes first because it guards the table index. A row of 0 accepts any rate:
    // the 24k G.722.1 row needs exactly 24, while Opus takes whatever it is given.
    if (codecType < AUD_PROTOCOL_NUM && (kRowBitRate[codecType] == 0u || kRowBitRate[codecType] == bitRateKbps)) {
        AUDM_LOGI("[%s]1.AudioProtocol is %s,%s", __FUNCTION__, audconf::ProtocolName(codecType),
                  audconf::BitRateName(bitRateKbps));
        AUDM_LOGI("[%s]2.AudioProtocol is %s,%s", __FUNCTION__, audconf::ProtocolName(codecType),
                  audconf::BitRateName(bitRateKbps));
        return codecType;
    }
    AUDM_LOGE("JBX_ Get Audio Protocol Num failed, codecType[%s] bitRate[%s]\r\n", audconf::ProtocolName(codecType),
              audconf::BitRateName(bitRateKbps));
    return AUD_PROTOCOL_NUM;
}

extern "C" int32_t AudCreateChannel(uint32_t direct, uint32_t track, uint32_t *channel)
{
    audconf::CheckOwner();
    if (direct > AUD_CONF_DIRECT_RCV || channel == nullptr) {
        AUDM_LOGE("AudCreateChannel invalid param, direct: %d", static_cast<int>(direct));
        return AUD_CONF_ERR_PARAM;
    }
    // Takes the lowest free number, so numbers of deleted channels are reused: with 1 and 3 taken,
    // the next is 2. Send and receive channels are numbered separately.
    uint32_t ch = 1;
    while (ch <= AUD_CONF_MAX_CHANNEL && g_tab.channels[direct][ch] != nullptr) {
        ++ch;
    }
    if (ch > AUD_CONF_MAX_CHANNEL) {
        AUDM_LOGE("AudCreateSendChn over max channel num");
        return AUD_CONF_ERR_NO_CHANNEL;
    }
    auto *rec = static_cast<AudConfChannel *>(AudmMallocEx(sizeof(AudConfChannel), __FILE__, __LINE__));
    if (rec == nullptr) {
        AUDM_LOGE("AudCreateChannel malloc error");
        return AUD_CONF_ERR_NO_MEM;
    }
    // The allocation is cleared before the nonzero defaults are set, so codec parameters and
    // adaptation start at 0. The caller's channel number is written only on success.
    memset(rec, 0, sizeof(*rec));
    rec->redPT = AUD_CONF_RED_PT_DEFAULT;
    rec->volumeScale[0] = 1.0f;
    rec->volumeScale[1] = 1.0f;
    rec->track = track;
    g_tab.channels[direct][ch] = rec;
    *channel = ch;
    return 0;
}

extern "C" int32_t AudDeleteChannel(uint32_t direct, int32_t channel)
{
    audconf::CheckOwner();
    AUDM_LOGW("AudDeleteChannel direct: %s, channel: %d", audconf::DirectName(direct), static_cast<int>(channel));
    if (direct > AUD_CONF_DIRECT_RCV || !ValidChannel(channel)) {
        AUDM_LOGW("AudDeleteChannel invalid channel: %d", static_cast<int>(channel));
        return AUD_CONF_ERR_CHANNEL;
    }
    // A reference to the table entry, so setting it to null clears the table itself. Deleting an
    // empty slot succeeds. Only the record is freed here; the site's open flags are cleared by
    // AudEngineDelSite.
    AudConfChannel *&slot = g_tab.channels[direct][channel];
    if (slot != nullptr) {
        AudmFreeEx(slot, __FILE__, __LINE__);
        slot = nullptr;
    }
    return 0;
}

// Lends the table's own record: the caller must not free it, and the pointer is dead after
// AudDeleteChannel. On an error the output is left untouched.
extern "C" int32_t AudGetChannel(uint32_t direct, int32_t channel, AudConfChannel **record)
{
    audconf::CheckOwner();
    if (direct > AUD_CONF_DIRECT_RCV || !ValidChannel(channel) || record == nullptr ||
        g_tab.channels[direct][channel] == nullptr) {
        return AUD_CONF_ERR_CHANNEL;
    }
    *record = g_tab.channels[direct][channel];
    return 0;
}

extern "C" uint32_t AudIsChannelOpen(uint32_t direct, int32_t channel)
{
    audconf::CheckOwner();
    return (direct <= AUD_CONF_DIRECT_RCV && ValidChannel(channel) && g_tab.channels[direct][channel] != nullptr)
               ? 1u
               : 0u;
}

extern "C" int32_t AudmSetSendCodec(uint32_t channel, const AudmCodecDesc *desc)
{
    audconf::CheckOwner();
    return SetCodec(AUD_CONF_DIRECT_SEND, channel, desc);
}

extern "C" int32_t AudmSetRcvCodec(uint32_t channel, const AudmCodecDesc *desc)
{
    audconf::CheckOwner();
    return SetCodec(AUD_CONF_DIRECT_RCV, channel, desc);
}

extern "C" int32_t AudEngineDelSite(uint32_t direct, int32_t channel)
{
    audconf::CheckOwner();
    // Tests the channel's range only, not whether its record still exists, so a site can also be
    // deleted after its channel.
    if (direct > 1u || !ValidChannel(channel)) {
        AUDM_LOGE("AudEngineDelSite invalid param, direct: %u channel error: %d", direct, static_cast<int>(channel));
        return AUD_CONF_ERR_DEL_SITE;
    }
    AUDM_LOGI("[%s]AudEngineDelSite Del site SiteIndex[%d]", __FUNCTION__, static_cast<int>(channel));
    const uint32_t site = static_cast<uint32_t>(channel);
    // Here 1 is the receive side. A direction that was not open comes back as 1, unlike
    // AUD_CONF_ERR_DEL_SITE for bad arguments.
    const int32_t ret = direct == 1u ? DelDecoder(site) : DelEncoder(site);
    if (ret != 0) {
        AUDM_LOGE("Del site error, direct: %s, siteIndex[%d] ret[0x%x]!", audconf::DirectName(direct),
                  static_cast<int>(channel), static_cast<unsigned>(ret));
    }
    AUDM_LOGI("[%s]Delete site direct: %s, channel: %d success!", __FUNCTION__, audconf::DirectName(direct),
              static_cast<int>(channel));
    return ret;
}

// Returns 0 for an unknown protocol, which is also the default payload type of protocol 0, so
// callers cannot use 0 as an error sign.
extern "C" uint32_t AudConfGetSendPt(uint32_t protocol)
{
    return protocol < AUD_PROTOCOL_NUM ? g_tab.sendPt[protocol] : 0u;
}

// Gives the payload type of the latest AddDecoder for this protocol, or the default if there was
// none since the last decoder was deleted, as DelDecoder resets the whole table.
extern "C" uint32_t AudConfGetRcvPt(uint32_t protocol)
{
    return protocol < AUD_PROTOCOL_NUM ? g_tab.rcvPt[protocol] : 0u;
}
