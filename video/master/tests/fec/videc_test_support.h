// A VidEc encoder in heap blocks, driven through its function table, with recording buffer
// callbacks: every buffer the test offers or the encoder is granted must come back exactly once,
// sent or given back.
#ifndef VIDEC_TEST_SUPPORT_H
#define VIDEC_TEST_SUPPORT_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "videc_enc_internal.h"
#include "vyra_video_videc.h"

namespace videctest {

/* n bytes, each set to fill. make_unique's zeroing is a byte loop with a sanitizer check per
   byte in the tests' unoptimised code: it was a quarter of the exhaustive loss tests' time. */
std::unique_ptr<uint8_t[]> FilledBlock(size_t n, uint8_t fill);

struct Sent {
    std::vector<uint8_t> bytes;
    uint8_t *buf;
};

// The buffers of one channel and what became of them.
// The test's 2048-byte buffers: each one handed out and taken back once. A buffer taken back that
// was not out, or twice, counts as a fault.
class BufferLedger {
public:
    BufferLedger() = default;
    BufferLedger(const BufferLedger &) = delete;
    BufferLedger &operator=(const BufferLedger &) = delete;

    // A buffer holding `pkt`, owned by whoever it is given to.
    uint8_t *Offer(const std::vector<uint8_t> &pkt);
    size_t Outstanding() const { return outstanding_.size(); }
    uint32_t faults = 0;

protected:
    ~BufferLedger();
    uint8_t *NewBuf();
    // True when p was out; it is no longer.
    bool Back(uint8_t *p);

private:
    // Every buffer handed out, kept until the ledger ends so that no address is handed out twice;
    // a list, not a map: nothing looks a buffer up in it, and the exhaustive loss tests hand out
    // a buffer for every packet of every pattern.
    std::vector<std::unique_ptr<uint8_t[]>> all_;
    std::set<uint8_t *> outstanding_;
};

class Recorder : public BufferLedger {
public:
    explicit Recorder(uint32_t chn);
    ~Recorder();

    std::vector<Sent> sent;
    uint32_t returned = 0;
    int failGets = 0;       // the next n gets fail
    int failGetsAfter = -1; // gets fail once this many more have been granted
    uint32_t grantSize = VIDEC_RTP_BUF_SIZE;
    uint32_t gets = 0;

    static int32_t Get(uint32_t chn, uint8_t **ppBuf, uint32_t *pSize);
    static int32_t Snd(uint32_t chn, uint8_t *pBuf, uint32_t len);

private:
    uint32_t chn_;
};

// Encoder parameters with the values most tests start from (H.264, FEC on).
EcEncParams BaseParams(uint32_t mode);

class Encoder {
public:
    Encoder(const EcEncParams &p, uint32_t chn = 3);
    ~Encoder();
    int32_t initResult = 0;
    Recorder rec;

    int32_t Process(const std::vector<uint8_t> &pkt, uint32_t refMode = VIDEC_REF_NONE);
    int32_t Control(uint32_t cmd, void *record) { return fx->Control(handle, cmd, record); }
    EcEncStatus Status();
    videc::EcEncMgnt *Mgnt() { return static_cast<videc::EcEncHandle *>(handle)->pMgnt; }
    videc::EcEncHandle *Handle() { return static_cast<videc::EcEncHandle *>(handle); }
    int32_t Free();

    const VidEcIntfcFxns *fx;
    void *handle = nullptr;
    TagVidEcMemRec mem[VIDEC_MEM_TAB_MAX] = {};
    bool freed = false;

private:
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

// An RTP packet: version 2, payload type 96, SSRC 0x11223344, then `payload`.
std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, bool marker, const std::vector<uint8_t> &payload);
// An H.264 single NAL unit packet: header byte, then `dataLen` pattern bytes seeded by `seed`.
std::vector<uint8_t> H264Nal(uint16_t seq, uint32_t ts, bool marker, uint8_t nalHdr, uint32_t dataLen,
                             uint32_t seed = 1);
// An RFC 2190 mode A packet (payload type 34, SSRC 0x11000000) of `len` bytes: the mode A
// header's bytes 1 and 2 are `pic1` and `pic2`, the rest behind the header zero.
std::vector<uint8_t> H263ModeA(uint16_t seq, uint32_t ts, bool marker, uint32_t len, uint8_t pic1, uint8_t pic2);
// Packet of exactly `len` bytes (H.264 non-IDR slice, NRI 2).
std::vector<uint8_t> H264Len(uint16_t seq, uint32_t ts, bool marker, uint32_t len, uint32_t seed = 1);

uint16_t Seq(const std::vector<uint8_t> &p);
bool Marker(const std::vector<uint8_t> &p);

// The RBSP of a check packet's SEI NAL unit (EBSP bytes after the RTP header, 0x03 removed).
std::vector<uint8_t> Rbsp(const std::vector<uint8_t> &pkt);

// An SEI message of a check packet: payload type and payload (between the size and the stop byte).
struct Sei {
    unsigned nalHdrLen = 1;
    uint8_t type = 0;
    uint32_t size = 0;
    std::vector<uint8_t> payload;
    bool stop = false;
};
Sei ParseSei(const std::vector<uint8_t> &pkt, bool h265 = false);
// True when the packet is an SEI check packet of the given payload type.
bool IsCheck(const std::vector<uint8_t> &pkt, uint8_t seiType);

uint32_t Le32(const uint8_t *p);

} // namespace videctest

#endif
