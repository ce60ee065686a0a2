// The stream of type VIDEO_ENC: pictures of a video source device, encoded by the video encoder
// control and handed to an RTP channel control through one queue that the channel creates. It
// turns the channel's feedback into encoder actions and its flow requests into notifications.
#ifndef VIDEO_ENCODE_STREAM_H
#define VIDEO_ENCODE_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_stream.h"
#include "rtp_channel_notify.h"

class VideoEncodeStream : public MediaStream, public RtpChannelNotify {
public:
    VideoEncodeStream(MediaStreamGroup &group, unsigned streamId);
    ~VideoEncodeStream() override;

    int Start() override;
    int Stop() override;
    int Release() override;
    int UpdateSource(unsigned deviceId) override;
    std::string PrintStream() override;

    void RecvIframeRequest(MediaControl &channel) override;
    void RecvFlowRequest(MediaControl &channel, std::vector<RtpFlowInfo> &flows) override;
    void RecvFlowIndication(MediaControl &channel, std::vector<RtpFlowInfo> &flows) override;
    void RecvReduceSendBitRate(MediaControl &channel, uint32_t bitRate) override;
    void RecvAdjustFec(MediaControl &channel, const void *block) override;
    void RecvRateAdjustRequest(MediaControl &, uint32_t) override {}
    void RecvPayloadChanged(MediaControl &, uint8_t) override {}

    // Controller creation on a source device id, or on the default device of a source type.
    int CreateController(unsigned deviceId);
    int CreateController(int sourceType);
    int ConnectEnc2Rtp();

private:
    // The common steps after the source type was accepted.
    int CreateChain(unsigned sourceType, unsigned deviceId);

    uint32_t queEnc2Rtp = 0;
};

#endif
