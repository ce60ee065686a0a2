// The stream of the types VIDEO_DEC and PROJECTION_DEC: video received by an RTP channel
// control, decoded by the video decoder control through one queue that the decoder creates,
// and shown in the display views the server hands in. It becomes RUNNING at the decoder's
// first picture; views asked for before that are shown then.
#ifndef VIDEO_DECODE_STREAM_H
#define VIDEO_DECODE_STREAM_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "display_control_interface.h"
#include "media_stream.h"
#include "rtp_channel_notify.h"
#include "video_codec_notify.h"

class IDisplayControl;

// Every call of this library's streams into a display control goes through this one lock.
std::mutex &VideoPreviewLock();

class VideoDecodeStream : public MediaStream, public RtpChannelNotify, public VideoDecoderNotify {
public:
    VideoDecodeStream(MediaStreamGroup &group, unsigned streamId);
    ~VideoDecodeStream() override;

    int Start() override;
    int Stop() override;
    int Release() override;
    int StartPreview(Parameters &params) override;
    int SetDisplayParam(Parameters &params) override;
    int EraseDisplayParam(unsigned long long surface) override;
    void UpdatePreview() override;
    int StopPreview() override;
    std::string PrintStream() override;

    void RecvFlowIndication(MediaControl &channel, std::vector<RtpFlowInfo> &flows) override;
    void RecvDecoderStatus(MediaControl &decoder, bool decoding) override;
    void RecvDecoderframeRequest(MediaControl &decoder) override;
    void RecvRateAdjustRequest(MediaControl &channel, uint32_t rate) override;

    void RecvIframeRequest(MediaControl &) override {}
    void RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvPayloadChanged(MediaControl &, uint8_t) override {}
    void RecvAdjustFec(MediaControl &, const void *) override {}
    void RecvReduceSendBitRate(MediaControl &, uint32_t) override {}
    void RecvAuxAnnoCapReady() override {}

    int CreateController();
    int ConnectRtp2Decoder();

    // The number of display views held (for the server's listing and the tests).
    size_t DisplayRecordCount() const { return records.size(); }

private:
    struct DisplayRecord {
        uint32_t paramId;
        DisplayViewParam view;
    };

    IDisplayControl *GetDisplayInterface();
    void AddView(Parameters &params);
    int SetPreviewParam();
    int SubmitPreview();

    uint32_t rtp2DecQueue = 0;
    bool firstPicture = false;
    bool previewPending = false;
    std::vector<DisplayRecord> records;
};

#endif
