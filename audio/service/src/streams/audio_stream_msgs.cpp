// The control task's requests about streams: channels, codecs, queues, start and stop, the
// projection code, and the codec, parameter and statistics queries answered from the engine's
// channel reports.
#include <cstring>

#include "audio_stream.h"

namespace {

// Each row is a message number, a usage and a direction. Direction 1 is out (encoder reports) and
// 0 is in (decoder reports). The 2 in rows 153 and 154 fits either direction, and QueActivate
// resolves it by trying both. AudGetMsgStreamInfo takes the first row that matches, so a message
// number must stay unique.
const AudMsgStreamInfo kStreamInfo[] = {
    {146u, 0u, 1u}, {149u, 0u, 0u}, {150u, 0u, 1u}, {151u, 0u, 0u}, {148u, 0u, 0u},
    {147u, 0u, 1u}, {152u, 0u, 0u}, {155u, 0u, 0u}, {153u, 0u, 2u}, {154u, 0u, 2u},
    {156u, 0u, 1u}, {157u, 0u, 0u}, {75u, 0u, 1u},  {76u, 0u, 0u},
};

// The latest engine reports, kept so that queries are answered from memory. In an encoder or
// decoder row the word at offset 4 is the port and the word at offset 12 the protocol. Rows are
// zero until a report or AudioSetCodecReportInfo fills them.
struct Stash {
    // Guards the report arrays and the writes of the projection code. It is not recursive, so a
    // function that holds it must not call another one here that takes it.
    std::mutex mu;
    uint8_t enc[AUD_STREAM_CHANNELS][AUD_ENC_REPORT_LEN] = {};
    uint8_t dec[AUD_STREAM_CHANNELS][AUD_DEC_REPORT_LEN] = {};
    uint8_t stats[AUD_STATISTICS_LEN] = {};
    char projection[AUD_PROJECTION_CODE_LEN] = {0};
};

// The stash is built on the first call, which C++ makes thread-safe for a function's static. It is
// never deleted, so a thread still running while the process exits does not find it destroyed.
Stash &S()
{
    static Stash *s = new Stash;
    return *s;
}

// Copies the bytes because a report field or message block need not be aligned for a 32-bit read.
// The word is in the machine's own byte order.
uint32_t Word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void PutWord(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, sizeof(v));
}

// The block the bus carried with the message, or null with len 0.
const uint8_t *Block(const TagMsgBlock *msg, uint32_t *len)
{
    // A null message, a null data pointer and a zero length all give the same result, so callers
    // can test the pointer alone before comparing len with the size they need.
    if (msg == nullptr || msg->data == nullptr || msg->dataLen == 0u) {
        *len = 0;
        return nullptr;
    }
    *len = msg->dataLen;
    // This points into the message itself, not a copy, so it is good only as long as the message's
    // data is.
    return static_cast<const uint8_t *>(msg->data);
}

// True only for a message that parsed. The fields are zeroed before anything can fail, so a null
// message leaves them at zero. AudMsgProQueDestroy counts on this when it logs the message number
// after a failed parse.
bool Parse(TagMsgBlock *msg, AudSerMsg *m)
{
    memset(m, 0, sizeof(*m));
    return msg != nullptr && AudSerParseOsMsgBlock(msg, m) == 0u;
}

// Ports and queue ids use all 32 bits but travel in signed parameters. The cast keeps the bits, so
// 0x80000001 comes back unchanged rather than as a negative number.
uint32_t P1(const AudSerMsg &m)
{
    return static_cast<uint32_t>(m.sdwParam1);
}

uint32_t P2(const AudSerMsg &m)
{
    return static_cast<uint32_t>(m.sdwParam2);
}

// A null message gives 1 without a send. Callers treat any value other than 0 as an answer that
// did not go out.
uint32_t Resp(TagMsgBlock *msg, const void *data, uint32_t len)
{
    return msg != nullptr ? OsMsgSynSendResp(msg, data, len) : 1u;
}

uint32_t RespWord(TagMsgBlock *msg, uint32_t v)
{
    return Resp(msg, &v, sizeof(v));
}

// The channel whose record holds the port, first match from channel 0; -1 without one.
int32_t FindChannel(bool enc, uint32_t portId)
{
    // The caller must hold S().mu. The lock is not taken here because ReportSlice and
    // AudSwhQueryCodecInfo go on to read the row that was found, and it must not be replaced
    // between the search and the copy.
    for (uint32_t c = 0; c < AUD_STREAM_CHANNELS; ++c) {
        const uint8_t *r = enc ? S().enc[c] : S().dec[c];
        if (Word(r + 4) == portId) {
            return static_cast<int32_t>(c);
        }
    }
    return -1;
}

