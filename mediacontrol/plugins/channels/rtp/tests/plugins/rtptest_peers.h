// What the RTP channel's server tests share with their peer plug-in, which stands in for the
// stream and codec plug-ins: a video encode stream group whose streams chain a codec control
// and an RTP channel (the codec's queues connected to the channel), and an observer on each
// channel that records what the channel tells it. The plug-in registers a media object of type
// kRtpTestScriptType whose Interfaces() is the script.
#ifndef RTPTEST_PEERS_H
#define RTPTEST_PEERS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32_t kRtpTestScriptType = 0x7E20000;
constexpr uint32_t kRtpTestStreamType = 0x4010000;
constexpr uint32_t kRtpTestCodecType = 0x2020000;
// Audio decode streams chain the channel and an audio decoder whose real-time report is the
// script's.
constexpr uint32_t kRtpTestAudioStreamType = 0x4080000;
constexpr uint32_t kRtpTestAudioDecType = 0x2010000;
// Codec queues are numbered from here, three per codec control (codec, unused, application).
constexpr uint32_t kRtpTestFirstQueue = 0x7100;

struct RtpTestScript {
    std::mutex lock;
    // "<streamId> <event> <value>" per observer call, in order.
    std::vector<std::string> events;
    // What the observers do with a payload change: call the channel back (its payload type).
    bool callBackOnPayload = false;
    std::vector<uint32_t> calledBackPayload;
    // The codec type the video codec's parameters report.
    int32_t codecType = 9;
    // Codec queues made in the server's real queue map (one per codec, no application queue)
    // instead of numbered from kRtpTestFirstQueue.
    bool realQueues = false;
    // The last codec queue made.
    uint32_t lastQueue = 0;
    // The audio decoder's real-time report: its result, the delay block as the decoder holds it
    // (two 8-byte halves exchanged) and the sample-rate index.
    int audioRealResult = 0;
    uint8_t audioDelay[16] = {};
    int32_t audioSample = 0;

    void Note(const std::string &text)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(text);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

#endif
