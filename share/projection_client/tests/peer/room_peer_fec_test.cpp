// The room device's FEC repair in its receiver: a stream protected by the video service's VidEc or
// SEC6 encoder (the PC's side of the format, driven here as stream processing drives it) is sealed, sent
// over loopback and dropped at random or in bursts before the receiver looks at it. What the
// check packets allow comes back rebuilt and counted, every picture handed to the decoder is the
// sender's exact picture, and what could not be closed is counted as never repaired.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_rx_fec.h"
#include "room_peer_tx.h"
#include "room_peer_test_util.h"
#include "sec6_enc_adapt.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

namespace {

using namespace roompeer;
using vyra::test::HaveCommand;
using vyra::test::OutputLines;
using vyra::test::TempDir;
using testutil::FfmpegFrameMd5s;

AirKeys Keys()
{
    return testutil::TestKeys(kAirGcm);
}


// The PC's FEC encoder of one send channel: RTP packets in, data and check packets out.
class WireEncoder {
public:
    virtual ~WireEncoder() = default;
    virtual bool ok() const = 0;
    // The packets the encoder has sent since the last call.
    virtual std::vector<Buf> Process(const Buf &rtp) = 0;
    // The end of the stream: what the encoder still holds for a group it has not closed.
    virtual std::vector<Buf> Finish() = 0;
};

// The buffers of the one encoder a test drives at a time: the packets offered to it, the ones it
// asks for, and what it sends.
class EncoderBuffers {
protected:
    EncoderBuffers() { current_ = this; }
    ~EncoderBuffers() { current_ = nullptr; }
    uint8_t *Offer(const Buf &rtp)
    {
        auto b = std::make_unique<uint8_t[]>(VIDEC_RTP_BUF_SIZE);
        uint8_t *p = b.get();
        memcpy(p, rtp.data(), rtp.size());
        bufs_[p] = std::move(b);
        return p;
    }
    std::vector<Buf> TakeSent() { return std::move(sent_); }
    static int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
    {
        auto b = std::make_unique<uint8_t[]>(VIDEC_RTP_BUF_SIZE);
        *pp = b.get();
        *size = VIDEC_RTP_BUF_SIZE;
        current_->bufs_[*pp] = std::move(b);
        return 0;
    }
    static int32_t Snd(uint32_t, uint8_t *p, uint32_t len)
    {
        if (len != 0) {
            current_->sent_.emplace_back(p, p + len);
        }
        current_->bufs_.erase(p);
        return 0;
    }

private:
    static EncoderBuffers *current_;
    std::map<uint8_t *, std::unique_ptr<uint8_t[]>> bufs_;
    std::vector<Buf> sent_;
};
EncoderBuffers *EncoderBuffers::current_ = nullptr;

class FecEncoder : public WireEncoder, EncoderBuffers {
public:
    FecEncoder(uint32_t mode, unsigned mat, unsigned k, unsigned c) : fx_(VidEcEncGetIntfcFxnc())
    {
        EcEncParams p{};
        p.udwChanNo = 9;
        p.udwOpenFlag = 1;
        p.eVidPtl = VIDEC_PTL_H264;
        p.eEcMode = mode;
        p.eTndMatIdx = mat;
        p.udwVidBand = 4000000;
        p.uwSliceCutFlag = 1;
        p.uwSliceLen = 1200;
        p.uwMultiFrm = 1;
        p.ucStndMatIdx = uint8_t(mat);
        p.ucStndMatSat = 100;
        p.udwEncOutType = 2;
        p.uwRSDataNum = uint16_t(k);
        p.uwRSChkNum = uint16_t(c);
        for (EcEncRsRefRow &row : p.astRsRef) {
            row = EcEncRsRefRow{k, c, 1200};
        }
        if (fx_->Alloc(&p, mem_, VIDEC_MEM_TAB_MAX) != 0) {
            return;
        }
        for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
            blocks_.push_back(std::make_unique<uint8_t[]>(mem_[i].udwSize + mem_[i].udwAlign));
            mem_[i].pBaseAddr = blocks_.back().get();
            mem_[i].pAlignAddr = reinterpret_cast<void *>(
                (reinterpret_cast<uintptr_t>(mem_[i].pBaseAddr) + mem_[i].udwAlign) & ~uintptr_t{15});
        }
        handle_ = mem_[0].pAlignAddr;
        *static_cast<const VidEcIntfcFxns **>(handle_) = fx_;
        ok_ = fx_->Init(handle_, &p, mem_, VIDEC_MEM_TAB_MAX) == 0 &&
              fx_->SetRtpBufFunc(handle_, &EncoderBuffers::Get, &EncoderBuffers::Snd) == 0;
    }
    ~FecEncoder() override { Finish(); }
    std::vector<Buf> Finish() override
    {
        if (ok_) {
            ok_ = false;
            TagVidEcMemRec back[VIDEC_MEM_TAB_MAX] = {};
            fx_->Free(handle_, back);
        }
        return TakeSent();
    }
    bool ok() const override { return ok_; }
    std::vector<Buf> Process(const Buf &rtp) override
    {
        fx_->Process(handle_, Offer(rtp), int32_t(rtp.size()), VIDEC_REF_NONE);
        return TakeSent();
    }

private:
    const VidEcIntfcFxns *fx_;
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    void *handle_ = nullptr;
    bool ok_ = false;
};

