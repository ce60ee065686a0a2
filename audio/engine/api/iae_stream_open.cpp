// Opening and closing streams: the caller's synchronous requests to the engine manager and the
// engine manager's side, the open and close operation of each type, stop-send and the release
// of every codec stream.
#include <cinttypes>
#include <cstring>
#include <initializer_list>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_xml_cfg.h"
#include "auds_queue.h"
#include "iae_impl_utils.h"
#include "iae_stream_extern.h"
#include "auds_codec_stream.h"
#include "iae_stream_impl.h"

// Turns the caller's open and close calls into blocking requests to the engine manager, which does
// the work and answers with the address of a stream record. IAEStreamOpen and IAEStreamClose run
// on the caller's thread, while IAEStreamMsgPro and the functions below it run on the engine
// manager. Both sides share the stream table, so a handle is checked against it before it is used.
// An rtp stream also owns a conference channel and codec, which are set up and torn down by
// messages in a fixed order. The two stop-send handlers run on the switch and change just the
// closed flag of a send record.
#define IAE_LOGI(...) IAEDebugLog(1u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define IAE_LOGE(...) IAEDebugLog(3u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

namespace {

// The softType value for which IAEStreamOpen compares the answered handle with the stream table
// before returning it.
constexpr uint32_t kSoftTypeCorrect = 2u;

const char *TypeName(uint32_t type)
{
    return IAEStreamTypeName(type);
}

const char *DirName(uint32_t direct)
{
    return IAEStreamDirectName(direct);
}

// Builds a message in which param1 is either a plain channel number or the address of data whose
// byte count is in param2. The callers here treat 0 as success and other results as failure.
uint32_t SendToAudmCtrl(uint16_t msgId, uint16_t subId, intptr_t param1, int32_t param2)
{
    AudSerMsg msg = {};
    msg.uwMsgID = msgId;
    msg.uwSubMsgID = subId;
    msg.sdwParam1 = param1;
    msg.sdwParam2 = param2;
    return IAESendSimpMsgToAudmCtrl(&msg);
}

// The site stream information of a codec stream: {track or codec port, channel}.
uint32_t SendSiteStreamInfo(uint32_t direct, uint16_t subId, uint32_t first, uint32_t channel)
{
    // The pair lives on this stack frame, so its address is good just until the function returns.
    // Both the address and the size, 8 bytes, travel in the message. Sub id 1 adds the information
    // on open and 0 removes it on close and release.
    uint32_t info[2] = {first, channel};
    return SendToAudmCtrl(static_cast<uint16_t>(direct == IAE_STREAM_RCV ? AUD_MSG_DEC_SITE_STREAM_INFO
                                                                         : AUD_MSG_ENC_SITE_STREAM_INFO),
                          subId, reinterpret_cast<intptr_t>(info), static_cast<int32_t>(sizeof(info)));
}

// The same message id serves both ways: param2 is 0 when a stream opens, to let the codec run, and
// 1 when it closes, to stop it.
uint16_t HoldId(uint32_t direct)
{
    return static_cast<uint16_t>(direct == IAE_STREAM_SND ? AUD_MSG_ENC_HOLD : AUD_MSG_DEC_HOLD);
}

// The order of the stores matters: a thread that reads closed as 1 from here with acquire also
// sees inUse as 0. Calling it again on a closed record changes nothing, which IAEStreamDoClose
// relies on.
void MarkClosed(IAEStream *s)
{
    s->inUse.store(0u, std::memory_order_release);
    s->closed.store(1u, std::memory_order_release);
}

// Opens an rtp stream: conference channel, table record, site information, codec, then the hold is
// lifted. The codec must be set before the hold goes, since lifting it starts the channel. Null
// means that the open failed.
IAEStream *IAESendOpenCodecMsg(const IAEStreamAttr *attr)
{
    const uint32_t direct = attr->direct;
    const uint32_t confDirect = direct == IAE_STREAM_SND ? IAE_CONF_DIRECT_SEND : IAE_CONF_DIRECT_RCV;
    uint32_t channel = 0u;
    const int32_t created = AudCreateChannel(confDirect, attr->track, &channel);
    IAE_SLOGI("[%s]create channel %d, return: %d", __FUNCTION__, static_cast<int>(channel), static_cast<int>(created));
    // The channel number later indexes tables of 40 entries, for example in AudSwhStopSendStream,
    // so 39 is the highest one accepted.
    if (created != 0 || channel >= IAE_STREAM_CHANNEL_NUM) {
        IAE_SLOGE("create channel failed: %d, channel: %d", static_cast<int>(created), static_cast<int>(channel));
        return nullptr;
    }
    IAEStream *s = IAEStreamCreate(attr->type, direct);
    if (s == nullptr) {
        IAE_SLOGE("request iae stream failed, type:%s, direct:%s", TypeName(attr->type), DirName(direct));
        // No stream will ever close this channel: give it back, or the table fills up for good.
        (void)AudDeleteChannel(confDirect, static_cast<int32_t>(channel));
        return nullptr;
    }
    IAEStreamInit(s, attr);
    // The record's slot comes from IAEStreamCreate and the channel from the conference module. The
    // close path addresses the codec and the channel by this stored number, so it must be set
    // before any failure below can call IAEStreamDoClose.
    s->channel = channel;
    // A failure here is just logged and the open goes on. The results that make it fail are those
    // of the codec set-up and the hold message.
    uint32_t ret = SendSiteStreamInfo(direct, 1u, attr->track, channel);
    if (ret != 0u) {
        IAE_SLOGE("codec stream info update failed: %d", static_cast<int>(ret));
    }
    // Bytes 12..67 of the attributes are the codec description.
    const auto *desc = reinterpret_cast<const AudmCodecDesc *>(&s->attr.protocol);
    auto setCodec = direct == IAE_STREAM_SND ? AudmSetSendCodec : AudmSetRcvCodec;
    const int32_t codec = setCodec(channel, desc);
    bool failed = false;
    if (codec != 0) {
        IAE_SLOGE("set codec failed: %d", static_cast<int>(codec));
        failed = true;
    } else {
        ret = SendToAudmCtrl(HoldId(direct), 0u, static_cast<intptr_t>(channel), 0);
        if (ret != 0u) {
            IAE_SLOGE("set hold failed: %d", static_cast<int>(ret));
            failed = true;
        }
    }
    // From this point the record knows its direction, track and channel, so the ordinary close
    // undoes everything, including the conference channel. That is why AudDeleteChannel is not
    // called here as it is above.
    if (failed) {
        (void)IAEStreamDoClose(s);
        IAE_SLOGE("IAEStreamDoClose");
        return nullptr;
    }
    return s;
}

// The platform, submix and HDMI streams take the slot attr.channel names.
IAEStream *PlatformRecord(const IAEStreamAttr *attr)
{
    // This check also guarantees that IAEStreamRecord finds a record, so its result is used below
    // without a null test.
    if (attr->direct >= IAE_STREAM_DIRECT_NUM || attr->type >= IAE_STREAM_TYPE_NUM ||
        attr->channel >= IAE_STREAM_CHANNEL_NUM) {
        return nullptr;
    }
    // No free record is searched for: the slot is fixed by direction, type and channel. Opening
    // the same channel again gives the same address and runs IAEStreamInit on it once more.
    IAEStream *s = IAEStreamRecord(attr->direct, attr->type, attr->channel);
    s->streamIndex = attr->channel;
    IAEStreamInit(s, attr);
    s->channel = attr->channel;
    return s;
}

// Switches the left and right submix output ports and their plug together: 1 on open, 0 on close.
// An entry of the peer table is null while the output task does not run, and then its step is
// skipped, but the plug is still updated.
void SetSubmixPorts(uint32_t value)
{
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    for (uint32_t port : {IAE_SUBMIX_OUT_PORT_L, IAE_SUBMIX_OUT_PORT_R}) {
        if (peers.aoSetOutPortMap != nullptr) {
            (void)peers.aoSetOutPortMap(port, value);
        }
        if (peers.aoSetOutPortUsed != nullptr) {
            (void)peers.aoSetOutPortUsed(port, value);
        }
    }
    AudUpdateOutPortPlug(IAE_SUBMIX_PLUG_PORT, value);
}

// Empties one system queue. Without a queue manager there is nothing to empty and the call does
// nothing.
void ClearQueue(uint32_t id)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr != nullptr) {
        (void)AcmQueClear(mgr, id, __FILE__, __LINE__);
    }
}

