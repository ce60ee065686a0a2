// The streams that carry the mouse pointer of shared content: the local pointer encoded and
// sent over an RTP channel, a remote pointer received over an RTP channel or a T.120 data
// channel and drawn by the mouse decoder over an existing video decode stream, and the output
// of such a decoder handed to a local transfer device.
#ifndef MOUSE_STREAMS_H
#define MOUSE_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "media.h"
#include "media_stream.h"
#include "rtp_channel_notify.h"

constexpr uint32_t kStreamMouseEnc = 0x40b0000;
constexpr uint32_t kStreamMouseDec = 0x40d0000;
constexpr uint32_t kStreamMouseDataDec = 0x40e0000;
constexpr uint32_t kStreamMouseDisplay = 0x40f0000;
constexpr uint32_t kMediaT120Channel = 0x3010000;
constexpr uint32_t kT120ChannelDevice = 0x3010006;
constexpr uint32_t kDeviceTransfer = 0x1140000;

// The encode stream's JSON command: 0 for {"cmd": "showEncMouse", ...} with hasEnable and
// enable read from its "enable" member; -1 with the log line (function "SetParameters") for
// text that is no JSON or another command.
int MouseEncParseCommand(const std::string &text, unsigned streamId, bool &hasEnable, bool &enable);

// RTP channel events reach the mouse streams and are not acted on.
class MouseRtpObserver : public RtpChannelNotify {
public:
    void RecvIframeRequest(MediaControl &) override {}
    void RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvRateAdjustRequest(MediaControl &, uint32_t) override {}
    void RecvPayloadChanged(MediaControl &, uint8_t) override {}
    void RecvAdjustFec(MediaControl &, const void *) override {}
    void RecvReduceSendBitRate(MediaControl &, uint32_t) override {}
};

class MouseEncStream : public MediaStream, public MouseRtpObserver {
public:
    MouseEncStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    int SetParameters(Parameters &params) override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectEncoder2Trans();

private:
    int ShowEncMouse(bool hasEnable, bool enable);

    uint32_t queEnc2Trans = 0;
};

// What both mouse decode streams share: the decoder's parameters, the capture area, the
// release of the display streams and the connection to the previous stream's video decoder.
class MouseDecodeStreamBase : public MediaStream, public MouseRtpObserver {
public:
    MouseDecodeStreamBase(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int SetParameters(Parameters &params) override;
    int ConnectMouse2Decoder(MediaControl &videoDecoder);

protected:
    // Releases every MOUSE_DISPLAY stream, then the decoder's queue, then this stream.
    void ReleaseAll();
    // Codec control first, channel second; a failing channel stops the stream again.
    int StartChain(MediaControl *channel, const char *noChannelText, const char *channelFailText);
    // Channel first, codec control second.
    void StopChain(MediaControl *channel);

    uint32_t queue = 0;
};

class MouseDecStream : public MouseDecodeStreamBase {
public:
    MouseDecStream(MediaStreamGroup &group, unsigned streamId) : MouseDecodeStreamBase(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectRtp2Decoder();
};

class MouseDataDecStream : public MouseDecodeStreamBase {
public:
    MouseDataDecStream(MediaStreamGroup &group, unsigned streamId) : MouseDecodeStreamBase(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectQueue(MediaControl &videoDecoder);

private:
    // Listens to the T.120 channel media; its notifications change nothing.
    class T120Observer : public MediaNotify {};

    int ConnectT1202Decoder();

    T120Observer t120Observer;
};

class MouseTransferStream : public MediaStream {
public:
    MouseTransferStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController(int sourceType);
    int ConnectMouse2Transfer();

private:
    uint32_t decQueueId = 0xFFFFFFFFu;
};

#endif
