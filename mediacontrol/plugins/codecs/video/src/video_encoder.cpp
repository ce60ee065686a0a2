/*
 * Drives one engine video encoder, known by the number in encStmNo that OnCreate obtains and
 * OnDestroy resets to kNone, so creation has to come before start, connect or parameter calls.
 * Pictures enter through ConnectCodec, which resolves a source control to a capture id and binds
 * that id to the encoder; the encoded side leaves through the queues given to ConnectQueue.
 * Settings are first stored in params and then translated into an engine record, while the Update
 * methods translate engine records back. The members inputNo, isConnect and needRestart together
 * decide whether a source change means a first connect, an input swap, a retry or nothing.
 */
#include "video_encoder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "media_invoke_note.h"
#include "media_absent_interfaces.h"
#include "media_logger.h"
#include "media_stream.h"
#include "screen_in_interface.h"
#include "video_capture_interface.h"
#include "video_codec_chr_statistics.h"
#include "virtual_image_interface.h"
#include "vyra_os_queue.h"

namespace {

const char *const kFile = "VideoEncoder";
const char *const kModule = "MCServer";
// A peer of this media type makes ConnectQueue demand two queues; the other accepted peer types
// need one.
constexpr uint32_t kMediaChannelRtp = 0x3000000;

// The level is pasted behind MediaLogger::, so callers write a bare enumerator such as ERROR. As a
// macro it also records the line of the call, which a helper function would lose.
#define ENC_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)
// Declares a local object named note_ that lives until the enclosing scope ends, so it can be used
// once per scope.
#define ENC_NOTE(function) InvokeNote note_(kFile, function, __LINE__, 2000)

// The media whose controls carry a capture input an encoder can read.
const std::set<uint32_t> &SourceTypes()
{
    // GetCaptureId checks this set before it casts the untyped pointer from Interfaces(). A type
    // added here must therefore return IVideoCapture from Interfaces(), or be one of the wrapper
    // types that GetCaptureId unpacks.
    static const std::set<uint32_t> types = {0x1010000, 0x1030000, 0x1090000, 0x10a0000, 0x10b0000, 0x10d0000,
                                             0x1100000, 0x1110000, 0x1120000, 0x1130000, 0x1170000, 0x1180000,
                                             0x1190000, 0x1810000, 0x1860000, 0x1870000};
    return types;
}

struct ProtocolInfo {
    uint32_t words[4];
};

void PutProtocol(VyraVideoEncParam &record, const void *data, size_t size)
{
    std::memcpy(reinterpret_cast<uint8_t *>(&record) + 40, data, size);
}

// Modes 1 and 2 trade places: 1 becomes 2 and 2 becomes 1. Values outside 0 to 2, negative ones
// included, become 5.
uint32_t ScaleToEngine(int32_t scaleMode)
{
    switch (scaleMode) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return 5;
    }
}

// The parameter set a control keeps for the engine's status words.
void FillFromStatus(const VyraVideoEncStatus &status, VideoCodecParameters &p)
{
    // Each value is paired with its Set flag, because code such as ApplyParam tests IsSet before
    // it looks at a field. A value without the flag would go unnoticed there.
    p.resolution = {status.width, status.height};
    p.Set(VideoCodecParameters::kResolution);
    p.frameRate = status.frameRate;
    p.Set(VideoCodecParameters::kFrameRate);
    p.bitRate = status.bitRate;
    p.Set(VideoCodecParameters::kBitRate);
    // Protocol and profile are passed on as the engine reports them. They are not mapped to the
    // codecType numbering that UpdateFromVideoCodec produces.
    p.protocol = status.codecFamily;
    p.Set(VideoCodecParameters::kProtocol);
    p.profile = status.codecInfo;
    p.Set(VideoCodecParameters::kProfile);
}

} // namespace

// Makes the helper from the unnamed namespace callable from other translation units.
void VideoEncoderFillFromStatus(const VyraVideoEncStatus &status, VideoCodecParameters &p)
{
    FillFromStatus(status, p);
}

VideoEncoder::VideoEncoder(IMedia &media) : MediaControl(media, 8) {}

// Only the two connected queues are given back here. The capture link, the snapshot queue and the
// engine encoder are released by OnDestroy.
VideoEncoder::~VideoEncoder()
{
    ENC_NOTE("~VideoEncoder");
    // Both queue ids are given back, also when they were never set.
    (void)VyraVideoBuffDestroyQueue(secondQueueId);
    (void)VyraVideoBuffDestroyQueue(outputQueueId);
}

void *VideoEncoder::Interfaces()
{
    // The cast picks the VideoCodecInterface base before the type is lost in void*. With several
    // bases the addresses can differ, so a receiver must cast back to exactly VideoCodecInterface.
    return static_cast<VideoCodecInterface *>(this);
}

std::vector<unsigned> VideoEncoder::GetQueue()
{
    // The order matches ConnectQueue: element 0 is the queue handed to the engine, element 1 the
    // additional one of an RTP peer.
    return {outputQueueId, secondQueueId};
}

std::unique_ptr<Parameters> VideoEncoder::CreateParam()
{
    return std::make_unique<VideoCodecParameters>();
}

