// UC264 on the booted service: frame records packed by the send side reach VLCM as the golden
// packets the payload form defines (built here byte by byte from the form, not from the
// packer's tables); received packets pass or are dropped per temporal layer, with the I-frame
// requests seen at VCTL after VSPR passed them on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "stmproc_fixture.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_enc_frame.h"

namespace stmproc_uc264_test {
namespace {

using stmproc_test::Got;
using stmproc_test::InboxOf;
using stmproc_test::Send;
using stmproc_test::TakeBuffer;
using stmproc_test::VsprBarrier;
using video_master_test::Lines;
using Bytes = std::vector<uint8_t>;

// The test values are picked to be recognisable in the output: kTs appears as the bytes 11 22 33
// 44 in RtpHead, kEncNo comes back as the first trailer word that Pack checks, and kDecNo is the
// first trailer word that Deliver appends.
constexpr uint32_t kEncNo = 4u;
constexpr uint32_t kDecNo = 11u;
constexpr uint32_t kTs = 0x11223344u;

// Builds a unit of len bytes, header included, so len must be at least 1. The filler depends on
// seed, which keeps units of one frame distinguishable: Nal(0x67, 9, 3) starts 67 0B 11.
Bytes Nal(uint8_t header, size_t len, uint8_t seed)
{
    Bytes b(len);
    b[0] = header;
    for (size_t i = 1; i < len; ++i) {
        // Setting the low bit keeps each filler byte non-zero, so the packer's start code search
        // finds just the codes that Record inserts.
        b[i] = static_cast<uint8_t>(seed + i * 7u) | 0x01u;  // never a start code
    }
    return b;
}

// Lays out an encoder frame record: the fixed head, then each unit behind a start code. The
// four-byte form matters because JBXVStmFindNalStartCode skips the three-byte one, as the helper
// test below shows.
Bytes Record(const std::vector<Bytes> &units)
{
    Bytes rec(VYRA_VIDEO_ENC_FRAME_HEAD_LEN, 0u);
    VyraVideoEncFrameHead h{};
    h.encNo = kEncNo;
    h.timeStamp = kTs;
    std::memcpy(rec.data(), &h, sizeof h);
    for (const Bytes &u : units) {
        rec.insert(rec.end(), {0u, 0u, 0u, 1u});
        rec.insert(rec.end(), u.begin(), u.end());
    }
    return rec;
}

// The 16 bytes both SEI messages begin with; StreamInfo and Layout include them in their
// hard-coded size bytes, so a change of length here would break those.
const Bytes kUuid = {0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A, 0x4D, 0xEC, 0x8C, 0xBF, 0x65, 0xB1, 0xE1, 0x2D, 0x2C, 0xFD};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The stream-info SEI with its size: 06 05 12, UUID, counter, 2D.
Bytes StreamInfo(uint8_t counter)
{
    // The sizes nest: 0x12 is 18, the UUID plus two bytes, and 0x15 is 21, those 18 plus the three
    // SEI header bytes. With the two-byte size in front the block takes 23 bytes.
    return Cat({{0x00, 0x15, 0x06, 0x05, 0x12}, kUuid, {counter, 0x2D}});
}

// The longer SEI, sent in the separate PACSI packet of an I-frame. Its payload is 16 + 10 + 16 +
// 16 = 58 bytes (0x3A), and three header bytes make 61 (0x3D); with the size field it takes 63
// bytes.
Bytes Layout()
{
    return Cat({{0x00, 0x3D, 0x06, 0x05, 0x3A},
                kUuid,
                {0, 0, 0, 3, 0, 0, 0, 0, 0x01, 0x10},
                {0x05, 0x00, 0x02, 0xD0, 0x05, 0x00, 0x02, 0xD0, 0x00, 0x1E, 0x84, 0x80, 0x10, 0x60, 0x00, 0x00},
                {0x05, 0x00, 0x02, 0xD0, 0x05, 0x00, 0x02, 0xD0, 0x00, 0x07, 0xA1, 0x20, 0x21, 0x64, 0x00, 0x00}});
}

// The 12-byte RTP header. 0xFA is payload type 0x7A with the marker bit 0x80 set; the sequence
// number is big-endian, and the last four bytes are a constant SSRC.
Bytes RtpHead(bool marker, uint16_t seq)
{
    return {0x80, static_cast<uint8_t>(marker ? 0xFA : 0x7A), static_cast<uint8_t>(seq >> 8),
            static_cast<uint8_t>(seq), 0x11, 0x22, 0x33, 0x44, 0xF8, 0x90, 0x99, 0xAE};
}

// Expected payload of a frame's first slice: one STAP-A (0x18) holding a PACSI unit and the slice.
// The PACSI size 0x1E is 30: seven bytes from 0x5E on, plus the 23 of StreamInfo. Everything ahead
// of the slice comes to 1 + 2 + 30 + 2 = 35 bytes, the overhead the size tests use.
Bytes FirstSlice(uint16_t seq, uint8_t counter, const Bytes &slice)
{
    // Twice the sequence number, kept to 16 bits: for 65532 it is 131064 - 65536 = 65528, sent as
    // FF F8.
    const uint32_t donc = (seq * 2u) & 0xFFFFu;
    return Cat({{0x18, 0x00, 0x1E, 0x5E, 0x98, 0x80, 0x07, 0x22, static_cast<uint8_t>(donc >> 8),
                 static_cast<uint8_t>(donc)},
                StreamInfo(counter),
                {static_cast<uint8_t>(slice.size() >> 8), static_cast<uint8_t>(slice.size())},
                slice});
}

// The send channel is open for each test, while a receive channel exists just where a test calls
// OpenRecv. Both are closed before the base fixture is torn down.
class Uc264Test : public stmproc_test::StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        send_ = stmproc_test::OpenSendChn(kEncNo, STMPROC_PROTO_UC264);
        ASSERT_NE(send_, nullptr);
        // Starting close to the 16-bit limit gives the golden packets sequence numbers with both
        // bytes in use.
        send_->stRawStmInfo.SeqNum = 65530u;
        // Pack counts what arrives at VLCM, so messages left from opening the channel must not be
        // there.
        InboxOf(TASKIDX_VLCM).Clear();
    }
    // gtest runs this even when SetUp failed at its assertion, hence the null check on send_.
    void TearDown() override
    {
        if (send_ != nullptr) {
            ::stmproc_test::ReleaseSendChn(kEncNo);
        }
        CloseRecv();
        StmProcTest::TearDown();
    }

