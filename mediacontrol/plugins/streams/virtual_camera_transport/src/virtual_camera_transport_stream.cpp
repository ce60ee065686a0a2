/*
 * Joins a virtual input or a video decoder to a virtual camera output in one stream. The group
 * builds such a stream either from a source type, where the stream opens both controls itself, or
 * by forking another stream, whose output control becomes the input here. CreateController has to
 * succeed before Start, which looks both controls up again, starts the input if it is a virtual
 * one, connects the output to it and starts the output. Stop goes the other way, output first. A
 * decoder is left to the stream it came from.
 */
#include "virtual_camera_transport_stream.h"

#include <algorithm>
#include <mutex>

#include "media.h"
#include "stream_frame.h"

namespace {

const char *const kUnit = "VirtualCameraTransportStream";
const char *const kGroupUnit = "VirtualCameraTransportStreamGroup";
constexpr uint32_t kVideoDecoder = 0x2030000;

// Start and Stop both decide with this test whether the input is theirs to run, so the two stay
// paired. It looks at the media type alone: a virtual in taken over by a fork is started and
// stopped here too.
bool IsVirtualIn(const MediaControl &control)
{
    return static_cast<uint32_t>(control.MediaType()) == DEVICE_VIRTUAL_IN;
}

} // namespace

// ---- VirtualCameraTransportStream ----

int VirtualCameraTransportStream::CreateController(int sourceType)
{
    // A decoder cannot be opened by type here; it comes in through a fork.
    if (static_cast<uint32_t>(sourceType) != DEVICE_VIRTUAL_IN) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "unsupported type %#x", static_cast<unsigned>(sourceType));
        return -1;
    }
    if (CreateControl(static_cast<int>(DEVICE_VIRTUAL_IN), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "vi create failed.");
        return -1;
    }
    if (CreateControl(static_cast<int>(kDeviceVirtualCameraOut), 0u) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "source device %#x create failed.", kDeviceVirtualCameraOut);
        return -1;
    }
    RunStatusNotify(CREATE);
    STREAM_LOG(INFO, "CreateController", kUnit, "CreateController successful.");
    return 0;
}

int VirtualCameraTransportStream::CreateController(MediaControl &source, const std::vector<uint32_t> &validTypes)
{
    const uint32_t type = static_cast<uint32_t>(source.MediaType());
    // The type is checked before the output is opened, so an unsuitable source is not touched. A
    // forked decoder, 0x2030000, is in the group's list and passes, though the overload taking a
    // type refuses the same number.
    if (std::find(validTypes.begin(), validTypes.end(), type) == validTypes.end()) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "%#x is not valid device!", type);
        return -1;
    }
    // The source joins this chain as it is; the out device is opened behind it.
    if (CreateControl(static_cast<int>(kDeviceVirtualCameraOut), source) == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "source device %d create failed.",
                   static_cast<int>(kDeviceVirtualCameraOut));
        return -1;
    }
    RunStatusNotify(CREATE);
    STREAM_LOG(INFO, "CreateController", kUnit, "CreateController successful.");
    return 0;
}

int VirtualCameraTransportStream::Start()
{
    MediaControl *input = GetInput();
    MediaControl *out = GetControl(static_cast<int>(kDeviceVirtualCameraOut));
    // Both pointers are dereferenced below, so a stream without its full chain ends here before
    // anything has started.
    if (input == nullptr || out == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "GetControl failed.");
        return -1;
    }
    // A video decoder belongs to its own stream, which starts and stops it.
    if (IsVirtualIn(*input) && input->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "virtual in start failed.");
        return -1;
    }
    // The list is empty and the input itself is passed as the peer. The connection is made before
    // the output starts, so it has its input from the beginning.
    std::vector<unsigned> none;
    out->ConnectQueue(none, *input);
    if (out->OnStart(this) != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "virtual out start failed.");
        return -1;
    }
    // Reported once both ends have started, without waiting for a first frame.
    RunStatusNotify(RUNNING);
    STREAM_LOG(INFO, "Start", kUnit, "VirtualCameraTransportStream start success.");
    return 0;
}

