/*
 * Three streams switch video loop-back on and off in the video codecs. VideoLocalLoopStream makes
 * its own source, encoder and decoder, gives both codecs fixed parameters, joins them by queues
 * and can drive a preview through the display control. The other two attach themselves to the
 * codecs of existing encode and decode streams: the in-conference loop in Start, the remote loop
 * already in CreateController. Later steps find the codecs through GetControl on the loop stream
 * itself, so that attachment has to come first. Two of the classes report RUNNING only once the
 * decoder says that it is decoding.
 */
#include "video_loop_streams.h"

#include <memory>
#include <mutex>

#include "media_json.h"
#include "stream_frame.h"
#include "video_codec_interface.h"
#include "video_decode_stream.h"

namespace {

const char *const kLocalUnit = "VideoLocalLoopStream";
const char *const kInconfUnit = "VideoInconfLocalLoopStream";
const char *const kRemoteUnit = "VideoRemoteLoopStream";

// Stream types handed to QueryStream to find a lending stream when no stream id is known.
constexpr int kVideoEncStream = 0x4010000;
constexpr int kVideoDecStream = 0x4020000;

// A null control gives a null interface, so callers can pass the result of GetControl straight in
// and test once. The cast is unchecked: only controls of the types kMediaVideoEnc and
// kMediaVideoDec may be passed.
VideoCodecInterface *CodecOf(MediaControl *control)
{
    return control != nullptr ? static_cast<VideoCodecInterface *>(control->Interfaces()) : nullptr;
}

// Applies the fixed parameters to one codec: a new set of the codec's kind read from the text.
int ApplyDefaults(VideoCodecInterface &codec, const std::string &text)
{
    // The codec itself supplies the parameter object, so the same text serves encoder and decoder
    // although their parameter classes may differ. The object is freed when this function returns.
    std::unique_ptr<Parameters> params = codec.CreateParam();
    if (params == nullptr) {
        return -1;
    }
    (void)params->FromString(text);
    return codec.SetCodecParam(*params);
}

void LogRelease(MediaStream &stream, const char *unit)
{
    STREAM_LOG(INFO, "Release", unit, "Stream Release success, streamType %#x, streamId %#x.",
               static_cast<unsigned>(stream.StreamType()), stream.StreamId());
}

} // namespace

// Both codecs of the local loop are set from this one text, which keeps the encoder's output and
// the decoder's expectation in step. A value changed here therefore changes on both sides.
std::string VideoLoopDefaultParameters()
{
    MediaJson json;
    json["codecType"] = MediaJson(3u);
    json["bitRate"] = MediaJson(2048u);
    json["frameRate"] = MediaJson(30u);
    json["payload"] = MediaJson(0u);
    // Indexing by two names builds a nested object, so width and height end up inside "resolution"
    // and not at the top level.
    json["resolution"]["width"] = MediaJson(1920u);
    json["resolution"]["height"] = MediaJson(1080u);
    json["maxLevel"] = MediaJson(10u);
    json["profile"] = MediaJson(0u);
    return json.ToStyledString();
}

int VideoLoopParseStreamIds(const std::string &text, unsigned streamId, uint32_t &encStreamId, uint32_t &decStreamId)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        STREAM_LOG(ERROR, "SetParameters", kInconfUnit, "GetJsonValue failed, streamId %#x.", streamId);
        return -1;
    }
    // Both names are checked before either output is written, so a text with only one of them
    // leaves both of the caller's values as they were. For example,
    // {"encStreamId":16,"decStreamId":17} yields 0x10 and 0x11, while {"encStreamId":16} yields -1
    // and no change.
    if (!json.IsMember("encStreamId") || !json.IsMember("decStreamId")) {
        STREAM_LOG(ERROR, "SetParameters", kInconfUnit, "param has not streamId!");
        return -1;
    }
    encStreamId = json["encStreamId"].AsUInt();
    decStreamId = json["decStreamId"].AsUInt();
    return 0;
}