    // The packets VLCM received for a record packed, without their trailers (checked here).
    std::vector<Bytes> Pack(const Bytes &rec, uint32_t rc, size_t expect)
    {
        // The packer takes a non-const pointer, so it works on a copy and the caller's record
        // stays as built.
        Bytes r = rec;
        EXPECT_EQ(JBXVStmProcPackUC264RawStm(send_, r.data(), static_cast<int32_t>(r.size())), rc);
        const std::vector<Got> got = InboxOf(TASKIDX_VLCM).WaitCount(expect);
        std::vector<Bytes> out;
        for (const Got &g : got) {
            EXPECT_EQ(g.msg.usMsgID, 0x6021u);
            EXPECT_EQ(g.bufType, static_cast<uint32_t>(JBXV_BUFFER_QSEE));
            // ulParam2 counts the 16-byte trailer of four words as well; the packet proper ends
            // where the trailer starts.
            const size_t len = g.msg.ulParam2 - 16u;
            uint32_t t[4];
            std::memcpy(t, g.data.data() + len, sizeof t);
            EXPECT_EQ(t[0], kEncNo);
            EXPECT_EQ(t[1], 0u);
            EXPECT_EQ(t[2], 0xFFFFFFFFu);
            EXPECT_EQ(t[3], 0u);
            out.emplace_back(g.data.begin(), g.data.begin() + static_cast<long>(len));
        }
        EXPECT_EQ(stmproc_test::TakeVlcmRtpCount(), expect);
        return out;
    }

    // Opens the channel as plain H.264, then switches it to UC264 and resets the per-layer receive
    // state. The pointer is also kept in recv_, so CloseRecv must run before a second call or the
    // first channel is lost to the fixture.
    StmProcRecvChn *OpenRecv()
    {
        StmProcRecvChn *c = stmproc_test::OpenRecvChn(kDecNo, STMPROC_PROTO_H264);
        c->stRunInfo.udwLyncUC264 = 1u;
        JbxvStmProcUc264ResetRecv(c);
        recv_ = c;
        return c;
    }
    void CloseRecv()
    {
        if (recv_ != nullptr) {
            // Waits for VSPR to work through what is queued, because those messages may still use
            // the channel and its handle.
            VsprBarrier();
            // The handle is a static object of this test, so it is detached before the channel is
            // released.
            recv_->pRfc3984Handle = nullptr;
            ::stmproc_test::ReleaseRecvChn(kDecNo);
            recv_ = nullptr;
        }
    }