// A report slice for a parameter or statistics query: false leaves out as it was.
bool ReportSlice(bool enc, uint32_t portId, uint32_t from, uint32_t len, bool translate, uint8_t *out,
                 int32_t *channel)
{
    // Held from the search to the copy, so the slice comes from one report and never from halves
    // of two.
    std::lock_guard<std::mutex> lock(S().mu);
    const int32_t c = FindChannel(enc, portId);
    *channel = c < 0 ? -1 : c;
    // Channel 0 is refused just as no match is, in line with AudioSetCodecReportInfo, which
    // accepts channels from 1 up. The caller's log can still tell the two apart, because *channel
    // is 0 in one case and -1 in the other.
    if (c < 1) {
        return false;
    }
    uint8_t *r = enc ? S().enc[c] : S().dec[c];
    if (translate) {
        // The translated protocol goes back into the stored row, not only into the answer. A later
        // AudSwhQueryCodecInfo for the port therefore returns the translated value until a new
        // report or AudioSetCodecReportInfo overwrites it.
        uint32_t protocol = Word(r + 12);
        (enc ? AudEncProtocolTrans : AudDecProtocolTrans)(portId, &protocol);
        PutWord(r + 12, protocol);
    }
    // There is no bounds check: from + len must stay inside the row for the chosen direction, and
    // out must have room for len bytes. The callers pass fixed pairs.
    memcpy(out, r + from, len);
    return true;
}

// The common body of the four parameter and statistics queries. Every path ends in Resp with len
// bytes, so a bad message, an invalid port or a port without a report still gets an answer made of
// zeros or the defaults below.
void QueryParam(TagMsgBlock *msg, bool enc, uint32_t from, uint32_t len, bool translate, const char *respFail)
{
    // One buffer serves all four queries, so the len of a query must not exceed AUD_RCV_STATS_LEN.
    uint8_t answer[AUD_RCV_STATS_LEN];
    memset(answer, 0, sizeof(answer));
    // Defaults for the decoder parameter query only. ReportSlice leaves the buffer alone when it
    // finds nothing, so they survive into the answer. The slice starts at report offset 12, so
    // answer offsets 8 and 12 stand for report offsets 20 and 24.
    if (!enc && translate) {
        PutWord(answer + 8, 129u);
        PutWord(answer + 12, 7u);
    }
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        if (!enc) {
            AUD_LOGE("parseRet msg fail.");
        }
    } else if (!AudStreamPortValid(P1(m))) {
        AUD_LOGE(enc ? "query encodec info failed, invalid portId[0x%x]" : "query decodec info failed, invalid "
                                                                           "portId[0x%x]",
                 P1(m));
    } else {
        int32_t channel = -1;
        // A port without a report is logged but is not an error for the sender, who receives the
        // buffer as prepared above.
        if (!ReportSlice(enc, P1(m), from, len, translate, answer, &channel)) {
            if (enc) {
                AUD_TRACE(0u, "[%s] enc report status querying, no match channel[%d] for portId[0x%x]",
                          "AudSwhRespEncReportParam", static_cast<int>(channel), P1(m));
            } else {
                AUD_LOGE("dec report status querying, no match channel[%d] for portId[0x%x]",
                         static_cast<int>(channel), P1(m));
            }
        }
    }
    const uint32_t ret = Resp(msg, answer, len);
    if (ret != 0u) {
        AUD_LOGE(respFail, ret);
    }
}

// Answers with the codec part of a port's report. As in QueryParam, the answer goes out on every
// path and is all zeros when the message did not parse, the port is invalid or no report matches.
void QueryCodec(TagMsgBlock *msg, uint32_t direct)
{
    uint8_t answer[AUD_CODEC_QUERY_LEN];
    memset(answer, 0, sizeof(answer));
    AudSerMsg m;
    // Declared outside the branch because the log after the send also prints it. It stays 0 when
    // the message did not parse.
    uint32_t port = 0;
    if (Parse(msg, &m)) {
        port = P1(m);
        if (!AudStreamPortValid(port)) {
            AUD_LOGE(direct == 1u ? "query encodec info failed, invalid portId[0x%x]"
                                  : "query decodec info failed, invalid portId[0x%x]",
                     port);
        } else {
            AudSwhQueryCodecInfo(direct, port, answer);
        }
    }
    const uint32_t ret = Resp(msg, answer, sizeof(answer));
    if (ret != 0u) {
        AUD_LOGE(direct == 1u ? "query encodec info failed [portId:0x%x], msg resp failed, ret:0x%X"
                              : "query decodec info failed [portId:0x%x], msg resp failed, ret:0x%X",
                 port, ret);
    }
}

// Any start value other than 0 starts the task and 0 stops it. The task's own result is handed
// back, with 0 for success.
uint32_t ControlStream(AudioStreamTask *t, uint32_t start)
{
    uint32_t ret;
    if (start != 0u) {
        ret = AudioStreamTaskStart(t);
        AUD_TRACE(2u, "[%s] streamtask start control, ret:%d", "AudMsgProStreamTask", static_cast<int>(ret));
    } else {
        ret = AudioStreamTaskStop(t);
        AUD_TRACE(2u, "[%s] streamtask stop control, ret:%d", "AudMsgProStreamTask", static_cast<int>(ret));
    }
    return ret;
}

