// The stream that feeds this computer's virtual camera: pictures of a virtual-in device it
// opens itself, or of the video decoder of an existing stream, routed to the virtual camera out
// device. The out device takes the source's engine directly, so the stream has no queue.
#ifndef VIRTUAL_CAMERA_TRANSPORT_STREAM_H
#define VIRTUAL_CAMERA_TRANSPORT_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_stream.h"

constexpr uint32_t kStreamVirtualCameraTransport = 0x4250000;
constexpr uint32_t kDeviceVirtualCameraOut = 0x11a0000;

class VirtualCameraTransportStream : public MediaStream {
public:
    VirtualCameraTransportStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    // On a virtual-in device the stream opens itself.
    int CreateController(int sourceType);
    // On the output control of another stream, when its type is one of validTypes.
    int CreateController(MediaControl &source, const std::vector<uint32_t> &validTypes);
};

class VirtualCameraTransportStreamGroup : public MediaStreamGroup {
public:
    VirtualCameraTransportStreamGroup(int type, int maxStreams);
    MediaStream *CreateStream() override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    MediaStream *ForkStreamFromStreamId(unsigned streamId) override;
    void DestoryStream(unsigned streamId) override;

private:
    // The source control types a stream may take over, in the order they are looked up; it
    // lives as long as the group, from the library's load to its unload.
    std::vector<uint32_t> validSourceTypes;
};

#endif
