// The room device's FEC repair: the project's VidEc and SEC6 decoders, the only code of the client's
// the device side uses, because the check packets are the video service's own format. It sits
// between the packets in sequence order and the depacketiser, rebuilds what the check packets
// allow and drops the check packets.
#ifndef PROJECTION_ROOM_PEER_RX_FEC_H
#define PROJECTION_ROOM_PEER_RX_FEC_H

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "room_peer_rx.h"
#include "vyra_video_videc.h"

namespace roompeer {
// True for the check packets of the VidEc schemes: an SEI NAL unit of payload type 169 (TND),
// 170 (STND) or 172 (RS) behind the RTP header, or the H.265 RS form (0x4E 0x00, type 173).
bool IsVidEcCheck(const uint8_t *rtp, size_t len);

class VidEcRepair : public PacketRepair {
public:
    // protocol: 2 H.264, 3 H.265. Null when the decoder does not initialise.
    static std::shared_ptr<VidEcRepair> Create(uint32_t protocol = VIDEC_PTL_H264);
    ~VidEcRepair() override;
    VidEcRepair(const VidEcRepair &) = delete;
    VidEcRepair &operator=(const VidEcRepair &) = delete;

    void Push(const Buf &rtp, std::vector<RepairedPacket> &out) override;
    void Flush(std::vector<RepairedPacket> &out) override;
    bool IsCheck(const uint8_t *rtp, size_t len) const override { return IsVidEcCheck(rtp, len); }
    std::shared_ptr<PacketRepair> Twin() const override { return Create(protocol_); }
    // The decoder's own status record (scheme in force, per-scheme counters).
    EcDecStatus Status();
    // Buffers the decoder holds now (offered or granted, neither delivered nor given back).
    size_t Held() const { return out_.size(); }
    uint64_t refused() const { return refused_; }
    // Check packets the stream carried (read on any thread).
    uint64_t checks() const { return checks_.load(std::memory_order_relaxed); }

private:
    VidEcRepair() = default;
    bool Init(uint32_t protocol);
    // Where a buffer out with the decoder came from: a check packet's buffer or one the decoder
    // asked for may come back holding a rebuilt data packet (TND rebuilds in the check's buffer).
    enum class Origin { Data, Check, Granted };
    uint8_t *NewBuf(Origin origin);
    bool Release(uint8_t *p);

    static int32_t Get(uint32_t chn, uint8_t **ppBuf, uint32_t *pSize);
    static int32_t Rtn(uint32_t chn, uint8_t *pBuf, uint32_t len);
    static int32_t Snd(uint32_t chn, uint8_t *pBuf, uint32_t len, uint32_t flag);

    uint32_t chn_ = 0;
    uint32_t protocol_ = VIDEC_PTL_H264;
    const VidEcDecIntfcFxns *fx_ = nullptr;
    void *handle_ = nullptr;
    bool live_ = false;
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    // Every RTP buffer out with the decoder, and where it came from.
    std::map<uint8_t *, std::pair<std::unique_ptr<uint8_t[]>, Origin>> out_;
    std::vector<RepairedPacket> *sink_ = nullptr;
    uint64_t refused_ = 0;
    std::atomic<uint64_t> checks_{0};
    // The data packets it was given: a packet it delivers in a buffer of its own counts as
    // rebuilt only when no received packet had that content (a decoder may hand on a copy of a
    // packet it did receive). Far more than a group or a window holds.
    RecentPackets received_{1024};
};

// The SEC6 scheme's decoder (a sliding-window Cauchy Reed-Solomon code): packets it rebuilds come
// in buffers it asks for.
class Sec6Repair : public PacketRepair {
public:
    // protocol: 2 H.264, 3 H.265; window: the code's window in groups (the FEC control uses 3).
    static std::shared_ptr<Sec6Repair> Create(uint32_t protocol = 2, uint8_t window = 3);
    ~Sec6Repair() override;
    Sec6Repair(const Sec6Repair &) = delete;
    Sec6Repair &operator=(const Sec6Repair &) = delete;

    void Push(const Buf &rtp, std::vector<RepairedPacket> &out) override;
    void Flush(std::vector<RepairedPacket> &out) override;
    size_t Held() const { return out_.size(); }
    uint64_t refused() const { return refused_; }

private:
    struct Impl;
    Sec6Repair();
    std::unique_ptr<Impl> impl_;
    uint32_t chn_ = 0;
    std::map<uint8_t *, std::pair<std::unique_ptr<uint8_t[]>, bool>> out_;  // buffer -> granted
    std::vector<RepairedPacket> *sink_ = nullptr;
    uint64_t refused_ = 0;
    RecentPackets received_{1024};  // the data packets it was given, as the VidEc stage's

    static int32_t Get(uint32_t chn, uint8_t **buf, uint32_t *len);
    static int32_t Ret(uint32_t chn, uint8_t *buf, uint32_t len);
    static int32_t Send(uint32_t chn, uint8_t *buf, uint32_t len, uint32_t flag);
    static Sec6Repair *Find(uint32_t chn);
};

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_RX_FEC_H