// ---- VideoLocalLoopStream ----

VideoLocalLoopStream::VideoLocalLoopStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId)
{
}

VideoLocalLoopStream::~VideoLocalLoopStream() = default;

// Makes the three controls that Start later fetches again by type. The first one that cannot be
// made ends the call with -1, and CREATE is reported only when all three exist.
int VideoLocalLoopStream::CreateController(int sourceType)
{
    if (CreateControl(sourceType, 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kLocalUnit, "vi create failed.");
        return -1;
    }
    if (CreateControl(static_cast<int>(kMediaVideoEnc), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kLocalUnit, "videoEncoder create failed.");
        return -1;
    }
    MediaControl *decoder = CreateControl(static_cast<int>(kMediaVideoDec), 0u);
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kLocalUnit, "videoDecoder create failed.");
        return -1;
    }
    // Listening starts before CREATE is reported and long before Start, because the decoder's
    // status message is what moves this stream to RUNNING.
    VideoDecoderNotify::Listen(*decoder);
    RunStatusNotify(CREATE);
    STREAM_LOG(INFO, "CreateController", kLocalUnit, "Create controllers success, streamType %#x, streamId %#x.",
               static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

int VideoLocalLoopStream::SetDefaultParameters()
{
    const std::string text = VideoLoopDefaultParameters();
    VideoCodecInterface *encoder = CodecOf(GetControl(static_cast<int>(kMediaVideoEnc)));
    VideoCodecInterface *decoder = CodecOf(GetControl(static_cast<int>(kMediaVideoDec)));
    // Both interfaces are needed before anything is applied, so a missing decoder does not leave
    // the encoder alone with the new parameters.
    if (encoder == nullptr || decoder == nullptr) {
        return -1;
    }
    if (ApplyDefaults(*encoder, text) != 0) {
        STREAM_LOG(ERROR, "SetDefaultParameters", kLocalUnit, "encInterface update video codec failed.");
        return -1;
    }
    if (ApplyDefaults(*decoder, text) != 0) {
        STREAM_LOG(ERROR, "SetDefaultParameters", kLocalUnit, "decInterface update video codec failed.");
        return -1;
    }
    return 0;
}

// Everything that can end the call with -1 comes first: source, codecs and default parameters.
// Queues are made and controls started only after that, so a failed Start leaves no queue behind.
// RUNNING is not reported here; it follows from RecvDecoderStatus.
int VideoLocalLoopStream::Start()
{
    MediaControl *source = GetInput();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "Start", kLocalUnit, "vi get failed.");
        return -1;
    }
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    VideoCodecInterface *encInterface = CodecOf(encoder);
    VideoCodecInterface *decInterface = CodecOf(decoder);
    if (encInterface == nullptr || decInterface == nullptr) {
        STREAM_LOG(ERROR, "Start", kLocalUnit, "get control failed.");
        return -1;
    }
    if (SetDefaultParameters() != 0) {
        STREAM_LOG(ERROR, "Start", kLocalUnit, "set default param failed.");
        return -1;
    }
    (void)encoder->CreateQueue(encoderQueues[0]);
    (void)decoder->CreateQueue(decoderQueues[0]);
    // The two codecs are joined crosswise, each being given the other's queue list. Both queues
    // have to be created before this point, and both links stand before the source and the codecs
    // are started.
    encoder->ConnectQueue(decoderQueues, *decoder);
    decoder->ConnectQueue(encoderQueues, *encoder);
    (void)source->OnStart(this);
    (void)encInterface->ConnectCodec(*source);
    (void)encoder->OnStart(this);
    (void)decoder->OnStart(this);
    (void)encInterface->SetVideoLoop(decInterface->GetEngineNo(), true);
    STREAM_LOG(INFO, "Start", kLocalUnit, "set video local loop success. streamid = %#x", StreamId());
    return 0;
}

