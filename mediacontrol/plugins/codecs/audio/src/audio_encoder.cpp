/*
 * Drives one send channel of the audio engine from creation to deletion. OnCreate obtains the
 * channel id that the codec, stream, source and statistics calls then take, so it has to succeed
 * before the other operations mean anything. ApplyParam merges new settings into the kept set and
 * pushes them to the engine, ConnectQueue ties packet buffers to the channel, and OnStart and
 * OnStop switch sending while the control status guards against repeats. Connected sources sit in
 * a counted list shared by the source methods and OnDestroy. An engine result of 0 means success;
 * other results are logged, ignored or turned into -1.
 */
#include "audio_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio_codec_chr_statistics.h"
#include "media_invoke_note.h"
#include "media_logger.h"

namespace {
const char kFile[] = "AudioEncoder";
constexpr int kStreamSlots = 2;
// SendDtmf refuses from 66 digits on; a number of exactly 65 passes this limit.
constexpr size_t kMaxDtmfDigits = 65;
// Compared with the upper 16 bits of the peer's media type, so 0x1140003 matches as well as
// 0x1140000.
constexpr uint32_t kTransferDevice = 0x1140000;
constexpr uint32_t kChannelClass = 0x3000000;
// Keeps bits 24 to 27 of a media type: 0x3120001 gives 0x3000000, which is kChannelClass.
constexpr uint32_t kClassMask = 0xF000000;

#define ENC_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)
// Declares a local object called note, so it fits once in a scope and lives until that scope ends.
#define ENC_NOTE(func) InvokeNote note(kFile, func, __LINE__, 2000)

// Reads the 32-bit word at a word index, not a byte offset: index 4 takes bytes 16 to 19. Copying
// avoids any alignment demand on the buffer. There is no length check, so the caller must keep the
// index inside the buffer.
uint32_t Word(const uint8_t *bytes, size_t index)
{
    uint32_t w = 0;
    std::memcpy(&w, bytes + index * 4, sizeof w);
    return w;
}
} // namespace

AudioEncoder::AudioEncoder(IMedia &media) : MediaControl(media, kStreamSlots) {}

AudioEncoder::~AudioEncoder() = default;

void *AudioEncoder::Interfaces()
{
    // The class has two bases, so the pointer is converted to AudioCodecInterface before its type
    // is lost. Whoever receives the void pointer must cast it back to exactly that type; another
    // base could lie at a different address.
    return static_cast<AudioCodecInterface *>(this);
}

// The status moves to created only when the engine has handed out a channel; on failure it stays
// as it was and the caller gets -1.
int AudioEncoder::OnCreate()
{
    ENC_NOTE("OnCreate");
    const uint32_t ret = VyraAudioCreateSendChannel(&channelId);
    if (ret != 0) {
        ENC_LOG(ERROR, "OnCreate", "audio encoder, call api failed:%#x", ret);
        return -1;
    }
    SetStatus(CONTROL_CREATED);
    return 0;
}