IAEStream *OpenPrimHal(const IAEStreamAttr *attr)
{
    IAEStream *s = PlatformRecord(attr);
    if (s != nullptr) {
        IAE_SLOGI("OpenPrimHal [direct %d][type %d][streamId %d][init: %d] [channel:%d]", static_cast<int>(attr->direct),
                  static_cast<int>(attr->type), static_cast<int>(s->streamIndex), static_cast<int>(s->inUse.load()),
                  static_cast<int>(s->channel));
    }
    return s;
}

IAEStream *OpenSubmixHal(const IAEStreamAttr *attr)
{
    IAEStream *s = PlatformRecord(attr);
    if (s == nullptr) {
        return nullptr;
    }
    IAE_SLOGI("OpenSubmixHal stream direct: %s:%d, type: %s:%d, streamId: %d, channel:%d, channels:%d,         "
              "sampleFreq:%d",
              DirName(attr->direct), static_cast<int>(attr->direct), TypeName(attr->type), static_cast<int>(attr->type),
              static_cast<int>(attr->channel), static_cast<int>(attr->channels), static_cast<int>(attr->channels),
              static_cast<int>(attr->sampleFreq));
    // Sources are reset and both queues emptied before the ports are switched on, so that frames
    // left from an earlier session are gone by the time the ports are in use.
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    if (peers.aoResetDevSrc != nullptr) {
        peers.aoResetDevSrc(IAE_SUBMIX_OUT_PORT_L);
        peers.aoResetDevSrc(IAE_SUBMIX_OUT_PORT_R);
    }
    ClearQueue(Q_ANDROID_SUBMIX_L_F);
    ClearQueue(Q_ANDROID_SUBMIX_R_F);
    SetSubmixPorts(1u);
    return s;
}