    StmProcSendChn *send_ = nullptr;
    StmProcRecvChn *recv_ = nullptr;
};

// Each I-frame opens with two extra packets, a lone PACSI and a STAP-A of SPS and PPS, before the
// slice. The three take sequence numbers 65530 to 65532, leaving SeqNum at 65533.
TEST_F(Uc264Test, IFrameGivesPacsiPacketParameterStapAndMarkedFirstSlice)
{
    const Bytes sps = Nal(0x67, 9, 3);
    const Bytes pps = Nal(0x68, 4, 5);
    const Bytes idr = Nal(0x65, 300, 9);
    // Must be read before packing, which advances it: the PACSI packet carries this value and the
    // first slice the next one.
    const uint8_t counter = static_cast<uint8_t>(JbxvStmProcUc264SeiCounter());
    const std::vector<Bytes> p = Pack(Record({sps, pps, idr}), 0u, 3u);
    ASSERT_EQ(p.size(), 3u);
    const Bytes pacsi = Cat({RtpHead(false, 65530), {0x7E, 0xD8, 0x80, 0x07, 0x22, 0x00, 0x01}, Layout(),
                             StreamInfo(counter)});
    // 12 bytes of RTP header, 7 of PACSI, 63 of Layout and 23 of StreamInfo.
    EXPECT_EQ(pacsi.size(), 105u);
    EXPECT_EQ(p[0], pacsi);
    EXPECT_EQ(p[1], Cat({RtpHead(false, 65531), {0x18, 0x00, 9}, sps, {0x00, 4}, pps}));
    EXPECT_EQ(p[2], Cat({RtpHead(true, 65532), FirstSlice(65532, static_cast<uint8_t>(counter + 1u), idr)}));
    EXPECT_EQ(p[2].size(), 12u + 35u + idr.size());
    EXPECT_EQ(send_->stRawStmInfo.SeqNum, 65533u);
    EXPECT_EQ(send_->stRawStmInfo.pucRawStmBuf, nullptr) << "no packet in work between frames";
}