int VideoEncoder::OnCreate()
{
    ENC_NOTE("OnCreate");
    uint32_t number = kNone;
    if (VyraVideoEncoderCreate(&number) != 0) {
        ENC_LOG(ERROR, "OnCreate", "VyraVideoEncoderCreate error");
        return -1;
    }
    // The number is taken over only after success, so a failed creation leaves encStmNo as it was.
    encStmNo = number;
    SetStatus(CONTROL_CREATED);
    ENC_LOG(DEBUG, "OnCreate", "Video encoder create success, encStmNo %u.", encStmNo);
    return 0;
}

// Starting a running encoder is accepted and returns 0 without touching the engine. The status
// changes only after the engine has agreed, so a failed start can be tried again.
int VideoEncoder::OnStart(MediaStream *)
{
    ENC_NOTE("OnStart");
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (ControlStatus() == CONTROL_RUNNING) {
        ENC_LOG(WARN, "OnStart", "Video encoder has been started.");
        return 0;
    }
    int result = VyraVideoEncoderStart(encStmNo);
    if (result != 0) {
        ENC_LOG(ERROR, "OnStart", "VyraVideoEncoderStart failed, encStmNo %u, ret[%d]", encStmNo, result);
        return -1;
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

// Every path returns 0, including the one where the engine refuses. In that case the status stays
// CONTROL_RUNNING, so a later OnStop passes the status check and asks the engine again.
int VideoEncoder::OnStop(MediaStream *)
{
    ENC_NOTE("OnStop");
    if (encStmNo == kNone) {
        ENC_LOG(WARN, "OnStop", "Video encoder has not been open.");
        return 0;
    }
    if (ControlStatus() != CONTROL_RUNNING) {
        ENC_LOG(WARN, "OnStop", "Video encoder has been stop.");
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (VyraVideoEncoderStop(encStmNo) != 0) {
        ENC_LOG(ERROR, "OnStop", "VyraVideoEncoderStop failed, encStmNo %u.", encStmNo);
        return 0;
    }
    // The stream stops its source first; the engine input is stopped here as well.
    if (sourceControl != nullptr) {
        (void)VyraVideoViStop(inputNo);
    }
    ENC_LOG(INFO, "OnStop", "Video encoder stop success, encStmNo %u.", encStmNo);
    SetStatus(CONTROL_STOPPED);
    return 0;
}

// Suspending goes as far as deleting the engine encoder through OnDestroy, which leaves encStmNo
// at kNone; a new number then has to come from OnCreate. If the disconnect fails, the encoder is
// kept.
void VideoEncoder::OnSuspend(MediaStream *)
{
    ENC_NOTE("OnSuspend");
    ENC_LOG(INFO, "OnSuspend", "VideoEncoder OnSuspend");
    if (VyraVideoViDisconnect(inputNo, encStmNo) != 0) {
        ENC_LOG(ERROR, "OnSuspend", "disconect failed.");
        return;
    }
    OnDestroy();
}

// Releases in dependency order: the capture link first, since cutting it needs a valid encStmNo,
// then the snapshot queue, then the encoder. Each step resets its own marker, so a second call
// skips what has already been released.
void VideoEncoder::OnDestroy()
{
    ENC_NOTE("OnDestroy");
    ENC_LOG(INFO, "OnDestroy", "[Video]VideoEncoder::OnDestroy: encStmNo=%u, inputNo=%u, m_isConnect=%d", encStmNo,
            inputNo, isConnect ? 1 : 0);
    if (isConnect && inputNo != kNone) {
        ENC_LOG(INFO, "OnDestroy", "[Video]VideoEncoder::OnDestroy: calling VyraVideoViDisconnect, inputNo=%u", inputNo);
        int result = VyraVideoViDisconnect(inputNo, encStmNo);
        if (result != 0) {
            ENC_LOG(ERROR, "OnDestroy", "[Video]VideoEncoder::OnDestroy: VyraVideoViDisconnect failed, ret=%#x",
                    static_cast<unsigned>(result));
        } else {
            ENC_LOG(INFO, "OnDestroy", "[Video]VideoEncoder::OnDestroy: VyraVideoViDisconnect success");
        }
        // Cleared whether or not the engine managed the disconnect, so a repeated OnDestroy does
        // not try it again.
        isConnect = false;
    }
    // Zero stands for "no snapshot queue", which is also what Snapshot tests before it creates
    // one.
    if (snapshotQueueId != 0) {
        (void)OsShmAdvancedDestroyQueue(snapshotQueueId, kModule);
        snapshotQueueId = 0;
    }
    // A suspended encoder was deleted already; its number may belong to another control by now.
    if (encStmNo == kNone) {
        return;
    }
    // On failure the number is kept, so a later OnDestroy can attempt the deletion again.
    if (VyraVideoEncoderDelete(encStmNo) != 0) {
        ENC_LOG(ERROR, "OnDestroy", "VyraVideoEncoderDelete err, encStmNo %u.", encStmNo);
        return;
    }
    ENC_LOG(INFO, "OnDestroy", "[Video]VideoEncoder::OnDestroy: VyraVideoEncoderDelete success, encStmNo=%u", encStmNo);
    encStmNo = kNone;
}

// A queue has to be created and then initialised under the module name. The caller's queueId is
// written only when both steps succeed and keeps its old value otherwise.
int VideoEncoder::CreateQueue(unsigned &queueId)
{
    OsShmQueueDesc desc{};
    std::snprintf(desc.name, sizeof desc.name, "VEnc_");
    desc.sizeClass = 1;
    desc.count = 2000;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        ENC_LOG(ERROR, "CreateQueue", "create queue failed.");
        return -1;
    }
    if (OsShmAdvancedInitQueue(id, kModule) != 0) {
        ENC_LOG(ERROR, "CreateQueue", "init queue failed.");
        return -1;
    }
    queueId = id;
    return 0;
}

void VideoEncoder::DestoryQueue(unsigned queueId)
{
    (void)OsShmAdvancedDestroyQueue(queueId, kModule);
}

// Returns nothing, so a refused switch shows up only in the log.
void VideoEncoder::ActivateQueue(unsigned queueId, bool active)
{
    ENC_NOTE("ActivateQueue");
    ENC_LOG(INFO, "ActivateQueue", "[Video]VyraVideoActivateQueue begin.");
    if (VyraVideoActivateQueue(queueId, active ? 1 : 0) != 0) {
        ENC_LOG(ERROR, "ActivateQueue", "OsShmAdvancedActivateQueue failed, queueId %#x, isRun %d.", queueId,
                active ? 1 : 0);
    } else {
        ENC_LOG(INFO, "ActivateQueue", "Activate queueId %#x success, isRun %d.", queueId, active ? 1 : 0);
    }
}

// Only queues[0] is handed to the engine. For an RTP peer queues[1] is merely remembered, for
// GetQueue and for release in the destructor. Peers of a type not named here are ignored without a
// log entry.
void VideoEncoder::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    ENC_NOTE("ConnectQueue");
    const auto type = static_cast<uint32_t>(peer.MediaType());
    if (type == kMediaChannelRtp) {
        if (queues.size() < 2) {
            ENC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%u, need:2",
                    static_cast<unsigned>(queues.size()));
            return;
        }
        outputQueueId = queues[0];
        if (VyraVideoEncoderSetQueHandle(encStmNo, queues[0]) != 0) {
            ENC_LOG(ERROR, "ConnectQueue", "VyraVideoEncoderSetQueHandle %#x failed, encStmNo %u.", queues[0], encStmNo);
            return;
        }
        secondQueueId = queues[1];
        ENC_LOG(INFO, "ConnectQueue", "enc=%u", encStmNo);
    } else if (type == kMediaVideoDec || type == kDeviceTransfer) {
        if (queues.empty()) {
            ENC_LOG(ERROR, "ConnectQueue", "queue num not correct! given:%u, need:1", 0u);
            return;
        }
        if (VyraVideoEncoderSetQueHandle(encStmNo, queues[0]) != 0) {
            ENC_LOG(ERROR, "ConnectQueue", "VyraVideoEncoderSetQueHandle %#x failed, encStmNo %u.", queues[0], encStmNo);
            return;
        }
        outputQueueId = queues[0];
    }
}