// Switches the stream that owns a given queue on or off. The answer is AUD_STREAM_ERR_CMD for a
// message number not in the table, AUD_STREAM_ERR_ARG when no stream holds the queue, and
// otherwise the result of the control call. A message that does not parse gets no answer.
void QueActivate(TagMsgBlock *msg, uint8_t on)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        return;
    }
    const uint32_t queId = P1(m);
    const uint32_t port = P2(m);
    const uint32_t queType = m.uwSubMsgID;
    uint32_t result = AUD_STREAM_ERR_CMD;
    AudMsgStreamInfo info;
    if (AudGetMsgStreamInfo(m.uwMsgID, &info)) {
        result = AUD_STREAM_ERR_ARG;
        bool matched = false;
        // Tries direction 0, then 1, skipping the one the message rules out, and stops at the
        // first match, so at most one stream is switched. Example: message 153 names a queue held
        // by the out stream. At d = 0 the in stream is missing or has another queue and is passed
        // over, and d = 1 matches.
        for (uint32_t d = 0; d < AUD_STREAM_DIRECTS && !matched; ++d) {
            if (info.direct != 2u && info.direct != d) {
                continue;
            }
            AudioStreamTask *t = AudioGetSpeficTypeStreamTask(info.usage, d, port, queType);
            if (t == nullptr) {
                AUD_LOGE("activate msg[%u], get streamtask[usage:%s direct:%s portId:0x%x queType:%s] failed",
                         m.uwMsgID, AudGetStreamUsageName(info.usage), AudSerGetStreamDirectName(d), port,
                         AudGetQueTypeName(queType));
                continue;
            }
            // The port and type alone are not enough: the stream must hold this very queue, or a
            // request about a queue since replaced would switch the stream's new one.
            if (!AudioCheckStreamTaskWithQue(t, queId)) {
                continue;
            }
            // Set before the control call, so a failed call still ends the search and its own
            // error code is answered instead of AUD_STREAM_ERR_ARG.
            matched = true;
            uint8_t value = on;
            result = AudioStreamTaskCtrl(t, 2u, &value);
            if (result != 0u) {
                AUD_LOGE("activate msg[%u], activate[%u] streamtask[usage:%s direct:%s portId:0x%x queType:%s] "
                         "queid[0x%x] failed",
                         m.uwMsgID, on, AudGetStreamUsageName(info.usage), AudSerGetStreamDirectName(d), port,
                         AudGetQueTypeName(queType), queId);
            }
        }
        if (!matched) {
            AUD_LOGE("activate msg[%u], activate[%u] streamtask[usage:%s portId:0x%x queType:%s] queid[0x%x] not match",
                     m.uwMsgID, on, AudGetStreamUsageName(info.usage), port, AudGetQueTypeName(queType), queId);
            result = AUD_STREAM_ERR_ARG;
        }
    }
    const uint32_t respRet = RespWord(msg, result);
    AUD_LOGI("activate[%u] portId:%#x, ret:0x%x, respRet:0x%x", on, port, result, respRet);
}

}  // namespace

// Looks up the usage and direction that a message number implies. On false, info is left
// untouched, so a caller may read it only after true or must initialise it first, as
// AudMsgProCreateChannel does.
bool AudGetMsgStreamInfo(uint32_t msgId, AudMsgStreamInfo *info)
{
    for (const AudMsgStreamInfo &r : kStreamInfo) {
        if (r.msgId == msgId) {
            *info = r;
            return true;
        }
    }
    return false;
}

// Records a port and protocol for a channel ahead of, or between, the engine's reports, so that
// queries by port find the row. Only the two words change and the rest of the row stays. It
// returns the port on success and 0 for a channel outside 1 to AUD_STREAM_CHANNELS - 1.
uint32_t AudioSetCodecReportInfo(uint32_t portId, uint32_t direct, uint32_t channel, uint32_t protocol)
{
    if (channel < 1u || channel >= AUD_STREAM_CHANNELS) {
        AUD_LOGE("invalid channel, channel[%d] portId[0x%x]", static_cast<int>(channel), portId);
        return 0;
    }
    std::lock_guard<std::mutex> lock(S().mu);
    uint8_t *r = direct == 1u ? S().enc[channel] : S().dec[channel];
    PutWord(r + 4, portId);
    PutWord(r + 12, protocol);
    return portId;
}

// Copies a whole encoder report out, so the caller can read it without the lock. The buffer must
// hold AUD_ENC_REPORT_LEN bytes. It is cleared first, so a channel out of range yields zeros
// rather than old contents, and the return value is null only for a null buffer.
uint8_t *AudioGetEncReportInfo(uint8_t *buffer, uint32_t channel)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    memset(buffer, 0, AUD_ENC_REPORT_LEN);
    if (channel < AUD_STREAM_CHANNELS) {
        std::lock_guard<std::mutex> lock(S().mu);
        memcpy(buffer, S().enc[channel], AUD_ENC_REPORT_LEN);
    }
    return buffer;
}

// The decoder counterpart of AudioGetEncReportInfo. The buffer must hold AUD_DEC_REPORT_LEN bytes
// here.
uint8_t *AudioGetDecReportInfo(uint8_t *buffer, uint32_t channel)
{
    if (buffer == nullptr) {
        return nullptr;
    }
    memset(buffer, 0, AUD_DEC_REPORT_LEN);
    if (channel < AUD_STREAM_CHANNELS) {
        std::lock_guard<std::mutex> lock(S().mu);
        memcpy(buffer, S().dec[channel], AUD_DEC_REPORT_LEN);
    }
    return buffer;
}

// Unlike ReportSlice, this returns 0 for a port held by channel 0, and -1 only when no row has it.
// The lock ends with the call, so the next report may already have changed the row.
int32_t AudioFindReportChannel(uint32_t direct, uint32_t portId)
{
    std::lock_guard<std::mutex> lock(S().mu);
    return FindChannel(direct == 1u, portId);
}