// Undoes Start from the codecs outwards: the codecs stop first, then the loop is switched off,
// then the queues go, and last the codecs themselves. STOP is reported only when the whole
// sequence has run; a missing codec ends it early with -1.
int VideoLocalLoopStream::Stop()
{
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (encoder == nullptr || decoder == nullptr) {
        STREAM_LOG(ERROR, "Stop", kLocalUnit, "get controller failed.");
        return -1;
    }
    (void)encoder->OnStop(this);
    (void)decoder->OnStop(this);
    VideoCodecInterface *encInterface = CodecOf(encoder);
    if (encInterface == nullptr) {
        STREAM_LOG(ERROR, "Stop", kLocalUnit, "get encInterface failed.");
        return -1;
    }
    (void)encInterface->SetVideoLoop(0, false);
    // A missing source only skips the disconnection; the queues and codecs are still taken down.
    MediaControl *source = GetInput();
    if (source != nullptr) {
        encoder->DisconnectQueue(encoderQueues[0], *source);
    }
    // The queues are destroyed after both codecs were stopped and while both controls still exist,
    // since each control destroys its own queue.
    encoder->DestoryQueue(encoderQueues[0]);
    decoder->DestoryQueue(decoderQueues[0]);
    // The codecs are done with: a stopped local loop is not started again.
    encoder->OnDestroy();
    decoder->OnDestroy();
    RunStatusNotify(STOP);
    return 0;
}

// A missing display does not stop the release; only the return of the parameter id is skipped.
int VideoLocalLoopStream::Release()
{
    LogRelease(*this, kLocalUnit);
    IDisplayControl *display = GetDisplayInterface();
    if (display != nullptr) {
        // The guard lives only inside this block, so the preview lock is free again before the
        // stream is destroyed. That matters because the guard must not outlast the work on
        // paramId.
        std::lock_guard<std::mutex> guard(VideoPreviewLock());
        display->FreeParamId(paramId);
    }
    // This comes last, and no member of the stream is used after it. The log line above needs the
    // stream's type and id and so has to be written earlier.
    stream_frame::DestroySelf(*this);
    return 0;
}

// Only the start of decoding changes the status. A report of false is ignored, so a pause in
// decoding leaves the stream at RUNNING until Stop reports STOP.
void VideoLocalLoopStream::RecvDecoderStatus(MediaControl &, bool decoding)
{
    if (decoding) {
        RunStatusNotify(RUNNING);
    }
}

// Goes from the display device to its controller 0 and on to that controller's interface. The
// result is looked up anew on each call and not kept, and callers have to test it for null.
IDisplayControl *VideoLocalLoopStream::GetDisplayInterface()
{
    Media *display = IMedia::GetMedia(static_cast<int>(kDeviceDisplay));
    if (display == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kLocalUnit, "DEVICE_DISPLAY is null");
        return nullptr;
    }
    IMediaControl *control = display->GetControllerById(0);
    auto *displayInterface = control != nullptr ? static_cast<IDisplayControl *>(control->Interfaces()) : nullptr;
    if (displayInterface == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kLocalUnit, "displayinterface is null");
    }
    return displayInterface;
}

// Fills the view and hands it to the display under this stream's parameter id. The display flag is
// not taken from the caller's parameters: it must be set in view beforehand, as StartPreview does.
int VideoLocalLoopStream::SetPreviewParam(Parameters &params)
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "SetPreviewParam", kLocalUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    // The lock covers the check of the id, the request for a new one and the use of it, so no
    // other holder of the lock can come in between.
    std::lock_guard<std::mutex> guard(VideoPreviewLock());
    // An id that is still valid is used again, so repeated calls of StartPreview update one entry
    // instead of requesting a new one each time.
    if (!display->IsParamIdValid(paramId)) {
        paramId = display->RequestParamId();
    }
    MediaControl *output = GetOutput();
    if (output == nullptr) {
        STREAM_LOG(ERROR, "SetPreviewParam", kLocalUnit, "Get output control failed!");
        return -1;
    }
    // Type and id always come from this stream's own output control; whatever the caller put into
    // those two fields is not copied. Only mode, surface, rect and scale are taken over.
    view.type = static_cast<uint32_t>(output->MediaType());
    view.id = output->GetControlId();
    // The server hands display views in; their kind is fixed by the display interface.
    const auto &given = static_cast<const DisplayViewParam &>(params);
    view.mode = given.mode;
    view.surface = given.surface;
    view.rect = given.rect;
    view.scale = given.scale;
    (void)display->SetParam(paramId, view);
    return 0;
}

