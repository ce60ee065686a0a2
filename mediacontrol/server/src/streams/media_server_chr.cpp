// Quality statistics of the media paths: each control of a stream that keeps statistics fills
// its structure, which goes into a 272-byte record; the devices give 264-byte records.
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "audio_codec_chr_statistics.h"
#include "audio_codec_interface.h"
#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_server_chr.h"
#include "media_server_internal.h"
#include "media_server_resource.h"
#include "media_stream.h"
#include "rtp_channel_interface.h"
#include "rtp_chr_statistics.h"
#include "screen_in_interface.h"
#include "speaker_chr_statistics.h"
#include "speaker_manager_interface.h"
#include "video_capture_chr_statistics.h"
#include "video_capture_interface.h"
#include "video_codec_chr_statistics.h"
#include "video_codec_interface.h"
#include "virtual_image_interface.h"

namespace {

// Gathers live statistics into fixed-size records, returned by value in a vector. For each stream
// id the stream is looked up, the capture source behind an encoder stream is queried, and then its
// codec and RTP controls; whatever fails or is absent adds no record, and the rest go on. The
// video codec step stores a security type in the shared g_lastSecType, which the RTP step reads
// for its loss alarm, so the codecs must be queried before RTP. The device records take a separate
// path that uses neither streams nor that shared value.
const char *const kFile = "media_server_impl_chr";
// A stream record is a 16-byte header plus this payload, 272 bytes; a device record has an 8-byte
// header, 264 bytes.
constexpr uint32_t kPayloadLen = 256;
constexpr uint32_t kVideoEncStream = 0x4010000;
constexpr uint32_t kPresentationEncStream = 0x4030000;
constexpr uint32_t kPresentationDataEncStream = 0x4050000;

// One value for the whole process, kept until the next video record is built. At the initial 0 no
// loss alarm is raised.
std::atomic<int32_t> g_lastSecType{0};

static_assert(sizeof(VideoDecoderChrStatistics) <= kPayloadLen && sizeof(AudioDecoderChrStatistics) <= kPayloadLen,
              "every statistics structure fits a payload");

// The types a source control may have before it is asked for statistics. The set is built once, on
// the first call.
const std::unordered_set<uint32_t> &CaptureSources()
{
    static const std::unordered_set<uint32_t> sources = {
        0x1810000, 0x1010000, 0x1110000, 0x1190000, 0x1130000, 0x1030000, 0x10a0000, 0x1090000,
        0x1100000, 0x1120000, 0x10d0000, 0x10b0000, 0x1170000, 0x1180000, 0x1860000, 0x1870000,
    };
    return sources;
}

// Puts the stream id at 0, the kind at 8 and the payload at 16; the gaps and the tail behind a
// short payload stay zero. T is copied as raw bytes, so it must be trivially copyable and no
// larger than kPayloadLen.
template <typename T> MediaChrStreamRecord StreamRecord(uint32_t streamId, MediaChrKind kind, const T &payload)
{
    MediaChrStreamRecord record{};
    const uint32_t k = kind;
    std::memcpy(record.data(), &streamId, 4);
    std::memcpy(record.data() + 8, &k, 4);
    std::memcpy(record.data() + 16, &payload, sizeof(T));
    return record;
}

// The cast is not checked at run time, so the caller must choose the T that matches the control's
// type. A null control gives null, which lets callers look up and test in one step.
template <typename T> T *ControlInterface(MediaControl *control)
{
    return control != nullptr ? static_cast<T *>(control->Interfaces()) : nullptr;
}

uint32_t TypeOf(MediaControl *control)
{
    return static_cast<uint32_t>(control->MediaType());
}

// The capture statistics of the control that feeds an encoder stream.
bool CaptureStatistics(MediaStream &stream, VideoCaptureChrStatistics &out)
{
    const char *function = "MediaChrGetStreamParamById";
    MediaControl *ctl = stream.SourceControl();
    if (ctl == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "input controller is null[%#x]", stream.StreamId());
        return false;
    }
    // The type is checked before any interface is cast, since the casts below depend on it.
    if (CaptureSources().count(TypeOf(ctl)) == 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Invalid MediaType: %d. MediaName: %s", ctl->MediaType(),
                      ctl->MediaName().c_str());
        return false;
    }
    int ret = -1;
    // This source fills a structure of its own, which is converted by assignment. out is assigned
    // even on failure, so the caller must use it only when true is returned.
    if (TypeOf(ctl) == kDevice3rdIn) {
        auto *app = ControlInterface<ThirdInInterface>(ctl);
        MediaChrCaptureStatistics statistics{};
        ret = app != nullptr ? app->GetChrStatistics(statistics) : -1;
        out = statistics;
        return ret == 0;
    }
    // This and the next two blocks unwrap sources that stand in front of another one. Their order
    // matters, as each tests the control left by the one before: a video source may yield a screen
    // input, whose own source may be a virtual input.
    if (TypeOf(ctl) == kDeviceVideoSource) {
        auto *source = ControlInterface<VideoSourceControlInterface>(ctl);
        ctl = source != nullptr ? source->GetCurrentSourceControl() : nullptr;
        if (ctl == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get video source error");
            return false;
        }
    }
    if (TypeOf(ctl) == kDeviceScreenIn) {
        auto *screen = ControlInterface<IScreenInSource>(ctl);
        ctl = screen != nullptr ? screen->GetSource() : nullptr;
        if (ctl == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get video source error");
            return false;
        }
    }
    if (TypeOf(ctl) == kDeviceVirtualIn) {
        auto *image = ControlInterface<IVirtualImage>(ctl);
        ctl = image != nullptr ? image->GetSource() : nullptr;
        if (ctl == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get image source error");
            return false;
        }
    }
    // What is left after the unwrapping is treated as a plain capture control.
    auto *capture = ControlInterface<IVideoCapture>(ctl);
    ret = capture != nullptr ? capture->GetChrStatistics(out) : -1;
    return ret == 0;
}