// What is cut here is the link between capture input and encoder; queueId serves only the log, and
// the stored queue ids stay as they are.
void VideoEncoder::DisconnectQueue(unsigned queueId, MediaControl &)
{
    if (inputNo == kNone || encStmNo == kNone) {
        ENC_LOG(ERROR, "DisconnectQueue", "[Video]DisconnectQueue: invalid params, inputNo=%u, encStmNo=%u", inputNo,
                encStmNo);
        return;
    }
    ENC_LOG(INFO, "DisconnectQueue", "[Video]DisconnectQueue: inputNo=%u, encStmNo=%u, queueId=%u, m_isConnect=%d",
            inputNo, encStmNo, queueId, isConnect ? 1 : 0);
    int result = VyraVideoViDisconnect(inputNo, encStmNo);
    if (result != 0) {
        ENC_LOG(ERROR, "DisconnectQueue",
                "[Video]DisconnectQueue: VyraVideoViDisconnect failed, ret=%#x, inputNo=%u, encStmNo=%u",
                static_cast<unsigned>(result), inputNo, encStmNo);
    }
    // With the flag cleared, a later ConnectCodec for a different capture id makes a fresh
    // connection and does not ask the engine to swap the input of an existing one.
    isConnect = false;
}

// Peels wrappers until a control with a capture interface remains. A video source may hold a
// screen input, which in turn may hold a virtual image, so the three checks must stay in this
// order; each looks at the control the previous one produced. Failure is -1, which the 64-bit
// result keeps apart from a 32-bit id.
int64_t VideoEncoder::GetCaptureId(MediaControl &source)
{
    MediaControl *current = &source;
    auto type = static_cast<uint32_t>(current->MediaType());
    if (SourceTypes().count(type) == 0) {
        ENC_LOG(ERROR, "GetCaptureId", "Invalid MediaType: %d. MediaName: %s", static_cast<int>(type),
                current->MediaName().c_str());
        return -1;
    }
    if (type == kDevice3rdIn) {
        // An application input offers the capture interface itself.
        auto *capture = static_cast<IVideoCapture *>(current->Interfaces());
        return capture == nullptr ? -1 : static_cast<int64_t>(capture->GetCaptureId());
    }
    if (type == kDeviceVideoSource) {
        auto *inner = static_cast<VideoSourceControlInterface *>(current->Interfaces());
        current = inner == nullptr ? nullptr : inner->GetCurrentSourceControl();
        if (current == nullptr) {
            ENC_LOG(ERROR, "GetCaptureId", "get video source error");
            return -1;
        }
    }
    if (static_cast<uint32_t>(current->MediaType()) == kDeviceScreenIn) {
        auto *inner = static_cast<IScreenInSource *>(current->Interfaces());
        current = inner == nullptr ? nullptr : inner->GetSource();
        if (current == nullptr) {
            ENC_LOG(ERROR, "GetCaptureId", "get video source error");
            return -1;
        }
    }
    if (static_cast<uint32_t>(current->MediaType()) == kDeviceVirtualIn) {
        auto *image = static_cast<IVirtualImage *>(current->Interfaces());
        current = image == nullptr ? nullptr : image->GetSource();
        if (current == nullptr) {
            ENC_LOG(ERROR, "GetCaptureId", "get image source error");
            return -1;
        }
    }
    // The innermost control must return an IVideoCapture from Interfaces(); void* carries no type
    // that could be checked at this point.
    auto *capture = static_cast<IVideoCapture *>(current->Interfaces());
    if (capture == nullptr) {
        return -1;
    }
    return static_cast<int64_t>(capture->GetCaptureId());
}

