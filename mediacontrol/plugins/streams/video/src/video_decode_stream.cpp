/*
 * Runs the receiving side of a video stream: an RTP channel control feeds a decoder control
 * through a queue, and a list of views is submitted to a display control. CreateController comes
 * first, then ConnectRtp2Decoder, then Start; the two controls report back through the Recv
 * methods. A fresh Start leaves the stream in CREATE, and the decoder's first good report moves it
 * to RUNNING and submits the waiting views. Preview calls work on the view list under SubjectMutex
 * and take VideoPreviewLock inside it.
 */
#include "video_decode_stream.h"

#include <algorithm>

#include "media_device.h"
#include "rtp_channel_interface.h"
#include "stream_frame.h"
#include "video_codec_interface.h"

namespace {

const char *const kUnit = "VideoDecodeStream";

constexpr int kRtpRecv = 2;
constexpr int kVideoChannel = 1;
// Placeholder id of a new view; SetPreviewParam requests a real one when IsParamIdValid turns it
// down.
constexpr uint32_t kNoParamId = 0xFFFFFFFFu;

// The cast checks nothing at run time, so pass only the control made for kMediaChannelRtp, or
// null, which gives null back.
RtpInterface *RtpOf(MediaControl *control)
{
    return control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
}

std::vector<StreamFlowInfo> StreamFlows(const std::vector<RtpFlowInfo> &flows)
{
    std::vector<StreamFlowInfo> out;
    out.reserve(flows.size());
    for (const RtpFlowInfo &flow : flows) {
        out.push_back(StreamFlowInfo{flow.ssrc, flow.bitRate, flow.name});
    }
    return out;
}

} // namespace

// Built once, on the first call, even when threads race for it. The mutex is not recursive: a
// method holding it must not call another that takes it.
std::mutex &VideoPreviewLock()
{
    static std::mutex lock;
    return lock;
}

VideoDecodeStream::VideoDecodeStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}

VideoDecodeStream::~VideoDecodeStream() = default;

// Makes both controls and registers this stream for their events. ConnectRtp2Decoder and Start
// look the controls up by the same kinds and fail with -1 if one is absent.
int VideoDecodeStream::CreateController()
{
    const unsigned type = static_cast<unsigned>(StreamType());
    MediaControl *rtpControl = CreateControl(static_cast<int>(kMediaChannelRtp), 0u);
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "rtp create failed, streamType %#x, streamId %#x.", type,
                   StreamId());
        return -1;
    }
    RtpInterface *rtp = RtpOf(rtpControl);
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Get RtpInterface failed, streamType %#x, streamId %#x.", type,
                   StreamId());
        return -1;
    }
    rtp->SetDirection(kRtpRecv);
    rtp->SetChannelType(kVideoChannel);
    RtpChannelNotify::Listen(*rtpControl);
    MediaControl *decoder = CreateControl(static_cast<int>(kMediaVideoDec), 0u);
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "VideoDecoder create failed, streamType %#x, streamId %#x.",
                   type, StreamId());
        return -1;
    }
    VideoDecoderNotify::Listen(*decoder);
    return 0;
}

// The decoder, as the consumer, creates the queue, and the channel is then linked to it.
// CreateQueue stores the id in rtp2DecQueue, which stays 0 in a stream that was never connected.
int VideoDecodeStream::ConnectRtp2Decoder()
{
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "ConnectRtp2Decoder", kUnit, "get rtp control failed.");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectRtp2Decoder", kUnit, "get video decoder control failed.");
        return -1;
    }
    if (decoder->CreateQueue(rtp2DecQueue) != 0) {
        STREAM_LOG(ERROR, "ConnectRtp2Decoder", kUnit, "Create rtp2DecQueue %#x failed, streamType %#x, streamId %#x.",
                   rtp2DecQueue, static_cast<unsigned>(StreamType()), StreamId());
        return -1;
    }
    stream_frame::ConnectThroughChannel(*decoder, *rtpControl, rtp2DecQueue);
    return 0;
}