int VideoLocalLoopStream::StartPreview(Parameters &params)
{
    // Set before the call, because SetPreviewParam sends the whole view, this flag included.
    view.display = true;
    if (SetPreviewParam(params) != 0) {
        STREAM_LOG(ERROR, "StartPreview", kLocalUnit, "SetPreviewParam failed!");
        return -1;
    }
    STREAM_LOG(INFO, "StartPreview", kLocalUnit, "start preview succeed");
    return 0;
}

// Sends the last view again with display switched off and then submits it. Mode, surface, rect and
// scale keep the values of the last StartPreview.
int VideoLocalLoopStream::StopPreview()
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "StopPreview", kLocalUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    // Declared outside the block so that the result can be examined and logged after the lock is
    // released. Setting the view and submitting it share one hold of the lock, which keeps other
    // preview changes made under it out of the gap.
    int submitted = 0;
    {
        std::lock_guard<std::mutex> guard(VideoPreviewLock());
        view.display = false;
        if (display->SetParam(paramId, view) != 0) {
            STREAM_LOG(ERROR, "StopPreview", kLocalUnit, "SetParam[%#x] failed!", paramId);
            return -1;
        }
        submitted = display->SubmitDisplay();
    }
    if (submitted != 0) {
        STREAM_LOG(ERROR, "StopPreview", kLocalUnit, "DisplayPrimaryOutPort in stop preview failed");
        return -1;
    }
    STREAM_LOG(INFO, "StopPreview", kLocalUnit, "stop preview succeed");
    return 0;
}