// Replaces the whole row, including a port and protocol put there by AudioSetCodecReportInfo. A
// report of any other length is dropped without a log, since a shorter one would leave the copy
// reading past its end.
void AudioSaveEncReport(uint32_t channel, const uint8_t *report, uint32_t len)
{
    if (report == nullptr || channel >= AUD_STREAM_CHANNELS || len != AUD_ENC_REPORT_LEN) {
        return;
    }
    std::lock_guard<std::mutex> lock(S().mu);
    memcpy(S().enc[channel], report, AUD_ENC_REPORT_LEN);
}

// Works as AudioSaveEncReport does, on the decoder rows and with the decoder length.
void AudioSaveDecReport(uint32_t channel, const uint8_t *report, uint32_t len)
{
    if (report == nullptr || channel >= AUD_STREAM_CHANNELS || len != AUD_DEC_REPORT_LEN) {
        return;
    }
    std::lock_guard<std::mutex> lock(S().mu);
    memcpy(S().dec[channel], report, AUD_DEC_REPORT_LEN);
}

// There is one statistics block for the whole service, not one per channel, and each save
// overwrites the last.
void AudioSaveStatistics(const uint8_t *stats, uint32_t len)
{
    if (stats == nullptr || len != AUD_STATISTICS_LEN) {
        return;
    }
    std::lock_guard<std::mutex> lock(S().mu);
    memcpy(S().stats, stats, AUD_STATISTICS_LEN);
}

const char *AudioGetProjectionCode(void)
{
    return S().projection;
}

// Copies AUD_CODEC_QUERY_LEN bytes starting at the protocol word of the port's report. Without a
// match out keeps what the caller put there, which is why QueryCodec clears its answer first.
void AudSwhQueryCodecInfo(uint32_t direct, uint32_t portId, uint8_t *out)
{
    if (out == nullptr) {
        AUD_TRACE(0u, "[%s] query codec info failed, null ptr, portId:0x%x", "AudSwhQueryCodecInfo", portId);
        return;
    }
    std::lock_guard<std::mutex> lock(S().mu);
    const bool enc = direct == 1u;
    const int32_t c = FindChannel(enc, portId);
    if (c >= 0) {
        memcpy(out, (enc ? S().enc[c] : S().dec[c]) + 12, AUD_CODEC_QUERY_LEN);
    }
    if (c < 1) {
        AUD_LOGE("query codec info failed, no match channel for portId[0x%x] direct[%s]", portId,
                 AudSerGetStreamDirectName(direct));
    }
}

// Deletes the rtp and rtcp streams of a port. Each is tried whatever became of the other, so a
// failure on one does not leave the other behind.
uint32_t AudMsgProDeletePort(uint32_t direct, uint32_t usage, uint32_t portId)
{
    // Both results start as failures, so a stream that is not found counts as one. If rtp deletes
    // with 0 and rtcp is missing, the function returns -1 although rtp is gone.
    uint32_t rtpRet = static_cast<uint32_t>(-1);
    uint32_t rtcpRet = static_cast<uint32_t>(-1);
    AudioStreamTask *rtp = AudioGetStreamTask(usage, direct, portId);
    if (rtp == nullptr) {
        AUD_LOGE("get rtp streamtask failed, [usage:%s direct:%s portId:0x%x]", AudGetStreamUsageName(usage),
                 AudSerGetStreamDirectName(direct), portId);
    } else {
        rtpRet = AudioStreamDelete(rtp);
        if (rtpRet != 0u) {
            AUD_LOGE("rtp stream delete failed,  direct:%s, ret:0x%x", AudSerGetStreamDirectName(direct), rtpRet);
        }
    }
    AudioStreamTask *rtcp = AudioGetRtcpStreamTask(usage, direct, portId);
    if (rtcp == nullptr) {
        AUD_LOGE("get rtcp streamtask failed, [usage:%s direct:%s portId:0x%x]", AudGetStreamUsageName(usage),
                 AudSerGetStreamDirectName(direct), portId);
    } else {
        rtcpRet = AudioStreamDelete(rtcp);
        if (rtcpRet != 0u) {
            AUD_LOGE("rtcp stream delete failed, ret:0x%x", rtcpRet);
        }
    }
    return rtpRet == 0u && rtcpRet == 0u ? 0u : static_cast<uint32_t>(-1);
}

// Stores the receive capability in the list of the port's in stream, always usage 0 and direction
// 0. The message gets no answer, so a failure shows only in the log.
void AudMsgProRcvCodecCap(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        return;
    }
    uint32_t len = 0;
    const uint8_t *block = Block(msg, &len);
    // The whole 80-byte block is read: the port, then the capability copied into the list.
    if (block == nullptr || len < sizeof(AudRcvCodecCapBlock)) {
        AUD_LOGE("get CodecParams failed, msg[0x%x]", m.uwMsgID);
        return;
    }
    AudRcvCodecCapBlock cap;
    memcpy(&cap, block, sizeof(cap));
    if (!AudStreamPortValid(cap.portId)) {
        AUD_LOGE("save rcvCodecCap params failed, invalid portId[0x%x]", cap.portId);
        return;
    }
    AudioStreamTask *t = AudioGetStreamTask(0u, 0u, cap.portId);
    if (t == nullptr) {
        AUD_LOGE("get stream task failed, [usage:%s direct:%s portId:0x%x]", AudGetStreamUsageName(0u),
                 AudSerGetStreamDirectName(0u), cap.portId);
        return;
    }
    const uint32_t ret = AudioSetStreamCodecParams(t, &cap);
    if (ret != 0u) {
        AUD_LOGE("rcvCodecCap failed, [usage:%s direct:%s portId:0x%x] payloadType[%d] ret:0x%x",
                 AudGetStreamUsageName(0u), AudSerGetStreamDirectName(0u), cap.portId, static_cast<int>(Word(block + 12)),
                 ret);
    }
}