IAEStream *OpenHdmiHal(const IAEStreamAttr *attr)
{
    IAEStream *s = PlatformRecord(attr);
    if (s == nullptr) {
        return nullptr;
    }
    IAE_SLOGI("OpenHdmiHal stream direct: %s:%d, type: %s:%d, streamId: %d, channel:%d, channels:%d,         "
              "sampleFreq:%d",
              DirName(attr->direct), static_cast<int>(attr->direct), TypeName(attr->type), static_cast<int>(attr->type),
              static_cast<int>(attr->channel), static_cast<int>(attr->channel), static_cast<int>(attr->channels),
              static_cast<int>(attr->sampleFreq));
    // Drops input frames queued before this open, so that the new stream does not begin with old
    // sound.
    ClearQueue(Q_ANDR_HDMI_IN_F);
    return s;
}

IAEStream *IAESendOpenRtcpMsg(const IAEStreamAttr *attr)
{
    IAE_SLOGI("[%s]rtcp stream, direct:%s type:%s track:0x%x", __FUNCTION__, DirName(attr->direct), TypeName(attr->type),
              attr->track);
    // The record is found through the in-use rtp stream of the opposite direction with the same
    // track. That rtp stream must therefore be open first: an rtcp send stream for track 0x10
    // needs an rtp receive stream on track 0x10.
    IAEStream *s = IAEGetRtcpStream(attr->direct, attr->track);
    if (s == nullptr) {
        IAE_SLOGE("[%s]request rtcp stream by [direct:%s type:%s track:0x%x] failed", __FUNCTION__,
                  DirName(attr->direct), TypeName(attr->type), attr->track);
        return nullptr;
    }
    IAEStreamInit(s, attr);
    return s;
}

// Picks the open operation by type. Type and direction are checked first because the operations
// use them as table indices and to choose between send and receive messages.
IAEStream *IAEStreamDoOpen(const IAEStreamAttr *attr)
{
    if (attr->type >= IAE_STREAM_TYPE_NUM || attr->direct >= IAE_STREAM_DIRECT_NUM) {
        IAE_SLOGE("IAEStreamDoOpen invalid param, direct: %s:%d, type: %s:%d, track: 0x%x", DirName(attr->direct),
                  static_cast<int>(attr->direct), TypeName(attr->type), static_cast<int>(attr->type), attr->track);
        return nullptr;
    }
    IAEStream *s = nullptr;
    switch (attr->type) {
        case IAE_STREAM_RTP: s = IAESendOpenCodecMsg(attr); break;
        case IAE_STREAM_ANDROID: s = OpenPrimHal(attr); break;
        case IAE_STREAM_RTCP: s = IAESendOpenRtcpMsg(attr); break;
        case IAE_STREAM_SUBMIX: s = OpenSubmixHal(attr); break;
        case IAE_STREAM_HDMI: s = OpenHdmiHal(attr); break;
        default: return nullptr; // raw and vad have no open operation
    }
    IAE_SLOGI("[%s]IAEStreamDoOpen stream", __FUNCTION__);
    return s;
}

// Stop sending: the switch marks [snd][type][channel] closed and answers.
void IAEStopSendStream(const IAEStream *s)
{
    // Receive streams are not fed by the switch's sending side, so for them there is nothing to
    // stop.
    if (s->attr.direct != IAE_STREAM_SND) {
        return;
    }
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDMCTRL;
    msg.uwMsgID = AUD_MSG_STOP_SEND_STREAM;
    msg.sdwParam1 = static_cast<intptr_t>(s->channel);
    msg.sdwParam2 = static_cast<int32_t>(s->attr.type);
    TagMsgBlock *reply = nullptr;
    // This blocks until the switch has handled the request in AudSwhStopSendStream or the call
    // fails. The closed flag is thus set on the switch's own thread, between its hand-overs of
    // data. The result is logged and not returned, so a close goes on either way.
    const uint32_t ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDSWH, &msg, &reply, 0u);
    IAE_SLOGI("Stop Send Stream[type:%s  channel:%d] AudioTransferSynMsg ret:0x%x", TypeName(s->attr.type),
              static_cast<int>(s->channel), ret);
    // The reply block belongs to this function once it arrives, and it may be absent when the
    // transfer fails.
    if (reply != nullptr) {
        (void)OsMsgSynRespFree(reply);
    }
}