// Real frames of libx264 (slices under 900 bytes, no SEI): each frame's packets carry its units,
// the PACSI units aside; the units taken out of the packets in order decode with ffmpeg to the
// frames the source decodes to.
TEST_F(Uc264Test, X264FramesRebuildFromTheirPacketsToTheSourceFrames)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir;
    const std::string src = dir / "src.h264";
    (void)vyra::test::OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=10 "
                                  "-frames:v 12 -c:v libx264 -bf 0 -preset ultrafast -g 6 "
                                  "-x264-params slice-max-size=900 -bsf:v filter_units=remove_types=6 -f h264 " +
                                  src + " 2>&1");
    std::ifstream f(src, std::ios::binary);
    const Bytes d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The units between start codes, grouped into frames (a frame opens at a parameter set or at a
    // slice whose first macroblock is 0).
    std::vector<Bytes> units;
    // Splits at three-byte codes. For a four-byte code the first zero fails the test, i moves on
    // by one and the code then matches.
    for (size_t i = 0; i + 3 <= d.size();) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            size_t j = i + 3;
            // The unit also ends at the first zero of a four-byte code; otherwise that zero would
            // be appended to the unit and sent as payload.
            while (j + 3 <= d.size() && !(d[j] == 0 && d[j + 1] == 0 && (d[j + 2] == 1 || (d[j + 2] == 0 && j + 3 < d.size() && d[j + 3] == 1)))) {
                ++j;
            }
            // No further start code was found, so the last unit runs to the end of the data.
            if (j + 3 > d.size()) {
                j = d.size();
            }
            units.emplace_back(d.begin() + static_cast<long>(i + 3), d.begin() + static_cast<long>(j));
            i = j;
        } else {
            ++i;
        }
    }
    std::vector<std::vector<Bytes>> frames;
    bool paramsOpen = false;
    for (const Bytes &u : units) {
        const uint8_t t = u[0] & 0x1Fu;
        const bool slice = t == 1u || t == 5u;
        // A top bit set in the byte after the header codes first macroblock 0. paramsOpen is true
        // right after an SPS or PPS, so for SPS, PPS, slice just the SPS opens a frame and the
        // slice joins it.
        if ((t == 7u && !paramsOpen) || (slice && (u[1] & 0x80u) != 0u && !paramsOpen)) {
            frames.emplace_back();
        }
        paramsOpen = t == 7u || t == 8u;
        // back() on an empty vector is undefined, which a stream starting with some other unit
        // would cause.
        ASSERT_FALSE(frames.empty());
        frames.back().push_back(u);
    }
    ASSERT_EQ(frames.size(), 12u);
    Bytes rebuilt;
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        size_t slices = 0;
        bool idr = false;
        for (const Bytes &u : frames[n]) {
            slices += (u[0] & 0x1Fu) == 1u || (u[0] & 0x1Fu) == 5u ? 1u : 0u;
            idr = idr || (u[0] & 0x1Fu) == 5u;
        }
        // Each slice takes one packet, and an IDR frame adds the PACSI packet and the parameter
        // set STAP-A.
        const size_t expect = slices + (idr ? 2u : 0u);
        const std::vector<Bytes> p = Pack(Record(frames[n]), 0u, expect);
        ASSERT_EQ(p.size(), expect);
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ((p[i][1] & 0x80u) != 0u, i + 1 == p.size()) << "the marker on the frame's last packet";
            const Bytes pay(p[i].begin() + 12, p[i].end());
            std::vector<Bytes> got;
            // Type 24 is a STAP-A: after its header byte come units, each behind a two-byte
            // big-endian size. Other payloads are a single unit and are taken whole.
            if ((pay[0] & 0x1Fu) == 24u) {
                for (size_t at = 1; at + 2 <= pay.size();) {
                    const size_t len = (static_cast<size_t>(pay[at]) << 8) | pay[at + 1];
                    ASSERT_LE(at + 2 + len, pay.size());
                    got.emplace_back(pay.begin() + static_cast<long>(at + 2), pay.begin() + static_cast<long>(at + 2 + len));
                    at += 2 + len;
                }
            } else {
                got.push_back(pay);
            }
            for (const Bytes &u : got) {
                // Covers both places a PACSI occurs: alone in an I-frame's first packet and ahead
                // of the first slice in its STAP-A.
                if ((u[0] & 0x1Fu) == 30u) {
                    continue;  // PACSI
                }
                rebuilt.insert(rebuilt.end(), {0, 0, 0, 1});
                rebuilt.insert(rebuilt.end(), u.begin(), u.end());
            }
        }
    }
    const std::string out = dir / "rebuilt.h264";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before ffmpeg reads it.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(rebuilt.data()),
                                              static_cast<std::streamsize>(rebuilt.size()));
    // Gives one line per decoded frame; grep drops the header lines, which start with '#'.
    const auto md5 = [](const std::string &file) {
        return vyra::test::OutputLines("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + file +
                                       " -f framemd5 - 2>/dev/null | grep -v '^#'");
    };
    const std::vector<std::string> want = md5(src);
    ASSERT_EQ(want.size(), 12u);
    EXPECT_EQ(md5(out), want);
}

// A P-frame has no separate PACSI or parameter set packet. Its first slice travels in the STAP-A
// with the PACSI, later slices go bare, and the marker moves to the last one.
TEST_F(Uc264Test, PFrameOfThreeSlicesSendsLaterSlicesSingleAndMarksTheLast)
{
    send_->stRawStmInfo.SeqNum = 65535u;
    const Bytes s[3] = {Nal(0x41, 200, 1), Nal(0x01, 120, 2), Nal(0x01, 33, 3)};
    const uint8_t counter = static_cast<uint8_t>(JbxvStmProcUc264SeiCounter());
    const std::vector<Bytes> p = Pack(Record({s[0], s[1], s[2]}), 0u, 3u);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], Cat({RtpHead(false, 65535), FirstSlice(65535, counter, s[0])}));
    EXPECT_EQ(p[1], Cat({RtpHead(false, 0), s[1]})) << "the sequence wraps";
    EXPECT_EQ(p[2], Cat({RtpHead(true, 1), s[2]}));
}