// Gives one codec description to both the rtp and the rtcp stream of a port. No answer is sent on
// any path.
void AudMsgProSetCodec(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        AUD_LOGE("AudSerParseOsMsgBlock failed, return");
        return;
    }
    AudMsgStreamInfo info;
    if (!AudGetMsgStreamInfo(m.uwMsgID, &info)) {
        AUD_LOGE("get stream info failed, msg[0x%x]", m.uwMsgID);
        return;
    }
    uint32_t len = 0;
    const uint8_t *block = Block(msg, &len);
    if (block == nullptr || len < sizeof(AudStreamCodecAttr)) {
        AUD_LOGE("get CodecParams failed, msg[0x%x]", m.uwMsgID);
        return;
    }
    AudStreamCodecAttr codec;
    memcpy(&codec, block, sizeof(codec));
    // The port comes from the block here, not from the message's first parameter as in most of the
    // other requests.
    const uint32_t port = codec.peerTrack;
    if (!AudStreamPortValid(port)) {
        AUD_LOGE("set codec params failed, invalid portId[0x%x]", port);
        return;
    }
    AudioStreamTask *rtp = AudioGetStreamTask(info.usage, info.direct, port);
    AudioStreamTask *rtcp = AudioGetRtcpStreamTask(info.usage, info.direct, port);
    const char *u = AudGetStreamUsageName(info.usage);
    const char *d = AudSerGetStreamDirectName(info.direct);
    // Both streams must exist before either is changed, so a half-created port keeps its old
    // settings.
    if (rtp == nullptr || rtcp == nullptr) {
        AUD_LOGE("get stream task failed, [usage:%s direct:%s portId:0x%x]", u, d, port);
        return;
    }
    // Both calls are made before either result is looked at, so one stream may hold the new codec
    // when the other failed. In that case the return below leaves both stream types as they were.
    const uint32_t r1 = AudioStreamTaskCtrl(rtp, 4u, &codec);
    const uint32_t r2 = AudioStreamTaskCtrl(rtcp, 4u, &codec);
    if (r1 != 0u || r2 != 0u) {
        AUD_LOGE("set stream codec info failed, [usage:%s direct:%s portId:0x%x] ret1:0x%x, ret2:0x%x", u, d, port, r1,
                 r2);
        return;
    }
    // The same codec goes to both streams, and this type is what sets them apart: 1 for rtp, 4 for
    // rtcp.
    const uint32_t t1 = AudioStreamSetStreamType(rtp, 1u);
    const uint32_t t2 = AudioStreamSetStreamType(rtcp, 4u);
    if (t1 != 0u || t2 != 0u) {
        AUD_LOGE("set stream iae type failed, [usage:%s direct:%s portId:0x%x] ret1:0x%x, ret2:0x%x", u, d, port, t1,
                 t2);
    }
}

// Direction 1 selects the encoder rows in AudSwhQueryCodecInfo, and 0 the decoder rows.
void AudMsgProGetEncCodec(TagMsgBlock *msg)
{
    QueryCodec(msg, 1u);
}

void AudMsgProGetDecCodec(TagMsgBlock *msg)
{
    QueryCodec(msg, 0u);
}

// The slice starts at offset 12, so the translated protocol is the first word of the answer.
void AudSwhRespEncReportParam(TagMsgBlock *msg)
{
    QueryParam(msg, true, 12u, AUD_ENC_PARAM_LEN, true, "enc report status querying, msg resp failed, ret:0x%X");
}

// The only query that gets the decoder defaults of QueryParam, as it is both on the decoder side
// and translated.
void AudSwhRespDecReportParam(TagMsgBlock *msg)
{
    QueryParam(msg, false, 12u, AUD_DEC_PARAM_LEN, true, "dec report status querying, msg resp failed, ret:0x%X");
}

// The encoder's statistics begin at offset 48 of the report, past the protocol word, so nothing is
// translated.
void AudSwhRespSendStatiticsParam(TagMsgBlock *msg)
{
    QueryParam(msg, true, 48u, AUD_SEND_STATS_LEN, false, "swh report Statitics Param, msg resp failed, ret:0x%X");
}

// The decoder's statistics begin at offset 56, not 48, and fill the whole of QueryParam's buffer.
void AudSwhRespRcvStatiticsParam(TagMsgBlock *msg)
{
    QueryParam(msg, false, 56u, AUD_RCV_STATS_LEN, false, "swh report Statitics Param, msg resp failed, ret:0x%X");
}

// The message is not parsed, as the request has no parameters: the one stored block is sent, all
// zeros until the first save.
void AudMsgProGetStatistics(TagMsgBlock *msg)
{
    uint8_t answer[AUD_STATISTICS_LEN];
    {
        // The block is copied inside this scope and sent after it, so a slow send does not hold up
        // the threads that save reports.
        std::lock_guard<std::mutex> lock(S().mu);
        memcpy(answer, S().stats, sizeof(answer));
    }
    const uint32_t ret = Resp(msg, answer, sizeof(answer));
    if (ret != 0u) {
        AUD_LOGE("swh report Statitics Param, msg resp failed, ret:0x%X", ret);
    }
}