// Starts the consumer before the producer: decoder, then channel, then the queue between them. A
// stream already RUNNING is left alone and gives 0.
int VideoDecodeStream::Start()
{
    if (RunStatus() == RUNNING) {
        return 0;
    }
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get rtp control failed.");
        return -1;
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "get video decoder control failed.");
        return -1;
    }
    if (decoder->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "Video start failed, streamType %#x, streamId %#x.",
                   static_cast<unsigned>(StreamType()), StreamId());
        return -1;
    }
    // The decoder already runs here, so a channel failure goes through Stop to take it down again.
    if (rtpControl->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "Rtp start failed, streamType %#x, streamId %#x.",
                   static_cast<unsigned>(StreamType()), StreamId());
        (void)Stop();
        return -1;
    }
    decoder->ActivateQueue(rtp2DecQueue, true);
    // A started stream waits for the decoder's first picture, unless it was only suspended.
    RunStatusNotify(RunStatus() == SUSPEND ? RUNNING : CREATE);
    return 0;
}

// Stops the channel before the decoder, so the feed ends ahead of its consumer. Missing controls
// are skipped and results ignored, so Start can use it to undo a partial start; it returns 0 in
// every case.
int VideoDecodeStream::Stop()
{
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl != nullptr) {
        (void)rtpControl->OnStop(this);
    }
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (decoder != nullptr) {
        (void)decoder->OnStop(this);
        decoder->ActivateQueue(rtp2DecQueue, false);
    }
    // Left true, the flag would make RecvDecoderStatus answer the next start's first picture with
    // ResolutionNotify alone, and the stream would stay in CREATE.
    firstPicture = false;
    RunStatusNotify(STOP);
    return 0;
}