// The one-byte size field holds a 255-byte SPS; 256 bytes and a slice larger than a packet are
// refused with the frame, nothing of the unit sent.
TEST_F(Uc264Test, OversizeParameterSetOrSliceRefusesTheFrame)
{
    // packets is the number sent before the refusal, and line the log text expected with it, null
    // for an accepted frame. A packet and its 16-byte trailer share 2048 bytes: a first slice may
    // take 2048 - 12 - 35 - 16 = 1985 bytes, a later one 2020 as it lacks the 35.
    struct Row {
        const char *name;
        std::vector<Bytes> units;
        uint32_t rc;
        size_t packets;
        const char *line;
    };
    const Row rows[] = {
        {"sps 255", {Nal(0x67, 255, 1), Nal(0x68, 4, 2), Nal(0x65, 50, 3)}, 0u, 3u, nullptr},
        {"sps 256", {Nal(0x67, 256, 1), Nal(0x68, 4, 2), Nal(0x65, 50, 3)}, 1u, 0u,
         "parameter set of 256 bytes does not fit the STAP-A"},
        {"pps 256", {Nal(0x67, 20, 1), Nal(0x68, 256, 2), Nal(0x65, 50, 3)}, 1u, 1u,
         "parameter set of 256 bytes does not fit the STAP-A"},
        {"slice fits", {Nal(0x41, 2048 - 12 - 35 - 16, 1)}, 0u, 1u, nullptr},
        {"slice too big", {Nal(0x41, 2048 - 12 - 35 - 15, 1)}, 1u, 0u, "slice of 1986 bytes does not fit a packet"},
        {"later slice too big", {Nal(0x41, 100, 1), Nal(0x01, 2048 - 12 - 15, 1)}, 1u, 1u,
         "slice of 2021 bytes does not fit a packet"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<Bytes> p = Pack(Record(r.units), r.rc, r.packets);
        EXPECT_EQ(p.size(), r.packets);
        if (r.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(r.line));
        }
        // Just the "sps 255" row sends three packets. Byte 14 follows the 12 header bytes, the
        // STAP-A byte and the high size byte, so it is the low byte of the SPS size.
        if (r.packets == 3u) {
            EXPECT_EQ(p[1][14], 255u);
            EXPECT_EQ(p[1].size(), 12u + 1u + 2u + 255u + 2u + 4u);
        }
        EXPECT_EQ(send_->stRawStmInfo.pucRawStmBuf, nullptr);
    }
}

// The search returns the offset of the start code and stores the unit header behind it; with no
// code left it returns the data length, here 14. The I-frame check looks past a PACSI to the next
// unit and accepts an SPS or PPS as well as an IDR slice.
TEST_F(Uc264Test, HelpersFindStartCodesAndIFrames)
{
    const Bytes d = {9, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x65, 2, 0, 0, 0};
    uint8_t t = 0u;
    EXPECT_EQ(JBXVStmFindNalStartCode(d.data(), 0u, static_cast<uint32_t>(d.size()), &t), 5u) << "3-byte codes skipped";
    EXPECT_EQ(t, 0x65u);
    EXPECT_EQ(JBXVStmFindNalStartCode(d.data(), 6u, static_cast<uint32_t>(d.size()), &t), d.size());
    const Bytes stapPacsiIdr = Cat({RtpHead(true, 1), FirstSlice(1, 0, Nal(0x65, 5, 1))});
    const Bytes stapPacsiP = Cat({RtpHead(true, 1), FirstSlice(1, 0, Nal(0x41, 5, 1))});
    const Bytes stapSps = Cat({RtpHead(false, 1), {0x18, 0x00, 3, 0x67, 1, 2}});
    const Bytes single = Cat({RtpHead(false, 1), {0x68, 1}});
    EXPECT_TRUE(JBXVStmProcIsUC264IFrame(stapPacsiIdr.data(), static_cast<uint32_t>(stapPacsiIdr.size())));
    EXPECT_FALSE(JBXVStmProcIsUC264IFrame(stapPacsiP.data(), static_cast<uint32_t>(stapPacsiP.size())));
    EXPECT_TRUE(JBXVStmProcIsUC264IFrame(stapSps.data(), static_cast<uint32_t>(stapSps.size())));
    EXPECT_TRUE(JBXVStmProcIsUC264IFrame(single.data(), static_cast<uint32_t>(single.size())));
    // A length of 12 leaves nothing after the RTP header, so there is no unit to judge.
    EXPECT_FALSE(JBXVStmProcIsUC264IFrame(single.data(), 12u));
    // A STAP-A whose PACSI size points past the packet is no I-frame and reads nothing beyond.
    const Bytes cut = Cat({RtpHead(false, 1), {0x18, 0x00, 0x40, 0x5E, 0x98, 0x80, 0x07}});
    EXPECT_FALSE(JBXVStmProcIsUC264IFrame(cut.data(), static_cast<uint32_t>(cut.size())));
}