// Takes an rtp stream down from the outside in: site information, sending, capabilities of a
// receive stream, hold, codec, and last the channel that the earlier steps still name. A failed
// step does not end the sequence, so the later resources are still released.
int32_t IAESendCloseCodecMsg(IAEStream *s)
{
    const uint32_t direct = s->attr.direct;
    const uint32_t channel = s->channel;
    uint32_t ret = SendSiteStreamInfo(direct, 0u, s->attr.track, channel);
    if (ret != 0u) {
        IAE_SLOGE("codec stream info update failed: %d", static_cast<int>(ret));
    }
    IAEStopSendStream(s);
    if (direct == IAE_STREAM_RCV) {
        // Only the receive direction has these two capability entries to delete. Their failures
        // are logged and do not change the result of the close.
        for (uint16_t id : {static_cast<uint16_t>(AUD_MSG_DEL_DEC_CAP), static_cast<uint16_t>(AUD_MSG_DEL_CODEC_CAP)}) {
            ret = SendToAudmCtrl(id, 0u, static_cast<intptr_t>(channel), 0);
            if (ret != 0u) {
                IAE_SLOGE("[%s]err: %d for channel: %d  msgId:%d", "AudDelDecCap", static_cast<int>(ret),
                          static_cast<int>(channel), static_cast<int>(id));
            }
        }
    }
    const uint32_t hold = SendToAudmCtrl(HoldId(direct), 0u, static_cast<intptr_t>(channel), 1);
    IAE_SLOGI("[%s]stop codec: %d for channel: %d", __FUNCTION__, static_cast<int>(hold), static_cast<int>(channel));
    const uint32_t codec = SendToAudmCtrl(
        static_cast<uint16_t>(direct == IAE_STREAM_SND ? AUD_MSG_DEL_SEND_CODEC : AUD_MSG_DEL_RCV_CODEC), 0u,
        static_cast<intptr_t>(channel), 0);
    IAE_SLOGI("[%s]delete codec: %d", __FUNCTION__, static_cast<int>(codec));
    const uint32_t chn = SendToAudmCtrl(
        static_cast<uint16_t>(direct == IAE_STREAM_SND ? AUD_MSG_DEL_SEND_CHANNEL : AUD_MSG_DEL_RCV_CHANNEL), 0u,
        static_cast<intptr_t>(channel), 0);
    IAE_SLOGI("[%s]delete codec channel: %d, close result: %d", __FUNCTION__, static_cast<int>(channel),
              static_cast<int>(chn));
    // Just the last three steps decide the result: hold 0, codec 5 and channel 0 give -1, while a
    // failed site information message alone still gives 0.
    return hold != 0u || codec != 0u || chn != 0u ? -1 : 0;
}

// Does the part of a close that depends on the type. Rtp and rtcp streams are not marked closed
// here; IAEStreamDoClose does it for them afterwards.
int32_t CloseByType(IAEStream *s)
{
    switch (s->attr.type) {
        case IAE_STREAM_RTP: return IAESendCloseCodecMsg(s);
        case IAE_STREAM_ANDROID:
        case IAE_STREAM_HDMI:
            MarkClosed(s);
            IAE_SLOGI("android close, type:%d direct:%d  streamId:%d init:%d", static_cast<int>(s->attr.type),
                      static_cast<int>(s->attr.direct), static_cast<int>(s->streamIndex),
                      static_cast<int>(s->inUse.load()));
            return 0;
        case IAE_STREAM_RTCP: IAEStopSendStream(s); return 0;
        case IAE_STREAM_SUBMIX:
            // The ports go off before the record is marked closed, the reverse of the open, where
            // the record is set up before the ports go on.
            SetSubmixPorts(0u);
            MarkClosed(s);
            IAE_SLOGI("Submix close, type:%d direct:%d  streamId:%d init:%d", static_cast<int>(s->attr.type),
                      static_cast<int>(s->attr.direct), static_cast<int>(s->streamIndex),
                      static_cast<int>(s->inUse.load()));
            return 0;
        default: return -1;
    }
}

uint32_t Answer(TagMsgBlock *osMsg, const void *data, uint32_t len)
{
    return OsMsgSynSendResp(osMsg, data, len);
}