void QuietTrace(const char *, ...) {}

// The SEC6 encoder: groups of k data and c check packets over a window of three groups.
class Sec6Encoder : public WireEncoder, EncoderBuffers {
public:
    Sec6Encoder(unsigned k, unsigned c)
    {
        sec6::TagSec6EncInitialParam ip{5, 3, 1, QuietTrace};
        sec6::TagSec6EncControlParam cp{};
        cp.isOpenFlag = 1;
        for (uint32_t i = 0; i < 6; ++i) {
            cp.dataNum[i] = k;
            cp.chkNum[i] = c;
            cp.cutLen[i] = 1200;
        }
        ok_ = enc_.InitSec6Enc(&ip) == 0 && enc_.SetRtpBufFunc(&EncoderBuffers::Get, &EncoderBuffers::Snd) == 0 &&
              enc_.SetSec6Param(&cp) == 0;
    }
    ~Sec6Encoder() override { Finish(); }
    std::vector<Buf> Finish() override
    {
        if (ok_) {
            ok_ = false;
            enc_.DeleteSec6Enc();
        }
        return TakeSent();
    }
    bool ok() const override { return ok_; }
    std::vector<Buf> Process(const Buf &rtp) override
    {
        enc_.DoSec6Enc(Offer(rtp), uint32_t(rtp.size()), 5);
        return TakeSent();
    }

private:
    sec6::JbxvSec6EncAdapt enc_;
    bool ok_ = false;
};

constexpr uint32_t kSec6 = 6;  // the case's mark for the SEC6 scheme

struct FecCase {
    const char *name;
    uint32_t mode;
    unsigned mat, k, c;
    LossInjector loss;
    int shares = 1;
    // The sender's transport stamps a header extension on each packet after FEC (as the
    // system's engine stamps its send time on video).
    bool stamped = false;
};

class RoomPeerFec : public ::testing::TestWithParam<FecCase> {};