std::string VideoLocalLoopStream::PrintStream()
{
    // The format pads the numbers to 13 characters on the right: a stream id of 0x10 prints as
    // "0x10" and nine blanks. The status string is a temporary that lives until the whole call has
    // ended, so its c_str() is valid here.
    return stream_frame::PrintBlock("Video Local Loop Stream", "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), RunStatusString().c_str());
}

// ---- VideoInconfLocalLoopStream ----

VideoInconfLocalLoopStream::VideoInconfLocalLoopStream(MediaStreamGroup &group, unsigned streamId)
    : MediaStream(group, streamId)
{
}

VideoInconfLocalLoopStream::~VideoInconfLocalLoopStream() = default;

// Takes no codec yet. SetParameters can still name the two streams after creation, and Start does
// the linking.
int VideoInconfLocalLoopStream::CreateController()
{
    RunStatusNotify(CREATE);
    STREAM_LOG(INFO, "CreateController", kInconfUnit, "local loop inconf create, streamType %#x, streamId %#x.",
               static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

int VideoInconfLocalLoopStream::SetParameters(Parameters &params)
{
    // Parsing goes into locals, so a bad text leaves the ids set earlier in force.
    uint32_t enc = 0;
    uint32_t dec = 0;
    if (VideoLoopParseStreamIds(params.GetOctValue(), StreamId(), enc, dec) != 0) {
        return -1;
    }
    encStreamId = enc;
    decStreamId = dec;
    STREAM_LOG(INFO, "SetParameters", kInconfUnit, "set encStreamId %#x, decStreamId %#x.", encStreamId, decStreamId);
    return 0;
}

// Finds the two lending streams and attaches this stream to their codecs, after which GetControl
// on this stream is used to reach them.
int VideoInconfLocalLoopStream::LinkControllers()
{
    MediaStream *encStream = nullptr;
    MediaStream *decStream = nullptr;
    // 0xFFFFFFFF means that no id was given, and one such value is enough to look up both streams
    // by type. With encStreamId 0x10 and decStreamId 0xFFFFFFFF, the 0x10 is not used either.
    if (encStreamId == 0xFFFFFFFFu || decStreamId == 0xFFFFFFFFu) {
        encStream = IMediaStream::QueryStream(kVideoEncStream);
        decStream = IMediaStream::QueryStream(kVideoDecStream);
    } else {
        encStream = IMediaStream::QueryStreamById(encStreamId);
        decStream = IMediaStream::QueryStreamById(decStreamId);
    }
    if (encStream == nullptr || decStream == nullptr) {
        STREAM_LOG(ERROR, "LinkControllers", kInconfUnit, "get stream failed.");
        return -1;
    }
    // The ids really found are written back, because Release checks by id whether the lenders
    // still exist and PrintStream shows them. A later Start then goes by these ids and no longer
    // by type.
    encStreamId = encStream->StreamId();
    decStreamId = decStream->StreamId();
    MediaControl *encoder = encStream->GetControl(static_cast<int>(kMediaVideoEnc));
    MediaControl *decoder = decStream->GetControl(static_cast<int>(kMediaVideoDec));
    if (encoder == nullptr || decoder == nullptr) {
        STREAM_LOG(ERROR, "LinkControllers", kInconfUnit, "get controller failed.");
        return -1;
    }
    (void)encoder->ConnectToStream(*this);
    (void)decoder->ConnectToStream(*this);
    VideoDecoderNotify::Listen(*decoder);
    STREAM_LOG(INFO, "LinkControllers", kInconfUnit, "link controllers success, streamType %#x, streamId %#x.",
               static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

// Linking has to come first, since the codecs are then looked up on this stream and not on the
// lenders. RUNNING is left to RecvDecoderStatus.
int VideoInconfLocalLoopStream::Start()
{
    if (LinkControllers() != 0) {
        STREAM_LOG(ERROR, "Start", kInconfUnit, "LinkControllers failed!");
        return -1;
    }
    VideoCodecInterface *encInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoEnc)));
    VideoCodecInterface *decInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoDec)));
    if (encInterface == nullptr || decInterface == nullptr) {
        STREAM_LOG(ERROR, "Start", kInconfUnit, "get control failed!");
        return -1;
    }
    (void)encInterface->SetVideoLoop(decInterface->GetEngineNo(), true);
    STREAM_LOG(INFO, "Start", kInconfUnit, "set video local loop success. streamid = %#x", StreamId());
    return 0;
}

void VideoInconfLocalLoopStream::RecvDecoderStatus(MediaControl &, bool decoding)
{
    if (decoding) {
        RunStatusNotify(RUNNING);
        STREAM_LOG(INFO, "RecvDecoderStatus", kInconfUnit, "notify local loop running in conf!");
    }
}

// Only switches the loop off. The codecs stay attached until Release, and they are not stopped
// here because they belong to other streams.
int VideoInconfLocalLoopStream::Stop()
{
    VideoCodecInterface *encInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoEnc)));
    VideoCodecInterface *decInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoDec)));
    if (encInterface == nullptr || decInterface == nullptr) {
        STREAM_LOG(ERROR, "Stop", kInconfUnit, "get control failed.");
        return -1;
    }
    (void)encInterface->SetVideoLoop(0, false);
    RunStatusNotify(STOP);
    return 0;
}

