// The quality counters of an RTP channel control.
#ifndef RTP_CHR_STATISTICS_H
#define RTP_CHR_STATISTICS_H

#include <cstddef>
#include <cstdint>

// Plain record of fixed layout that an RTP channel control fills with its quality figures for a
// caller. The fields are ordered so that the compiler adds no hidden padding, and inserting or
// resizing one moves all that follow it.
struct RtpChrStatistics {
    uint8_t isArq;
    uint8_t isNack;
    // Set by the media-control server from the loss rate and the stream's security type.
    uint8_t lossAlarm;
    uint8_t pad0;
    uint32_t rtt;
    uint32_t maxRtt;
    uint32_t maxPacketRate;
    uint32_t minPacketRate;
    uint32_t maxBandwidth;
    uint32_t minBandwidth;
    uint32_t bandwidth;
    uint32_t retransRate;
    uint32_t transRate;
    // Four single bytes and nine words put this counter at offset 40, a multiple of 8; the seven
    // 64-bit counters from here end at 96, where lostRate is asserted.
    uint64_t bytesTotal;
    uint64_t retransBytesTotal;
    uint64_t packetsTotal;
    uint64_t jetterBufferDepth;
    uint64_t jetterBufferBytes;
    uint64_t jetterBufferDiscardBytes;
    uint64_t retransmitBytes;
    uint32_t lostRate;
    uint32_t maxLostRate;
    uint64_t realLostPackets;
    uint64_t netLostPackets;
    uint32_t jetter;
    uint32_t maxJitter;
    uint32_t cryptoError;
    uint32_t ssrcError;
    uint32_t secErrorFor1s;
    uint32_t allocError;
    uint64_t errorPacketsTotal;
};
static_assert(sizeof(RtpChrStatistics) == 152, "RTP statistics");
static_assert(offsetof(RtpChrStatistics, lostRate) == 96, "lostRate offset");
static_assert(offsetof(RtpChrStatistics, errorPacketsTotal) == 144, "errorPacketsTotal offset");

#endif