// Runs the open and sends its answer. The caller is blocked until that answer, so each failure
// path here answers too, with empty data that the caller turns into a null handle.
int32_t IAEStreamOpenPro(TagMsgBlock *osMsg, const AudSerMsg *msg)
{
    const auto *attr = static_cast<const IAEStreamAttr *>(AudSerMsgGetData(msg, sizeof(IAEStreamAttr)));
    if (attr == nullptr) {
        IAE_SLOGE("[%s]IAEStreamOpenPro attr null", __FUNCTION__);
        const uint32_t r = Answer(osMsg, nullptr, 0u);
        IAE_SLOGE("IAEStreamOpenPro resp for null stream: %d", static_cast<int>(r));
        return -1;
    }
    // From here on only the copy is read, also by the log lines after the answer, when the caller
    // has been released and may already have reused its attributes.
    IAEStreamAttr local;
    memcpy(&local, attr, sizeof(local));
    IAE_SLOGI("[%s]open stream[type:%s direct:%s track:0x%x] pro start", __FUNCTION__, TypeName(local.type),
              DirName(local.direct), local.track);
    IAEStream *s = IAEStreamDoOpen(&local);
    if (s == nullptr) {
        IAE_SLOGE("resp for open stream[type:%s direct:%s track:0x%x] pro, stream is null", TypeName(local.type),
                  DirName(local.direct), local.track);
        // An empty answer at once: the caller's result is the same null, without waiting out the
        // request's time-out.
        (void)Answer(osMsg, nullptr, 0u);
        return -1;
    }
    // The answer's data is the pointer value itself, 8 bytes on a 64-bit build. The caller accepts
    // no other length.
    const uint32_t r = Answer(osMsg, &s, static_cast<uint32_t>(sizeof(s)));
    // If the answer could not be delivered, nobody holds the handle and nobody would close the
    // stream, so it is closed at once.
    if (r != 0u) {
        IAE_SLOGE("resp for open stream[type:%s direct:%s track:0x%x] pro, ret: 0x%x", TypeName(local.type),
                  DirName(local.direct), local.track, r);
        (void)IAEStreamDoClose(s);
    }
    IAE_SLOGI("IAEStreamOpenPro stream[type:%s direct:%s track:0x%x] pro, ret: 0x%x", TypeName(local.type),
              DirName(local.direct), local.track, r);
    return static_cast<int32_t>(r);
}

// Closes the stream whose handle came with the request. A refused handle also returns 0: the
// refusal is answered and logged, and the caller has no result to read.
int32_t IAEStreamClosePro(TagMsgBlock *osMsg, const AudSerMsg *msg)
{
    // The handle travels as the request's data: a full pointer does not fit a plain parameter.
    IAEStream *s = nullptr;
    const void *data = AudSerMsgGetData(msg, sizeof(s));
    if (data != nullptr) {
        // The data is the caller's pointer variable, so one copy yields the handle. Missing data
        // leaves s null, which is refused below.
        memcpy(&s, data, sizeof(s));
    }
    if (s == nullptr || !IAEIsStreamRecord(s)) {
        // Only the records of the table are streams: any other address is refused like null.
        const uint32_t r = Answer(osMsg, nullptr, 0u);
        IAE_SLOGE("[%s]IAEStreamClosePro resp for null stream: %d", __FUNCTION__, static_cast<int>(r));
        return 0;
    }
    IAE_SLOGI("[%s]close stream[type:%s direct:%s port:0x%x channel:%d] pro start", __FUNCTION__,
              TypeName(s->attr.type), DirName(s->attr.direct), s->attr.track, static_cast<int>(s->channel));
    // Kept for the final log, because IAEStreamDoClose sets the attributes to zero.
    const uint32_t type = s->attr.type, direct = s->attr.direct, track = s->attr.track, channel = s->channel;
    (void)IAEStreamDoClose(s);
    // Answered after the close has finished, so that when IAEStreamClose gets this answer the
    // record is already marked closed.
    const uint32_t r = Answer(osMsg, nullptr, 0u);
    IAE_SLOGI("[%s]close stream[type:%s direct:%s port:0x%x channel:%d] pro end, respRet:0x%x", __FUNCTION__,
              TypeName(type), DirName(direct), track, static_cast<int>(channel), r);
    return 0;
}

}  // namespace