void AddCaptureRecord(MediaStream &stream, std::vector<MediaChrStreamRecord> &records)
{
    const uint32_t type = static_cast<uint32_t>(stream.StreamType());
    // Only these three encoder stream types get a capture record. Other streams are an ordinary
    // case, logged as INFO, and still go on to the codec step.
    if (type != kVideoEncStream && type != kPresentationEncStream && type != kPresentationDataEncStream) {
        MediaLogger::TracePrint(MediaLogger::INFO, "MediaChrGetStreamParamById", kFile, __LINE__,
                                "not encoder stream [%#x]", stream.StreamId());
        return;
    }
    VideoCaptureChrStatistics statistics{};
    if (!CaptureStatistics(stream, statistics)) {
        MEDIA_SRV_LOG(ERROR, "MediaChrGetStreamParamById", kFile, "get vi param from capture failed[%#x]",
                      stream.StreamId());
        return;
    }
    records.push_back(StreamRecord(stream.StreamId(), CHR_KIND_CAPTURE, statistics));
}

// Looks up each kind of control by its number and appends a record for each one that is present
// and returns 0, so a stream adds between zero and five records here.
void AddCodecRecords(MediaStream &stream, std::vector<MediaChrStreamRecord> &records)
{
    const uint32_t id = stream.StreamId();
    if (auto *enc = ControlInterface<VideoCodecInterface>(stream.GetController(static_cast<int>(kMediaVideoEnc)))) {
        VideoEncoderChrStatistics statistics{};
        if (enc->GetChrEncStatistics(statistics) == 0) {
            g_lastSecType.store(static_cast<int32_t>(statistics.secType));
            records.push_back(StreamRecord(id, CHR_KIND_VIDEO_ENC, statistics));
        }
    }
    if (auto *dec = ControlInterface<VideoCodecInterface>(stream.GetController(static_cast<int>(kMediaVideoDec)))) {
        VideoDecoderChrStatistics statistics{};
        if (dec->GetChrDecStatistics(statistics) == 0) {
            // If a stream has both an encoder and a decoder, the decoder's type replaces the
            // encoder's before the RTP block reads it.
            g_lastSecType.store(static_cast<int32_t>(statistics.secType));
            records.push_back(StreamRecord(id, CHR_KIND_VIDEO_DEC, statistics));
        }
    }
    if (auto *enc = ControlInterface<AudioCodecInterface>(stream.GetController(static_cast<int>(kMediaAudioEnc)))) {
        AudioEncoderChrStatistics statistics{};
        if (enc->GetChrEncStatistics(statistics) == 0) {
            records.push_back(StreamRecord(id, CHR_KIND_AUDIO_ENC, statistics));
        }
    }
    if (auto *dec = ControlInterface<AudioCodecInterface>(stream.GetController(static_cast<int>(kMediaAudioDec)))) {
        AudioDecoderChrStatistics statistics{};
        if (dec->GetChrDecStatistics(statistics) == 0) {
            records.push_back(StreamRecord(id, CHR_KIND_AUDIO_DEC, statistics));
        }
    }
    if (auto *rtp = ControlInterface<RtpInterface>(stream.GetController(static_cast<int>(kMediaChannelRtp)))) {
        RtpChrStatistics statistics{};
        if (rtp->GetChrStatistics(statistics) == 0) {
            const int32_t secType = g_lastSecType.load();
            // The alarm is computed here, replacing any value the channel filled in. With security
            // type 1 a lost rate of 21 raises it and 20 does not; with type 2, 31 raises it and 30
            // does not; other types give 0.
            statistics.lossAlarm =
                (secType == 1 && statistics.lostRate > 20) || (secType == 2 && statistics.lostRate >= 31) ? 1 : 0;
            records.push_back(StreamRecord(id, CHR_KIND_RTP, statistics));
        }
    }
}

} // namespace

