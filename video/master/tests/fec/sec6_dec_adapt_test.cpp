// The SEC6 decoder against the SEC6 encoder on real RTP streams (GStreamer's H.264 and H.265
// payloaders): the encoder's output goes through a loss pattern into the decoder, and what the
// decoder hands on must be the sender's own packets, in order, once each, numbered without gaps
// but for the packets it could not repair. Also its intake rules one by one, and the static
// objects of stream processing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/loss_model.h"
#include "sec6/sec6_common.h"
#include "sec6/sec6_dec_adapt.h"
#include "sec6/sec6_enc_adapt.h"
#include "sec6/sec6_format.h"
#include "sec6/sec6_objects.h"
#include "vyra_test_temp_dir.h"

namespace sec6dectest {
namespace {

using sec6::JbxvSec6DecAdapt;
using sec6::JbxvSec6EncAdapt;
using Pkt = std::vector<uint8_t>;

// Reads bytes 2 and 3 as the big-endian RTP sequence number, so 0x01 0xF4 gives 500. The packet
// must hold at least 4 bytes; nothing is checked here.
uint16_t Seq(const Pkt &p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }

void QuietTrace(const char *, ...) {}

// Buffers handed out and taken back by both ends; every one must come home.
struct Buffers {
    // Guards live, returned and decOut in the callbacks, because one test drives the decoder from
    // two threads. EncSnd appends to encOut without it, since Encode feeds the encoder from the
    // test thread alone.
    std::mutex m;
    std::set<uint8_t *> live;
    std::vector<Pkt> encOut;
    std::vector<Pkt> decOut;
    // Runs on across tests without a reset, so a check has to compare the value before and after
    // the step it looks at.
    uint32_t returned = 0;
};
Buffers g_buf;

uint8_t *NewBuf(const uint8_t *src, size_t len)
{
    // The 2048 bytes are zeroed and bound what a test may feed: len must not exceed them. With a
    // null src the buffer is handed out blank, which is how the two Get callbacks use it.
    auto *b = new uint8_t[2048]();
    if (src != nullptr) {
        std::memcpy(b, src, len);
    }
    std::lock_guard<std::mutex> g(g_buf.m);
    g_buf.live.insert(b);
    return b;
}

void DropBuf(uint8_t *b)
{
    {
        std::lock_guard<std::mutex> g(g_buf.m);
        EXPECT_EQ(g_buf.live.erase(b), 1u) << "a buffer came back twice or was never handed out";
    }
    delete[] b;
}

int32_t EncGet(uint32_t, uint8_t **buf, uint32_t *size)
{
    *buf = NewBuf(nullptr, 0);
    *size = 2048;
    return 0;
}

int32_t EncSnd(uint32_t, uint8_t *buf, uint32_t len)
{
    // A length of 0 is a buffer given back unsent: it leaves no packet in encOut but is still
    // struck off the live set and freed below.
    if (len != 0) {
        g_buf.encOut.emplace_back(buf, buf + len);
    }
    DropBuf(buf);
    return 0;
}

int32_t DecGet(uint32_t, uint8_t **buf, uint32_t *len)
{
    *buf = NewBuf(nullptr, 0);
    *len = 2048;
    return 0;
}

int32_t DecRet(uint32_t, uint8_t *buf, uint32_t)
{
    {
        // The lock is released before DropBuf, which takes the same mutex; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard<std::mutex> g(g_buf.m);
        ++g_buf.returned;
    }
    DropBuf(buf);
    return 0;
}

int32_t DecSend(uint32_t, uint8_t *buf, uint32_t len, uint32_t)
{
    {
        std::lock_guard<std::mutex> g(g_buf.m);
        // Copies the bytes out before the buffer is freed, so decOut stays valid after the decoder
        // and its buffers are gone.
        g_buf.decOut.emplace_back(buf, buf + len);
    }
    DropBuf(buf);
    return 0;
}

// Reads an RFC 4571 framed file (2-byte big-endian length before each packet).
std::vector<Pkt> ReadFramed(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty vector and therefore no packets.
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Pkt> out;
    for (size_t i = 0; i + 2 <= all.size();) {
        const size_t n = (static_cast<size_t>(all[i]) << 8) | all[i + 1];
        // A record cut off at the end of the file is dropped, and the whole packets read before it
        // are kept.
        if (i + 2 + n > all.size()) {
            break;
        }
        out.emplace_back(all.begin() + static_cast<long>(i) + 2, all.begin() + static_cast<long>(i + 2 + n));
        i += 2 + n;
    }
    return out;
}

// 90 frames of noise at a rate that makes frames of several packets, an I picture every 30.
const std::vector<Pkt> &Capture(bool h265)
{
    // One slot per codec, filled by the first successful run, so the slow pipeline is not repeated
    // for every test. A failed run leaves the slot empty, and the next call tries again.
    static std::vector<Pkt> cache[2];
    std::vector<Pkt> &c = cache[h265 ? 1 : 0];
    if (!c.empty()) {
        return c;
    }
    const vyra::test::TempDir scratch("sec6_cap");
    const char *dir = scratch.path().c_str();
    if (scratch.path().empty()) {
        return c;
    }
    const std::string file = std::string(dir) + "/rtp.bin";
    const std::string enc = h265 ? "x265enc key-int-max=30 speed-preset=ultrafast tune=zerolatency bitrate=3000 ! "
                                   "rtph265pay pt=96 mtu=1380 config-interval=-1"
                                 : "openh264enc gop-size=30 bitrate=3000000 ! rtph264pay pt=96 mtu=1380 config-interval=-1";
    // The timeout turns a hung pipeline into a non-zero exit status, so the capture stays empty
    // and the callers' size checks report it instead of the test run blocking.
    const std::string cmd = "timeout 120 gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=snow ! "
                            "video/x-raw,format=I420,width=640,height=360,framerate=30/1 ! " +
                            enc + " ! rtpstreampay ! filesink location=" + file + " >/dev/null 2>&1";
    if (system(cmd.c_str()) == 0) {
        c = ReadFramed(file);
    }
    (void)unlink(file.c_str());
    (void)rmdir(dir);
    return c;
}

// The capture with CSRCs and a header extension added, as a send channel may configure them
// (the capture leaves room for the 16 bytes).
std::vector<Pkt> WithCsrcAndExtension(const std::vector<Pkt> &in)
{
    std::vector<Pkt> out;
    for (const Pkt &p : in) {
        Pkt q(p.begin(), p.begin() + 12);
        // 0xE0 keeps the version and padding bits, 0x10 sets the extension bit and 2 is the CSRC
        // count: 0x80 becomes 0x92. The count and the bit must agree with the bytes inserted next,
        // or the payload offset comes out wrong.
        q[0] = static_cast<uint8_t>((q[0] & 0xE0u) | 0x10u | 2u);
        q.insert(q.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
        // A one-byte-header extension: the 0xBEDE profile, a length of one 32-bit word, then that
        // word with element 1 holding the single byte 0xAB and two bytes of padding.
        q.insert(q.end(), {0xBE, 0xDE, 0x00, 0x01, 0x10, 0xAB, 0x00, 0x00});
        q.insert(q.end(), p.begin() + 12, p.end());
        if (q.size() <= 1400) {
            out.push_back(q);
        }
    }
    return out;
}

// Runs the encoder over a stream; its output is in g_buf.encOut. Groups of 8 data and 4 checks.
void Encode(const std::vector<Pkt> &in, bool h265)
{
    // Appends to g_buf.encOut without clearing it, so callers empty it first. A failed ASSERT
    // leaves this function only; the caller then goes on with an empty encOut.
    JbxvSec6EncAdapt enc;
    sec6::TagSec6EncInitialParam ip{3, 3, h265 ? 2u : 1u, QuietTrace};
    ASSERT_EQ(enc.InitSec6Enc(&ip), 0u);
    ASSERT_EQ(enc.SetRtpBufFunc(EncGet, EncSnd), 0u);
    sec6::TagSec6EncControlParam cp{};
    cp.isOpenFlag = 1;
    // All six entries get the same values, so the group shape does not depend on which of them the
    // encoder picks for a packet's reference type.
    for (uint32_t k = 0; k < 6; ++k) {
        cp.dataNum[k] = 8;
        cp.chkNum[k] = 4;
        cp.cutLen[k] = 1400;
    }
    ASSERT_EQ(enc.SetSec6Param(&cp), 0u);
    for (const Pkt &p : in) {
        // Ownership passes to the encoder here, and the buffer comes home through EncSnd. The
        // packet is copied because the encoder renumbers what it sends, while the input is still
        // needed for Judge.
        uint8_t *b = NewBuf(p.data(), p.size());
        (void)enc.DoSec6Enc(b, static_cast<uint32_t>(p.size()), 5);
    }
    enc.DeleteSec6Enc();
}

// Ties a decoder channel to a scope: callbacks are set before the channel is initialised, and the
// destructor deletes the channel. Tests close the scope before they look at g_buf.live, so that
// buffers the decoder still held have been given up by then.
struct DecRig {
    explicit DecRig(bool h265, uint8_t window = 3)
    {
        sec6::TagSec6DecCallBackFuncs cb{DecGet, DecRet, DecSend, QuietTrace};
        EXPECT_EQ(dec.Sec6SetRtpBufFunc(&cb), 0u);
        sec6::JbxvSec6DecAdaptParams p{};
        p.sec7.WS = window;
        p.sec7.RS = 8;
        p.sec7.MAXRC = 24;
        p.sec7.MAXOC = 24;
        p.chanNo = 12;
        // The decoder numbers the codecs 2 and 3, where the encoder's initial parameters in Encode
        // use 1 and 2 for the same pair.
        p.protocol = h265 ? 3 : 2;
        EXPECT_EQ(dec.Sec6DecChannelInit(&p), 0u);
    }
    ~DecRig() { EXPECT_EQ(dec.Sec6DecChannelDelete(), 0u); }
    // Hands over a fresh copy whose ownership goes to the decoder whatever the result. A refused
    // packet, result 1, must come back through the callbacks too, which the live-set checks prove.
    uint32_t Feed(const Pkt &p) { return dec.Sec6RtpPackRecover(NewBuf(p.data(), p.size()), static_cast<uint32_t>(p.size())); }
    JbxvSec6DecAdapt dec;
};

bool IsCheck(const Pkt &p, bool h265)
{
    // The parser is given no size for this scratch output, so it is made as long as the packet
    // itself. The parsed fields are thrown away; just the verdict counts.
    std::vector<uint8_t> rbsp(p.size());
    sec6::Sec6CheckView v{};
    return sec6::Sec6ParseCheckPacket(p.data(), static_cast<uint32_t>(p.size()), h265, rbsp.data(), &v);
}

// What reached the depacketiser, matched against the sender's input.
struct Outcome {
    // RunPattern counts lostData while it drops packets; Judge leaves it at 0.
    size_t input = 0, delivered = 0, lostData = 0;
    bool exact = true, inOrder = true, numbering = true;
};

// Takes a copy, so the caller's packet keeps its number. With bytes 2 and 3 zeroed, a packet
// compares equal before and after the encoder and decoder have renumbered it.
Pkt WithoutSeq(Pkt p)
{
    p[2] = p[3] = 0;
    return p;
}

Outcome Judge(const std::vector<Pkt> &input, const std::vector<Pkt> &out, bool strict, bool h265)
{
    Outcome o;
    o.input = input.size();
    o.delivered = out.size();
    // The payloaders repeat parameter sets unchanged but for the number: match each packet to
    // the first copy after the previous match.
    std::map<Pkt, std::vector<size_t>> index;
    // Indexes are appended in ascending order, so the first candidate above prevIdx found below is
    // also the nearest one.
    for (size_t i = 0; i < input.size(); ++i) {
        index[WithoutSeq(input[i])].push_back(i);
    }
    long prevIdx = -1;
    uint16_t prevSeq = 0;
    for (const Pkt &p : out) {
        const auto it = index.find(WithoutSeq(p));
        // A packet the sender never sent is left out of the order and numbering checks, because
        // prevIdx and prevSeq stay where they were.
        if (it == index.end()) {
            o.exact = false;
            continue;
        }
        // The fallback when no copy lies after the previous match. With prevIdx 7 and copies at 2
        // and 5, idx stays 2, which the comparison below reports as out of order or delivered
        // twice.
        long idx = static_cast<long>(it->second.front());
        for (size_t cand : it->second) {
            if (static_cast<long>(cand) > prevIdx) {
                idx = static_cast<long>(cand);
                break;
            }
        }
        if (idx <= prevIdx) {
            o.inOrder = false;
        }
        // A gap wherever something is missing, and none where nothing is. After the adapter
        // gave up and cleared, a gap also counts the check packets it spans, so only a stream
        // repaired throughout must be gap-free.
        const auto step = static_cast<uint16_t>(Seq(p) - prevSeq);
        // A packet that starts an I picture restarts the numbering and is forwarded as the next
        // number whatever came before it.
        const uint32_t nal = h265 ? sec6::SEC6_GetH265NalType(p.data(), static_cast<uint32_t>(p.size()))
                                  : sec6::SEC6_GetH264NalType(p.data(), static_cast<uint32_t>(p.size()));
        // Types 32 to 34 are the H.265 VPS, SPS and PPS; 7 and 8 are the H.264 SPS and PPS.
        const bool restart = h265 ? nal >= 32 && nal <= 34 : nal == 7 || nal == 8;
        // The step is taken modulo 65536, so 65535 to 1 is 2. Going from input 10 to 13 needs a
        // step of at least 2: a step of 1 would hide the loss, and one above 32768 means the
        // numbers ran backwards. Neighbouring inputs need a step of exactly 1, but that is
        // enforced only when strict is set. The first matched packet has nothing to be compared
        // with.
        if (prevIdx >= 0 && !restart &&
            (idx - prevIdx == 1 ? (strict && step != 1) : (step < 2 || step > 32768))) {
            o.numbering = false;
        }
        prevIdx = idx;
        prevSeq = Seq(p);
    }
    return o;
}

// A loss pattern over the encoder's output: given the output position, its group (counting
// check runs) and whether it is a check packet, drop it or not.
struct Pattern {
    const char *what;
    bool (*drop)(size_t pos, uint32_t group, uint32_t rowInGroup, bool check, std::mt19937_64 &rng);
    // Also passed to Judge as strict, because only a fully repaired stream must have no gap
    // between neighbouring packets.
    bool allBack;        // every data packet must arrive
    bool spareParamSets; // parameter sets are never dropped
};

bool NoLoss(size_t, uint32_t, uint32_t, bool, std::mt19937_64 &) { return false; }
// Parameter sets are left alone: a lost one is followed by another restart point of the I
// picture (the next parameter set, or the repeated set the payloader sends), which is forwarded
// at once, so the repaired packet would come after it.
bool OnePerGroup(size_t, uint32_t g, uint32_t row, bool check, std::mt19937_64 &)
{
    // The lost row moves with the group: group 1 loses row 1, group 8 row 0, group 9 row 1 again,
    // so each of the eight positions is tried. Group 0 is spared because its run includes packets
    // sent before protection started.
    return !check && g > 0 && row == g % 8;
}
bool BurstOfR(size_t, uint32_t g, uint32_t row, bool check, std::mt19937_64 &)
{
    // Rows 2 to 5 are four packets, exactly as many as the group has checks. It hits groups 3, 8,
    // 13 and so on, leaving four groups whole in between.
    return !check && g % 5 == 3 && row >= 2 && row < 6;
}
bool ChecksGone(size_t, uint32_t g, uint32_t, bool check, std::mt19937_64 &) { return check && g % 4 == 2; }
bool ChecksGoneAndOneData(size_t, uint32_t g, uint32_t row, bool check, std::mt19937_64 &)
{
    // In groups 2, 8, 14 and so on no check of the group itself survives, so the missing row 1 can
    // only be rebuilt from checks of other groups, which the window of 3 allows.
    return g % 6 == 2 && (check || row == 1);
}
// 18 data packets are gone against 12 checks, so the pattern table does not ask for every packet
// back here. What is delivered must still be exact and in order.
bool ThreeUnreleased(size_t, uint32_t g, uint32_t row, bool check, std::mt19937_64 &)
{
    // Three groups in a row each lose more data than their own checks can repair.
    return g >= 3 && g <= 5 && !check && row < 6;
}

struct Stream {
    const char *what;
    bool h265;
    bool csrcExt;
};

void RunPattern(const Stream &s, const Pattern &pat, Outcome *res)
{
    // A copy, since the CSRC variant replaces it while the cached capture has to stay as it is for
    // the next run.
    std::vector<Pkt> input = Capture(s.h265);
    ASSERT_GT(input.size(), 200u) << "no GStreamer capture";
    if (s.csrcExt) {
        input = WithCsrcAndExtension(input);
    }
    g_buf.encOut.clear();
    g_buf.decOut.clear();
    Encode(input, s.h265);
    ASSERT_GE(g_buf.encOut.size(), input.size());
    const std::vector<Pkt> sent = g_buf.encOut;
    std::mt19937_64 rng(116);
    {
        DecRig rig(s.h265);
        // Tells the decoder which number comes first, so that the first packet fed is in order and
        // is not held as if it followed a gap.
        rig.dec.Sec6SetPreSendRealSeq(Seq(sent.front()));
        uint32_t group = 0, row = 0;
        bool lastWasCheck = false;
        for (size_t i = 0; i < sent.size(); ++i) {
            const bool check = IsCheck(sent[i], s.h265);
            // The first data packet after a run of checks opens the next group. This follows the
            // sender's output before any drop, so losing a whole check set does not upset the
            // count.
            if (!check && lastWasCheck) {
                ++group;
                row = 0;
            }
            lastWasCheck = check;
            // The last groups are never completed by a later packet: they are kept whole.
            const uint32_t nal = s.h265 ? sec6::SEC6_GetH265NalType(sent[i].data(), static_cast<uint32_t>(sent[i].size()))
                                        : sec6::SEC6_GetH264NalType(sent[i].data(), static_cast<uint32_t>(sent[i].size()));
            const bool paramSet = s.h265 ? nal >= 32 && nal <= 34 : nal == 7 || nal == 8;
            // The 40 packets left alone are a little over three groups of 8 data and 4 checks.
            const bool drop = i + 40 < sent.size() && !(pat.spareParamSets && paramSet) &&
                              pat.drop(i, group, row, check, rng);
            // Dropped data packets count as well, so row stays the position in the sender's group
            // and not in what arrived.
            row += check ? 0 : 1;
            if (!drop) {
                rig.Feed(sent[i]);
            } else if (!check) {
                ++res->lostData;
            }
        }
        // The stream ends: closing forwards what is still held.
        rig.dec.Sec6DecSetOpenFlag(0);
    }
    // Judge returns a fresh Outcome with lostData at 0, so the count is saved across the
    // assignment.
    const size_t lost = res->lostData;
    *res = Judge(input, g_buf.decOut, pat.allBack, s.h265);
    res->lostData = lost;
    EXPECT_TRUE(g_buf.live.empty()) << g_buf.live.size() << " buffers never came back";
}

TEST(Sec6DecAdapt, EncoderOutputThroughLossesComesBackExactAndInOrder)
{
    const Stream streams[] = {{"H.264", false, false}, {"H.265", true, false}, {"H.264 CC 2 + extension", false, true},
                              {"H.265 CC 2 + extension", true, true}};
    const Pattern patterns[] = {
        {"no loss", NoLoss, true, false},
        {"one data packet per group", OnePerGroup, true, true},
        {"a burst of R = 4 data packets", BurstOfR, true, true},
        {"a whole check set lost", ChecksGone, true, false},
        {"a check set and a data packet of that group lost", ChecksGoneAndOneData, true, true},
        {"three groups that cannot be released at once", ThreeUnreleased, false, false},
    };
    for (const Stream &s : streams) {
        for (const Pattern &p : patterns) {
            SCOPED_TRACE(std::string(s.what) + ": " + p.what);
            // Must be fresh for each of the 24 runs, because RunPattern adds to lostData without
            // resetting it.
            Outcome o;
            RunPattern(s, p, &o);
            EXPECT_TRUE(o.exact) << "a packet that the sender never sent";
            EXPECT_TRUE(o.inOrder) << "out of order or twice";
            EXPECT_TRUE(o.numbering) << "numbering gaps do not match the packets missing";
            if (p.allBack) {
                EXPECT_EQ(o.delivered, o.input) << "lost " << o.lostData;
            }
        }
    }
}

TEST(Sec6DecAdapt, SeededBurstLossesRepairMostAndDeliverOnlyExactPackets)
{
    for (bool h265 : {false, true}) {
        std::vector<Pkt> input = Capture(h265);
        ASSERT_GT(input.size(), 200u);
        g_buf.encOut.clear();
        g_buf.decOut.clear();
        Encode(input, h265);
        const std::vector<Pkt> sent = g_buf.encOut;
        // Unlike the fixed patterns, this model may hit anything before the last 40 packets,
        // checks and parameter sets included. Full delivery is therefore not demanded, and Judge
        // runs without strict.
        vyratest::GilbertElliott loss(116 + (h265 ? 1 : 0), 0.05, 2.0);
        std::set<Pkt> dropped;
        {
            DecRig rig(h265);
            rig.dec.Sec6SetPreSendRealSeq(Seq(sent.front()));
            for (size_t i = 0; i < sent.size(); ++i) {
                const Pkt &p = sent[i];
                // The model advances for check packets as well as data, so a burst can run across
                // a group's end. The test on the position comes first and stops the model for the
                // tail.
                if (i + 40 < sent.size() && loss.Drop()) {
                    if (!IsCheck(p, h265)) {
                        dropped.insert(WithoutSeq(p));
                    }
                    continue;
                }
                rig.Feed(p);
            }
            rig.dec.Sec6DecSetOpenFlag(0);
        }
        const Outcome o = Judge(input, g_buf.decOut, false, h265);
        EXPECT_TRUE(o.exact);
        EXPECT_TRUE(o.inOrder);
        EXPECT_TRUE(o.numbering);
        size_t repaired = 0;
        for (const Pkt &p : g_buf.decOut) {
            repaired += dropped.count(WithoutSeq(p));
        }
        // Takes the unrepaired losses off everything missing. With 1000 packets in, 990 out, 40
        // dropped and 35 of those repaired, 10 are missing, 5 were lost for good, and 5 arrived
        // but were not handed on.
        const size_t heldAndLost = input.size() - o.delivered - (dropped.size() - repaired);
        printf("[ figures  ] %s: %zu data packets, %zu lost, %zu repaired (%.0f %%), %zu received but not delivered\n",
               h265 ? "H.265" : "H.264", o.input, dropped.size(), repaired,
               dropped.empty() ? 100.0 : 100.0 * static_cast<double>(repaired) / static_cast<double>(dropped.size()),
               heldAndLost);
        // The first picture goes out before protection starts; everything later is covered.
        EXPECT_GT(repaired * 10, dropped.size() * 7) << "fewer than 70 % of the losses repaired at 5 %";
        EXPECT_TRUE(g_buf.live.empty());
    }
}

// Hand-made packets for the intake rules.
Pkt Rtp(uint16_t seq, uint32_t ts, uint8_t nal, size_t len, bool marker = false)
{
    // len must be at least 12, since the header fields are written without a check. Bytes 8 to 11
    // keep the filler, which gives all hand-made packets the same SSRC.
    Pkt p(len, 0x5A);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>(96 | (marker ? 0x80 : 0));
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    sec6::AssignUWord32ToBuffer(p.data() + 4, ts);
    // A length of 12 is a bare header with no NAL byte. Check uses it as a header template, and
    // IntakeRules feeds it as a packet to be refused.
    if (len > 12) {
        p[12] = nal;
    }
    return p;
}

Pkt Check(uint16_t seq, uint32_t window, uint32_t group, uint32_t chkNum, uint32_t index, uint32_t data)
{
    const Pkt head = Rtp(seq, 0, 0, 12);
    sec6::Sec6CheckFields f{};
    f.window = window;
    f.groupNo = group;
    f.chkNum = chkNum;
    f.index = index;
    f.dataCount = data;
    // Every hand-made check announces a previous group of 8 data and 2 check packets, whatever its
    // group number. The case where the numbers drop back to 1 relies on this.
    f.prevData = 8;
    f.prevCheck = 2;
    uint8_t parity[100] = {1};
    Pkt out(1600);
    const size_t n = sec6::Sec6BuildCheckPacket(head.data(), seq, false, parity, sizeof(parity), f, out.data(), out.size());
    out.resize(n);
    return out;
}

TEST(Sec6DecAdapt, IntakeRules)
{
    g_buf.decOut.clear();
    {
        SCOPED_TRACE("closed: everything passes, checks included, renumbered");
        DecRig rig(false);
        EXPECT_EQ(rig.dec.Sec6DecSetOpenFlag(0), 0u);
        EXPECT_EQ(rig.Feed(Rtp(500, 0, 0x41, 100)), 0u);
        EXPECT_EQ(rig.Feed(Check(501, 3, 1, 2, 0, 1)), 0u);
        EXPECT_EQ(rig.Feed(Rtp(503, 0, 0x41, 100)), 0u);
        ASSERT_EQ(g_buf.decOut.size(), 3u);
        EXPECT_EQ(Seq(g_buf.decOut[1]), static_cast<uint16_t>(Seq(g_buf.decOut[0]) + 1));
        EXPECT_EQ(Seq(g_buf.decOut[2]), static_cast<uint16_t>(Seq(g_buf.decOut[1]) + 2)) << "a real gap stays";
        EXPECT_EQ(rig.dec.Sec6DecSetOpenFlag(1), 1u);
    }
    g_buf.decOut.clear();
    {
        SCOPED_TRACE("in order at once, a gap held, more than 50 forcing");
        DecRig rig(false);
        rig.dec.Sec6SetPreSendRealSeq(10);
        EXPECT_EQ(rig.Feed(Rtp(10, 0, 0x41, 1500)), 0u) << "1500 bytes taken";
        EXPECT_EQ(g_buf.decOut.size(), 1u) << "forwarded before any decode";
        // 13 bytes, a header and one payload byte, are accepted, while the 12 bytes at the end of
        // this case are not.
        EXPECT_EQ(rig.Feed(Rtp(12, 0, 0x41, 13)), 0u);
        EXPECT_EQ(g_buf.decOut.size(), 1u) << "after a gap it waits";
        // Number 60 is 50 positions after 10 and forces nothing; 61 is 51 after it and does.
        // Packet 12 alone is then forwarded, although 13 to 61 follow it without a gap.
        for (uint16_t s = 13; s <= 60; ++s) {
            rig.Feed(Rtp(s, 0, 0x41, 40));
        }
        EXPECT_EQ(g_buf.decOut.size(), 1u) << "50 positions after the last forwarded";
        rig.Feed(Rtp(61, 0, 0x41, 40));
        ASSERT_EQ(g_buf.decOut.size(), 2u) << "51 positions: the oldest held goes";
        EXPECT_EQ(Seq(g_buf.decOut[1]), static_cast<uint16_t>(Seq(g_buf.decOut[0]) + 2));
        EXPECT_EQ(rig.Feed(Rtp(64, 0, 0x41, 12)), 1u) << "12 bytes refused";
    }
    g_buf.decOut.clear();
    {
        SCOPED_TRACE("an SPS restarts and is forwarded as preSendSeq + 1");
        DecRig rig(false);
        rig.dec.Sec6SetPreSendRealSeq(1);
        rig.Feed(Rtp(1, 0, 0x41, 40));
        rig.Feed(Rtp(3, 0, 0x41, 40)); // held after the gap
        sec6::TagJbxvSec6StatusInfo st{};
        // Read before the SPS is fed, because forwarding the SPS moves preSendSeq on.
        ASSERT_EQ(rig.dec.Sec6DecGetStatus(&st), 0u);
        const uint16_t pre = st.preSendSeq;
        const uint32_t returned = g_buf.returned;
        // 0x67 carries NAL type 7 in its low five bits. The held packet 3 is returned, not sent,
        // so decOut grows by the SPS alone.
        EXPECT_EQ(rig.Feed(Rtp(9, 3000, 0x67, 20)), 0u);
        ASSERT_EQ(g_buf.decOut.size(), 2u);
        EXPECT_EQ(Seq(g_buf.decOut[1]), static_cast<uint16_t>(pre + 1));
        EXPECT_EQ(g_buf.decOut[1][12], 0x67);
        EXPECT_EQ(g_buf.returned, returned + 1) << "the held packet was returned";
    }
    {
        SCOPED_TRACE("refused check packets clear the adapter");
        struct Case {
            const char *what;
            Pkt pkt;
        };
        const Case cases[] = {
            {"chkPosition 25", Check(20, 3, 1, 26, 25, 8)},
            {"window above the created one", Check(20, 4, 1, 2, 0, 8)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            g_buf.decOut.clear();
            DecRig rig(false);
            rig.dec.Sec6SetPreSendRealSeq(10);
            rig.Feed(Rtp(10, 0, 0x41, 40));
            rig.Feed(Rtp(12, 0, 0x41, 40)); // held
            // Unlike the SPS restart, which returns held packets unsent, this clearing forwards
            // them: packet 12 joins packet 10 in decOut.
            EXPECT_EQ(rig.Feed(c.pkt), 1u);
            EXPECT_EQ(g_buf.decOut.size(), 2u) << "the held packet went on when the adapter cleared";
            sec6::TagJbxvSec6StatusInfo st{};
            ASSERT_EQ(rig.dec.Sec6DecGetStatus(&st), 0u);
            EXPECT_EQ(st.writeIdx, -1);
            EXPECT_EQ(st.preDecGroupNo, -1);
        }
    }
    g_buf.decOut.clear();
    {
        SCOPED_TRACE("group numbers dropping to 1 far from the wrap: cleared, the checks stepped over");
        DecRig rig(false);
        rig.dec.Sec6SetPreSendRealSeq(100);
        // Runs on through data and checks, 100 to 129, so the stream has no gap of its own and any
        // gap in the output would come from the decoder.
        uint16_t seq = 100;
        // Groups 1 and 2, then a group numbered 1 again that names a previous group of 8.
        for (uint32_t g : {1u, 2u, 1u}) {
            for (uint32_t i = 0; i < 8; ++i, ++seq) {
                EXPECT_EQ(rig.Feed(Rtp(seq, 0, 0x41, 40)), 0u);
            }
            for (uint32_t c = 0; c < 2; ++c, ++seq) {
                EXPECT_EQ(rig.Feed(Check(seq, 3, g, 2, c, 8)), 0u);
            }
        }
        // Still 0 after the third group's checks: that group is tried, and fails, only when the
        // next data packet comes in.
        EXPECT_EQ(rig.dec.recoverFailNum(), 0);
        EXPECT_EQ(rig.Feed(Rtp(seq, 0, 0x41, 40)), 0u);
        EXPECT_EQ(rig.dec.recoverFailNum(), 1) << "the third group could not be decoded";
        // Three groups of 8 data packets and the one that follows. The six checks are not
        // forwarded and leave no hole in the numbering.
        ASSERT_EQ(g_buf.decOut.size(), 25u);
        for (size_t i = 1; i < g_buf.decOut.size(); ++i) {
            EXPECT_EQ(Seq(g_buf.decOut[i]), static_cast<uint16_t>(Seq(g_buf.decOut[i - 1]) + 1)) << i;
        }
    }
    g_buf.decOut.clear();
    {
        SCOPED_TRACE("an SEI that is not a check packet is stream data");
        DecRig rig(false);
        rig.dec.Sec6SetPreSendRealSeq(10);
        Pkt sei = Rtp(10, 0, 0x06, 30);
        // Byte 12 holds NAL type 6, an SEI, and byte 13 its payload type, 5 for unregistered user
        // data. The filler behind it does not form a check packet, so the NAL type and payload
        // type alone must not take the packet away from the stream.
        sei[13] = 5;
        EXPECT_EQ(rig.Feed(sei), 0u);
        EXPECT_EQ(g_buf.decOut.size(), 1u);
    }
    EXPECT_TRUE(g_buf.live.empty());
}

// Which packets get through depends on timing, so contents and order are not compared. The test
// checks that every buffer comes home and that at least half as many packets come out as went in.
TEST(Sec6DecAdapt, IntakeAndSwitchingFromTwoThreads)
{
    const std::vector<Pkt> &input = Capture(false);
    ASSERT_GT(input.size(), 200u);
    g_buf.encOut.clear();
    g_buf.decOut.clear();
    Encode(input, false);
    // A stretch of the stream is enough: every switch clears or resets the whole channel.
    const std::vector<Pkt> sent(g_buf.encOut.begin(), g_buf.encOut.begin() + 1200);
    {
        DecRig rig(false);
        rig.dec.Sec6SetPreSendRealSeq(Seq(sent.front()));
        std::atomic<bool> done{false};
        std::thread sw([&] {
            uint32_t f = 0;
            while (!done.load()) {
                rig.dec.Sec6DecSetOpenFlag(f++ & 1u);
                sec6::TagJbxvSec6StatusInfo st{};
                rig.dec.Sec6DecGetStatus(&st);
                std::this_thread::yield();
            }
        });
        for (const Pkt &p : sent) {
            rig.Feed(p);
        }
        done = true;
        // The join has to come before the final close, or the other thread could open the decoder
        // again, and before the rig is destroyed, since the thread uses it by reference.
        sw.join();
        rig.dec.Sec6DecSetOpenFlag(0);
    }
    EXPECT_TRUE(g_buf.live.empty()) << "every buffer forwarded or returned";
    EXPECT_GE(g_buf.decOut.size(), sent.size() / 2) << "most packets went on whatever the switching";
}

TEST(Sec6DecAdapt, GroupNumbersWrapAndRepairsGoOn)
{
    // More than 4096 groups of a made-up stream: P slices of 200 bytes, a frame end every 8th.
    std::vector<Pkt> input;
    // 33600 packets in 4200 frames of 8, enough to pass group number 4096. The sequence numbers
    // start at 60000 and wrap after 5536 packets.
    for (uint32_t i = 0; i < 8 * 4200; ++i) {
        input.push_back(Rtp(static_cast<uint16_t>(60000 + i), 9000 * (i / 8), i == 0 ? 0x65 : 0x41, 200, i % 8 == 7));
        // Writes the packet's index into its payload. 33600 fits in 16 bits, so no two packets are
        // alike and Judge can match each one to a single input.
        input.back()[20] = static_cast<uint8_t>(i);
        input.back()[21] = static_cast<uint8_t>(i >> 8);
    }
    g_buf.encOut.clear();
    g_buf.decOut.clear();
    Encode(input, false);
    const std::vector<Pkt> sent = g_buf.encOut;
    size_t dropped = 0;
    {
        DecRig rig(false);
        rig.dec.Sec6SetPreSendRealSeq(Seq(sent.front()));
        uint32_t group = 0;
        bool lastWasCheck = false;
        for (size_t i = 0; i < sent.size(); ++i) {
            const bool check = IsCheck(sent[i], false);
            group += !check && lastWasCheck ? 1 : 0;
            lastWasCheck = check;
            // One data packet in every 97th group, the groups around the wrap included.
            if (!check && (group % 97 == 5 || (group >= 4093 && group <= 4098)) && i + 40 < sent.size() &&
                Seq(sent[i]) % 8 == 3) {
                // A group's eight data packets have consecutive numbers, so exactly one of them
                // leaves 3 when divided by 8.
                ++dropped;
                continue;
            }
            rig.Feed(sent[i]);
        }
        rig.dec.Sec6DecSetOpenFlag(0);
    }
    // Groups 5, 102, 199 and so on give 44 losses and the six groups around the wrap give 6 more,
    // so about 50 are expected. The bound catches a run in which the groups were miscounted and
    // hardly anything was dropped.
    EXPECT_GT(dropped, 40u);
    const Outcome o = Judge(input, g_buf.decOut, true, false);
    EXPECT_TRUE(o.exact);
    EXPECT_TRUE(o.inOrder);
    EXPECT_TRUE(o.numbering);
    EXPECT_EQ(o.delivered, o.input);
    EXPECT_TRUE(g_buf.live.empty());
}

TEST(Sec6DecAdapt, StaticObjectsByIndex)
{
    // There are 12 encoder objects and 50 decoder objects; the first index past the end gives
    // null.
    EXPECT_NE(JBXVStmProcGetOneSec6Chn(0), nullptr);
    EXPECT_NE(JBXVStmProcGetOneSec6Chn(11), nullptr);
    EXPECT_EQ(JBXVStmProcGetOneSec6Chn(12), nullptr);
    EXPECT_NE(JBXVStmProcGetOneSec6DecChn(49), nullptr);
    EXPECT_EQ(JBXVStmProcGetOneSec6DecChn(50), nullptr);
    EXPECT_NE(JBXVStmProcGetOneSec6DecChn(3), JBXVStmProcGetOneSec6DecChn(4));
    sec6::TagSec6EncInitialParam ip{0, 3, 1, QuietTrace};
    ASSERT_EQ(JBXVStmProcGetOneSec6Chn(5)->InitSec6Enc(&ip), 0u);
    EXPECT_TRUE(JBXVStmProcGetOneSec6Chn(5)->initialised());
    // Clears the shared static objects, so the one initialised here is not left that way for a
    // later test in the same process.
    JBXVStmProcClearSec6EncObjs();
    EXPECT_FALSE(JBXVStmProcGetOneSec6Chn(5)->initialised());
}

} // namespace
} // namespace sec6dectest

namespace sec6dectest {
namespace {

// Writes the seeds of the decoder's fuzz target from real round trips (run by hand with
// --gtest_also_run_disabled_tests and SEC6_SEED_DIR set): the encoder's output around its first
// groups, with a loss pattern, a switch off and on, and a protocol change.
TEST(Sec6DecAdapt, DISABLED_WriteFuzzSeeds)
{
    const char *dir = getenv("SEC6_SEED_DIR");
    ASSERT_NE(dir, nullptr);
    for (bool h265 : {false, true}) {
        g_buf.encOut.clear();
        Encode(Capture(h265), h265);
        std::vector<Pkt> sent = g_buf.encOut;
        size_t first = 0;
        while (first < sent.size() && !IsCheck(sent[first], h265)) {
            ++first;
        }
        ASSERT_LT(first, sent.size());
        // Starts up to 10 packets before the first check packet. The comparison keeps the unsigned
        // subtraction from wrapping when fewer come before it.
        first = first > 10 ? first - 10 : 0;
        for (int variant = 0; variant < 3; ++variant) {
            std::vector<uint8_t> seed{static_cast<uint8_t>(h265 ? 1 : 0)};
            // A record is an operation byte, a 2-byte big-endian length and that many bytes, so n
            // must stay below 65536. A seed is one codec byte followed by such records.
            const auto rec = [&](uint8_t op, const uint8_t *b, size_t n) {
                seed.push_back(op);
                seed.push_back(static_cast<uint8_t>(n >> 8));
                seed.push_back(static_cast<uint8_t>(n));
                seed.insert(seed.end(), b, b + n);
            };
            const uint8_t none = 0;
            const uint8_t firstSeq[2] = {sent[first][2], sent[first][3]};
            // Comes before the packets, giving the first sequence number just as the tests above
            // set it ahead of feeding.
            rec(3, firstSeq, 2);
            for (size_t i = first; i < first + 50 && i < sent.size(); ++i) {
                // Variant 0 keeps all 50 packets. Variant 1 leaves out offsets 4, 13, 22 and so
                // on; variant 2 leaves out pairs at 0, 13, 26 and 39.
                if ((variant == 1 && (i - first) % 9 == 4) || (variant == 2 && (i - first) % 13 < 2)) {
                    continue;
                }
                // Offset 30 must be one that variant 2 keeps, or the skip above would pass over
                // these records: 30 % 13 is 4, so it is kept.
                if (variant == 2 && i == first + 30) {
                    rec(1, &none, 0);
                    rec(1, &none, 1);
                    rec(2, &none, 1);
                }
                rec(0, sent[i].data(), sent[i].size());
            }
            const std::string path = std::string(dir) + "/" + (h265 ? "h265_" : "h264_") +
                                     (variant == 0 ? "groups" : variant == 1 ? "single_losses" : "bursts_switch_proto");
            // The temporary stream is closed at the end of the statement, so the seed is on disk
            // before the next one is built. An existing file of that name is replaced.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(seed.data()),
                                                        static_cast<std::streamsize>(seed.size()));
        }
    }
}

} // namespace
} // namespace sec6dectest