// Starting a running encoder is a warning and a success, without a second engine call. A refused
// start leaves the status unchanged, so the call can be repeated.
int AudioEncoder::OnStart(MediaStream *)
{
    ENC_NOTE("OnStart");
    if (ControlStatus() == CONTROL_RUNNING) {
        ENC_LOG(WARN, "OnStart", "audio encoder has been started.");
        return 0;
    }
    const uint32_t ret = VyraAudioStartSendStream(channelId);
    if (ret != 0) {
        ENC_LOG(ERROR, "OnStart", "audio encoder start send failed:%#x", ret);
        return -1;
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

// Returns 0 even when the engine refuses to stop. The status then stays running, which lets a
// later OnStop try again instead of taking the early return.
int AudioEncoder::OnStop(MediaStream *)
{
    ENC_NOTE("OnStop");
    if (ControlStatus() != CONTROL_RUNNING) {
        ENC_LOG(WARN, "OnStop", "audio encoder has been stop.");
        return 0;
    }
    const uint32_t ret = VyraAudioStopSendStream(channelId);
    if (ret != 0) {
        ENC_LOG(ERROR, "OnStop", "stop failed:%#x", ret);
    } else {
        SetStatus(CONTROL_STOPPED);
    }
    return 0;
}

// Takes the channel apart in order: packet buffers, source connections, codec, and last the
// channel itself, because the steps before it still name its id. No failure ends the sequence, so
// one refused step does not keep the rest from being released.
void AudioEncoder::OnDestroy()
{
    ENC_NOTE("OnDestroy");
    (void)VyraAudioDestroyRtpPacktBuf(rtpBuffer);
    (void)VyraAudioDestroyRtpPacktBuf(enc2RtpBuffer);
    (void)VyraAudioDestroyRtpPacktBuf(enc2RtcpBuffer);
    for (const Source &source : sources) {
        const uint32_t ret = VyraAudioStreamDisconnect(source.id, channelId);
        ENC_LOG(INFO, "OnDestroy", "VyraAudioStreamDisconnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret),
                source.id, channelId);
    }
    uint32_t ret = VyraAudioDelSendCodec(channelId);
    if (ret != 0) {
        ENC_LOG(ERROR, "OnDestroy", "del send encoder failed:%#x", ret);
    }
    ret = VyraAudioDelSendChannel(channelId);
    if (ret != 0) {
        ENC_LOG(ERROR, "OnDestroy", "del send encoder failed:%#x", ret);
    }
}

// Gain and FEC are sent before the codec record. Only a record that cannot be filled or a refused
// codec gives -1; a gain error is just logged. The merged values stay in codecParams even when the
// call fails.
int AudioEncoder::ApplyParam(Parameters &params)
{
    ENC_NOTE("SetParam");
    // The record below is built from the kept set and not from params, because a set holding only
    // FEC copies just its FEC part; the codec information given earlier must still reach the
    // engine.
    params.CopyTo(codecParams);
    // Must follow the copy, since a full copy would overwrite the role and its item flag with
    // those of the source.
    codecParams.SetCodecRole(0);
    AudioCodecSetting record;
    // Clears the whole record, so a field that the filling leaves alone reaches the engine as 0
    // and not as stack content.
    std::memset(&record, 0, sizeof record);
    const int filled = FillAudioCodecSetting(codecParams, record);
    if (filled != 0) {
        ENC_LOG(ERROR, "SetParam", "fill audio encoder failed:%#x", static_cast<unsigned>(filled));
        return -1;
    }
    if (codecParams.IsSet(AudioCodecImpl::kGain)) {
        const uint32_t ret = VyraAudioStreamGain(channelId, codecParams.gain);
        if (ret != 0) {
            ENC_LOG(ERROR, "SetParam", "set gain %d error, ret = %d", static_cast<int>(codecParams.gain),
                    static_cast<int>(ret));
        }
    }
    // Version 2 has a switch of its own in the engine. With FEC enabled the record's flag is 2 and
    // the switch gets 1; with FEC disabled the flag is 0 and the switch gets 0.
    if (codecParams.IsSet(AudioCodecImpl::kFec) && codecParams.fecVersion == 2) {
        (void)VyraAudioSetFec(channelId, record.fecFlag != 0 ? 1 : 0);
    }
    const uint32_t ret = VyraAudioSetSendCodec(channelId, &record);
    if (ret != 0) {
        ENC_LOG(ERROR, "SetParam", "set send codec failed:%#x", ret);
        return -1;
    }
    return 0;
}

void AudioEncoder::SetParam(Parameters &params)
{
    (void)ApplyParam(params);
}

// Same path as SetParam, but the caller learns the result.
int AudioEncoder::SetCodecParam(Parameters &params)
{
    return ApplyParam(params);
}

int AudioEncoder::UpdateFromAudioCodec(Parameters &)
{
    ENC_LOG(INFO, "UpdateFromAudioCodec", "get param succeed!");
    return 0;
}

int AudioEncoder::UpdateRealFromAudioCodec(Parameters &out)
{
    ENC_NOTE("UpdateRealFromAudioCodec");
    // The engine's answer is asked for, but none of it is taken into the set.
    uint8_t info[VYRA_AUDIO_ENC_PARAM_INFO_LEN] = {};
    (void)VyraAudioGetEncParamInfo(channelId, info);
    out.Set(AudioCodecImpl::kCodecInfo);
    return 0;
}

// Sends a whole number in one engine call. The digits need no terminator, since numberLen carries
// their count.
int AudioEncoder::SendDtmf(const std::vector<char> &digits, const uint32_t &pt, const uint32_t &type)
{
    ENC_NOTE("SendDtmf");
    if (digits.size() > kMaxDtmfDigits) {
        ENC_LOG(ERROR, "SendDtmf", "dial.numberLen[%u] is error!", static_cast<unsigned>(digits.size()));
        return -1;
    }
    VyraAudioDtmfNumber number;
    std::memset(&number, 0, sizeof number);
    // Holds the requested count, not the copied one: 65 digits give 65 here while 64 are stored
    // below.
    number.numberLen = static_cast<uint32_t>(digits.size());
    number.pt = pt;
    number.dialUpType = type;
    // The client's record holds 64 digits; a longer number is refused by the client.
    std::memcpy(number.digits, digits.data(), std::min(digits.size(), sizeof number.digits));
    ENC_LOG(INFO, "SendDtmf", "channle[%#x], pt[%u], dialUpType[%d], numberLen[%u]", channelId, pt,
            static_cast<int>(type), number.numberLen);
    const uint32_t ret = VyraAudioStreamSendDtmf(channelId, &number);
    if (ret != 0) {
        ENC_LOG(ERROR, "SendDtmf", "VyraAudioStreamSendDtmf failed:%#x", ret);
        return -1;
    }
    ENC_LOG(INFO, "SendDtmf", "VyraAudioStreamSendDtmf succeed!");
    return 0;
}

uint32_t AudioEncoder::GetChannelId()
{
    return channelId;
}

// The engine sees one connection per source id, however often it is added. Adding the same id
// twice gives a count of 2, and it then takes two DelSource calls to disconnect it.
int AudioEncoder::AddSource(uint32_t source)
{
    ENC_NOTE("AddSource");
    for (Source &s : sources) {
        if (s.id == source) {
            ++s.count;
            ENC_LOG(INFO, "AddSource", "input[%#x] is already displaying.", source);
            return 0;
        }
    }
    // Connected before it is listed, so a refused source leaves no entry behind.
    if (VyraAudioStreamConnect(source, channelId) != 0) {
        ENC_LOG(ERROR, "AddSource", "add fail src[%#x] dst[%#x].", source, channelId);
        return -1;
    }
    ENC_LOG(INFO, "AddSource", "VyraAudioStreamConnect src[%#x] dst[%#x]", source, channelId);
    sources.push_back({source, 1});
    return 0;
}

// Gives back one AddSource. Only the call that brings the count to 0 disconnects in the engine; an
// id that is not listed gives -1.
int AudioEncoder::DelSource(uint32_t source)
{
    ENC_NOTE("DelSource");
    auto it = std::find_if(sources.begin(), sources.end(), [source](const Source &s) { return s.id == source; });
    if (it == sources.end()) {
        return -1;
    }
    // A refused disconnect leaves the entry in the list with a count of 0. The next call must not
    // decrement that unsigned 0, which would wrap to 4294967295; it goes straight on to try the
    // disconnect again.
    if (it->count > 0) {
        --it->count;
    }
    if (it->count > 0) {
        ENC_LOG(INFO, "DelSource", "input[%#x] is occupied by times[%u].", source, it->count);
        return 0;
    }
    if (VyraAudioStreamDisconnect(source, channelId) != 0) {
        ENC_LOG(ERROR, "DelSource", "del fail src[%#x] dst[%#x].", source, channelId);
        return -1;
    }
    sources.erase(it);
    return 0;
}

// Breaks each connection once, whatever its count, and keeps the list and the counts so that
// ConnectAllSource can restore the same sources.
void AudioEncoder::DisconnectAllSource()
{
    ENC_NOTE("DisconnectAllSource");
    for (const Source &source : sources) {
        const uint32_t ret = VyraAudioStreamDisconnect(source.id, channelId);
        ENC_LOG(INFO, "DisconnectAllSource", "VyraAudioStreamDisconnect ret[%d] src[%#x] dst[%#x]",
                static_cast<int>(ret), source.id, channelId);
    }
}

// Reconnects what is listed. A failure is only logged and the entry stays, so DelSource still
// finds it.
void AudioEncoder::ConnectAllSource()
{
    ENC_NOTE("ConnectAllSource");
    for (const Source &source : sources) {
        const uint32_t ret = VyraAudioStreamConnect(source.id, channelId);
        ENC_LOG(INFO, "ConnectAllSource", "VyraAudioStreamConnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret),
                source.id, channelId);
    }
}

// The allocation does not throw: without memory the result is an empty pointer, which the caller
// has to check.
std::unique_ptr<Parameters> AudioEncoder::CreateParam()
{
    return std::unique_ptr<Parameters>(new (std::nothrow) AudioCodecImpl());
}

void AudioEncoder::SetRemotePktLost(const float &loss)
{
    ENC_NOTE("SetRemotePktLost");
    VyraAudioPktLossInfo info;
    std::memset(&info, 0, sizeof info);
    info.channel = channelId;
    info.lossRatio = loss;
    const uint32_t ret = VyraAudioSetRemotePktLossInfo(&info);
    if (ret != 0) {
        ENC_LOG(ERROR, "SetRemotePktLost", "Audio set remote lost failed:%#x!", ret);
    }
}

int AudioEncoder::GetChrDecStatistics(AudioDecoderChrStatistics &)
{
    return 0;
}

// Reads the engine's block of 32-bit words and spreads it over the fields of out. When the query
// fails, out is left untouched and the result is -1.
int AudioEncoder::GetChrEncStatistics(AudioEncoderChrStatistics &out)
{
    uint8_t stats[VYRA_AUDIO_SND_STATISTICS_LEN] = {};
    const uint32_t ret = VyraAudioGetSndStatistics(channelId, stats);
    if (ret != 0) {
        ENC_LOG(ERROR, "GetChrEncStatistics", "VyraAudioGetSndStatistics[%#x] failed, ret %d", channelId,
                static_cast<int>(ret));
        return -1;
    }
    // The first three values are copied bit for bit, unlike the later words, which are converted
    // by value.
    std::memcpy(&out.srcSndVEL, stats, 4);
    std::memcpy(&out.srcSndNEL, stats + 4, 4);
    std::memcpy(&out.srcChnInputVolumeScale, stats + 8, 4);
    // The 64-bit counters arrive as two words, low word first: 5 followed by 1 gives 4294967301.
    // The high word is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    out.srcAudioPktCount = static_cast<uint64_t>(Word(stats, 4)) | static_cast<uint64_t>(Word(stats, 5)) << 32;
    out.srcAudioBytesCount = static_cast<uint64_t>(Word(stats, 6)) | static_cast<uint64_t>(Word(stats, 7)) << 32;
    out.srcAudioPktRate = Word(stats, 8);
    out.srcAudioBitRate = Word(stats, 9);
    out.srcLossFormRtcp = static_cast<float>(Word(stats, 10));
    // Only the low 16 bits count: a word of 0x00020003 gives 3.0.
    out.srcRedudancyDepth = static_cast<float>(Word(stats, 11) & 0xFFFFu);
    out.encRate = Word(stats, 12);
    MediaLogger::TracePrint(MediaLogger::INFO, "UpdateEncChrStatistics", kFile, __LINE__,
                            "srcSndVEL %f, srcSndNEL %f, srcChnInputVolumeScale %f, srcAudioPktCount %llu, "
                            "srcAudioBytesCount %llu, srcAudioPktRate %u, srcAudioBitRate %u, srcLossFormRtcp %f, "
                            "srcRedudancyDepth %f, encRate %u",
                            static_cast<double>(out.srcSndVEL), static_cast<double>(out.srcSndNEL),
                            static_cast<double>(out.srcChnInputVolumeScale),
                            static_cast<unsigned long long>(out.srcAudioPktCount),
                            static_cast<unsigned long long>(out.srcAudioBytesCount), out.srcAudioPktRate,
                            out.srcAudioBitRate, static_cast<double>(out.srcLossFormRtcp),
                            static_cast<double>(out.srcRedudancyDepth), out.encRate);
    return 0;
}

std::string AudioEncoder::Print()
{
    char text[256];
    const int n = std::snprintf(text, sizeof text, "channelId: %#x", channelId);
    // snprintf returns the length it would have needed, so a value of 256 or more means the text
    // was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        return "get AudioEncoder ChannelId failed!";
    }
    return text;
}

// Handles two kinds of peer. A transfer device supplies one buffer; an RTP channel supplies three,
// whose order in the vector decides their use. Any other class is refused before a stored id
// changes.
void AudioEncoder::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    ENC_NOTE("ConnectQueue");
    const uint32_t type = static_cast<uint32_t>(peer.MediaType());
    // Has to come before the class check: a transfer device has class 0x1000000 and would be
    // refused there.
    if ((type & 0xFFFF0000u) == kTransferDevice) {
        if (queues.empty()) {
            ENC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%d, need:3", 0);
            return;
        }
        transferBuffer = queues[0];
        if (VyraAudioSetEncRtpPacktBufId(channelId, 0, queues[0]) != 0) {
            ENC_LOG(ERROR, "ConnectQueue", "audio enc, set transfer bufId:%#x failed!", queues[0]);
        } else {
            ENC_LOG(INFO, "ConnectQueue", "audio enc, set transfer bufId:%#x", queues[0]);
        }
        return;
    }
    if ((type & kClassMask) != kChannelClass) {
        ENC_LOG(ERROR, "ConnectQueue", "audio enc, class type:%d error!", static_cast<int>(type & kClassMask));
        return;
    }
    if (queues.size() < 3) {
        ENC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%d, need:3", static_cast<int>(queues.size()));
        return;
    }
    // The ids are stored before the engine calls, so OnDestroy releases the buffers even if
    // attaching them fails below.
    enc2RtpBuffer = queues[0];
    rtpBuffer = queues[1];
    enc2RtcpBuffer = queues[2];
    // The second argument selects the stream, 0 for RTP and 1 for RTCP. Each buffer is activated
    // only after it was attached, and a failure with RTP returns before RTCP is touched.
    if (VyraAudioSetEncRtpPacktBufId(channelId, 0, queues[0]) != 0) {
        ENC_LOG(ERROR, "ConnectQueue", "audio enc, set rtp bufId:%#x failed!", queues[0]);
        return;
    }
    (void)VyraAudioActivateRtpPacktBuf(channelId, 0, queues[0], 1);
    if (VyraAudioSetEncRtpPacktBufId(channelId, 1, queues[2]) != 0) {
        ENC_LOG(ERROR, "ConnectQueue", "audio enc, set rtcp bufId:%#x failed!", queues[2]);
        return;
    }
    (void)VyraAudioActivateRtpPacktBuf(channelId, 1, queues[2], 1);
    MediaLogger::TracePrint(MediaLogger::INFO, "ConnectQueue", kFile, __LINE__,
                            "rtpBuffer=%#x enc2RtpBuffer=%#x enc2RtcpBuffer=%#x", rtpBuffer, enc2RtpBuffer,
                            enc2RtcpBuffer);
}