// Binds the encoder to the capture id of the source. There are four outcomes: same id, nothing to
// do; already connected, the engine swaps the input in place; not connected, a first connect; and
// after an earlier failed connect, a connect followed by an encoder start.
int VideoEncoder::ConnectCodec(MediaControl &source)
{
    ENC_NOTE("ConnectCodec");
    int64_t id = GetCaptureId(source);
    // kNone is refused like an error, because in inputNo it means that no input is known.
    if (id < 0 || id == kNone) {
        ENC_LOG(ERROR, "ConnectCodec", "controller[%#x]get capture id error", source.GetControlId());
        return -1;
    }
    const auto capture = static_cast<uint32_t>(id);
    // Equal ids alone do not prove a connection, as inputNo is set before the engine is asked.
    // Example: connecting capture 7 fails, leaving inputNo 7 and needRestart true. The next call
    // with 7 gets past this test only because of needRestart, and then connects and restarts the
    // encoder.
    if (capture == inputNo && !needRestart) {
        return 0;
    }
    sourceControl = &source;
    inputNo = capture;
    if (isConnect) {
        if (VyraVideoViModifyInput(capture, encStmNo) != 0) {
            ENC_LOG(ERROR, "ConnectCodec", "VyraVideoViModifyInput error");
            return -1;
        }
        ENC_LOG(INFO, "ConnectCodec", "Encoder %u reconnect vi %u success", encStmNo, capture);
        return 0;
    }
    if (VyraVideoViConnect(capture, encStmNo) != 0) {
        ENC_LOG(ERROR, "ConnectCodec", "VyraVideoViConnect error");
        needRestart = true;
        return -1;
    }
    if (needRestart) {
        (void)VyraVideoEncoderStart(encStmNo);
        needRestart = false;
        ENC_LOG(INFO, "ConnectCodec", "restart encoder %u", encStmNo);
    }
    isConnect = true;
    ENC_LOG(INFO, "ConnectCodec", "%u connect vi %u", encStmNo, capture);
    return 0;
}

// Moves an existing connection to another source. Unlike ConnectCodec it makes no first connection
// of its own; it hands over to ConnectCodec only when an earlier connect failed and is waiting for
// a retry.
int VideoEncoder::ReconnectVideoCodec(MediaControl &source)
{
    ENC_NOTE("ReconnectVideoCodec");
    int64_t id = GetCaptureId(source);
    if (id < 0 || id == kNone) {
        ENC_LOG(ERROR, "ReconnectVideoCodec", "controller[%#x]get capture id error", source.GetControlId());
        return -1;
    }
    const auto capture = static_cast<uint32_t>(id);
    if (capture == inputNo && !needRestart) {
        return 0;
    }
    if (needRestart && !isConnect) {
        return ConnectCodec(source);
    }
    // Nothing is connected and no retry is pending. inputNo keeps its old value, so ConnectCodec
    // still sees the new id as a change and connects it.
    if (!needRestart && !isConnect) {
        return 0;
    }
    if (VyraVideoViModifyInput(capture, encStmNo) != 0) {
        ENC_LOG(ERROR, "ReconnectVideoCodec", "VyraVideoViModifyInput error");
        return -1;
    }
    ENC_LOG(INFO, "ReconnectVideoCodec", "Encoder %u reconnect vi %u success", encStmNo, capture);
    // Source and input are recorded only after the engine has accepted the swap. After a failure
    // the same source still differs from inputNo, so the call can be repeated.
    sourceControl = &source;
    inputNo = capture;
    return 0;
}

