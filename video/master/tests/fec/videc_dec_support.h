// A VidEc decoder in heap blocks, driven through its function table, with recording buffer
// callbacks (every buffer offered or granted must come back once: delivered or given back), and
// the round trip of the tests: our encoder's packets through a loss pattern into the decoder.
#ifndef VIDEC_DEC_SUPPORT_H
#define VIDEC_DEC_SUPPORT_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "fec/videc_test_support.h"
#include "videc_dec_internal.h"

namespace videctest {

struct Delivered {
    std::vector<uint8_t> bytes;
    uint32_t flag;
};

class DecRecorder : public BufferLedger {
public:
    explicit DecRecorder(uint32_t chn);
    ~DecRecorder();

    std::vector<Delivered> sent;
    std::vector<std::vector<uint8_t>> returnedBytes;
    uint32_t returned = 0;
    uint32_t gets = 0;
    int failGets = 0;
    uint32_t grantSize = VIDEC_RTP_BUF_SIZE;

    static int32_t Get(uint32_t chn, uint8_t **ppBuf, uint32_t *pSize);
    static int32_t Rtn(uint32_t chn, uint8_t *pBuf, uint32_t len);
    static int32_t Snd(uint32_t chn, uint8_t *pBuf, uint32_t len, uint32_t flag);

private:
    uint32_t chn_;
};

EcDecParams DecParams(uint32_t ptl = VIDEC_PTL_H264);

class Decoder {
public:
    explicit Decoder(const EcDecParams &p, uint32_t chn = 7);
    ~Decoder();
    int32_t initResult = 0;
    DecRecorder rec;

    int32_t Process(const std::vector<uint8_t> &pkt);
    int32_t Control(uint32_t cmd, void *record) { return fx->Control(handle, cmd, record); }
    EcDecStatus Status();
    videc::EcDecMgnt *Mgnt() { return static_cast<videc::EcDecHandle *>(handle)->pMgnt; }
    int32_t Free();

    const VidEcDecIntfcFxns *fx;
    void *handle = nullptr;
    TagVidEcMemRec mem[VIDEC_MEM_TAB_MAX] = {};
    bool freed = false;

private:
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

// The frames a round trip sends: `frames` frames of `perFrame` single-NAL packets (NRI 3,
// lengths varying from `minLen`), marker on each frame's last, timestamps 3003 apart.
std::vector<std::vector<uint8_t>> MakeFrames(unsigned frames, unsigned perFrame, uint32_t minLen, uint32_t seed,
                                             uint8_t nalHdr = 0x61);

// What the encoder sends for `input`.
std::vector<std::vector<uint8_t>> Encode(const EcEncParams &p, const std::vector<std::vector<uint8_t>> &input);

// What the decoder delivers for `wire` without the packets whose indices `drop` holds.
struct DecodeResult {
    std::vector<Delivered> out;
    EcDecStatus status;
};
DecodeResult Decode(const EcDecParams &p, const std::vector<std::vector<uint8_t>> &wire,
                    const std::set<size_t> &drop);

// One group as the encoder sent it: its data and check packets (wire indices) and, per check,
// the check row index and the rows of data it covers (positions within the group).
struct WireGroup {
    std::vector<size_t> data;
    std::vector<size_t> checks;
    std::vector<unsigned> checkRow;
    unsigned rowsPlanned = 0; // RS: C' check rows of the code (sent or not)
};
enum class Scheme { Tnd, Stnd, Rs };
std::vector<WireGroup> SplitGroups(Scheme s, const std::vector<std::vector<uint8_t>> &wire);

// Which data packets (wire indices) a decoder must deliver when `drop` is lost: the received ones
// and those peeling (TND), elimination over GF(2) of the received checks (STND) or erasure
// decoding (RS) rebuilds.
std::set<size_t> Deliverable(Scheme s, const std::vector<std::vector<uint8_t>> &wire,
                             const std::vector<WireGroup> &groups, const std::set<size_t> &drop,
                             const videc::Matrix *stndMat);

} // namespace videctest

#endif
