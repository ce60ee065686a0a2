// The VidEc decoder in heap blocks of the repair stage, with buffer callbacks that keep track of
// every buffer: the ones offered with a received packet and the ones the decoder asks for to
// rebuild a lost one.
#include "room_peer_rx_fec.h"

#include <cstring>
#include <mutex>

#include "sec6_dec_adapt.h"

namespace roompeer {

namespace {

// The decoder's callbacks name the channel only: channel numbers map to their stage.
std::mutex &RegistryLock()
{
    // One lock guards both registries and the channel counter. It is not recursive, so it must not
    // be held across a decoder call whose callback looks up a stage.
    static std::mutex m;
    return m;
}

std::map<uint32_t, VidEcRepair *> &Registry()
{
    static std::map<uint32_t, VidEcRepair *> r;
    return r;
}

uint32_t g_nextChannel = 1;

std::map<uint32_t, Sec6Repair *> &Sec6Registry()
{
    static std::map<uint32_t, Sec6Repair *> r;
    return r;
}

void QuietTrace(const char *, ...) {}

// The lock covers the lookup only. The pointer is used after it is released, so the stage has to
// stay alive until the callback returns.
VidEcRepair *Find(uint32_t chn)
{
    std::lock_guard<std::mutex> l(RegistryLock());
    auto it = Registry().find(chn);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace

bool IsVidEcCheck(const uint8_t *rtp, size_t len)
{
    if (len < 12) {
        return false;
    }
    const size_t h = 12 + 4 * size_t(rtp[0] & 0x0f);
    // Three bytes behind the fixed header and CSRC list are compared below, so a shorter packet
    // counts as no check packet.
    if (h + 3 > len) {
        return false;
    }
    const uint8_t *n = rtp + h;
    return (n[0] == 0x06 && (n[1] == 169 || n[1] == 170 || n[1] == 172)) ||
           (n[0] == 0x4e && n[1] == 0x00 && n[2] == 173);
}

std::shared_ptr<VidEcRepair> VidEcRepair::Create(uint32_t protocol)
{
    std::shared_ptr<VidEcRepair> r(new VidEcRepair());
    // When Init fails, the destructor runs with live_ still false: it skips the decoder's Free but
    // still removes the registry entry.
    if (!r->Init(protocol)) {
        return nullptr;
    }
    return r;
}

bool VidEcRepair::Init(uint32_t protocol)
{
    protocol_ = protocol;
    {
        // The stage is registered before the decoder learns its channel number, so a callback can
        // find it from the first call on. The scope releases the lock before the decoder is
        // called.
        std::lock_guard<std::mutex> l(RegistryLock());
        chn_ = g_nextChannel++;
        Registry()[chn_] = this;
    }
    fx_ = VidEcDecGetIntfcFxnc();
    EcDecParams p{};
    p.udwChanNo = chn_;
    p.udwOpenFlag = 1;
    p.udwVidPtl = protocol;
    p.TraceLevel = 1;
    if (fx_ == nullptr || fx_->EcDecGetAllocNum() != VIDEC_DEC_MEM_NUM ||
        fx_->Alloc(&p, mem_, VIDEC_MEM_TAB_MAX) != 0) {
        return false;
    }
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        // Each block is larger by its alignment, because the rounding below may move the start by
        // up to that much. With alignment 16, base 0x1008 becomes 0x1010, and an aligned base
        // 0x1000 also becomes 0x1010. The mask needs a power of two.
        blocks_.push_back(std::make_unique<uint8_t[]>(size_t(mem_[i].udwSize) + mem_[i].udwAlign));
        mem_[i].pBaseAddr = blocks_.back().get();
        const uintptr_t a = (reinterpret_cast<uintptr_t>(mem_[i].pBaseAddr) + mem_[i].udwAlign) &
                            ~uintptr_t(mem_[i].udwAlign - 1);
        mem_[i].pAlignAddr = reinterpret_cast<void *>(a);
    }
    handle_ = mem_[0].pAlignAddr;
    if (fx_->Init(handle_, &p, mem_, VIDEC_MEM_TAB_MAX) != 0 ||
        fx_->SetRtpBufFunc(handle_, &VidEcRepair::Get, &VidEcRepair::Rtn, &VidEcRepair::Snd) != 0) {
        return false;
    }
    live_ = true;
    return true;
}

VidEcRepair::~VidEcRepair()
{
    if (live_) {
        // What the decoder still holds is flushed into nowhere, then every buffer comes back.
        TagVidEcMemRec back[VIDEC_MEM_TAB_MAX] = {};
        // Free comes before the registry entry is erased, since a buffer handed back through Rtn
        // or Snd is looked up by channel. With sink_ null, Snd releases the buffer without
        // delivering its content.
        fx_->Free(handle_, back);
    }
    std::lock_guard<std::mutex> l(RegistryLock());
    Registry().erase(chn_);
}

// The decoder gets a bare pointer while out_ keeps ownership under that address. The buffer is
// zero-filled and has full size whatever the packet's length.
uint8_t *VidEcRepair::NewBuf(Origin origin)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[VIDEC_RTP_BUF_SIZE]());
    uint8_t *p = b.get();
    out_.emplace(p, std::make_pair(std::move(b), origin));
    return p;
}

