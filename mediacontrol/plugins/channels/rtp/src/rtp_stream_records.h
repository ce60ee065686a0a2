// The records an RTP channel hands to the media process and reads back from it, filled from
// and into the channel's parameter set. Every record is zeroed before it is filled; texts go
// without their terminating zero into zeroed arrays, so a shorter text ends with a zero.
#ifndef RTP_STREAM_RECORDS_H
#define RTP_STREAM_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtp_channel_interface.h"
#include "rtp_chr_statistics.h"
#include "vyra_mediaprocess_protocol.h"

// The media process's answers that the protocol header gives as sizes only: the statistics of
// one stream (104 bytes) and its quality figures (144 bytes), as the channel reads them.
struct RtpMpStatistics {
    uint32_t reserved0[4];
    uint32_t byteRate;
    uint32_t netLostPer;
    uint32_t lostPer;
    uint32_t lostPackets;
    uint32_t reserved32;
    uint32_t totalPackets;
    uint32_t totalControlRecvPackets;
    uint32_t delay;
    uint32_t reserved48[9];
    uint32_t jitter;
    uint32_t reserved88[4];
};
static_assert(sizeof(RtpMpStatistics) == MEDIAPROCESS_STATISTICS_LEN, "statistics answer");
static_assert(offsetof(RtpMpStatistics, byteRate) == 16 && offsetof(RtpMpStatistics, delay) == 44 &&
                  offsetof(RtpMpStatistics, jitter) == 84,
              "statistics fields");


struct RtpMpChrStatistics {
    uint32_t rtt;
    uint32_t maxRtt;
    uint32_t maxPacketRate;
    uint32_t minPacketRate;
    uint32_t maxBandwidth;
    uint32_t minBandwidth;
    uint32_t bandwidth;
    uint32_t reserved28;
    MediaProcessU64 bytesTotal;
    MediaProcessU64 retransBytesTotal;
    MediaProcessU64 packetsTotal;
    MediaProcessU64 jetterBufferDepth;
    MediaProcessU64 jetterBufferBytes;
    MediaProcessU64 jetterBufferDiscardBytes;
    MediaProcessU64 retransmitBytes;
    uint32_t lostRate;
    uint32_t maxLostRate;
    MediaProcessU64 realLostPackets;
    MediaProcessU64 netLostPackets;
    uint32_t jetter;
    uint32_t maxJitter;
    uint32_t cryptoError;
    uint32_t ssrcError;
    uint32_t secErrorFor1s;
    uint32_t allocError;
    MediaProcessU64 errorPacketsTotal;
};
static_assert(sizeof(RtpMpChrStatistics) == MEDIAPROCESS_CHR_LEN, "quality figures answer");
static_assert(offsetof(RtpMpChrStatistics, bytesTotal) == 32 && offsetof(RtpMpChrStatistics, lostRate) == 88 &&
                  offsetof(RtpMpChrStatistics, jetter) == 112 && offsetof(RtpMpChrStatistics, errorPacketsTotal) == 136,
              "quality figure fields");

// The stream parameter record of the channel's configuration.
void RtpFillStreamParam(const RtpParametersImpl &params, MediaProcessChannelParam &out);

// The protection record for the channel's crypto type (1 SEC, 2 SRTP, 3 air, else none). The
// air keys copied are overwritten with zeros in params. 0, or -1 when the material does not
// fit the record (with its log line): such a record must not be sent.
int RtpFillEncryptParam(RtpParametersImpl &params, int32_t cryptoType, MediaProcessEncryptParam &out);

void RtpFillKeepAlive(const RtpParametersImpl &params, MediaProcessKeepAliveParam &out);
void RtpFillUserParam(uint32_t userId, uint32_t maxLineBandwidth, uint8_t detect, uint8_t autoBandwidth,
                      uint8_t adaptForTp, MediaProcessUserParam &out);
// delays: the audio codec's 16-byte delay block (its two 8-byte halves exchanged); sampleIndex:
// its sample-rate index.
void RtpFillExternalJitter(const uint8_t (&delays)[16], uint32_t sampleIndex, MediaProcessExternalJitter &out);
uint32_t RtpSampleRateOfIndex(uint32_t sampleIndex);

void RtpReadStatistics(const RtpMpStatistics &stats, RtpRealTimeStatis &out);
// Converts the quality figures; the two rates are left as out held them when bytesTotal is 0.
void RtpReadChrStatistics(const RtpMpChrStatistics &chr, bool arq, bool nack, RtpChrStatistics &out);

void RtpToMpLocalAddress(const RtpLocalAddress &in, MediaProcessAddr &out);
void RtpFromMpLocalAddress(const MediaProcessAddr &in, RtpLocalAddress &out);

// Copies at most max characters of text into a zeroed array of at least max + 1 bytes.
void RtpCopyText(const std::string &text, char *out, size_t max);

#endif