// ---- Receiving -----------------------------------------------------------------------------------

std::vector<int> g_passed;
// Takes the depacketiser's place: it notes the sequence number from bytes 2 and 3, then gives the
// buffer back to the QSDE pool, since it is the last holder of a packet that passed.
int32_t Passed(void *, uint8_t *data, int32_t len, uint32_t, uint32_t, uint32_t)
{
    g_passed.push_back((data[2] << 8) | data[3]);
    (void)JBXVStmProcAdaptRtnBuf(data, static_cast<uint32_t>(len), JBXV_BUFFER_QSDE);
    return 0;
}
const Rfc3984IntfcFxns kPassFxns = [] {
    Rfc3984IntfcFxns f{};
    f.Rfc3984Process = Passed;
    return f;
}();
// Static because the channel keeps a pointer to it while VSPR works on the queue.
Rfc3984Handle g_handle{};

// A received packet: a PACSI STAP-A of a layer with a slice (P or IDR), or a bare unit.
struct Pkt {
    uint16_t seq;
    int tid;          // -1: no PACSI (a single NAL unit), 9: a bare PACSI unit
    uint8_t nal;      // first NAL header of the slice
};

// Bytes for one Pkt. The tid 9 case has to be tested ahead of the general one, as 9 does not fit
// the three layer bits.
Bytes Build(const Pkt &k)
{
    Bytes p = {0x80, 0x7A, static_cast<uint8_t>(k.seq >> 8), static_cast<uint8_t>(k.seq), 0, 0, 0, 9, 1, 2, 3, 4};
    if (k.tid < 0) {
        p.insert(p.end(), {k.nal, 1, 2, 3});
    } else if (k.tid == 9) {
        p.insert(p.end(), {0x5E, 0x98, 0x80, 0x07, 0x22, 0, 0});
    } else {
        Bytes f = FirstSlice(k.seq, 0, Nal(k.nal, 8, 1));
        // Byte 6 of the STAP-A is the PACSI byte with the layer in its top three bits: layer 1
        // gives 0x27, layer 2 gives 0x47.
        f[6] = static_cast<uint8_t>((k.tid << 5) | 0x07);
        p.insert(p.end(), f.begin(), f.end());
    }
    return p;
}

// Queues a packet for VSPR as if VRMS had received it. The trailer has the four-word form Pack
// checks, with the decoder number first, and the length sent includes it. The buffer goes along
// with the message.
void Deliver(const Bytes &packet)
{
    Bytes b = packet;
    const uint32_t trailer[4] = {kDecNo, 0u, 0xFFFFFFFFu, 0u};
    const auto *t = reinterpret_cast<const uint8_t *>(trailer);
    b.insert(b.end(), t, t + sizeof trailer);
    void *buf = TakeBuffer(JBXV_BUFFER_QSDE, b);
    ASSERT_NE(buf, nullptr);
    Send(TASKIDX_VRMS, TASKIDX_VSPR, 0x6014u, 0u, reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(b.size()),
         JBXV_BUFFER_QSDE);
}

