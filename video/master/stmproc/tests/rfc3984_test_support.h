// The payload packer's tests: a recording set of its three callbacks over buffers of the test's
// own (a buffer fails on request, every buffer is accounted for), a channel made through the
// object's function table, and readers of the packets it produced.
#ifndef RFC3984_TEST_SUPPORT_H
#define RFC3984_TEST_SUPPORT_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rfc3984.h"

namespace rfc3984_test {

using Bytes = std::vector<uint8_t>;

struct Sent {
    Bytes bytes;        // empty for a hand-back or a drop hint
    int32_t len;
    uint32_t frameWord;
    bool dropHint;      // null buffer, length 0
    bool handBack;      // a buffer, length 0
};

// The callbacks of one channel number. Buffers it hands out and inputs it made must each come
// back exactly once, through the return or the send callback.
class Recorder {
public:
    explicit Recorder(uint32_t chn);
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // An input buffer holding the bytes (owned here until the object gives it back).
    uint8_t *Input(const Bytes &bytes);
    // Free RTP buffers: the n-th request (0-based) fails; the size granted.
    std::set<uint32_t> failGets;
    uint32_t grantSize = RFC3984_RTP_BUF_SIZE;

    std::vector<Sent> sent;   // in order, hand-backs and drop hints included
    std::vector<Bytes> Packets() const; // the packets with length > 0
    uint32_t gets = 0u;
    uint32_t returned = 0u;
    uint32_t handedBack = 0u;
    uint32_t dropHints = 0u;
    // Buffers still out (obtained, neither returned nor sent).
    size_t Outstanding() const { return live_.size(); }
    uint32_t doubleReleases = 0u;

    static int32_t Get(uint32_t chn, uint8_t **buf, uint32_t *size);
    static int32_t Rtn(uint32_t chn, uint8_t *buf, int32_t len);
    static int32_t Snd(uint32_t chn, uint8_t *buf, int32_t len, uint32_t frameWord);

private:
    bool Release(uint8_t *buf);
    uint32_t chn_;
    std::map<uint8_t *, std::unique_ptr<uint8_t[]>> live_;
};

// A channel through Rfc3984CreateHandle with the recorder's callbacks.
struct ChannelSpec {
    uint32_t chn = 3u;
    uint32_t decNo = 4u;
    uint32_t chnType = RFC3984_CHN_PACK;
    uint32_t inType = RFC3984_IN_NALU;
    uint32_t protocol = 2u;
    uint32_t maxPack = 1212u;
    uint32_t payload = 96u;
    uint32_t cc = 0u;
    uint32_t mode = JBXV_RFC_MODE_FUA_SINGLE;
    uint32_t enableFuANum = 0u;
    bool print = true; // the channel prints through PrintTo at debugLevel
    uint32_t debugLevel = 3u;
};

// What the channels printed (cleared by the caller).
std::vector<std::string> &Printed();
bool PrintedContains(const std::string &part);
void PrintTo(const char *format, ...) __attribute__((format(printf, 1, 2)));

class Channel {
public:
    Channel(const ChannelSpec &spec, Recorder &rec);
    ~Channel();
    void *handle() const { return handle_; }
    int32_t Pack(const Bytes &nal, uint32_t timestamp, uint32_t marker, uint32_t fuaNum = 0u);
    int32_t Unpack(const Bytes &packet);
    Rfc3984ChnStatus Status() const;
    // Frees the object (a pack channel's held units leave then); idempotent.
    void Close();

private:
    void *handle_ = nullptr;
    Recorder &rec_;
};

// Packet readers.
uint16_t SeqOf(const Bytes &p);
uint32_t TsOf(const Bytes &p);
bool MarkerOf(const Bytes &p);
size_t HeadOf(const Bytes &p); // 12 + 4 * CC
// An RTP packet: header {pt 96, seq, ts, word 8-11} and the payload.
Bytes Rtp(uint16_t seq, uint32_t ts, bool marker, const Bytes &payload, uint32_t word = 0u, uint32_t cc = 0u);
// A NAL unit: header byte(s) then len - header filler bytes.
Bytes H264Nal(uint8_t header, size_t len, uint8_t seed = 1u);
Bytes H265Nal(uint8_t h0, uint8_t h1, size_t len, uint8_t seed = 1u);

// The test's append rule over the depacketiser's output: a packet that is not a fragment opens a
// NAL unit (its payload after 12 bytes), a fragment adds its data behind the FU bytes.
std::vector<Bytes> NalsOfOutput(const std::vector<Bytes> &packets, bool h265);
// The NAL units of an Annex-B stream (3- and 4-byte start codes).
std::vector<Bytes> SplitAnnexB(const Bytes &stream);
uint32_t NalType(const Bytes &nal, bool h265);
bool IsVcl(const Bytes &nal, bool h265);
Bytes ReadFile(const std::string &path);
// The codec task's frame records (encoder 3, timestamps 3000 apart, frame sequence from 1000) of a
// stream's units: one per VCL unit with the units in front of it, parameter sets as prefix units
// by their lengths, the rest to be found by start codes of 4 and 3 bytes (4 behind a prefix).
std::vector<Bytes> FrameRecords(const std::vector<Bytes> &nals, bool h265);

}  // namespace rfc3984_test

#endif