// The common end of each stream on the engine manager. Besides the close request, it also undoes
// an open that failed halfway or whose answer could not be delivered.
int32_t IAEStreamDoClose(IAEStream *s)
{
    const uint32_t type = s->attr.type, direct = s->attr.direct, track = s->attr.track;
    IAE_SLOGI("IAEStreamDoClose do close stream[type:%s:%d direct:%s:%d track:0x%x] start", TypeName(type),
              static_cast<int>(type), DirName(direct), static_cast<int>(direct), track);
    // Must come before the attributes are cleared: the operation reads type, direction and track
    // from the record.
    const int32_t ret = CloseByType(s);
    IAE_SLOGI("[%s]IAEStreamDoClose do close stream[type:%s:%d direct:%s:%d track:0x%x] end, ret:0x%x", __FUNCTION__,
              TypeName(type), static_cast<int>(type), DirName(direct), static_cast<int>(direct), track,
              static_cast<uint32_t>(ret));
    // Done whatever CloseByType returned, so a failed step does not keep the record in use. For
    // platform, HDMI and submix streams it repeats the same values.
    MarkClosed(s);
    // Zero attributes read as type 0, the raw type, which has no close operation. A second close
    // of an rtp record therefore ends in the default case with -1 and sends no further delete
    // messages for a channel that may belong to another stream by then.
    memset(&s->attr, 0, sizeof(s->attr));
    return ret;
}

// Parses the block and chooses the operation by sub id. Both operations finish their work on this
// thread before they answer, so opens and closes run one after the other.
extern "C" int32_t IAEStreamMsgPro(TagMsgBlock *osMsg)
{
    AudSerMsg msg = {};
    if (osMsg == nullptr || AudSerParseOsMsgBlockSafety(osMsg, &msg) != 0u) {
        return -1;
    }
    IAE_SLOGI("[%s]IAEStreamMsgPro enter, sub msg: %d, arg1: 0x%" PRIxPTR ", arg2: %d", __FUNCTION__,
              static_cast<int>(msg.uwSubMsgID), static_cast<uintptr_t>(msg.sdwParam1), static_cast<int>(msg.sdwParam2));
    switch (msg.uwSubMsgID) {
        case IAE_MSG_IAE_STREAM_OPEN: return IAEStreamOpenPro(osMsg, &msg);
        case IAE_MSG_IAE_STREAM_CLOSE: return IAEStreamClosePro(osMsg, &msg);
        default:
            IAE_SLOGE("[%s]IAEStreamMsgPro unmatched sub msg: %d", __FUNCTION__, static_cast<int>(msg.uwSubMsgID));
            return -1;
    }
}

extern "C" uint32_t AudSwhStopSendStream(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("pstMsg");
        return 1u;
    }
    const auto channel = static_cast<uint32_t>(msg->sdwParam1);
    const auto type = static_cast<uint32_t>(msg->sdwParam2);
    // Type and channel come straight from the message. A negative channel such as -1 becomes
    // 0xFFFFFFFF in the cast, is out of range, and gives a null record and result 1.
    IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, type, channel);
    if (s == nullptr) {
        IAE_SLOGE("Stop Send Stream[type:%s channel:%d] failed", TypeName(type), static_cast<int>(channel));
        return 1u;
    }
    // Only closed changes here. The record stays in use until the engine manager finishes the
    // close with MarkClosed.
    s->closed.store(1u, std::memory_order_release);
    IAE_SLOGI("Stop Send Stream[type:%s channel:%d] success", TypeName(type), static_cast<int>(channel));
    return 0u;
}

// Pauses or resumes sending on one rtp channel, without touching the codec or the record's inUse
// flag. The stream can thus be stopped and started many times between open and close.
extern "C" uint32_t IAEStopSendRtpStream(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("pstMsg");
        return 1u;
    }
    const auto channel = static_cast<uint32_t>(msg->sdwParam1);
    // This lookup also bounds the channel to 0..39 before it is added to Q_IAE_ENCODE_0 below, so
    // that no queue outside that run is cleared.
    IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, channel);
    if (s == nullptr) {
        IAE_SLOGE("Stop Send Stream[type:%s channel:%d] failed", TypeName(IAE_STREAM_RTP), static_cast<int>(channel));
        return 1u;
    }
    uint32_t count = 0u;
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr != nullptr) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        // The count is taken before the clear and serves the log alone. The queue is emptied on a
        // start as well as on a stop, so a resumed stream does not send packets encoded before the
        // pause.
        count = AcmQueGetNodeNum(mgr, Q_IAE_ENCODE_0 + channel, &err);
        (void)AcmQueClear(mgr, Q_IAE_ENCODE_0 + channel, __FILE__, __LINE__);
    }
    // The message carries a start flag, the opposite of the stored one: param2 0 stores closed 1,
    // and any other value stores closed 0.
    const uint32_t closed = msg->sdwParam2 == 0 ? 1u : 0u;
    s->closed.store(closed, std::memory_order_release);
    IAE_SLOGI("Stop[%u] Send Stream[type:rtp channel:%d] success, clear queCache:%u", closed, static_cast<int>(channel),
              count);
    return 0u;
}