TEST_P(RoomPeerFec, RepairsWhatTheCheckPacketsAllow)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const FecCase &fc = GetParam();
    constexpr int kW = 352, kH = 288, kFrames = 60;
    TempDir dir("peer_fec");
    // The stream: the test picture with an IDR every 10 pictures, cut into RTP here.
    H264Encoder::Options eo;
    eo.width = kW;
    eo.height = kH;
    eo.gop = 10;
    eo.crf = 22;
    H264Encoder enc(eo);
    ASSERT_TRUE(enc.ok());
    std::vector<Buf> units;
    {
        std::ofstream f(dir / "ref.h264", std::ios::binary);
        for (int i = 0; i < kFrames; ++i) {
            const std::vector<uint32_t> px = DrawPattern(uint32_t(100 + i), kW, kH);
            Buf au;
            ASSERT_TRUE(enc.EncodeBgrx(px.data(), kW, au));
            f.write(reinterpret_cast<const char *>(au.data()), long(au.size()));
            units.push_back(std::move(au));
        }
    }
    const std::vector<std::string> once = FfmpegFrameMd5s(dir / "ref.h264");
    ASSERT_EQ(once.size(), size_t(kFrames));
    std::vector<std::string> reference;
    for (int share = 0; share < fc.shares; ++share) {
        reference.insert(reference.end(), once.begin(), once.end());
    }

    const bool sec6 = fc.mode == kSec6;
    auto makeEncoder = [&]() -> std::unique_ptr<WireEncoder> {
        if (sec6) {
            return std::make_unique<Sec6Encoder>(fc.k, fc.c);
        }
        return std::make_unique<FecEncoder>(fc.mode, fc.mat, fc.k, fc.c);
    };
    std::shared_ptr<VidEcRepair> videc = sec6 ? nullptr : VidEcRepair::Create();
    std::shared_ptr<Sec6Repair> sec6Repair = sec6 ? Sec6Repair::Create() : nullptr;
    std::shared_ptr<PacketRepair> repair =
        sec6 ? std::shared_ptr<PacketRepair>(sec6Repair) : std::shared_ptr<PacketRepair>(videc);
    ASSERT_NE(repair, nullptr);
    MediaReceiver::Options o;
    o.keys = Keys();
    o.loss = fc.loss;
    o.repair = repair;
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(rx.port());
    uint16_t seq = 65400;  // wraps during the run
    uint32_t ssrc = 0x0fec0001u;
    uint64_t sent = 0;
    uint64_t checkPackets = 0;
    auto send = [&](const std::vector<Buf> &wire) {
        for (const Buf &w : wire) {
            checkPackets += (w.size() > 13 && (w[12 + 4 * (w[0] & 15)] & 0x1f) == 6) ? 1 : 0;
            const auto sealed = AirSeal(o.keys, w.data() + 12, w.size() - 12);
            ASSERT_TRUE(sealed);
            Buf d;
            const uint16_t mux = MakeMuxId(false, 1, 4, false);
            d.push_back(uint8_t(mux >> 8));
            d.push_back(uint8_t(mux));
            d.insert(d.end(), w.begin(), w.begin() + 12);
            if (fc.stamped) {
                d[2] |= 0x10u;
                const uint8_t ext[16] = {0xBE, 0xDE, 0, 3, 0x1A, 0xC0, uint8_t(sent >> 8), uint8_t(sent), 1, 2, 3, 4};
                d.insert(d.end(), ext, ext + sizeof ext);
            }
            d.insert(d.end(), sealed->begin(), sealed->end());
            ASSERT_EQ(sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to), ssize_t(d.size()));
            ++sent;
        }
    };
    // Each share is a new source: its own SSRC, numbering and FEC encoder (as a new stream is).
    for (int share = 0; share < fc.shares; ++share, ssrc += 0x100, seq = uint16_t(seq + 7919)) {
    std::unique_ptr<WireEncoder> fec = makeEncoder();
    ASSERT_TRUE(fec->ok());
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<Buf> payloads = PacketizeH264(units[size_t(i)], 1000);
        for (size_t p = 0; p < payloads.size(); ++p) {
            Buf rtp = {0x80, uint8_t(96 | (p + 1 == payloads.size() ? 0x80 : 0)), uint8_t(seq >> 8), uint8_t(seq),
                       0, 0, 0, 0, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc)};
            const uint32_t ts = uint32_t(3000 * i);
            rtp[4] = uint8_t(ts >> 24);
            rtp[5] = uint8_t(ts >> 16);
            rtp[6] = uint8_t(ts >> 8);
            rtp[7] = uint8_t(ts);
            rtp.insert(rtp.end(), payloads[p].begin(), payloads[p].end());
            ++seq;
            send(fec->Process(rtp));
        }
        ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.datagrams >= sent; }, 20000));
    }
    send(fec->Finish());
    ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.datagrams >= sent; }, 20000));
    }
    close(s);
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_GT(checkPackets, 0u) << "the stream is protected";
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(c.ssrcChanges, uint64_t(fc.shares - 1));
    EXPECT_EQ(sec6 ? sec6Repair->Held() : videc->Held(), 0u) << "every buffer came back from the decoder";
    const std::vector<RxFrame> frames = rx.TakeFrames();
    ASSERT_NO_FATAL_FAILURE(testutil::ExpectSendersPicturesInOrder(frames, reference));
    if (c.dropped == 0) {
        EXPECT_EQ(frames.size(), reference.size());
        EXPECT_EQ(c.repairedByFec, 0u);
        EXPECT_EQ(c.neverRepaired, 0u);
        EXPECT_EQ(c.damagedUnits, 0u);
        return;
    }
    EXPECT_GT(c.repairedByFec, 0u);
    EXPECT_EQ(c.repairedByRetransmission, 0u) << "nobody answers the NACKs here";
    EXPECT_LE(frames.size() + c.damagedUnits, reference.size());
    if (c.neverRepaired == 0) {
        EXPECT_EQ(frames.size(), reference.size());
    }
    std::printf("FEC %s: %llu of %llu datagrams dropped (%llu check packets sent), %llu repaired by FEC, "
                "%llu never repaired, %zu of %zu pictures decoded (%.1f %% lost)\n",
                fc.name, (unsigned long long)c.dropped, (unsigned long long)c.datagrams,
                (unsigned long long)checkPackets, (unsigned long long)c.repairedByFec,
                (unsigned long long)c.neverRepaired, frames.size(), reference.size(),
                100.0 * double(reference.size() - frames.size()) / double(reference.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomPeerFec,
    ::testing::Values(FecCase{"RsClean", VIDEC_MODE_RS, 0, 8, 4, LossInjector::None()},
                      FecCase{"RsRandom5", VIDEC_MODE_RS, 0, 8, 4, LossInjector::Random(0.05, 21)},
                      FecCase{"RsBursts2", VIDEC_MODE_RS, 0, 8, 4, LossInjector::Bursts(0.02, 4, 8)},
                      FecCase{"StndRandom5", VIDEC_MODE_STND, 2, 0, 0, LossInjector::Random(0.05, 21)},
                      FecCase{"TndRandom5", VIDEC_MODE_TND, 1, 0, 0, LossInjector::Random(0.05, 21)},
                      FecCase{"RsShareAgain", VIDEC_MODE_RS, 0, 8, 4, LossInjector::None(), 2},
                      FecCase{"StndRandom5Stamped", VIDEC_MODE_STND, 2, 0, 0, LossInjector::Random(0.05, 21), 1, true},
                      FecCase{"Sec6Clean", kSec6, 0, 8, 4, LossInjector::None()},
                      FecCase{"Sec6ShareAgain", kSec6, 0, 8, 4, LossInjector::None(), 2},
                      FecCase{"Sec6Random5", kSec6, 0, 8, 4, LossInjector::Random(0.05, 21)},
                      FecCase{"Sec6Bursts2", kSec6, 0, 8, 4, LossInjector::Bursts(0.02, 4, 8)}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