// Only the first original stream counts. The result 3 covers both no stream and a stream type not
// listed, but only the latter is logged.
uint32_t VideoEncoder::GetStrmType()
{
    std::vector<MediaStream *> streams = GetOrignalStream();
    if (streams.empty()) {
        return 3;
    }
    switch (static_cast<uint32_t>(streams.front()->StreamType())) {
    case 0x4010000:
    case 0x41e0000: return 0;
    case 0x4030000:
    case 0x4050000:
    case 0x4120000:
    case 0x4220000: return 1;
    default: ENC_LOG(ERROR, "GetStrmType", "get video encoder strm type failed."); return 3;
    }
}

int VideoEncoder::SwitchParam2VideoParam(VyraVideoEncParam &record)
{
    static const uint32_t kH264Profiles[] = {66, 77, 100};
    const int32_t codec = params.codecType;
    // The lowest bit of codecDeviceType selects between two neighbouring engine types, 0 or 1 for
    // codecs 1 to 3 and 4 or 5 for codecs 4 to 6.
    const uint32_t familyBit = static_cast<uint32_t>(params.codecDeviceType) & 1u;
    if (codec == 0) {
        record.codecType = 2;
        VyraVideoH263Param h263{};
        h263.multiGobMode = params.multiGobMode ? 1 : 0;
        h263.auxFmt = static_cast<int32_t>(params.auxFmt);
        PutProtocol(record, &h263, sizeof h263);
    } else if (codec >= 1 && codec <= 6) {
        VyraVideoH26xParam h26x{};
        h26x.rtpType = static_cast<uint32_t>(params.packetMode);
        // Codecs 1 to 3 index the H.264 table, so 3 gives profile 100. Codecs 4 to 6 become
        // profiles 1 to 3: codec 5 with an odd codecDeviceType gives profile 2 and engine type 4 +
        // 1 = 5.
        h26x.profile = codec <= 3 ? kH264Profiles[codec - 1] : static_cast<uint32_t>(codec - 3);
        h26x.level = 0;
        h26x.sliceMode = params.sliceMode == 2 ? 1 : 0;
        record.codecType = codec <= 3 ? familyBit : 4 + familyBit;
        PutProtocol(record, &h26x, sizeof h26x);
    } else if (codec == 8) {
        record.codecType = 6;
        uint32_t quality = params.compQuality;
        PutProtocol(record, &quality, sizeof quality);
    } else {
        ENC_LOG(ERROR, "SwitchParam2VideoParam", "Unkown codec type %d", codec);
        return -1;
    }
    record.payloadType = params.payload;
    record.width = params.resolution.width;
    record.height = params.resolution.height;
    record.frameRate = params.frameRate;
    record.bitRate = params.bitRate;
    // Codec 0, the H.263 case, is sent with 0 here whatever params.fec holds.
    record.secType = codec == 0 ? 0 : static_cast<uint32_t>(params.fec);
    record.isSvc = params.isSvc ? 1 : 0;
    record.stmType = GetStrmType();
    record.effect = params.effectPriority;
    // The 64-bit capability travels as two 32-bit words plus a flag that it is present at all. For
    // example 0x100000002 gives flag 1, low word 2 and high word 1, while zero leaves all three at
    // 0.
    record.isDtFmtCfg = params.dtFmtCap != 0 ? 1 : 0;
    record.dtFmtCap = static_cast<uint32_t>(params.dtFmtCap);
    record.dtFmtCapHigh = static_cast<uint32_t>(params.dtFmtCap >> 32);
    return 0;
}

// Stores the input in params first, so the stored set changes even if the engine then refuses. One
// call sends one kind of request and the first match wins: a maximum frame rate, then the extended
// record, then the full record. An input that sets both kMaxFrameRate and a resolution sends only
// the frame rate.
int VideoEncoder::ApplyParam(Parameters &in)
{
    in.CopyTo(params);
    auto *given = dynamic_cast<VideoCodecParameters *>(&in);
    if (given != nullptr && given->IsSet(VideoCodecParameters::kMaxFrameRate)) {
        return VyraVideoEncoderModifyFrameRate(static_cast<uint16_t>(encStmNo), given->maxFrameRate);
    }
    if (in.IsSet(VideoCodecParameters::kLineBdw) || in.IsSet(VideoCodecParameters::kScaleMode)) {
        VyraVideoEncParamEx record{};
        // The extended record is filled from the stored params, not from the input, so all its
        // fields go out together even if just one flag was set.
        record.lineBdw = params.lineBdw;
        record.FlowCtrlMode = params.flowCtrlMode;
        record.rcMode = params.rcMode;
        record.SkipFrame = params.skipFrame != 0 ? 1 : 0;
        record.enSurperFr = params.surperFr != 0 ? 1 : 0;
        record.enAuxDelay = params.auxDelay != 0 ? 1 : 0;
        record.adaptMode = ScaleToEngine(params.scaleMode);
        int result = VyraVideoEncoderSetParamEx(encStmNo, &record);
        if (result != 0) {
            ENC_LOG(ERROR, "SetParam", "VyraVideoEncoderSetParamEx error, encStmNo %u, ret[%d]", encStmNo, result);
            return -1;
        }
        return 0;
    }
    VyraVideoEncParam record{};
    if (SwitchParam2VideoParam(record) != 0) {
        ENC_LOG(ERROR, "SetParam", "UpdateParam failed.");
        return -1;
    }
    int result = VyraVideoEncoderSetParam(encStmNo, &record);
    if (result != 0) {
        ENC_LOG(ERROR, "SetParam", "VyraVideoEncoderSetParam error, encStmNo %u, ret[%d]", encStmNo, result);
        return -1;
    }
    return 0;
}

