// The room device's FEC repair in its receiver: a stream protected by the video service's VidEc or
// SEC6 encoder (the PC's side of the format, driven here as stream processing drives it) is sealed, sent
// over loopback and dropped at random or in bursts before the receiver looks at it. What the
// check packets allow comes back rebuilt and counted, every picture handed to the decoder is the
// sender's exact picture, and what could not be closed is counted as never repaired.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_rx_fec.h"
#include "room_peer_tx.h"
#include "room_peer_test_util.h"
#include "sec6_enc_adapt.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bytes.h"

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

// A test stream: the test picture with an IDR every gop pictures, and its pictures as ffmpeg
// decodes them (the oracle every receiver's pictures are held against).
struct TestStream {
    std::vector<Buf> units;
    std::vector<std::string> md5s;
};
void MakeStream(const TempDir &dir, int w, int h, int frames, int gop, int crf, TestStream &out)
{
    H264Encoder::Options eo;
    eo.width = w;
    eo.height = h;
    eo.gop = gop;
    eo.crf = crf;
    H264Encoder enc(eo);
    ASSERT_TRUE(enc.ok());
    {
        std::ofstream f(dir / "ref.h264", std::ios::binary);
        for (int i = 0; i < frames; ++i) {
            const std::vector<uint32_t> px = DrawPattern(uint32_t(100 + i), w, h);
            Buf au;
            ASSERT_TRUE(enc.EncodeBgrx(px.data(), w, au));
            f.write(reinterpret_cast<const char *>(au.data()), long(au.size()));
            out.units.push_back(std::move(au));
        }
    }
    out.md5s = FfmpegFrameMd5s(dir / "ref.h264");
    ASSERT_EQ(out.md5s.size(), size_t(frames));
}

// An RTP packet of the share video (payload type 96) carrying payload.
Buf RtpPacket(uint16_t seq, uint32_t ts, uint32_t ssrc, bool marker, const Buf &payload)
{
    Buf rtp = {0x80, uint8_t(96 | (marker ? 0x80 : 0)), uint8_t(seq >> 8), uint8_t(seq),
               uint8_t(ts >> 24), uint8_t(ts >> 16), uint8_t(ts >> 8), uint8_t(ts),
               uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc)};
    vyra::test::Append(rtp, payload);
    return rtp;
}

TEST_P(RoomPeerFec, RepairsWhatTheCheckPacketsAllow)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const FecCase &fc = GetParam();
    constexpr int kFrames = 60;
    TempDir dir("peer_fec");
    // The stream: the test picture with an IDR every 10 pictures, cut into RTP here.
    TestStream ts;
    ASSERT_NO_FATAL_FAILURE(MakeStream(dir, 352, 288, kFrames, 10, 22, ts));
    const std::vector<Buf> &units = ts.units;
    const std::vector<std::string> &once = ts.md5s;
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
            const Buf rtp = RtpPacket(seq, uint32_t(3000 * i), ssrc, p + 1 == payloads.size(), payloads[p]);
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

// ---- FEC first, retransmission for the rest ----

// The room device on a stream with check packets gives its FEC decoder the first go at a loss
// and asks only for what the check packets cannot close; the PC's side here answers every NACK
// from what it sent. Both repairs happen: what the check packets rebuilt was never asked for, and
// every picture is the sender's. On a stream without check packets every loss is asked for.
struct FirstCase {
    const char *name;
    bool checks;  // the stream carries STND check packets
};
class RoomPeerFecFirst : public ::testing::TestWithParam<FirstCase> {};