// Releases codec streams by walking the codec channels rather than the stream table, so it does
// not depend on what the records hold. The messages follow the order of IAESendCloseCodecMsg, and
// their failures are logged while the walk goes on.
extern "C" int32_t IAEReleaseAllCodecStream(void)
{
    IAE_SLOGI("Release AllCodecStream enter");
    for (uint32_t direct : {IAE_STREAM_RCV, IAE_STREAM_SND}) {
        for (uint32_t ch = 0; ch < IAE_STREAM_CHANNEL_NUM; ++ch) {
            uint32_t port = 0u, codecChannel = 0u;
            // Here 0 means that the channel has no codec stream in this direction, not success.
            // Otherwise port and codecChannel have been filled in for the site information
            // message.
            if (AudsGetCodecStreamPortInfo(ch, direct, &port, &codecChannel) == 0u) {
                continue;
            }
            const bool rcv = direct == IAE_STREAM_RCV;
            uint32_t r = SendSiteStreamInfo(direct, 0u, port, codecChannel);
            IAE_SLOGI("codec stream info delete direct[%s] codecPort[%x] channel[%d]: ret[%d]", DirName(direct), port,
                      static_cast<int>(codecChannel), static_cast<int>(r));
            r = SendToAudmCtrl(HoldId(direct), 0u, static_cast<intptr_t>(ch), 1);
            IAE_SLOGI("stop codec: ret[%d] for direct[%s] channel[%d]", static_cast<int>(r), DirName(direct),
                      static_cast<int>(ch));
            r = SendToAudmCtrl(static_cast<uint16_t>(rcv ? AUD_MSG_DEL_RCV_CODEC : AUD_MSG_DEL_SEND_CODEC), 0u,
                               static_cast<intptr_t>(ch), 0);
            IAE_SLOGI("delete codec: ret[%d] for direct[%d] channel[%d]", static_cast<int>(r), static_cast<int>(direct),
                      static_cast<int>(ch));
            r = SendToAudmCtrl(static_cast<uint16_t>(rcv ? AUD_MSG_DEL_RCV_CHANNEL : AUD_MSG_DEL_SEND_CHANNEL), 0u,
                               static_cast<intptr_t>(ch), 0);
            IAE_SLOGI("delete codec channel: ret[%d] for direct[%s] channel[%d]", static_cast<int>(r), DirName(direct),
                      static_cast<int>(ch));
        }
    }
    // Marks all 2 x 7 x 40 = 560 records closed, those of the platform, submix and HDMI types
    // included. The attributes are left as they are, and the indices stay within the table, so
    // each lookup gives a record.
    for (uint32_t d = 0; d < IAE_STREAM_DIRECT_NUM; ++d) {
        for (uint32_t t = 0; t < IAE_STREAM_TYPE_NUM; ++t) {
            for (uint32_t c = 0; c < IAE_STREAM_CHANNEL_NUM; ++c) {
                MarkClosed(IAEStreamRecord(d, t, c));
            }
        }
    }
    IAE_SLOGI("Release AllCodecStream end");
    return 0;
}

// ---- The caller's side --------------------------------------------------------------------------