int VirtualCameraTransportStream::Stop()
{
    // The output stops before its input, the reverse of Start. A missing control is skipped, so
    // Stop also works on an incomplete chain, and it ends in STOP and returns 0 either way.
    MediaControl *out = GetControl(static_cast<int>(kDeviceVirtualCameraOut));
    if (out != nullptr) {
        (void)out->OnStop(this);
    }
    MediaControl *input = GetInput();
    if (input != nullptr && IsVirtualIn(*input)) {
        (void)input->OnStop(this);
    }
    RunStatusNotify(STOP);
    return 0;
}

int VirtualCameraTransportStream::Release()
{
    // Logged before DestroySelf, and only a constant is returned after it, so no member is read
    // once the stream has been given up.
    STREAM_LOG(INFO, "Release", kUnit, "stream Shutdown success.");
    stream_frame::DestroySelf(*this);
    return 0;
}

std::string VirtualCameraTransportStream::PrintStream()
{
    // The fields are left-aligned in 13 columns with the 0x prefix, so 0x2030000 is followed by 4
    // spaces.
    std::string text = stream_frame::PrintBlock("Virtual camera transport stream",
                                                "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", StreamId(),
                                                static_cast<unsigned>(StreamType()), RunStatusString().c_str());
    MediaControl *input = GetInput();
    if (input == nullptr) {
        STREAM_LOG(ERROR, "PrintStream", kUnit, "get source control failed.");
        // A missing control shortens the print instead of emptying it: the header alone here,
        // header and input when the output is missing.
        return text;
    }
    text += input->Print();
    MediaControl *out = GetControl(static_cast<int>(kDeviceVirtualCameraOut));
    if (out == nullptr) {
        STREAM_LOG(ERROR, "PrintStream", kUnit, "get virtual camera out control failed.");
        return text;
    }
    return text + out->Print();
}

// ---- VirtualCameraTransportStreamGroup ----

VirtualCameraTransportStreamGroup::VirtualCameraTransportStreamGroup(int type, int maxStreams)
    : MediaStreamGroup(type, maxStreams), validSourceTypes{kVideoDecoder, DEVICE_VIRTUAL_IN}
{
}

// The stream cannot exist without an input, so creation without a source is refused.
MediaStream *VirtualCameraTransportStreamGroup::CreateStream()
{
    return stream_frame::NotSupported("CreateStream", kGroupUnit, "Not support this method");
}

MediaStream *VirtualCameraTransportStreamGroup::CreateStreamFromSource(int sourceType)
{
    const stream_frame::CreatorTexts texts = {
        "CreateStreamFromSource",
        kGroupUnit,
        "the number of stream exceeds the maximum.",
        "new failed",
        {"Create controller failed.", stream_frame::Args::None},
        {nullptr, stream_frame::Args::None},
    };
    // The first lambda opens the controls; the second has nothing to add and reports success.
    return stream_frame::CreateStream<VirtualCameraTransportStream>(
        *this, texts, [sourceType](VirtualCameraTransportStream &s) { return s.CreateController(sourceType); },
        [](VirtualCameraTransportStream &) { return 0; });
}

MediaStream *VirtualCameraTransportStreamGroup::ForkStreamFromStreamId(unsigned streamId)
{
    // Stream and output control are looked up before the new stream is made, so a wrong id creates
    // nothing.
    MediaStream *from = IMediaStream::QueryStreamById(streamId);
    if (from == nullptr) {
        STREAM_LOG(ERROR, "ForkStreamFromStreamId", kGroupUnit, "source stream is nullptr");
        return nullptr;
    }
    MediaControl *source = from->OutputControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "ForkStreamFromStreamId", kGroupUnit, "source control is nullptr");
        return nullptr;
    }
    const stream_frame::CreatorTexts texts = {
        "ForkStreamFromStreamId",
        kGroupUnit,
        "the number of stream exceeds the maximum.",
        "create virtual display stream failed.",
        {"create controller failed.", stream_frame::Args::None},
        {nullptr, stream_frame::Args::None},
    };
    // The source was checked for null above, so the lambda may dereference it; the accepted types
    // come from the group through this.
    return stream_frame::CreateStream<VirtualCameraTransportStream>(
        *this, texts,
        [this, source](VirtualCameraTransportStream &s) { return s.CreateController(*source, validSourceTypes); },
        [](VirtualCameraTransportStream &) { return 0; });
}

void VirtualCameraTransportStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}