void AudStreamOtherMsg(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        AUD_TRACE(0u, "[%s] osMsg is VOS_NULL_PTR", "AudStreamOtherMsg");
        return;
    }
    AUD_TRACE(2u, "[%s] unnecessarily message %d will be ignored, type: %d", "AudStreamOtherMsg",
              static_cast<int>(msg->msgId & 0xFFFFu), static_cast<int>(msg->msgType));
    // The sender of a synchronous message waits for an answer, so even an ignored one is answered
    // with 0. Other types are only traced.
    if (msg->msgType == AUD_MSG_TYPE_SYNC) {
        const uint32_t ret = RespWord(msg, 0u);
        AUD_TRACE(2u, "[%s] resp %d", "AudStreamOtherMsg", static_cast<int>(ret));
    }
}

// Creates the streams for the message's usage and direction and answers with their port, or with
// AUD_STREAM_NO_PORT when the message number is unknown or the creation failed. Only a message
// that does not parse goes unanswered.
void AudMsgProCreateChannel(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        return;
    }
    uint32_t port = AUD_STREAM_NO_PORT;
    // Cleared because the log after a failed answer reads its usage and direction even when the
    // message number was not in the table.
    AudMsgStreamInfo info{};
    const bool known = AudGetMsgStreamInfo(m.uwMsgID, &info);
    if (!known) {
        AUD_LOGE("get stream info failed for msg[0x%x]", m.uwMsgID);
    } else {
        const uint32_t created = AudioStreamCreate(info.usage, info.direct);
        if (AudStreamPortValid(created)) {
            // The port is handed out only if its stream can be found again, since every later
            // request looks it up this way.
            if (AudioGetStreamTask(info.usage, info.direct, created) != nullptr) {
                port = created;
            } else {
                AUD_LOGE("get streamtask failed, portId:0x%x", created);
                AUD_LOGE("create port[0x%x] failed for usage:%u direct:%u", created, info.usage, info.direct);
            }
        } else {
            AUD_LOGE("do create port[0x%x] failed, usage:%s direct:%s", created, AudGetStreamUsageName(info.usage),
                     AudSerGetStreamDirectName(info.direct));
            AUD_LOGE("create port[0x%x] failed for usage:%u direct:%u", created, info.usage, info.direct);
        }
    }
    const uint32_t ret = RespWord(msg, port);
    if (ret != 0u) {
        AUD_LOGE("usage:%s direct:%s portId:0x%x, resp failed, resp ret:0x%x", AudGetStreamUsageName(info.usage),
                 AudSerGetStreamDirectName(info.direct), port, ret);
        // The requester never received the port and so could never delete it. The streams are
        // deleted here, or they would stay claimed.
        if (known && port != AUD_STREAM_NO_PORT) {
            const uint32_t del = AudMsgProDeletePort(info.direct, info.usage, port);
            if (del != 0u) {
                AUD_LOGE("usage:%s direct:%s portId:0x%x, delete port failed for resp failed, ret:0x%x",
                         AudGetStreamUsageName(info.usage), AudSerGetStreamDirectName(info.direct), port, del);
            }
        }
    }
}

// Deletes both streams of the port through AudMsgProDeletePort. The outcome is only logged and no
// answer is sent.
void AudMsgProDeleteChannel(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        return;
    }
    AudMsgStreamInfo info;
    if (!AudGetMsgStreamInfo(m.uwMsgID, &info)) {
        AUD_LOGE("delete port failed, get stream info failed for msg[0x%x]", m.uwMsgID);
        return;
    }
    const uint32_t port = P1(m);
    if (!AudStreamPortValid(port)) {
        AUD_LOGE("delete port failed, invalid portId[0x%x]", port);
        return;
    }
    const char *u = AudGetStreamUsageName(info.usage);
    const char *d = AudSerGetStreamDirectName(info.direct);
    if (AudMsgProDeletePort(info.direct, info.usage, port) != 0u) {
        AUD_LOGE("delete port failed, portId[0x%x] [usage:%s direct:%s]", port, u, d);
    } else {
        AUD_LOGI("delete port success, portId[0x%x] [usage:%s direct:%s]", port, u, d);
    }
}

// Connects this process to the queue service whose name the message carries. A message without a
// block still reaches the client init, with a null name and length 0.
void AudMsgProShmServerName(TagMsgBlock *msg)
{
    uint32_t len = 0;
    const uint8_t *block = Block(msg, &len);
    const int32_t ret = AudOsStreamServiceClientInit(reinterpret_cast<const char *>(block), len);
    // The name may lack a closing NUL, so its length is measured within the block and the log
    // prints at most 127 characters of it. A 200-byte name without a NUL is measured as 200 and
    // shown as its first 127.
    const size_t shown = block != nullptr ? strnlen(reinterpret_cast<const char *>(block), len) : 0u;
    AUD_LOGI("set os que service[%.*s, %d] client, ret:%d", static_cast<int>(shown > 127u ? 127u : shown),
             block != nullptr ? reinterpret_cast<const char *>(block) : "", static_cast<int>(len),
             static_cast<int>(ret));
}