TEST_P(RoomPeerFecFirst, WhatTheCheckPacketsCannotCloseIsAskedFor)
{
    if (!HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const FirstCase &fc = GetParam();
    constexpr int kFrames = 150;
    TempDir dir("peer_fec_first");
    TestStream ts;
    ASSERT_NO_FATAL_FAILURE(MakeStream(dir, 640, 360, kFrames, 15, 18, ts));
    const std::shared_ptr<VidEcRepair> repair = VidEcRepair::Create();
    ASSERT_NE(repair, nullptr);
    MediaReceiver::Options o;
    o.keys = Keys();
    o.loss = LossInjector::Random(0.06, 33);
    o.repair = repair;
    o.fecFirst = true;
    // A busy machine may answer late: the retransmission is waited for long enough.
    o.holdMs = 3000;
    MediaReceiver rx(o);
    ASSERT_TRUE(rx.Start());
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(rx.port());

    // The PC's retransmission: every datagram sent, by its sequence number, sent again when the
    // device asks for it.
    std::mutex mu;
    std::map<uint16_t, Buf> sentBySeq;
    std::set<uint16_t> asked;
    std::atomic<uint64_t> resent{0};
    std::atomic<bool> stop{false};
    std::thread answer([&] {
        Buf b(2048);
        while (!stop) {
            pollfd pfd{s, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(s, b.data(), b.size(), 0);
            const std::optional<MuxId> mux = n >= 2 ? ParseMuxId(b.data(), size_t(n)) : std::nullopt;
            if (!mux || !mux->rtcp) {
                continue;
            }
            std::lock_guard<std::mutex> l(mu);
            for (uint16_t q : NackedSeqs(b.data() + 2, size_t(n) - 2)) {
                asked.insert(q);
                auto it = sentBySeq.find(q);
                if (it != sentBySeq.end() &&
                    sendto(s, it->second.data(), it->second.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
                        ssize_t(it->second.size())) {
                    ++resent;
                }
            }
        }
    });
    // A failed assertion returns early: the answering thread still ends first.
    struct Joiner {
        std::atomic<bool> &stop;
        std::thread &t;
        ~Joiner()
        {
            stop = true;
            if (t.joinable()) {
                t.join();
            }
        }
    } joiner{stop, answer};
    uint64_t sent = 0;
    uint64_t checkPackets = 0;
    auto send = [&](const std::vector<Buf> &wire) {
        for (const Buf &w : wire) {
            checkPackets += IsVidEcCheck(w.data(), w.size()) ? 1 : 0;
            const auto sealed = AirSeal(o.keys, w.data() + 12, w.size() - 12);
            ASSERT_TRUE(sealed);
            const uint16_t mux = MakeMuxId(false, 1, 4, false);
            Buf d = {uint8_t(mux >> 8), uint8_t(mux)};
            d.insert(d.end(), w.begin(), w.begin() + 12);
            d.insert(d.end(), sealed->begin(), sealed->end());
            {
                std::lock_guard<std::mutex> l(mu);
                sentBySeq[uint16_t(w[2] << 8 | w[3])] = d;
            }
            ASSERT_EQ(sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to), ssize_t(d.size()));
            ++sent;
        }
    };
    std::unique_ptr<FecEncoder> fec;
    if (fc.checks) {
        fec = std::make_unique<FecEncoder>(VIDEC_MODE_STND, 2, 0, 0);
        ASSERT_TRUE(fec->ok());
    }
    uint16_t seq = 65000;  // wraps during the run
    for (int i = 0; i < kFrames; ++i) {
        if (i + 1 == kFrames) {
            // The last picture comes whole, so every loss before it shows as a gap: which packet a
            // loss falls on shifts with how the retransmissions interleave, and one on the stream's
            // very last packet could be asked for by no receiver.
            rx.EndLosses();
        }
        const std::vector<Buf> payloads = PacketizeH264(ts.units[size_t(i)], 1000);
        for (size_t p = 0; p < payloads.size(); ++p) {
            const Buf rtp = RtpPacket(seq++, uint32_t(3000 * i), 0x0fec0002u, p + 1 == payloads.size(), payloads[p]);
            ASSERT_NO_FATAL_FAILURE(send(fc.checks ? fec->Process(rtp) : std::vector<Buf>{rtp}));
        }
        ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.datagrams >= sent; }, 20000));
    }
    if (fec) {
        ASSERT_NO_FATAL_FAILURE(send(fec->Finish()));
    }
    // Everything sent, asked for and sent again has come, and nothing waits behind a gap.
    const bool settled = rx.WaitFor(
        [&](const RxCounters &c) { return c.datagrams >= sent + resent.load() && c.held == 0; }, 20000);
    stop = true;
    answer.join();
    close(s);
    rx.Stop();
    ASSERT_TRUE(settled);
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_GT(c.dropped, 0u);
    EXPECT_GT(c.repairedByRetransmission, 0u);
    const std::vector<RxFrame> frames = rx.TakeFrames();
    ASSERT_NO_FATAL_FAILURE(testutil::ExpectSendersPicturesInOrder(frames, ts.md5s));
    std::printf("%s: %llu of %llu datagrams dropped (%llu check packets sent), %zu numbers asked for, %llu left to "
                "FEC, %llu repaired by FEC, %llu by retransmission, %llu never, %zu of %d pictures decoded\n",
                fc.name, (unsigned long long)c.dropped, (unsigned long long)c.datagrams,
                (unsigned long long)checkPackets, asked.size(), (unsigned long long)c.leftToFec,
                (unsigned long long)c.repairedByFec, (unsigned long long)c.repairedByRetransmission,
                (unsigned long long)c.neverRepaired, frames.size(), kFrames);
    // A retransmission may be lost as well, each time it is asked for: then the loss stays.
    if (c.neverRepaired == 0) {
        EXPECT_EQ(frames.size(), size_t(kFrames));
    }
    if (!fc.checks) {
        EXPECT_EQ(c.leftToFec, 0u) << "without check packets every loss is asked for";
        EXPECT_EQ(c.repairedByFec, 0u);
        EXPECT_GE(asked.size(), c.repairedByRetransmission + c.neverRepaired);
        return;
    }
    EXPECT_GT(checkPackets, 0u);
    EXPECT_GT(c.leftToFec, 0u);
    EXPECT_GT(c.repairedByFec, 0u) << "the check packets rebuilt nothing";
    // What was left to FEC was not asked for: the device asked for fewer numbers than it lost.
    EXPECT_LE(asked.size() + c.leftToFec, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoomPeerFecFirst,
                         ::testing::Values(FirstCase{"Stnd", true}, FirstCase{"NoChecks", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
