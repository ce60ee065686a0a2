// The three loop-back test streams: a local preview loop with its own source and codecs, and
// two loops that borrow the encoder of a VIDEO_ENC stream and the decoder of a VIDEO_DEC
// stream, one looping from the encoder's side, one from the decoder's. The borrowed controls
// stay their streams'; a loop stream is one more user of them.
#ifndef VIDEO_LOOP_STREAMS_H
#define VIDEO_LOOP_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "display_control_interface.h"
#include "media_stream.h"
#include "video_codec_notify.h"

class IDisplayControl;

// The fixed codec parameters of the local loop, as indented JSON text.
std::string VideoLoopDefaultParameters();

// The two stream ids of an in-conference loop's parameter text: 0, or -1 with the log line
// (function "SetParameters") when the text is no JSON or lacks one of them.
int VideoLoopParseStreamIds(const std::string &text, unsigned streamId, uint32_t &encStreamId, uint32_t &decStreamId);

class VideoLocalLoopStream : public MediaStream, public VideoDecoderNotify {
public:
    VideoLocalLoopStream(MediaStreamGroup &group, unsigned streamId);
    ~VideoLocalLoopStream() override;

    int Start() override;
    int Stop() override;
    int Release() override;
    int StartPreview(Parameters &params) override;
    int StopPreview() override;
    std::string PrintStream() override;

    void RecvDecoderStatus(MediaControl &decoder, bool decoding) override;
    void RecvDecoderframeRequest(MediaControl &) override {}
    void RecvAuxAnnoCapReady() override {}

    int CreateController(int sourceType);

private:
    IDisplayControl *GetDisplayInterface();
    int SetDefaultParameters();
    int SetPreviewParam(Parameters &params);

    DisplayViewParam view;
    uint32_t paramId = 0;
    std::vector<unsigned> encoderQueues{0};
    std::vector<unsigned> decoderQueues{0};
};

class VideoInconfLocalLoopStream : public MediaStream, public VideoDecoderNotify {
public:
    VideoInconfLocalLoopStream(MediaStreamGroup &group, unsigned streamId);
    ~VideoInconfLocalLoopStream() override;

    int Start() override;
    int Stop() override;
    int Release() override;
    int SetParameters(Parameters &params) override;
    std::string PrintStream() override;

    void RecvDecoderStatus(MediaControl &decoder, bool decoding) override;
    void RecvDecoderframeRequest(MediaControl &) override {}
    void RecvAuxAnnoCapReady() override {}

    int CreateController();

private:
    int LinkControllers();

    uint32_t encStreamId = 0xFFFFFFFFu;
    uint32_t decStreamId = 0xFFFFFFFFu;
};

class VideoRemoteLoopStream : public MediaStream {
public:
    VideoRemoteLoopStream(MediaStreamGroup &group, unsigned streamId);
    ~VideoRemoteLoopStream() override;

    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController();
};

#endif