// Ties a queue to one stream of a port. The queue id is in the first parameter, the port in the
// second and the queue type in the sub-message id. It answers on every path, with
// AUD_STREAM_ERR_ARG unless a stream was found.
void AudStreamSetQueId(TagMsgBlock *msg)
{
    AudSerMsg m;
    uint32_t result = AUD_STREAM_ERR_ARG;
    uint32_t queId = 0;
    uint16_t id = 0;
    if (Parse(msg, &m)) {
        id = m.uwMsgID;
        queId = P1(m);
        const uint32_t port = P2(m);
        const uint32_t queType = m.uwSubMsgID;
        AudMsgStreamInfo info;
        if (!AudGetMsgStreamInfo(m.uwMsgID, &info)) {
            AUD_TRACE(0u, "[%s] set queid for streamtask, get stream info failed", "AudStreamSetQueId");
        } else {
            AudioStreamTask *t = AudioGetSpeficTypeStreamTask(info.usage, info.direct, port, queType);
            if (t == nullptr) {
                AUD_TRACE(0u, "[%s] set queid for streamtask, get streamtask failed", "AudStreamSetQueId");
            } else {
                result = AudioStreamTaskCtrl(t, 0u, &queId);
                AUD_TRACE(2u, "[%s] set stream task[usage:%s direct:%s portId:0x%x queType:%s] que[%#x], ret:0x%x",
                          "AudStreamSetQueId", AudGetStreamUsageName(info.usage),
                          AudSerGetStreamDirectName(info.direct), port, AudGetQueTypeName(queType), queId, result);
                // Runs whatever the control call returned. A failure here is only logged, and the
                // answer remains the control call's result.
                if (OsShmAdvancedInitQueue(queId, AUD_OS_STREAM_MODULE) != 0) {
                    AUD_LOGE("queue id moudle inited.");
                }
            }
        }
    }
    const uint32_t respRet = RespWord(msg, result);
    AUD_TRACE(2u, "[%s] exec cmd[set os queid:0x%x] for msg[%d], ret:0x%x, respRet:0x%x", "AudStreamSetQueId", queId,
              static_cast<int>(id), result, respRet);
    AUD_LOGI("exec cmd[set os queid:0x%x] for msg[%d], ret:0x%x, respRet:0x%x", queId, static_cast<int>(id), result,
             respRet);
}

// Creates a queue and answers with its id. An id of 0 means failure, both inside this function and
// to the requester.
void AudMsgProQueCreate(TagMsgBlock *msg)
{
    AudSerMsg m;
    uint32_t queId = 0;
    // Taken from the low 16 bits of the message header rather than from the parsed fields, so that
    // the logs can name the message even when parsing fails.
    uint16_t id = msg != nullptr ? static_cast<uint16_t>(msg->msgId & 0xFFFFu) : 0u;
    if (!Parse(msg, &m)) {
        AUD_LOGE("AudSer Parse OsMsgBlock ret[%d],", 1);
        AUD_LOGE("create msg[%u], create failed", id);
    } else {
        queId = AudioStreamRequestOsQue();
        if (queId == 0u) {
            AUD_LOGE("create msg[%u], create failed", id);
        }
    }
    const uint32_t ret = RespWord(msg, queId);
    if (ret != 0u) {
        AUD_LOGE("create msg[%u], resp failed, ret:0x%x", id, ret);
        // The requester never learned the id, so nobody else could destroy the queue.
        if (queId != 0u) {
            const int d = OsShmAdvancedDestroyQueue(queId, AUD_OS_STREAM_MODULE);
            AUD_LOGE("resp failed, destroy que:0x%x, ret:0x%x", queId, static_cast<unsigned>(d));
        }
    }
    AUD_TRACE(2u, "[%s] create msg[%u], queid:0x%x, resp ret:0x%x", "AudMsgProQueCreate", id, queId, ret);
}

// Destroys a queue by id and answers on every path. The id is in the second parameter here, while
// AudStreamSetQueId takes it from the first.
void AudMsgProQueDestroy(TagMsgBlock *msg)
{
    AudSerMsg m;
    uint32_t result = AUD_STREAM_QUE_DEFAULT;
    uint32_t queId = 0;
    if (Parse(msg, &m)) {
        queId = P2(m);
        // Ids 0 and 0x7FFFFFFF are not passed to the destroy call. The answer is then
        // AUD_STREAM_QUE_DEFAULT, the same as for a message that does not parse.
        if (queId != 0u && queId != 0x7FFFFFFFu) {
            result = static_cast<uint32_t>(OsShmAdvancedDestroyQueue(queId, AUD_OS_STREAM_MODULE));
            AUD_LOGI("os_destroy que:0x%x, ret:0x%x", queId, result);
        }
    }
    const uint32_t respRet = RespWord(msg, result);
    AUD_LOGI("destroy queid[0x%x] msg[%u], ret:0x%x, respRet:0x%x", queId, static_cast<unsigned>(m.uwMsgID), result,
             respRet);
}

void AudMsgProQueActivateOn(TagMsgBlock *msg)
{
    QueActivate(msg, 1u);
}

void AudMsgProQueActivateOff(TagMsgBlock *msg)
{
    QueActivate(msg, 0u);
}

