// What the server tests share with their codec and channel plug-in: the script its codec
// media, codec controls and RTP channels follow, and the record of what the server called. The
// plug-in registers a media object of type kSrvTestChannelScriptType whose Interfaces() is the
// script.
#ifndef SRVTEST_CHANNELS_H
#define SRVTEST_CHANNELS_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtp_channel_interface.h"

constexpr uint32_t kSrvTestChannelScriptType = 0x7E10000;

struct SrvTestChannelScript {
    std::mutex lock;
    std::vector<std::string> calls;
    // The codec setters fail from this call on (counted over every codec control); -1: never.
    int refuseSetFrom = -1;
    int setCount = 0;
    // Capability entries of the video encoder, video decoder, audio decoder and audio encoder
    // media; -1 makes the capability query fail, -2 gives an entry that is not JSON.
    int capEntries[4] = {0, 0, 0, 0};
    // What the read-back operations of codecs and channels return.
    int realResult = 0;
    // The frame rate the video codec media gives every stream it fills.
    uint32_t realFrameRate = 30;
    uint8_t payloadType = 96;
    int rtpSetResult = 0;
    int rtpGetResult = 0;
    int cryptoResult = 0;
    // The parameter sets the RTP channels received for protection, in order.
    std::vector<std::shared_ptr<RtpParametersImpl>> crypto;
    int thresholdResult = 0;
    int requestResult = 0;
    int freeResult = 0;
    std::vector<RtpLocalAddress> requested;
    std::vector<RtpLocalAddress> freed;
    // What the statistics of the video encoder, video decoder, audio encoder, audio decoder and
    // RTP channel controls answer, and the values they fill in.
    int chrResults[5] = {0, 0, 0, 0, -1};
    uint32_t chrSecType = 0;
    uint32_t chrLostRate = 0;
    uint8_t chrLossAlarm = 0;

    void Note(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

#endif