int VideoInconfLocalLoopStream::Release()
{
    LogRelease(*this, kInconfUnit);
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    // The codec is touched only while its lending stream can still be found, since the control
    // belongs to that stream and may have gone with it. Encoder and decoder are checked
    // separately, so the loss of one does not keep the other from being disconnected.
    if (IMediaStream::QueryStreamById(encStreamId) != nullptr && encoder != nullptr) {
        encoder->DisconnectFromStream(*this);
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (IMediaStream::QueryStreamById(decStreamId) != nullptr && decoder != nullptr) {
        decoder->DisconnectFromStream(*this);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

std::string VideoInconfLocalLoopStream::PrintStream()
{
    return stream_frame::PrintBlock(
        "Video Inconf Local Loop Stream",
        "streamId: %#-13x streamType: %#-13x runStatus: %s encStream:%#x, decStream:%#x.\r\n", StreamId(),
        static_cast<unsigned>(StreamType()), RunStatusString().c_str(), encStreamId, decStreamId);
}

// ---- VideoRemoteLoopStream ----

VideoRemoteLoopStream::VideoRemoteLoopStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId)
{
}

VideoRemoteLoopStream::~VideoRemoteLoopStream() = default;

// Unlike the in-conference loop, this one borrows its codecs at creation, so an encode stream and
// a decode stream must both exist by then; otherwise creation fails with -1.
int VideoRemoteLoopStream::CreateController()
{
    MediaStream *encStream = IMediaStream::QueryStream(kVideoEncStream);
    MediaStream *decStream = IMediaStream::QueryStream(kVideoDecStream);
    if (encStream == nullptr || decStream == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kRemoteUnit, "get stream failed.");
        return -1;
    }
    MediaControl *encoder = encStream->GetControl(static_cast<int>(kMediaVideoEnc));
    MediaControl *decoder = decStream->GetControl(static_cast<int>(kMediaVideoDec));
    if (encoder == nullptr || decoder == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kRemoteUnit, "get controller failed.");
        return -1;
    }
    (void)encoder->ConnectToStream(*this);
    (void)decoder->ConnectToStream(*this);
    RunStatusNotify(CREATE);
    STREAM_LOG(INFO, "CreateController", kRemoteUnit, "link controllers success, streamType %#x, streamId %#x.",
               static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

// The loop is set on the decoder with the encoder's engine number. This class does not listen to
// the decoder, so it reports RUNNING itself as soon as the loop is set.
int VideoRemoteLoopStream::Start()
{
    VideoCodecInterface *encInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoEnc)));
    VideoCodecInterface *decInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoDec)));
    if (encInterface == nullptr || decInterface == nullptr) {
        STREAM_LOG(ERROR, "Start", kRemoteUnit, "get control failed.");
        return -1;
    }
    (void)decInterface->SetVideoLoop(encInterface->GetEngineNo(), true);
    RunStatusNotify(RUNNING);
    STREAM_LOG(INFO, "Start", kRemoteUnit, "set video local loop success. streamid = %#x", StreamId());
    return 0;
}

int VideoRemoteLoopStream::Stop()
{
    VideoCodecInterface *encInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoEnc)));
    VideoCodecInterface *decInterface = CodecOf(GetControl(static_cast<int>(kMediaVideoDec)));
    if (encInterface == nullptr || decInterface == nullptr) {
        STREAM_LOG(ERROR, "Stop", kRemoteUnit, "get control failed.");
        return -1;
    }
    (void)decInterface->SetVideoLoop(0, false);
    RunStatusNotify(STOP);
    return 0;
}

int VideoRemoteLoopStream::Release()
{
    LogRelease(*this, kRemoteUnit);
    MediaControl *encoder = GetControl(static_cast<int>(kMediaVideoEnc));
    // This class keeps no stream ids, so the lenders are looked up by type, just as
    // CreateController found them.
    if (IMediaStream::QueryStream(kVideoEncStream) != nullptr && encoder != nullptr) {
        encoder->DisconnectFromStream(*this);
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (IMediaStream::QueryStream(kVideoDecStream) != nullptr && decoder != nullptr) {
        decoder->DisconnectFromStream(*this);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

std::string VideoRemoteLoopStream::PrintStream()
{
    return stream_frame::PrintBlock("Video Inconf Remote Loop Stream",
                                    "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", StreamId(),
                                    static_cast<unsigned>(StreamType()), RunStatusString().c_str());
}