bool VidEcRepair::Release(uint8_t *p)
{
    // Erasing the entry frees the buffer. An address not in the map, such as one given back twice,
    // returns false and frees nothing.
    return out_.erase(p) != 0;
}

int32_t VidEcRepair::Get(uint32_t chn, uint8_t **ppBuf, uint32_t *pSize)
{
    VidEcRepair *r = Find(chn);
    if (r == nullptr || ppBuf == nullptr || pSize == nullptr) {
        return 1;
    }
    *ppBuf = r->NewBuf(Origin::Granted);
    *pSize = VIDEC_RTP_BUF_SIZE;
    return 0;
}

int32_t VidEcRepair::Rtn(uint32_t chn, uint8_t *pBuf, uint32_t)
{
    VidEcRepair *r = Find(chn);
    return r != nullptr && r->Release(pBuf) ? 0 : 1;
}

int32_t VidEcRepair::Snd(uint32_t chn, uint8_t *pBuf, uint32_t len, uint32_t)
{
    VidEcRepair *r = Find(chn);
    if (r == nullptr) {
        return 1;
    }
    auto it = r->out_.find(pBuf);
    if (it == r->out_.end()) {
        return 1;
    }
    // A packet of unfit length, or one sent outside Push and Flush, is not delivered, but its
    // buffer is still released and the call reports success.
    if (r->sink_ != nullptr && len >= 12 && len <= VIDEC_RTP_BUF_SIZE) {
        // A packet in a Data buffer is never counted as rebuilt. One in a check or granted buffer
        // counts only if its content is not among the received packets.
        const bool rebuilt = it->second.second != Origin::Data && !r->received_.Find(pBuf, len);
        // The bytes are copied out before the erase below frees the buffer; the decoder must not
        // use pBuf after this call.
        r->sink_->push_back(RepairedPacket{Buf(pBuf, pBuf + len), rebuilt});
    }
    r->out_.erase(it);
    return 0;
}

void VidEcRepair::Push(const Buf &rtp, std::vector<RepairedPacket> &out)
{
    if (!live_) {
        return;
    }
    if (rtp.size() > VIDEC_RTP_BUF_SIZE) {
        // Longer than any packet the decoder takes: it would only give it back.
        ++refused_;
        return;
    }
    const bool check = IsVidEcCheck(rtp.data(), rtp.size());
    if (check) {
        checks_.fetch_add(1, std::memory_order_relaxed);
    } else {
        // The packet is recorded before Process, because Snd can run inside that call and searches
        // received_. Check packets are left out.
        received_.Add(rtp.data(), rtp.size());
    }
    uint8_t *b = NewBuf(check ? Origin::Check : Origin::Data);
    memcpy(b, rtp.data(), rtp.size());
    // The sink is set only for the duration of the decoder call, as it points to the caller's
    // vector.
    sink_ = &out;
    if (fx_->Process(handle_, b, int32_t(rtp.size())) != 0) {
        ++refused_;
    }
    sink_ = nullptr;
}

void VidEcRepair::Flush(std::vector<RepairedPacket> &out)
{
    if (!live_) {
        return;
    }
    sink_ = &out;
    uint32_t unused = 0;
    // Packets the decoder sends during the reset reach out through Snd.
    fx_->Control(handle_, ECDEC_RESET, &unused);
    sink_ = nullptr;
}

EcDecStatus VidEcRepair::Status()
{
    EcDecStatus s{};
    if (live_) {
        fx_->Control(handle_, ECDEC_GET_STATUS, &s);
    }
    return s;
}

// ---- SEC6 ------------------------------------------------------------------------------------

struct Sec6Repair::Impl {
    sec6::JbxvSec6DecAdapt dec;
    bool live = false;
    bool seeded = false;
};

Sec6Repair::Sec6Repair() : impl_(new Impl()) {}

Sec6Repair *Sec6Repair::Find(uint32_t chn)
{
    std::lock_guard<std::mutex> l(RegistryLock());
    auto it = Sec6Registry().find(chn);
    return it == Sec6Registry().end() ? nullptr : it->second;
}