// Views come off the display first, then the queue is freed on the control that created it.
// DestroySelf stays last because no member is used after it.
int VideoDecodeStream::Release()
{
    (void)StopPreview();
    MediaControl *decoder = GetControl(static_cast<int>(kMediaVideoDec));
    if (decoder != nullptr && rtp2DecQueue != 0) {
        decoder->DestoryQueue(rtp2DecQueue);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

// After a fresh start the status is CREATE and firstPicture is false: the first good report sets
// RUNNING and submits waiting views, and the second only leads to ResolutionNotify.
void VideoDecodeStream::RecvDecoderStatus(MediaControl &, bool decoding)
{
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    // The views and flags are shared with the server task's preview calls.
    if (!decoding) {
        RunStatusNotify(STOP);
        return;
    }
    // With STOP in this test, a late picture cannot bring a stopped stream back to RUNNING.
    // RUNNING also covers a stream resumed from SUSPEND, which Start puts there directly.
    if (firstPicture || RunStatus() == RUNNING || RunStatus() == STOP) {
        ResolutionNotify(1);
        return;
    }
    RunStatusNotify(RUNNING);
    if (previewPending) {
        (void)SubmitPreview();
    }
    firstPicture = true;
}

// Tries the channel first; only a non-zero result from RequestIframe passes the request on to the
// observers.
void VideoDecodeStream::RecvDecoderframeRequest(MediaControl &)
{
    // The channel is asked without the observer lock: the channel tells its own events to this
    // stream under its lock, and the stream then takes the observer lock.
    MediaControl *rtpControl = GetControl(static_cast<int>(kMediaChannelRtp));
    if (rtpControl == nullptr) {
        STREAM_LOG(ERROR, "RecvDecoderframeRequest", kUnit, "rtpControl is nullptr");
        return;
    }
    RtpInterface *rtp = RtpOf(rtpControl);
    if (rtp == nullptr) {
        STREAM_LOG(ERROR, "RecvDecoderframeRequest", kUnit, "rtpInterface is nullptr");
        return;
    }
    if (rtp->RequestIframe() != 0) {
        stream_frame::TellObservers(*this, [this](StreamNotify &observer) { observer.DecoderFrameRequest(*this); });
    }
}

void VideoDecodeStream::RecvRateAdjustRequest(MediaControl &, uint32_t rate)
{
    STREAM_LOG(INFO, "RecvRateAdjustRequest", kUnit, "RecvRateAdjustRequest notify rate %u", rate);
    stream_frame::TellObservers(*this,
                                [this, rate](StreamNotify &observer) { observer.TotalBandwidthNotify(*this, rate); });
}

void VideoDecodeStream::RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &flows)
{
    const std::vector<StreamFlowInfo> list = StreamFlows(flows);
    stream_frame::TellObservers(*this, [this, &list](StreamNotify &observer) { observer.FlowIndication(*this, list); });
}

// Finds one display control for all views, by the front record: a non-zero displayDeviceId picks
// that controller of the display device, while 0 or an empty list picks the first controller of
// the screen behind output port 0. The screen must exist in both cases.
IDisplayControl *VideoDecodeStream::GetDisplayInterface()
{
    Media *screen = IMedia::GetMedia(static_cast<int>(kDeviceScreen));
    if (screen == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "DEVICE_SCREEN is null");
        return nullptr;
    }
    if (!records.empty() && records.front().view.displayDeviceId != 0) {
        Media *display = IMedia::GetMedia(static_cast<int>(kDeviceDisplay));
        if (display == nullptr) {
            STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "DEVICE_DISPLAY is null");
            return nullptr;
        }
        IMediaControl *control = display->GetControllerById(records.front().view.displayDeviceId);
        auto *displayInterface = control != nullptr ? static_cast<IDisplayControl *>(control->Interfaces()) : nullptr;
        if (displayInterface == nullptr) {
            STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "displayinterface is null");
        }
        return displayInterface;
    }
    PortInfo *port = IMediaDevice::GetPortOut(0);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "info is null");
        return nullptr;
    }
    std::vector<IMediaControl *> controls = screen->GetControllerByDeviceId(port->GetDeviceId());
    if (controls.empty()) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "displayControl is empty");
        return nullptr;
    }
    auto *displayInterface =
        controls.front() != nullptr ? static_cast<IDisplayControl *>(controls.front()->Interfaces()) : nullptr;
    if (displayInterface == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "displayinterface is null");
    }
    return displayInterface;
}

// Appends without looking for an equal surface, so two calls for one surface hold two records.
// Callers hold SubjectMutex.
void VideoDecodeStream::AddView(Parameters &params)
{
    DisplayRecord record{kNoParamId, DisplayViewParam()};
    params.CopyTo(record.view);
    records.push_back(record);
}

// Writes the records to the display but does not submit them. It takes VideoPreviewLock itself, so
// callers must not hold it.
int VideoDecodeStream::SetPreviewParam()
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "SetPreviewParam", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    std::lock_guard<std::mutex> guard(VideoPreviewLock());
    for (DisplayRecord &record : records) {
        // A record with a valid id keeps it, so repeated calls update the same parameter and do
        // not use up new ids.
        if (!display->IsParamIdValid(record.paramId)) {
            record.paramId = display->RequestParamId();
        }
        MediaControl *output = GetOutput();
        if (output == nullptr) {
            STREAM_LOG(ERROR, "SetPreviewParam", kUnit, "Get output control failed!");
            return -1;
        }
        record.view.type = static_cast<uint32_t>(output->MediaType());
        record.view.id = output->GetControlId();
        record.view.priority = 1;
        (void)display->SetParam(record.paramId, record.view);
    }
    return 0;
}

