#include <mutex>

#include "mouse_codec_interface.h"
#include "mouse_streams.h"
#include "stream_frame.h"

namespace {
const char *const kUnit = "MouseTransferStream";
} // namespace

int MouseTransferStream::CreateController(int sourceType)
{
    MediaStream *source = IMediaStream::QueryStream(sourceType);
    if (source == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "Query mouse dec stream failed!");
        return -1;
    }
    MediaControl *decoder = source->OutputControl();
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "get output control failed!");
        return -1;
    }
    if (static_cast<uint32_t>(decoder->MediaType()) != kMediaMouseDec) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "%#x is not MEDIA_MOUSE_DEC!",
                   static_cast<unsigned>(decoder->MediaType()));
        return -1;
    }
    // The decode stream's decoder joins this chain; the transfer device is opened behind it.
    if (CreateControl(static_cast<int>(kDeviceTransfer), *decoder) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "transfer device create failed.");
        return -1;
    }
    STREAM_LOG(INFO, "CreateController", kUnit, "CreateController successful.");
    return 0;
}

int MouseTransferStream::ConnectMouse2Transfer()
{
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    if (decoder == nullptr) {
        STREAM_LOG(ERROR, "ConnectMouse2Transfer", kUnit, "GetControl mouse failed, streamId: %#x.", StreamId());
        return -1;
    }
    MediaControl *transfer = GetControl(static_cast<int>(kDeviceTransfer));
    if (transfer == nullptr) {
        STREAM_LOG(ERROR, "ConnectMouse2Transfer", kUnit, "GetControl transfer failed, streamId: %#x.", StreamId());
        return -1;
    }
    if (decoder->CreateQueue(decQueueId) != 0) {
        STREAM_LOG(ERROR, "ConnectMouse2Transfer", kUnit, "create queue failed, streamId: %#x.", StreamId());
        return -1;
    }
    std::vector<unsigned> queues{decQueueId};
    decoder->ConnectQueue(queues, *transfer);
    transfer->ConnectQueue(queues, *decoder);
    return 0;
}

int MouseTransferStream::Start()
{
    if (RunStatus() == RUNNING) {
        STREAM_LOG(INFO, "Start", kUnit, "stream is running, streamId:%#x", StreamId());
        return 0;
    }
    STREAM_LOG(INFO, "Start", kUnit, "MouseTransferStream starting, streamType %d, streamId %#x.", StreamType(),
               StreamId());
    MediaControl *decoder = GetInput();
    MediaControl *transfer = GetControl(static_cast<int>(kDeviceTransfer));
    if (decoder == nullptr || transfer == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "controller is null, start failed, streamId:%#x", StreamId());
        return -1;
    }
    if (transfer->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "transfer start failed, streamType %d, streamId %#x.", StreamType(),
                   StreamId());
        return -1;
    }
    decoder->ActivateQueue(decQueueId, true);
    STREAM_LOG(INFO, "Start", kUnit, "Mouse transfer stream start success, streamType %d, streamId %#x.",
               StreamType(), StreamId());
    RunStatusNotify(RUNNING);
    return 0;
}

int MouseTransferStream::Stop()
{
    MediaControl *decoder = GetInput();
    if (decoder != nullptr) {
        // The decoder is shared with its decode stream: a running one is started again.
        const bool restart = decoder->ControlStatus() == IMediaControl::CONTROL_RUNNING;
        STREAM_LOG(INFO, "Stop", kUnit, "isNeedRestart %s", restart ? "true" : "false");
        if (restart) {
            (void)decoder->Stop();
            decoder->ActivateQueue(decQueueId, false);
            if (decoder->Start() != 0) {
                STREAM_LOG(ERROR, "Stop", kUnit, "restart mouse failed");
            }
        } else {
            decoder->ActivateQueue(decQueueId, false);
        }
    }
    MediaControl *transfer = GetControl(static_cast<int>(kDeviceTransfer));
    if (transfer != nullptr) {
        (void)transfer->OnStop(this);
    }
    RunStatusNotify(STOP);
    return 0;
}

int MouseTransferStream::Release()
{
    STREAM_LOG(INFO, "Release", kUnit, "Mouse transfer stream Release success, streamType %d, streamId %#x.",
               StreamType(), StreamId());
    MediaControl *decoder = GetControl(static_cast<int>(kMediaMouseDec));
    MediaControl *transfer = GetControl(static_cast<int>(kDeviceTransfer));
    if (decoder != nullptr && transfer != nullptr) {
        decoder->DisconnectQueue(decQueueId, *transfer);
        decoder->DestoryQueue(decQueueId);
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

std::string MouseTransferStream::PrintStream()
{
    return stream_frame::PrintBlock("Mouse Transfer Stream",
                                    "streamId: %#-13x streamType: %#-13x decQueueId: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), decQueueId,
                                    RunStatusString().c_str());
}