// Drops the result; a caller that must know whether the engine took the settings uses
// SetCodecParam.
void VideoEncoder::SetParam(Parameters &params_)
{
    ENC_NOTE("SetParam");
    (void)ApplyParam(params_);
}

int VideoEncoder::SetCodecParam(Parameters &in)
{
    ENC_NOTE("SetParam");
    return ApplyParam(in);
}

// Reads back the configured parameters, reversing the codec mapping of SwitchParam2VideoParam. The
// output is replaced as a whole at the end, flags included, so it stays untouched when the engine
// call or the type check fails.
int VideoEncoder::UpdateFromVideoCodec(Parameters &out)
{
    VyraVideoEncParam record{};
    int result = VyraVideoEncoderGetParam(encStmNo, &record);
    if (result != 0) {
        ENC_LOG(ERROR, "UpdateFromVideoCodec", "UpdateFromVideoCodec failed:%#x.", static_cast<unsigned>(result));
        return -1;
    }
    auto *target = dynamic_cast<VideoCodecParameters *>(&out);
    if (target == nullptr) {
        return -1;
    }
    VideoCodecParameters fresh;
    // 9 is the answer for an engine type or profile that matches no case below. Engine type 5 with
    // profile 2 gives codec 2 + 3 = 5, and type 0 with profile 77 gives codec 2.
    int32_t codec = 9;
    const auto profile = static_cast<uint32_t>(record.profile);
    if (record.codecType == 0 || record.codecType == 1) {
        codec = profile == 66 ? 1 : profile == 77 ? 2 : profile == 100 ? 3 : 9;
    } else if (record.codecType == 4 || record.codecType == 5) {
        codec = profile >= 1 && profile <= 3 ? static_cast<int32_t>(profile) + 3 : 9;
    } else if (record.codecType == 2) {
        codec = 0;
    }
    fresh.codecType = codec;
    fresh.Set(VideoCodecParameters::kCodecType);
    fresh.resolution = {record.width, record.height};
    fresh.Set(VideoCodecParameters::kResolution);
    fresh.frameRate = record.frameRate;
    fresh.Set(VideoCodecParameters::kFrameRate);
    fresh.bitRate = record.bitRate;
    fresh.Set(VideoCodecParameters::kBitRate);
    fresh.payload = record.payloadType;
    fresh.Set(VideoCodecParameters::kPayload);
    fresh.fec = static_cast<int32_t>(record.secType);
    fresh.Set(VideoCodecParameters::kFec);
    fresh.effectPriority = record.effect;
    fresh.Set(VideoCodecParameters::kEffectPriority);
    // The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    fresh.dtFmtCap = (static_cast<uint64_t>(record.dtFmtCapHigh) << 32) | record.dtFmtCap;
    fresh.Set(VideoCodecParameters::kDtFmtCap);
    // This value comes from the stored params, not from the engine record. Without this line it
    // would be lost when the output is replaced.
    fresh.originBitRate = params.originBitRate;
    fresh.Set(VideoCodecParameters::kOriginBitRate);
    *target = fresh;
    return 0;
}

// Reads the engine's status record, where UpdateFromVideoCodec reads the configured one. Here too
// the output is replaced only on success, and it then holds just the fields that FillFromStatus
// sets.
int VideoEncoder::UpdateRealFromVideoCodec(Parameters &out)
{
    ENC_NOTE("UpdateRealFromVideoCodec");
    VyraVideoEncStatus status{};
    int result = VyraVideoEncoderGetStatus(encStmNo, &status);
    if (result != 0) {
        ENC_LOG(ERROR, "UpdateRealFromVideoCodec", "VyraVideoEncoderGetStatus failed:%#x.", static_cast<unsigned>(result));
        return -1;
    }
    auto *target = dynamic_cast<VideoCodecParameters *>(&out);
    if (target == nullptr) {
        return -1;
    }
    VideoCodecParameters fresh;
    FillFromStatus(status, fresh);
    *target = fresh;
    return 0;
}

void VideoEncoder::FocreKeyFrame()
{
    ENC_NOTE("FocreKeyFrame");
    // Counted before the engine answers, so the number that Print shows includes refused requests.
    ++forceKeyFrameCount;
    int result = VyraVideoEncoderForceKeyFrame(encStmNo);
    if (result != 0) {
        ENC_LOG(ERROR, "FocreKeyFrame", "FocreKeyFrame failed, ret=%#x", static_cast<unsigned>(result));
    }
}