// Saves the send gain on the port's out stream (usage 0, direction 1), then passes the message on.
// An invalid port or a missing stream ends it early, and the message is not passed on.
void AudMsgProEncSendGain(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        return;
    }
    const uint32_t port = P1(m);
    if (!AudStreamPortValid(port)) {
        AUD_LOGE("set enc send gain failed, invalid portId[0x%x]", port);
        return;
    }
    AudioStreamTask *t = AudioGetStreamTask(0u, 1u, port);
    if (t == nullptr) {
        AUD_LOGE("get stream task failed, [usage:%s direct:%s portId:0x%x]", AudGetStreamUsageName(0u),
                 AudSerGetStreamDirectName(1u), port);
        return;
    }
    const uint32_t ret = AudioSetEncStreamGain(t, P2(m));
    if (ret != 0u) {
        AUD_LOGE("Save Enc Send Gain failed, [usage:%s direct:%s portId:0x%x] gain[%d] ret:0x%x",
                 AudGetStreamUsageName(0u), AudSerGetStreamDirectName(1u), port, static_cast<int>(P2(m)), ret);
    }
    // Reached even when saving the gain failed, so the message still goes on after an error that
    // was only logged.
    AudTransparentMsgPro(msg);
}

// Starts or stops the rtp stream of a port and then, where there is one, its rtcp stream. Lookup
// and control errors are logged and do not end the function: the message is passed on after them.
// Only a message that does not parse returns early.
void AudMsgProStreamStart(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        AUD_LOGE("AudSerParseOsMsgBlock failed, return ret[%d]", 1);
        return;
    }
    const uint32_t port = P1(m);
    const uint32_t start = P2(m);
    AudMsgStreamInfo info;
    if (!AudGetMsgStreamInfo(m.uwMsgID, &info)) {
        AUD_LOGE("get stream info failed");
    } else {
        const char *u = AudGetStreamUsageName(info.usage);
        const char *d = AudSerGetStreamDirectName(info.direct);
        AudioStreamTask *rtp = AudioGetStreamTask(info.usage, info.direct, port);
        if (rtp == nullptr) {
            AUD_LOGE("get streamtask failed");
        } else if (ControlStream(rtp, start) != 0u) {
            AUD_LOGE("control rtp[usage:%s direct:%s portId:0x%x start:%d] failed", u, d, port,
                     static_cast<int>(start));
        } else {
            const uint32_t head = AudGetHeadType(rtp);
            // Head types 1 and 2 are the speech streams, recognition out and synthesis in, which
            // run without an rtcp partner. For them the work ends with the rtp stream.
            if (head != 1u && head != 2u) {
                AudioStreamTask *rtcp = AudioGetRtcpStreamTask(info.usage, info.direct, port);
                bool failed = false;
                if (rtcp == nullptr) {
                    AUD_LOGE("get streamtask failed");
                    failed = true;
                } else if (ControlStream(rtcp, start) != 0u) {
                    AUD_LOGE("control rtcp[usage:%s direct:%s portId:0x%x start:%d] failed", u, d, port,
                             static_cast<int>(start));
                    failed = true;
                }
                // A start must not leave rtp running alone, so it is stopped again when rtcp is
                // missing or does not start. A failed stop has nothing to undo.
                if (failed && start != 0u) {
                    const uint32_t ret = AudioStreamTaskStop(rtp);
                    if (ret != 0u) {
                        AUD_LOGE("stop on failed_out, ret:0x%x", ret);
                    }
                }
            }
        }
    }
    AudTransparentMsgPro(msg);
    // A stop is answered with 0 once the message has been passed on, whatever the results above. A
    // start gets no answer from this function.
    if (start == 0u) {
        (void)RespWord(msg, 0u);
    }
}

// Keeps the projection code carried in the block and passes the message on. A message without a
// block leaves the stored code as it was.
void AudMsgProUltraProjectionInfo(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Parse(msg, &m)) {
        AUD_LOGE("AudSerParseOsMsgBlock failed, return ret[%d]", 1);
        return;
    }
    uint32_t len = 0;
    const uint8_t *block = Block(msg, &len);
    if (block != nullptr && len >= 1u) {
        const char *text = reinterpret_cast<const char *>(block + 1);
        // The text starts after the block's first byte, so the search is limited to len - 1. A
        // block of one byte gives n = 0, which stores an empty code.
        const size_t n = strnlen(text, len - 1u);
        std::lock_guard<std::mutex> lock(S().mu);
        // The text ends at its NUL or at the block's end; one that does not fit leaves the code empty.
        if (n >= AUD_PROJECTION_CODE_LEN) {
            S().projection[0] = '\0';
            AUD_LOGE("cpy g_projectionCode failed");
        } else {
            memcpy(S().projection, text, n);
            // Here n is at most AUD_PROJECTION_CODE_LEN - 1, so the NUL always has a place.
            S().projection[n] = '\0';
        }
    }
    AudTransparentMsgPro(msg);
}

// Any message number other than AUD_SER_MSG_DEV_STREAM_CONNECT is handed on as 1. The message is
// passed on even when it did not parse, unlike in the handlers above.
void AudMsgProDevStreamConnect(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (Parse(msg, &m)) {
        AudSetConnectPort(P1(m), P2(m), m.uwMsgID == AUD_SER_MSG_DEV_STREAM_CONNECT ? 0u : 1u);
    }
    AudTransparentMsgPro(msg);
}

// Only raises a flag. The speech loop looks at it before each chunk, so playback ends at the next
// chunk, the rest of the record is dropped and no end event is sent for it.
void AudMsgProStopTTS(TagMsgBlock *msg)
{
    (void)msg;
    AudSerStopTTS();
}