extern "C" IAEStream *IAEStreamOpen(const IAEStreamAttr *attr)
{
    if (attr == nullptr) {
        IAE_LOGE("[%s]IAEStreamOpen null attr", __FUNCTION__);
        return nullptr;
    }
    IAE_LOGI("[%s]open stream [type:%s:%d direct:%s:%d track:0x%x] start", __FUNCTION__, TypeName(attr->type),
             static_cast<int>(attr->type), DirName(attr->direct), static_cast<int>(attr->direct), attr->track);
    // A failed wait is logged and the request is sent all the same; the result of the transfer
    // then decides.
    if (IAEWaitForReady() == 0u) {
        IAE_LOGE("IAEStreamOpen wait for ready failed");
    }
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_API;
    msg.uwMsgID = AUD_MSG_IAE_STREAM;
    msg.uwSubMsgID = IAE_MSG_IAE_STREAM_OPEN;
    // The address of the caller's own structure is sent with its size. It must stay valid until
    // the transfer returns, which it does because the caller is blocked in this function.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(attr);
    msg.sdwParam2 = static_cast<int32_t>(sizeof(IAEStreamAttr));
    TagMsgBlock *reply = nullptr;
    const uint32_t ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDMCTRL, &msg, &reply, 1u);
    IAEStream *handle = nullptr;
    // The answer carries the handle as a full pointer; it must name a record of the table.
    if (ret == 0u && reply != nullptr && reply->data != nullptr && reply->dataLen == sizeof(handle)) {
        memcpy(&handle, reply->data, sizeof(handle));
        if (!IAEIsStreamRecord(handle)) {
            handle = nullptr;
        }
    }
    if (reply != nullptr) {
        (void)OsMsgSynRespFree(reply);
    }
    IAE_LOGI("open stream [type:%s:%d direct:%s:%d track:0x%x] end, ret:0x%x", TypeName(attr->type),
             static_cast<int>(attr->type), DirName(attr->direct), static_cast<int>(attr->direct), attr->track, ret);
    // For other softType values the answered handle is returned as it is, null included. The
    // lookups below apply to kSoftTypeCorrect alone.
    if (static_cast<uint32_t>(AudmGetXmlCfg()->softType) != kSoftTypeCorrect) {
        return handle;
    }
    if (handle == nullptr) {
        IAE_LOGE("null point, return");
        return nullptr;
    }
    if (attr->type == IAE_STREAM_RTP) {
        if (attr->direct >= IAE_STREAM_DIRECT_NUM) {
            IAE_LOGE("invalid streamDirect: %d, track:0x%x", static_cast<int>(attr->direct), attr->track);
            return handle;
        }
        // Looks through channels 1 to 38 for the first in-use rtp record with this track and
        // prefers it to the answered one. If records 3 and 5 both hold track 0x10 and the answer
        // named 5, the loop stops at 3 and 3 is returned. With no match the answered handle stays.
        for (uint32_t n = 1u; n < IAE_STREAM_CHANNEL_NUM - 1u; ++n) {
            IAEStream *s = IAEStreamRecord(attr->direct, IAE_STREAM_RTP, n);
            if (s->inUse.load(std::memory_order_acquire) != 0u && s->attr.track == attr->track) {
                if (s != handle) {
                    IAE_LOGI("correct rtp stream, dir:%d port:0x%x stream addr:%p->%p", static_cast<int>(attr->direct),
                             attr->track, static_cast<void *>(handle), static_cast<void *>(s));
                    handle = s;
                }
                break;
            }
        }
    } else if (attr->type == IAE_STREAM_RTCP) {
        // The rtcp record follows from its rtp partner, so the pairing is looked up again here. A
        // null result keeps the answered handle.
        IAEStream *s = IAEGetRtcpStream(attr->direct, attr->track);
        if (s != nullptr && s != handle) {
            IAE_LOGI("correct rtcp stream, dir:%d port:0x%x stream addr:%p->%p", static_cast<int>(attr->direct),
                     attr->track, static_cast<void *>(handle), static_cast<void *>(s));
            handle = s;
        }
    }
    return handle;
}

extern "C" void IAEStreamClose(IAEStream *stream)
{
    if (stream == nullptr) {
        IAE_LOGE("IAEStreamClose null stream");
        return;
    }
    // Compares the address alone, so a pointer from outside the table is refused before any of its
    // fields is read.
    if (!IAEIsStreamRecord(stream)) {
        IAE_LOGE("IAEStreamClose invalid stream %p", static_cast<void *>(stream));
        return;
    }
    // Copied before the request, since the engine manager clears the attributes while closing and
    // the last log line still needs them.
    const uint32_t type = stream->attr.type, direct = stream->attr.direct, track = stream->attr.track,
                   channel = stream->channel;
    IAE_LOGI("[%s]close stream[type:%s:%d direct:%s:%d port:0x%x channel:%d] start", __FUNCTION__, TypeName(type),
             static_cast<int>(type), DirName(direct), static_cast<int>(direct), track, static_cast<int>(channel));
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_API;
    msg.uwMsgID = AUD_MSG_IAE_STREAM;
    msg.uwSubMsgID = IAE_MSG_IAE_STREAM_CLOSE;
    // The handle as the request's data (sizeof(void *) bytes): the plain parameters are 32 bits.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(&stream);
    // The size is that of the pointer, not of the record, and matches what IAEStreamClosePro asks
    // for. The data is this function's own parameter, which lives until the blocking transfer
    // returns.
    msg.sdwParam2 = static_cast<int32_t>(sizeof(stream));
    TagMsgBlock *reply = nullptr;
    // The outcome is only logged, as the function returns nothing. After a successful transfer the
    // handle should be dropped: its record is free for the next open.
    const uint32_t ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDMCTRL, &msg, &reply, 1u);
    IAE_LOGI("close stream[type:%s:%d direct:%s:%d track:0x%x channel:%d] end, ret:0x%x", TypeName(type),
             static_cast<int>(type), DirName(direct), static_cast<int>(direct), track, static_cast<int>(channel), ret);
    if (reply != nullptr) {
        (void)OsMsgSynRespFree(reply);
    }
}