// The queue is created on the first call and its id returned again on later ones, until OnDestroy
// releases it. Both arguments are ignored, and 0 reports failure.
int VideoEncoder::Snapshot(uint32_t, uint32_t)
{
    if (snapshotQueueId != 0) {
        return static_cast<int>(snapshotQueueId);
    }
    OsShmQueueDesc desc{};
    // The object's address in the name keeps the snapshot queues of encoders that exist at the
    // same time apart.
    std::snprintf(desc.name, sizeof desc.name, "Encoder:%p", static_cast<void *>(this));
    desc.sizeClass = 14;
    desc.count = 1;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        ENC_LOG(ERROR, "Snapshot", "OsShmAdvancedBuffCreateQueue ERROR");
        return 0;
    }
    snapshotQueueId = id;
    (void)OsShmAdvancedInitQueue(id, kModule);
    (void)VyraVideoActivateQueue(id, 1);
    return static_cast<int>(id);
}

// Despite the array notation fecInfo is a plain pointer, so the caller must supply two readable
// words.
void VideoEncoder::SetRemotePktLost(const uint32_t fecInfo[2])
{
    ENC_NOTE("SetRemotePktLost");
    // The record's two words are the engine's {lossRate, constLostNum}.
    VyraVideoFecParam copy;
    // Measures one element, because sizeof fecInfo would give the size of a pointer.
    static_assert(sizeof copy == 2 * sizeof fecInfo[0], "the 8-byte FEC record");
    std::memcpy(&copy, fecInfo, sizeof copy);
    int result = VyraVideoEncoderSetFecParam(encStmNo, &copy);
    if (result != 0) {
        ENC_LOG(ERROR, "SetRemotePktLost", "Video set remote lost failed:%#x!", static_cast<unsigned>(result));
    }
}

int VideoEncoder::SetVideoLoop(uint32_t peerEngineNo, bool enable)
{
    ENC_NOTE("SetVideoLoop");
    ENC_LOG(INFO, "SetVideoLoop", "[Video]SetVideoLoop begin.");
    if (enable) {
        uint32_t handle = kNone;
        if (VyraVideoSetStreamLoop(encStmNo, peerEngineNo, 0, &handle) != 0) {
            ENC_LOG(ERROR, "SetVideoLoop", "set stream loop failed");
            return -1;
        }
        // Kept before the loop is switched on, so that a disabling call has the right handle even
        // if the next step fails.
        loopHandle = handle;
        if (VyraVideoSetStreamLoopEnable(static_cast<uint16_t>(loopHandle), 1) != 0) {
            ENC_LOG(ERROR, "SetVideoLoop", "set stream loop enable failed");
            return -1;
        }
        loopEnabled = true;
    } else {
        // Works on the handle from an earlier enabling call. If the engine refuses, handle and
        // flag stay as they are and the call can be repeated.
        if (VyraVideoSetStreamLoopEnable(static_cast<uint16_t>(loopHandle), 0) != 0) {
            ENC_LOG(ERROR, "SetVideoLoop", "set stream loop enable failed");
            return -1;
        }
        loopHandle = kNone;
        loopEnabled = false;
    }
    ENC_LOG(INFO, "SetVideoLoop", "Set video loop enable = %d", enable ? 1 : 0);
    return 0;
}

void VideoEncoder::RecvAuxAnnoCapReady()
{
    ENC_NOTE("RecvAuxAnnoCapReady");
    std::vector<Observer<IMediaControl> *> observers;
    {
        // The list is copied under the lock and the observers are called after its release. Other
        // threads are not held up by the callbacks, and an observer that registers or leaves
        // meanwhile does not disturb the loop.
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        observers = GetObservers();
    }
    for (Observer<IMediaControl> *observer : observers) {
        // Observers of other kinds can be in the list as well; the cast yields null for them and
        // they are skipped.
        auto *codec = dynamic_cast<VideoCodecInterface *>(observer);
        if (codec != nullptr) {
            codec->RecvAuxAnnoCapReady();
        }
    }
}