std::shared_ptr<Sec6Repair> Sec6Repair::Create(uint32_t protocol, uint8_t window)
{
    std::shared_ptr<Sec6Repair> r(new Sec6Repair());
    {
        std::lock_guard<std::mutex> l(RegistryLock());
        // Channel numbers of their own range: the adapter takes a 16-bit number.
        r->chn_ = 0x8000u + (g_nextChannel++ & 0x7fffu);
        Sec6Registry()[r->chn_] = r.get();
    }
    const sec6::TagSec6DecCallBackFuncs cb{&Sec6Repair::Get, &Sec6Repair::Ret, &Sec6Repair::Send, QuietTrace};
    sec6::JbxvSec6DecAdaptParams p{};
    p.sec7.WS = window;
    p.sec7.RS = 8;
    p.sec7.MAXRC = 24;
    p.sec7.MAXOC = 24;
    p.chanNo = uint16_t(r->chn_);
    p.protocol = protocol;
    // The callbacks are installed before the channel is initialised. If either step fails, the
    // destructor only unregisters the stage, without deleting a channel.
    if (r->impl_->dec.Sec6SetRtpBufFunc(&cb) != 0 || r->impl_->dec.Sec6DecChannelInit(&p) != 0) {
        return nullptr;
    }
    r->impl_->live = true;
    return r;
}

Sec6Repair::~Sec6Repair()
{
    if (impl_->live) {
        impl_->dec.Sec6DecChannelDelete();
    }
    // The adapter is destroyed while the stage is still registered and out_ still exists, so a
    // callback made during teardown can resolve its channel and buffer.
    impl_.reset();
    std::lock_guard<std::mutex> l(RegistryLock());
    Sec6Registry().erase(chn_);
}

int32_t Sec6Repair::Get(uint32_t chn, uint8_t **buf, uint32_t *len)
{
    Sec6Repair *r = Find(chn);
    // On entry *len is the size asked for, and a request above the fixed buffer size is refused.
    // On success it is overwritten with the full size.
    if (r == nullptr || buf == nullptr || len == nullptr || *len > VIDEC_RTP_BUF_SIZE) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> b(new uint8_t[VIDEC_RTP_BUF_SIZE]());
    uint8_t *p = b.get();
    r->out_.emplace(p, std::make_pair(std::move(b), true));
    *buf = p;
    *len = VIDEC_RTP_BUF_SIZE;
    return 0;
}

int32_t Sec6Repair::Ret(uint32_t chn, uint8_t *buf, uint32_t)
{
    Sec6Repair *r = Find(chn);
    return r != nullptr && r->out_.erase(buf) != 0 ? 0 : 1;
}

int32_t Sec6Repair::Send(uint32_t chn, uint8_t *buf, uint32_t len, uint32_t)
{
    Sec6Repair *r = Find(chn);
    if (r == nullptr) {
        return 1;
    }
    auto it = r->out_.find(buf);
    if (it == r->out_.end()) {
        return 1;
    }
    if (r->sink_ != nullptr && len >= 12 && len <= VIDEC_RTP_BUF_SIZE) {
        // The stored bool is true for buffers granted by Get and false for those filled in Push,
        // so only granted ones can count as rebuilt.
        const bool rebuilt = it->second.second && !r->received_.Find(buf, len);
        r->sink_->push_back(RepairedPacket{Buf(buf, buf + len), rebuilt});
    }
    r->out_.erase(it);
    return 0;
}

void Sec6Repair::Push(const Buf &rtp, std::vector<RepairedPacket> &out)
{
    if (!impl_->live) {
        return;
    }
    // The lower bound also covers the sequence number read from bytes 2 and 3 below.
    if (rtp.size() > VIDEC_RTP_BUF_SIZE || rtp.size() < 12) {
        ++refused_;
        return;
    }
    received_.Add(rtp.data(), rtp.size());
    std::unique_ptr<uint8_t[]> b(new uint8_t[VIDEC_RTP_BUF_SIZE]());
    uint8_t *p = b.get();
    memcpy(p, rtp.data(), rtp.size());
    // The buffer has to be in out_ before the adapter sees it, or Ret and Send would reject its
    // address.
    out_.emplace(p, std::make_pair(std::move(b), false));
    sink_ = &out;
    if (!impl_->seeded) {
        // The output numbering starts from the stream's own first number.
        impl_->seeded = true;
        // This has to precede the first packet handed over. Bytes 0x12 0x34 give 0x1234.
        impl_->dec.Sec6SetPreSendRealSeq(uint16_t(rtp[2] << 8 | rtp[3]));
    }
    if (impl_->dec.Sec6RtpPackRecover(p, uint32_t(rtp.size())) != 0) {
        ++refused_;
    }
    sink_ = nullptr;
}

void Sec6Repair::Flush(std::vector<RepairedPacket> &out)
{
    // The adapter hands on data packets as soon as they are in order; what it still holds for a
    // group's recovery goes when FEC is switched off, after which it is switched on again.
    if (!impl_->live) {
        return;
    }
    sink_ = &out;
    impl_->dec.Sec6DecSetOpenFlag(0);
    impl_->dec.Sec6DecSetOpenFlag(1);
    // The next Push seeds the numbering again from its own packet.
    impl_->seeded = false;
    sink_ = nullptr;
}

}  // namespace roompeer