int VideoDecodeStream::SubmitPreview()
{
    // Cleared before anything can fail, so a failed submit is not repeated at the next picture
    // unless the flag is set again.
    previewPending = false;
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "SubmitPreview", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    for (DisplayRecord &record : records) {
        record.view.display = true;
    }
    if (SetPreviewParam() != 0) {
        STREAM_LOG(ERROR, "SubmitPreview", kUnit, "SetPreviewParam failed!");
        return -1;
    }
    // Taken only now because SetPreviewParam locks the same mutex; holding it across that call
    // would deadlock.
    std::lock_guard<std::mutex> guard(VideoPreviewLock());
    if (display->SubmitDisplay() != 0) {
        STREAM_LOG(ERROR, "SubmitPreview", kUnit, "start preview failed");
        return -1;
    }
    return 0;
}

// While RUNNING, the view is written but not submitted. Otherwise the flag makes the first picture
// run SubmitPreview, which covers this view too.
int VideoDecodeStream::SetDisplayParam(Parameters &params)
{
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    AddView(params);
    if (RunStatus() == RUNNING) {
        return SetPreviewParam();
    }
    previewPending = true;
    STREAM_LOG(INFO, "SetDisplayParam", kUnit, "stream [%#x] is not running! wait for dec success", StreamId());
    return 0;
}

// Submits at once when RUNNING; otherwise 0 means that the view is waiting, not that it is shown.
int VideoDecodeStream::StartPreview(Parameters &params)
{
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    AddView(params);
    if (RunStatus() == RUNNING) {
        return SubmitPreview();
    }
    previewPending = true;
    STREAM_LOG(INFO, "StartPreview", kUnit, "stream [%#x] is not running! wait for dec success", StreamId());
    return 0;
}

// Drops every record of the surface: from surfaces 5, 7, 5, an argument of 5 leaves only 7.
// Finding no match still gives 0.
int VideoDecodeStream::EraseDisplayParam(unsigned long long surface)
{
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "EraseDisplayParam", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    std::lock_guard<std::mutex> guard(VideoPreviewLock());
    // erase returns the iterator after the removed record, so the loop steps forward itself only
    // when it keeps one.
    for (auto it = records.begin(); it != records.end();) {
        if (it->view.surface == surface) {
            display->FreeParamId(it->paramId);
            it = records.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

void VideoDecodeStream::UpdatePreview()
{
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    if (!previewPending) {
        return;
    }
    for (DisplayRecord &record : records) {
        record.view.showVirtualWhenStopped = true;
    }
    (void)SubmitPreview();
    // SubmitPreview has cleared the flag; setting it again makes the first real picture submit the
    // views once more.
    previewPending = true;
}

// Having no records counts as success, so Release can call it whether or not a preview was asked
// for. A rejected SetParam returns with records and ids kept; once the submit is made the records
// go, even if it failed and the result is -1.
int VideoDecodeStream::StopPreview()
{
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    if (records.empty()) {
        return 0;
    }
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "StopPreview", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    int submitted = 0;
    {
        std::lock_guard<std::mutex> guard(VideoPreviewLock());
        for (DisplayRecord &record : records) {
            record.view.display = false;
            if (display->SetParam(record.paramId, record.view) != 0) {
                STREAM_LOG(ERROR, "StopPreview", kUnit, "SetParam[%#x] failed!", record.paramId);
                return -1;
            }
        }
        submitted = display->SubmitDisplay();
        // Freed after the submit, so the hidden state written under these ids goes out before they
        // are given back.
        for (DisplayRecord &record : records) {
            display->FreeParamId(record.paramId);
        }
    }
    records.clear();
    if (submitted == 0) {
        STREAM_LOG(INFO, "StopPreview", kUnit, "[%#x]stop preview succeed", StreamId());
        return 0;
    }
    STREAM_LOG(ERROR, "StopPreview", kUnit, "stop preview failed");
    return -1;
}

std::string VideoDecodeStream::PrintStream()
{
    return stream_frame::PrintBlock("Video Decoder Stream",
                                    "streamId: %#-13x streamType: %#-13x rtp2DecQueue: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), rtp2DecQueue,
                                    RunStatusString().c_str());
}