// Records follow the order of the ids, with the capture record of a stream before its codec
// records. A null list gives an empty result, an unknown id is logged and skipped, and an id
// listed twice is queried twice.
std::vector<MediaChrStreamRecord> MediaChrGetStreamParam(const uint32_t *streamIds, uint32_t count)
{
    const char *function = "MediaChrGetStreamParamById";
    std::vector<MediaChrStreamRecord> records;
    for (uint32_t i = 0; streamIds != nullptr && i < count; ++i) {
        MediaStream *stream = IMediaStream::QueryStreamById(streamIds[i]);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "stream[%#x] not exist", streamIds[i]);
            continue;
        }
        MediaLogger::TracePrint(MediaLogger::INFO, function, kFile, __LINE__, "MediaChrGetStreamParamById, streamId [%#x]",
                                streamIds[i]);
        AddCaptureRecord(*stream, records);
        AddCodecRecords(*stream, records);
        // The logged size is the running total over the streams so far, not the number this stream
        // added.
        MediaLogger::TracePrint(MediaLogger::INFO, function, kFile, __LINE__, "MediaChrGetStreamParamById, array [%d]",
                                static_cast<int>(records.size()));
    }
    MediaLogger::TracePrint(MediaLogger::INFO, function, kFile, __LINE__, "MediaChrGetStreamParamById, array sum [%d]",
                            static_cast<int>(records.size()));
    return records;
}

std::vector<MediaChrDeviceRecord> MediaChrGetDeviceParam()
{
    std::vector<MediaChrDeviceRecord> records;
    MediaChrDeviceRecord settings{};
    const uint32_t viKind = CHR_KIND_VI_SETTINGS;
    // Only the first of the four values is a setting; the others are filled with -1.
    const int32_t values[4] = {MediaConfigGetIntValue("Mediactrl.Vi.viport0.adaptMode"), -1, -1, -1};
    std::memcpy(settings.data(), &viKind, 4);
    std::memcpy(settings.data() + 8, values, sizeof(values));
    // This record is added without any condition, so the result is never empty, even with no
    // speaker.
    records.push_back(settings);
    if (auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(kDeviceSpeaker)) {
        AudioDevParam statistics{};
        if (speaker->GetChrStatistics(statistics) == 0) {
            MediaChrDeviceRecord record{};
            const uint32_t kind = CHR_KIND_SPEAKER;
            std::memcpy(record.data(), &kind, 4);
            // The payload starts at 8 here, not at 16 as in a stream record, because a device
            // record has no stream id.
            std::memcpy(record.data() + 8, &statistics, sizeof(statistics));
            records.push_back(record);
        }
    }
    MediaLogger::TracePrint(MediaLogger::INFO, "MediaChrGetDeviceParam", kFile, __LINE__,
                            "MediaChrGetDeviceParam, array sum [%d]", static_cast<int>(records.size()));
    return records;
}

int32_t MediaChrLastSecType()
{
    return g_lastSecType.load();
}

// Sets the value the RTP step reads, so the loss alarm can be exercised without a video codec
// record.
void MediaChrSetLastSecTypeForTest(int32_t secType)
{
    g_lastSecType.store(secType);
}