// Layer 0 counts from 100, layer 1 from 500: a loss on one layer is a gap in its own numbers.
TEST_F(Uc264Test, ReceiveDropsPerLayerUntilAnIFrameAndRequestsWhileLayerZeroIsBroken)
{
    struct Row {
        const char *name;
        std::vector<Pkt> packets;
        std::vector<int> passed;
        size_t requests;
    };
    // In the layer 0 row, 102 after 100 is a gap: 102, 500 and 103 are dropped with one request
    // each, giving three, and the IDR 104 reopens both layers. In the row before, 502 after 500
    // closes layer 1 alone, without a request, until the IDR on layer 0.
    const Row rows[] = {
        {"no loss",
         {{100, 0, 0x41}, {500, 1, 0x01}, {101, 0, 0x41}, {501, 1, 0x01}},
         {100, 500, 101, 501},
         0u},
        {"layer 1 loss drops only layer 1 until an IDR",
         {{100, 0, 0x41}, {500, 1, 0x01}, {502, 1, 0x01}, {101, 0, 0x41}, {503, 1, 0x01}, {102, 0, 0x65},
          {504, 1, 0x01}},
         {100, 500, 101, 102, 504},
         0u},
        {"layer 0 loss drops everything and requests with every packet",
         {{100, 0, 0x41}, {102, 0, 0x41}, {500, 1, 0x01}, {103, 0, 0x41}, {104, 0, 0x65}, {105, 0, 0x41},
          {501, 1, 0x01}},
         {100, 104, 105, 501},
         3u},
        {"an SPS ends the episode; single units take the last layer",
         {{100, 0, 0x41}, {103, 0, 0x41}, {104, -1, 0x41}, {105, -1, 0x67}, {106, -1, 0x68}},
         {100, 105, 106},
         2u},
        {"bare PACSI, payload type 123 and F bit are not passed on",
         {{100, 9, 0}, {101, 0, 0x41}},
         {101},
         0u},
    };
    g_handle.pFxns = &kPassFxns;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs a fresh channel, or the numbers and drop state of the row before would
        // count as losses.
        CloseRecv();
        StmProcRecvChn *c = OpenRecv();
        ASSERT_NE(c, nullptr);
        c->pRfc3984Handle = &g_handle;
        g_passed.clear();
        InboxOf(TASKIDX_VCTL).Clear();
        for (const Pkt &k : r.packets) {
            Deliver(Build(k));
        }
        // Chosen by the start of the row's name, so renaming that row would silently skip these
        // two packets.
        if (std::string(r.name).rfind("bare", 0) == 0) {
            Bytes pt123 = Build({102, 0, 0x41});
            // 123 differs from the 0x7A (122) that Build writes, and leaves the marker clear.
            pt123[1] = 123;
            Deliver(pt123);
            Bytes fbit = Build({103, -1, 0x41});
            // Byte 12 is the unit header, whose top bit is the F bit.
            fbit[12] |= 0x80u;
            Deliver(fbit);
        }
        // The requests VSPR sent itself are handled before a second barrier returns.
        VsprBarrier();
        VsprBarrier();
        // Runs after the barriers, so that requests VSPR has passed on are in the VCTL inbox when
        // they are counted.
        stmproc_test::FlushTestTasks();
        EXPECT_EQ(g_passed, r.passed);
        size_t requests = 0;
        for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
            if (g.msg.usMsgID == VID_SUB_DEC_REQ_IFRAME) {
                EXPECT_EQ(g.msg.ulParam1, kDecNo);
                ++requests;
            }
        }
        EXPECT_EQ(requests, r.requests);
    }
}

// Calls the unpacker directly instead of through the queue, so its return code can be checked;
// each of these packets must give 1.
TEST_F(Uc264Test, ReceiveRefusesLayerTwoShortPacketsAndMissingDepacketiser)
{
    StmProcRecvChn *c = OpenRecv();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(JBXVStmProcUnPackUC264Stm(c, static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, Build({1, 2, 0x41}))),
                                        static_cast<uint32_t>(Build({1, 2, 0x41}).size())),
              1u);
    EXPECT_TRUE(Lines().Contains("TID 2 eror!"));
    // An RTP header with no payload behind it.
    const Bytes shortPkt = {0x80, 0x7A, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(JBXVStmProcUnPackUC264Stm(c, static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, shortPkt)), 12u), 1u);
    // The inner size says 5 bytes and one is there.
    Bytes stapCut = {0x80, 0x7A, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x00, 0x05, 0x5E};
    EXPECT_EQ(JBXVStmProcUnPackUC264Stm(c, static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, stapCut)),
                                        static_cast<uint32_t>(stapCut.size())),
              1u);
    // A well-formed layer 0 packet, refused because OpenRecv sets no depacketiser handle on the
    // channel.
    const Bytes ok = Build({3, 0, 0x41});
    EXPECT_EQ(JBXVStmProcUnPackUC264Stm(c, static_cast<uint8_t *>(TakeBuffer(JBXV_BUFFER_QSDE, ok)),
                                        static_cast<uint32_t>(ok.size())),
              1u);
    EXPECT_TRUE(Lines().Contains("pRfc3984Handle is NULL!!"));
}

}  // namespace
}  // namespace stmproc_uc264_test