// Merges three engine reads into one result. The statistics are required, and without them out is
// left untouched. The parameter and status reads are optional: if one fails, that is logged and
// filling goes on from its zero-initialised record.
int VideoEncoder::GetChrEncStatistics(VideoEncoderChrStatistics &out)
{
    if (encStmNo == kNone) {
        ENC_LOG(WARN, "GetChrEncStatistics", "Encoder has not been open.");
        return -1;
    }
    VyraVideoEncChrStatistics s{};
    int result = VyraVideoEncoderGetChrStatistics(encStmNo, &s);
    if (result != 0) {
        ENC_LOG(ERROR, "GetChrEncStatistics", "VyraVideoEncoderGetChrStatistics fail ret %d[%d].", result,
                static_cast<int>(encStmNo));
        return -1;
    }
    VyraVideoEncParam record{};
    int r = VyraVideoEncoderGetParam(encStmNo, &record);
    if (r != 0) {
        ENC_LOG(ERROR, "GetChrEncStatistics", "VyraVideoEncoderGetParam failed:%#x.", static_cast<unsigned>(r));
    }
    VyraVideoEncStatus status{};
    r = VyraVideoEncoderGetStatus(encStmNo, &status);
    if (r != 0) {
        ENC_LOG(ERROR, "GetChrEncStatistics", "VyraVideoEncoderGetStatus failed:%#x.", static_cast<unsigned>(r));
    }
    // Resets fields left over from an earlier call before the new values are filled in.
    out = VideoEncoderChrStatistics{};
    out.imageWidth = s.W;
    out.imageHeight = s.H;
    out.targetWidth = record.width;
    out.targetHeight = record.height;
    out.targetFramerate = record.frameRate;
    out.encFramerate = status.frameRate;
    out.keyRedundanceRate = s.keyRR;
    out.refRedundanceRate = s.refRR;
    out.noRefRedundanceRate = s.noRRR;
    out.encMaxBitRateSet = s.eMaxBRS;
    out.encMinBitRateSet = s.eMinBRS;
    out.encCurrentBitRateSet = s.eCurBRS;
    // Two different means are reported: this one comes from meanEDShort, while
    // meanChannelEncodeDelay comes from meanED together with the channel's minimum and maximum.
    out.meanEncodeDelay = s.meanEDShort;
    out.sendFirRequestCount = s.sFIR;
    out.sndFirFrameKeyCount = s.sFIRKeyC;
    out.sndFirFrameArqCount = s.sFIRArq;
    out.sndFirFrameCount = s.sFIRFC;
    out.maxChannelEncodeDelay = s.maxED;
    out.minChannelEncodeDelay = s.minED;
    out.meanChannelEncodeDelay = s.meanED;
    out.currentChannelEncodeDelay = s.curED;
    out.secType = record.secType;
    out.encFrameCounts = s.eFC;
    out.sendFrameCounts = s.sFC;
    out.encBytesOut = s.eBO;
    out.redBytesOut = s.rBO;
    // Words 16 and 17 are the frame counts before and after pre-processing, word 26 and 27 the
    // channel's over-time count, words 29 and 30 the encoder's over-time counts.
    out.beforePreProcessFrmCnt = s.notMeasured[0];
    out.afterPreProcessFrmCnt = s.notMeasured[1];
    out.channelEncodeOverTimeCnt = s.eOTC;
    out.encOverTimeCnt = s.eOTCWord;
    out.encDelayOverTimeCnt = s.eDOTC;
    ENC_LOG(DEBUG, "GetChrEncStatistics", "video enc param: imageWidth %u imageHeight %u targetWidth %u targetHeight %u",
            out.imageWidth, out.imageHeight, out.targetWidth, out.targetHeight);
    ENC_LOG(DEBUG, "GetChrEncStatistics", "encMinBitRateSet %u encMaxBitRateSet %u encCurrentBitRateSet %u",
            out.encMinBitRateSet, out.encMaxBitRateSet, out.encCurrentBitRateSet);
    ENC_LOG(DEBUG, "GetChrEncStatistics", "minChannelEncodeDelay %u maxChannelEncodeDelay %u meanEncodeDelay %u",
            out.minChannelEncodeDelay, out.maxChannelEncodeDelay, out.meanEncodeDelay);
    ENC_LOG(DEBUG, "GetChrEncStatistics", "encOverTimeCnt %" PRIu64 " encDelayOverTimeCnt %" PRIu64,
            out.encOverTimeCnt, out.encDelayOverTimeCnt);
    return 0;
}

// Builds the text in three pieces in one fixed buffer, each starting where the last one ended. If
// a piece does not fit, a fixed error text is returned, not a cut-off listing.
std::string VideoEncoder::Print()
{
    char text[512];
    int used = std::snprintf(text, sizeof text, "%-10s: %-8u %-10s: %-8d %-10s: %-8d\r\n%-10s: %-8u %-10s: %-8u %-10s: %-8u\r\n",
                             "enginNo", encStmNo, "CodecType", params.codecType, "StmType",
                             static_cast<int>(GetStrmType()), "Payload", params.payload, "Width",
                             params.resolution.width, "Height", params.resolution.height);
    // snprintf returns the length it needed, without the closing zero. A result equal to the
    // buffer size is therefore already cut: 512 characters would need 513 bytes.
    if (used < 0 || static_cast<size_t>(used) >= sizeof text) {
        return "get VideoEncoder Param failed!";
    }
    int more = std::snprintf(text + used, sizeof text - used,
                             "%-10s: %-8u %-10s: %-8u %-10s: %-8u  %-10s: %-8u  %-10s: %-8u\r\n", "fps", params.frameRate,
                             "BitRate", params.bitRate, "OriginBitRate", params.originBitRate, "Priority",
                             params.effectPriority, "ForceIframeCnt", forceKeyFrameCount);
    if (more < 0 || static_cast<size_t>(used + more) >= sizeof text) {
        return "get VideoEncoder bitrate Param failed!";
    }
    used += more;
    // The last piece does not advance used. Another piece after it would have to do that first, or
    // it would overwrite this one.
    more = std::snprintf(text + used, sizeof text - used, "%-10s: %-10llu %-10s: %-8d\r\n", "dtfmtCap",
                         static_cast<unsigned long long>(params.dtFmtCap), "fec", params.fec);
    if (more < 0 || static_cast<size_t>(used + more) >= sizeof text) {
        return "get VideoEncoder bitrate Param failed!";
    }
    return text;
}
