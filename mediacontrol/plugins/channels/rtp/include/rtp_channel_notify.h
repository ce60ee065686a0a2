// What an RTP channel tells the streams that observe it: the observer interface a stream
// implements and attaches to the channel's control (ControlNotify::Listen).
#ifndef RTP_CHANNEL_NOTIFY_H
#define RTP_CHANNEL_NOTIFY_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_control.h"

// One flow of a flow request or indication of the media process.
struct RtpFlowInfo {
    uint32_t ssrc;
    uint32_t bitRate;
    std::string name;
};

class RtpChannelNotify : public ControlNotify {
public:
    // Observers of this kind are the ones a channel tells its events.
    static constexpr uint32_t kRtpChannelKind = 4;

    RtpChannelNotify() { kind = kRtpChannelKind; }
    ~RtpChannelNotify() override = default;

    virtual void RecvIframeRequest(MediaControl &channel) = 0;
    virtual void RecvFlowRequest(MediaControl &channel, std::vector<RtpFlowInfo> &flows) = 0;
    virtual void RecvFlowIndication(MediaControl &channel, std::vector<RtpFlowInfo> &flows) = 0;
    virtual void RecvRateAdjustRequest(MediaControl &channel, uint32_t rate) = 0;
    virtual void RecvPayloadChanged(MediaControl &channel, uint8_t payloadType) = 0;
    // block: the media process's 8-byte FEC adjustment (two words, passed on unread).
    virtual void RecvAdjustFec(MediaControl &channel, const void *block) = 0;
    virtual void RecvReduceSendBitRate(MediaControl &channel, uint32_t bitRate) = 0;
};

#endif
