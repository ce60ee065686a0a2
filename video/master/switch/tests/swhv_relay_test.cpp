// The switch's relay of a source channel's packets to remote sites, by direct calls on the real
// channel table, pools and shared-memory queues: the key-frame gate on real x264 RTP, the
// H.263/H.263+ rule, a real decoder handle repairing a TND or RS stream for a destination
// without FEC, the staging list written in one bulk write and read by a second process, a full
// list, oversize packets, and the conversion channels with a test object registered.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fec/videc_dec_support.h"
#include "master_test_support.h"
#include "swhv_internal.h"
#include "swhv_secprocess.h"
#include "switch_seam.h"
#include "vyra_os_queue.h"
#include "vyra_test_command.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bytes.h"

namespace swhv_relay_test {
namespace {

using Bytes = std::vector<uint8_t>;
using video_master_test::Lines;

// Stands for an H.263+ flag that is not known. In the H.263 rule table below, a destination with
// this value still accepts a source flagged 1.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// The process id keeps two runs on one machine apart. SetUp and TearDown must unlink with the same
// string that the queue server was started with.
std::string Prefix()
{
    return "swr" + std::to_string(getpid());
}

// Looks through the opaque handle at the pool's own queue of free buffers. There is no null check,
// so the pools must have been initialised first.
uint32_t FreeCount(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

// Builds a fixed 12-byte header with no CSRC entries, so the payload starts at byte 12. Sequence
// 500 is 0x01F4 and goes out as 01 F4. A payload type below 128 leaves the marker bit clear.
Bytes Rtp(uint8_t pt, uint16_t seq, const Bytes &payload)
{
    Bytes p = {0x80, pt, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 9, 1, 2, 3, 4};
    vyra::test::Append(p, payload);
    return p;
}

// An H.264 non-IDR slice and an RFC 2190 mode A H.263 packet (P picture).
Bytes H264Slice(uint16_t seq, uint8_t fill)
{
    Bytes payload(300, fill);
    // NAL type 1 (0x41 & 0x1F), so this packet is not a key frame and cannot open a closed gate by
    // itself.
    payload[0] = 0x41;
    return Rtp(96, seq, payload);
}
Bytes H263Packet(uint16_t seq, uint8_t fill)
{
    Bytes payload(200, fill);
    // A clear top bit selects mode A, whose payload header is four bytes long. Bytes 0 to 3 are
    // therefore set by hand and the fill starts after them.
    payload[0] = 0x00;
    payload[1] = 0x70;  // SRC 3, P picture
    payload[2] = payload[3] = 0;
    return Rtp(34, seq, payload);
}

// Fixture that rebuilds the channel table, pools and queue mapping for each test. Source and Dest
// edit live channel records, Fan pushes a packet in, and Drain reads what reached one destination.
// A test that creates FEC handles must delete them before it ends, because TearDown compares the
// pool with the level noted in SetUp.
class SwhvRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        // Clears segments left under this name, for instance by a crashed run that had the same
        // process id, before the server below creates its own.
        vyratest::UnlinkShmWithPrefix(Prefix());
        SwhvSeamResetPools();
        SwhvSeamFailAllocAfter(-1);
        ASSERT_EQ(SwhInitAllBufPools(), 0);
        SwhvSeamResetChanTable();
        ASSERT_EQ(SWHV_ModuleInit(), 0u);
        ASSERT_EQ(SwhvInitStmNoToShareQHandle(), 0u);
        SwhvSeamResetShareQueues();
        VideoSwitchSeamTable() = VideoSwitchSeam{};
        *SWHV_GetH263plusVsH263IntfcFxns() = H263PLUSVSH263_FXNS{};
        // MakeQueue relies on this server, so it has to be up before a test calls Dest.
        map_ = OsShmAdvancedQueueServerInit(Prefix().c_str());
        ASSERT_NE(map_, nullptr);
        // The reference level for leak checks, taken once the pools are filled and before a test
        // can borrow a buffer.
        secFree_ = FreeCount(SwhGetSecBufPoolHandle());
    }
    void TearDown() override
    {
        // Every FEC packet buffer came back.
        EXPECT_EQ(FreeCount(SwhGetSecBufPoolHandle()), secFree_);
        *SWHV_GetH263plusVsH263IntfcFxns() = H263PLUSVSH263_FXNS{};
        SwhvSeamResetShareQueues();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(Prefix());
        video_master_test::StopCapture();
    }
    // Creates one queue, initialises it for both names, "engine" and "VIDEO", and then activates
    // it. Failures are only recorded by EXPECT, so the id is returned in every case.
    uint32_t MakeQueue(uint32_t count)
    {
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;  // 2560-byte buffers
        desc.count = count;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        EXPECT_EQ(OsShmAdvancedInitQueue(id, "engine"), 0);
        EXPECT_EQ(OsShmAdvancedInitQueue(id, "VIDEO"), 0);
        EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
        return id;
    }
    // A remote source channel receiving `protocol` from the network.
    SWHV_CHAN_INFO_S *Source(uint32_t ch, uint32_t protocol, uint32_t ecCap, uint32_t h263Plus = kAllOnes)
    {
        // This is the record in the shared table, not a copy. Calling Source again for the same
        // channel overwrites these fields and leaves the others as they were.
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        c->isLocOrRem = 1;
        c->udwAdaptNO = 0;
        c->udwStmType = 0;
        c->udwRcvChanStatus = 1;
        c->stRcvAttrib.udwProtocol = protocol;
        c->stRcvAttrib.bIsH263Plus = h263Plus;
        c->udwEcCap = ecCap;
        return c;
    }
    // A remote destination sending to the network through its own share queue (gate open).
    SWHV_CHAN_INFO_S *Dest(uint32_t ch, uint32_t srcCh, uint32_t protocol, uint32_t h263Plus = kAllOnes,
                           uint32_t ecCap = 0, uint32_t buffers = 64)
    {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        // Snap uses the same 100 + channel rule to find the counters, and the staging test passes
        // 105 for channel 5. Changing the offset means changing all three.
        const uint32_t stream = 100u + ch;
        queue_[ch] = MakeQueue(buffers);
        c->stmNO = stream;
        c->isLocOrRem = 1;
        SwhvStore(c->udwSndChanStatus, 1u);
        c->stSndAttrib.udwProtocol = protocol;
        c->stSndAttrib.bIsH263Plus = h263Plus;
        c->udwEcCap = ecCap;
        // Ties the destination to one source. Packets of another source pass it by, which the
        // tests check with destinations bound to channels 7 and 9.
        c->udwLastSrcChanNo = srcCh;
        // 200 is the count at which the key-frame gate is open. Tests that want a closed gate set
        // it back to 0 after this call.
        c->udwKeyFrameCnt = 200;
        EXPECT_EQ(SwhvSetShareQHandleByStmNo(queue_[ch], stream), 0u);
        return c;
    }
    // What a destination's queue holds, read and released here.
    std::vector<Bytes> Drain(uint32_t ch)
    {
        // Reads up to 16 buffers at a time until a read returns 0, so an idle queue gives an empty
        // vector. Packets come out in queue order, which lets callers compare whole sequences.
        std::vector<Bytes> out;
        QueueBuffer *bufs[16];
        uint32_t n;
        while ((n = OsShmAdvancedReadBulkQueue(queue_[ch], 0u, bufs, 16)) > 0u) {
            for (uint32_t i = 0; i < n; ++i) {
                // The bytes are copied before the buffer is released, since it may be reused for
                // another packet afterwards.
                out.emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
                EXPECT_EQ(OsShmAdvancedMemFreeBuffer(bufs[i]), 0);
            }
        }
        return out;
    }
    // Reads the write, allocation and free counters of the destination's stream without touching
    // the packets in its queue.
    VyraVideoSwhvQue Snap(uint32_t ch)
    {
        VyraVideoSwhvQue q{};
        EXPECT_EQ(SwhvGetVyraVideoSwhvQue(100u + ch, &q), 0u);
        return q;
    }
    // The default flag of -1 means the H.263 kind of the packet is not known, so the H.263+ rule
    // holds nothing back.
    static uint32_t Fan(uint32_t src, const Bytes &p, int flag = -1)
    {
        return SWHV_SendRTPPacketToRMSite(static_cast<int>(src), p.data(), static_cast<int>(p.size()), 0, flag);
    }
    const char *map_ = nullptr;
    // Indexed by channel number and filled by Dest. Draining a channel that Dest never set up
    // would read from queue id 0.
    uint32_t queue_[SWHV_CHAN_NUM] = {};
    uint32_t secFree_ = 0;
};

// ---- Key-frame gate ---------------------------------------------------------------------------

Bytes ReadFile(const std::string &path)
{
    // A file that cannot be opened gives an empty vector. A failed ffmpeg or GStreamer run
    // therefore shows up as too few packets in the caller.
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// 30 frames of libx264 (an IDR every 10) through GStreamer's payloader.
std::vector<Bytes> X264Rtp(const vyra::test::TempDir &dir)
{
    const std::string src = dir / "src.h264";
    const std::string cap = dir / "cap.rtp";
    (void)vyra::test::OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=30 "
                                  "-frames:v 30 -g 10 -c:v libx264 -bf 0 -preset ultrafast -f h264 " +
                                  src + " 2>&1");
    (void)vyra::test::OutputLines("timeout 120 gst-launch-1.0 -q filesrc location=" + src +
                                  " ! h264parse ! rtph264pay aggregate-mode=zero-latency mtu=1200 pt=96 ! "
                                  "rtpstreampay ! filesink location=" +
                                  cap + " 2>&1");
    const Bytes d = ReadFile(cap);
    std::vector<Bytes> out;
    // rtpstreampay puts a two-byte big-endian length before each packet: 04 B0 means 1200 bytes
    // follow, and the next length starts 1202 bytes further on.
    for (size_t at = 0; at + 2 <= d.size();) {
        const size_t len = (static_cast<size_t>(d[at]) << 8) | d[at + 1];
        // A last packet cut short by the end of the file is dropped rather than read past the end.
        if (at + 2 + len > d.size()) {
            break;
        }
        out.emplace_back(d.begin() + static_cast<long>(at + 2), d.begin() + static_cast<long>(at + 2 + len));
        at += 2 + len;
    }
    return out;
}

// The test's own reading: a packet carrying an SPS (alone or first in a STAP-A).
bool CarriesSps(const Bytes &p)
{
    // The low four bits of the first byte count the CSRC entries, four bytes each: 0x80 gives 12,
    // 0x82 gives 20. A header extension is not taken into account.
    const size_t h = 12u + 4u * (p[0] & 0x0Fu);
    // Byte h + 3 is read below, so at least h + 4 bytes are needed.
    if (p.size() <= h + 3u) {
        return false;
    }
    // Type 7 is an SPS. Type 24 is a STAP-A: one byte of its own header, two bytes of size, and
    // then the first inner NAL header at h + 3.
    const uint32_t t = p[h] & 0x1Fu;
    return t == 7u || (t == 24u && (p[h + 3] & 0x1Fu) == 7u);
}

// Compares three destinations over the same packets: one with a closed gate, one with an open
// gate, and one that belongs to another source.
TEST_F(SwhvRelayTest, NewSourceWritesNothingUntilAKeyFrameOfRealX264)
{
    if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "ffmpeg and GStreamer needed";
    }
    vyra::test::TempDir dir;
    const std::vector<Bytes> packets = X264Rtp(dir);
    ASSERT_GT(packets.size(), 30u);
    // Joining after the first frame: the next key frame is the IDR of frame 10.
    size_t start = 0;
    // The marker bit is set on the last packet of a frame, so the loop stops at the end of the
    // first frame and the step after it moves to the second.
    while (start < packets.size() && (packets[start][1] & 0x80u) == 0u) {
        ++start;
    }
    ++start;
    size_t firstKey = start;
    while (firstKey < packets.size() && !CarriesSps(packets[firstKey])) {
        ++firstKey;
    }
    ASSERT_LT(firstKey, packets.size());
    // More than five packets must come before the key frame. Otherwise the closed gate would
    // hardly be exercised.
    ASSERT_GT(firstKey, start + 5u);

    Source(0, 2, 0);
    SWHV_CHAN_INFO_S *waiting = Dest(1, 0, 2);
    waiting->udwKeyFrameCnt = 0;
    Dest(2, 0, 2);                // gate open: everything
    SWHV_CHAN_INFO_S *other = Dest(3, 7, 2);  // another source's destination
    other->udwKeyFrameCnt = 0;
    std::vector<Bytes> got1;
    std::vector<Bytes> got2;
    for (size_t i = start; i < packets.size(); ++i) {
        // Queues are drained after each packet, so 64 buffers are enough for the whole stream and
        // the gate can be checked packet by packet.
        ASSERT_EQ(Fan(0, packets[i]), 0u);
        for (Bytes &b : Drain(1)) {
            got1.push_back(std::move(b));
        }
        for (Bytes &b : Drain(2)) {
            got2.push_back(std::move(b));
        }
        // The count jumps from 0 to 200 on the key-frame packet itself. That packet is already
        // delivered, which is why the expected list below starts at firstKey and not one later.
        EXPECT_EQ(waiting->udwKeyFrameCnt, i < firstKey ? 0u : 200u) << i;
    }
    EXPECT_EQ(got1, std::vector<Bytes>(packets.begin() + static_cast<long>(firstKey), packets.end()));
    EXPECT_EQ(got2, std::vector<Bytes>(packets.begin() + static_cast<long>(start), packets.end()));
    EXPECT_TRUE(Drain(3).empty());
}

// The receive path counts the source's packets: after 200 the gate opens without a key frame.
TEST_F(SwhvRelayTest, TwoHundredSourcePacketsOpenTheGate)
{
    struct Row {
        uint32_t refreshes;
        bool delivered;
    };
    // 199 and 200 pin the exact threshold, and 260 shows that the count stops at 200 instead of
    // running on.
    for (const Row &r : {Row{0, false}, Row{199, false}, Row{200, true}, Row{260, true}}) {
        SCOPED_TRACE(r.refreshes);
        SWHV_CHAN_INFO_S *src = Source(0, 2, 0);
        SWHV_CHAN_INFO_S *dst = Dest(1, 0, 2);
        SWHV_CHAN_INFO_S *other = Dest(2, 9, 2);
        dst->udwKeyFrameCnt = 0;
        other->udwKeyFrameCnt = 0;
        for (uint32_t i = 0; i < r.refreshes; ++i) {
            // Called on the source, but it moves the count of the destinations bound to that
            // source. The one bound to channel 9 must stay at 0.
            SWHV_RefreshIFrameCount(src);
        }
        EXPECT_EQ(dst->udwKeyFrameCnt, std::min(r.refreshes, 200u));
        EXPECT_EQ(other->udwKeyFrameCnt, 0u);
        ASSERT_EQ(Fan(0, H264Slice(5, 0x11)), 0u);
        // The packet sent is a non-IDR slice, so only the count can have opened the gate.
        EXPECT_EQ(Drain(1).size(), r.delivered ? 1u : 0u);
        // The next round calls Dest for the same stream numbers with new queues, so the old
        // mapping is dropped and set up again first.
        SwhvSeamResetShareQueues();
        ASSERT_EQ(SwhvInitStmNoToShareQHandle(), 0u);
    }
}

// ---- H.263 and H.263+ -------------------------------------------------------------------------

TEST_F(SwhvRelayTest, H263PlusAndPlainH263DoNotMix)
{
    struct Row {
        uint32_t srcPtl;
        int srcFlag;
        uint32_t dstPtl;
        uint32_t dstFlag;
        uint32_t forbidden;
    };
    // A pair is forbidden only if both sides use protocol 1 and both flags are known and differ,
    // as in the first two rows. Equal flags, an unknown flag on either side, or protocol 2 on
    // either side let it through.
    const Row rows[] = {
        {1, 1, 1, 0, 1},        {1, 0, 1, 1, 1},        {1, 1, 1, 1, 0}, {1, 1, 1, kAllOnes, 0},
        {1, -1, 1, 0, 0},       {2, 1, 1, 0, 0},        {1, 1, 2, 0, 0},
    };
    for (const Row &r : rows) {
        // The source record keeps its flag at kAllOnes here, so the verdict comes from the flag
        // passed as an argument.
        SWHV_CHAN_INFO_S *src = Source(0, r.srcPtl, 0);
        SWHV_CHAN_INFO_S *dst = SWHV_GetSwhvChanInfoByChanNo(1);
        dst->stSndAttrib.udwProtocol = r.dstPtl;
        dst->stSndAttrib.bIsH263Plus = r.dstFlag;
        EXPECT_EQ(SWHV_IsH263vsH263Plus(src, dst, r.srcFlag), r.forbidden)
            << r.srcPtl << " " << r.srcFlag << " " << r.dstPtl << " " << r.dstFlag;
    }
    // A missing source counts as forbidden, so nothing would be relayed for it.
    EXPECT_EQ(SWHV_IsH263vsH263Plus(nullptr, SWHV_GetSwhvChanInfoByChanNo(1), 1), 1u);
    EXPECT_TRUE(Lines().Contains("pstSrcSwhvChan is null."));

    // The fan-out skips the destination of the other kind and serves the one of the same kind.
    Source(0, 1, 0, 1);
    Dest(1, 0, 1, 0);
    Dest(2, 0, 1, 1);
    ASSERT_EQ(Fan(0, H263Packet(3, 0x22), 1), 0u);
    EXPECT_TRUE(Drain(1).empty());
    EXPECT_EQ(Drain(2), std::vector<Bytes>{H263Packet(3, 0x22)});
    // Without a known flag both are served.
    ASSERT_EQ(Fan(0, H263Packet(4, 0x23), -1), 0u);
    EXPECT_EQ(Drain(1).size(), 1u);
    EXPECT_EQ(Drain(2).size(), 1u);
}

// ---- FEC decoder handle of a destination without FEC -------------------------------------------

// The packets' bytes from `from` on (past the RTP header, or past the NAL header too).
std::multiset<Bytes> Payloads(const std::vector<Bytes> &packets, size_t from = 12)
{
    // A multiset ignores order, as a rebuilt packet may come out later than its neighbours, but
    // still counts duplicates. Packets must be at least `from` bytes long.
    std::multiset<Bytes> out;
    for (const Bytes &p : packets) {
        out.emplace(p.begin() + static_cast<long>(from), p.end());
    }
    return out;
}

// Drops one data packet from an encoded stream and sends the rest to three destinations: one with
// a decoder handle, one with neither handle nor FEC, and one that takes FEC.
TEST_F(SwhvRelayTest, DecoderHandleRepairsALostPacketForADestinationWithoutFec)
{
    struct Row {
        const char *name;
        uint32_t mode;
        videctest::Scheme scheme;
    };
    for (const Row &r : {Row{"TND", VIDEC_MODE_TND, videctest::Scheme::Tnd}, Row{"RS", VIDEC_MODE_RS, videctest::Scheme::Rs}}) {
        SCOPED_TRACE(r.name);
        const std::vector<Bytes> input = videctest::MakeFrames(4, 6, 200, 17);
        const std::vector<Bytes> wire = videctest::Encode(videctest::BaseParams(r.mode), input);
        const std::vector<videctest::WireGroup> groups = videctest::SplitGroups(r.scheme, wire);
        ASSERT_GE(groups.size(), 2u);
        // Without a check packet in this group the lost data packet could not be rebuilt, and the
        // test would prove nothing.
        ASSERT_FALSE(groups[1].checks.empty());
        // The group lists hold positions in `wire`, so this is the index the send loop leaves out.
        const size_t lost = groups[1].data[0];

        Source(0, 2, 1);
        SWHV_CHAN_INFO_S *plain = Dest(1, 0, 2);
        // A decoder handle's number is the base plus 57 plus the destination channel, here channel
        // 1. The output callback takes the channel back out of it, so a wrong number would send
        // the repaired packets elsewhere.
        plain->pstSecDecSndHandle = SWHV_InitSecDecHandle(static_cast<int>(kSwhvFecChanBase + 57 + 1), 2, 0, 0);
        ASSERT_NE(plain->pstSecDecSndHandle, nullptr);
        Dest(2, 0, 2);           // no FEC and no decoder handle
        Dest(3, 0, 2, kAllOnes, 1);  // takes FEC: the stream as it came
        // Drops the lines of the previous scheme, so the message checked at the end must come from
        // this round.
        Lines().Clear();
        std::vector<Bytes> got1;
        std::vector<Bytes> got3;
        for (size_t i = 0; i < wire.size(); ++i) {
            if (i == lost) {
                continue;
            }
            ASSERT_EQ(Fan(0, wire[i]), 0u);
            // Draining inside the loop keeps the 64-buffer queues from filling up.
            for (Bytes &b : Drain(1)) {
                got1.push_back(std::move(b));
            }
            for (Bytes &b : Drain(3)) {
                got3.push_back(std::move(b));
            }
        }
        // Deleting the handle hands on what it still held.
        ASSERT_EQ(SWHV_DeleteOneEcDecChannl(plain->pstSecDecSndHandle), 0u);
        // The channel record must not go on pointing at a deleted handle, since the next round and
        // TearDown still use the table.
        plain->pstSecDecSndHandle = nullptr;
        for (Bytes &b : Drain(1)) {
            got1.push_back(std::move(b));
        }
        // Every data packet rebuilt (the scheme's marks in the NAL header aside), no check packet,
        // and exactly what the decoder on its own delivers for the same loss.
        EXPECT_EQ(Payloads(got1, 13), Payloads(input, 13));
        std::vector<Bytes> alone;
        for (const videctest::Delivered &d : videctest::Decode(videctest::DecParams(), wire, {lost}).out) {
            alone.push_back(d.bytes);
        }
        EXPECT_EQ(Payloads(got1, 12), Payloads(alone, 12));
        // The destination that takes FEC gets data and check packets alike, one fewer than were
        // encoded because of the loss.
        EXPECT_EQ(got3.size(), wire.size() - 1u);
        EXPECT_TRUE(Drain(2).empty());
        EXPECT_TRUE(Lines().Contains("udwDstChno[2] err, pstSecDecSndHandle is NULL."));
        // Checked for each scheme, so a leak is reported under the scheme that caused it.
        EXPECT_EQ(FreeCount(SwhGetSecBufPoolHandle()), secFree_);
        SwhvSeamResetShareQueues();
        ASSERT_EQ(SwhvInitStmNoToShareQHandle(), 0u);
    }
}

// A restore handle on a remote receive channel, fed by direct calls: data and check packets
// go on to a destination that takes FEC, the lost data packet rebuilt.
TEST_F(SwhvRelayTest, RestoreHandleKeepsTheStreamProtectedAndRepairsIt)
{
    const std::vector<Bytes> input = videctest::MakeFrames(3, 6, 200, 23);
    const std::vector<Bytes> wire = videctest::Encode(videctest::BaseParams(VIDEC_MODE_TND), input);
    const std::vector<videctest::WireGroup> groups = videctest::SplitGroups(videctest::Scheme::Tnd, wire);
    ASSERT_GE(groups.size(), 2u);
    const size_t lost = groups[1].data[1];
    SWHV_CHAN_INFO_S *src = Source(0, 2, 1);
    // A receive-side handle uses the base plus the source channel without the extra 57, which
    // keeps its numbers apart from the decoder handles of destinations.
    src->pstSecRstRcvHandle = SWHV_InitSecRestorHandle(static_cast<int>(kSwhvFecChanBase + 0), 2, 0, 0, 1);
    ASSERT_NE(src->pstSecRstRcvHandle, nullptr);
    Dest(4, 0, 2, kAllOnes, 1);
    std::vector<Bytes> got;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (i == lost) {
            continue;
        }
        int size = 0;
        auto *buf = static_cast<uint8_t *>(SWHV_SWHGetEmptyBufForSECD(0, &size));
        ASSERT_NE(buf, nullptr);
        std::memcpy(buf, wire[i].data(), wire[i].size());
        const auto rc = static_cast<uint32_t>(VidEcDecProcess(src->pstSecRstRcvHandle, buf, static_cast<int32_t>(wire[i].size())));
        // With a return code in this range the buffer is still the caller's and has to be given
        // back here. Otherwise it has been taken over, and returning it as well would put it in
        // the pool twice.
        if (rc >= 0x82000000u && rc <= 0x8200000Fu) {
            (void)SWHV_ReturnEmptyBufForSECR(0, buf, nullptr);
        }
        for (Bytes &b : Drain(4)) {
            got.push_back(std::move(b));
        }
    }
    // Deleted before the last drain, so that packets the handle still held are counted too.
    ASSERT_EQ(SWHV_DeleteOneEcDecChannl(src->pstSecRstRcvHandle), 0u);
    src->pstSecRstRcvHandle = nullptr;
    for (Bytes &b : Drain(4)) {
        got.push_back(std::move(b));
    }
    const std::multiset<Bytes> out = Payloads(got);
    for (const Bytes &p : input) {
        // Exactly one copy of each input payload, the lost one included. Check packets in the
        // output are allowed and are counted separately below.
        EXPECT_EQ(out.count(Bytes(p.begin() + 12, p.end())), 1u);
    }
    size_t checks = 0;
    for (const Bytes &p : got) {
        // Adds at most 1 per packet, because the || is evaluated before the ?:. NAL type 6 (SEI)
        // also counts as a check packet.
        checks += videctest::IsCheck(p, 0) || (p.size() > 12 && (p[12] & 0x1Fu) == 6u) ? 1u : 0u;
    }
    EXPECT_GT(checks, 0u);
}

// ---- Staging list -----------------------------------------------------------------------------

// A reader in a second process: the lengths and bytes of `count` packets through a pipe.
std::vector<Bytes> ReadInChild(uint32_t queue, size_t count, const std::function<void()> &produce)
{
    // The child sends a four-byte length and then the packet bytes for each packet. Both ends run
    // the same program on one machine, so the byte order needs no conversion.
    int pipeFd[2];
    EXPECT_EQ(pipe(pipeFd), 0);
    // The queue must exist and be active before this call, as the child works with the shared
    // memory it inherits.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        size_t got = 0;
        // A read may return 0, in which case the loop simply asks again. The parent ends a child
        // that never gets enough packets.
        while (got < count) {
            QueueBuffer *bufs[8];
            const uint32_t n = OsShmAdvancedReadBulkQueue(queue, 1u, bufs, 8);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t len = bufs[i]->len;
                if (::write(pipeFd[1], &len, sizeof len) != static_cast<ssize_t>(sizeof len) ||
                    ::write(pipeFd[1], bufs[i]->data, len) != static_cast<ssize_t>(len)) {
                    _exit(2);
                }
                (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
                ++got;
            }
        }
        // _exit leaves at once and does not run the exit handlers or flush the output buffers
        // copied from the parent.
        _exit(0);
    }
    // The parent's write end has to go. While it stayed open, read would never report the end of
    // the data after the child exits.
    close(pipeFd[1]);
    // Runs in the parent after the fork, so the packets are written in one process while the other
    // reads them.
    produce();
    std::vector<Bytes> out;
    std::string bytes;
    bool timedOut = false;
    for (;;) {
        pollfd p{pipeFd[0], POLLIN, 0};
        // Gives up after 30 seconds without data. The wait starts anew with each chunk, and a poll
        // error is treated the same way.
        if (poll(&p, 1, 30000) <= 0) {
            timedOut = true;
            break;
        }
        char chunk[4096];
        const ssize_t n = read(pipeFd[0], chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    if (timedOut) {
        // A child still waiting for packets would otherwise keep waitpid below from returning.
        kill(child, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Splits the stream at the length fields. One 312-byte slice takes 316 bytes, so the ten
    // packets of the staging test make 3160.
    for (size_t at = 0; at + sizeof(uint32_t) <= bytes.size();) {
        uint32_t len = 0;
        std::memcpy(&len, bytes.data() + at, sizeof len);
        at += sizeof len;
        out.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + len));
        at += len;
    }
    return out;
}

// Between begin and end of a batch, packets collect in the channel's list and the write counter
// stays 0. Ending the batch writes them and empties the list.
TEST_F(SwhvRelayTest, StagedPacketsGoOutInOneBulkWriteToAReaderProcess)
{
    Dest(4, 0, 2);
    SWHV_BUFFER_INFO_S *list = SwhvGetSwhvBufferInfoByChanNo(4);
    std::vector<Bytes> sent;
    for (uint16_t i = 0; i < 10; ++i) {
        sent.push_back(H264Slice(static_cast<uint16_t>(500 + i), static_cast<uint8_t>(i)));
    }
    // The reader's result is compared as a whole, so lost, repeated, altered or reordered packets
    // all fail the test.
    const std::vector<Bytes> read = ReadInChild(queue_[4], sent.size(), [&] {
        SwhvSendBatchBegin();
        for (const Bytes &p : sent) {
            EXPECT_EQ(SWHV_SendRTPPacketToRtp(4, p.data(), static_cast<int>(p.size())), 0u);
        }
        EXPECT_EQ(list->udwCount, sent.size());
        EXPECT_EQ(Snap(4).udwWriteCnt, 0u);  // held until the batch ends
        SwhvSendBatchEnd();
        EXPECT_EQ(list->udwCount, 0u);
    });
    EXPECT_EQ(read, sent);
    EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(4)->udwRtpPktNum, 10u);
}

TEST_F(SwhvRelayTest, FullStagingListFreesThePacketAndOversizeIsRefused)
{
    // Eight buffers more than the list holds, so the list fills up before the queue runs out and
    // the refusal below can only come from the list.
    Dest(5, 0, 2, kAllOnes, 0, kSwhvStagingCap + 8u);
    SWHV_BUFFER_INFO_S *list = SwhvGetSwhvBufferInfoByChanNo(5);
    // Noted beforehand, because the test checks the rise by one and does not assume that the
    // counter starts at 0.
    const uint32_t overflows = SwhvStagingOverflows();
    SwhvSendBatchBegin();
    for (uint32_t i = 0; i < kSwhvStagingCap; ++i) {
        const Bytes p = H264Slice(static_cast<uint16_t>(i), 1);
        ASSERT_EQ(SWHV_SendRTPPacketToRtp(5, p.data(), static_cast<int>(p.size())), 0u) << i;
    }
    const Bytes extra = H264Slice(999, 2);
    EXPECT_EQ(SWHV_SendRTPPacketToRtp(5, extra.data(), static_cast<int>(extra.size())), 1u);
    EXPECT_EQ(SwhvStagingOverflows(), overflows + 1u);
    EXPECT_EQ(list->udwCount, kSwhvStagingCap);
    SwhvSendBatchEnd();
    EXPECT_EQ(Drain(5).size(), kSwhvStagingCap);
    const VyraVideoSwhvQue q = Snap(5);
    // The refused packet had already been given a queue buffer. That makes one allocation more
    // than the list holds, and the one free is that buffer going back.
    EXPECT_EQ(q.udwAllocCnt, kSwhvStagingCap + 1u);
    EXPECT_EQ(q.udwFreeCnt, 1u);

    // What a destroyed channel left staged is freed, nothing written.
    SwhvSendBatchBegin();
    for (uint16_t i = 0; i < 3; ++i) {
        const Bytes p = H264Slice(static_cast<uint16_t>(700 + i), 3);
        ASSERT_EQ(SWHV_SendRTPPacketToRtp(5, p.data(), static_cast<int>(p.size())), 0u);
    }
    // 105 is the stream number of channel 5. The call runs while the batch is still open, so the
    // three packets are still staged.
    VyraVideoSwhvDoubleCheckBuffer(105, list);
    EXPECT_TRUE(Lines().Contains("channel has been destroyed, but some buffer is leak, force writing!!"));
    EXPECT_EQ(list->udwCount, 0u);
    SwhvSendBatchEnd();
    EXPECT_TRUE(Drain(5).empty());
    // One free from the refused packet plus three from the staged ones.
    EXPECT_EQ(Snap(5).udwFreeCnt, 4u);

    // Longer than the queue buffer or than any packet buffer: refused, never cut.
    Source(0, 2, 0);
    // The length field of a newly allocated buffer holds its capacity. Asking for it here keeps
    // the test independent of the size class.
    QueueBuffer *probe = OsShmAdvancedMemAllocBuffer(queue_[5], 0u);
    ASSERT_NE(probe, nullptr);
    const uint32_t capacity = probe->len;
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(probe), 0);
    const Bytes big(capacity + 1u, 0x80);
    Lines().Clear();
    EXPECT_EQ(SWHV_SendRTPPacketToRtp(5, big.data(), static_cast<int>(capacity + 1u)), 1u);
    EXPECT_TRUE(Lines().Contains("fatal error, GetEmptyVideoRtppack empty buf too small, emptybufLth: " +
                                 std::to_string(capacity) + ", dataLth: " + std::to_string(capacity + 1u)));
    EXPECT_EQ(SWHV_SendRTPPacketToRMSite(0, big.data(), 2049, 0, -1), 1u);
    EXPECT_TRUE(Lines().Contains("sdwLength(2049) is too long!"));
    EXPECT_TRUE(Drain(5).empty());
    // Null data and a negative length are refused with 1 as well, without a packet being queued.
    EXPECT_EQ(SWHV_SendRTPPacketToRtp(5, nullptr, 10), 1u);
    EXPECT_EQ(SWHV_SendRTPPacketToRtp(5, big.data(), -1), 1u);
    EXPECT_TRUE(Lines().Contains("length < 0!"));
}

// The callback takes over the buffer whether it delivers the packet or rejects the arguments. The
// test therefore never returns one itself and checks the pool level after each row.
TEST_F(SwhvRelayTest, DecoderOutputCallbackGivesTheBufferBackInEveryCase)
{
    Dest(6, 0, 2);
    struct Row {
        int fecChan;
        int length;
        uint32_t rc;
        size_t written;
    };
    const Bytes p = H264Slice(40, 4);
    const Row rows[] = {
        {static_cast<int>(kSwhvFecChanBase + 57 + 6), static_cast<int>(p.size()), 0, 1},
        {static_cast<int>(kSwhvFecChanBase + 57 + 6), -1, 1, 0},
        {static_cast<int>(kSwhvFecChanBase + 5), static_cast<int>(p.size()), 1, 0},  // below 57
        {static_cast<int>(kSwhvFecChanBase + 57 + 57), static_cast<int>(p.size()), 1, 0},
    };
    for (const Row &r : rows) {
        int size = 0;
        auto *buf = static_cast<uint8_t *>(SWHV_SWHGetEmptyBufForSECD(0, &size));
        ASSERT_NE(buf, nullptr);
        std::memcpy(buf, p.data(), p.size());
        EXPECT_EQ(SWHV_SendFullRtpBuf4SECD(r.fecChan, buf, r.length), r.rc) << r.fecChan;
        EXPECT_EQ(Drain(6).size(), r.written) << r.fecChan;
        EXPECT_EQ(FreeCount(SwhGetSecBufPoolHandle()), secFree_) << r.fecChan;
    }
    EXPECT_TRUE(Lines().Contains("is bigger than m_udwMaxSwhvChanNum[57]."));
}

// ---- Conversion channels ----------------------------------------------------------------------

struct FakeConv {
    // Has to stay the first field: the switch stores its table pointer at the start of the handle,
    // and the test reads it back from there.
    const H263PLUSVSH263_FXNS *fxns;  // the switch writes it
    uint32_t chan;
    SwhvConvGetBufFxn get;
    SwhvConvSndFullFxn snd;
    // Kept from FakeInit so that FakeFree can name the same memory blocks again when the channel
    // is deleted.
    TagVidEcMemRec mem[2];
    uint32_t processed;
};
// Kept outside the object so that a test can raise the second size and push the total over the
// switch's limit. It must be set back afterwards.
uint32_t g_fakeSizes[2] = {sizeof(FakeConv), 100000};
int32_t FakeCount()
{
    // Must match the two records that FakeAlloc fills and the size of FakeConv::mem.
    return 2;
}
int32_t FakeAlloc(const H263PLUSVSH263_PARAMS *, TagVidEcMemRec *tab)
{
    for (int i = 0; i < 2; ++i) {
        tab[i].udwSize = g_fakeSizes[i];
        tab[i].udwAlign = 16;
    }
    return 0;
}
int32_t FakeInit(void *handle, const H263PLUSVSH263_PARAMS *params, TagVidEcMemRec *tab)
{
    auto *f = static_cast<FakeConv *>(handle);
    f->chan = params->udwChanlNO;
    std::memcpy(f->mem, tab, sizeof f->mem);
    // The two callbacks are not set here. They arrive through FakeSetBuf, which has to be called
    // before FakeProcess.
    f->processed = 0;
    return 0;
}
int32_t FakeFree(void *handle, TagVidEcMemRec *tab)
{
    std::memcpy(tab, static_cast<FakeConv *>(handle)->mem, sizeof(FakeConv::mem));
    return 0;
}
int32_t FakeControl(void *, uint32_t cmd, void *record)
{
    // Only the configuration query is answered, and other commands return 1.
    if (cmd != SWHV_CONV_GET_CONFIG) {
        return 1;
    }
    // Word 9, the tenth, tells the switch which kind the output is. With 1 the converted packets
    // go to H.263+ destinations only.
    static_cast<uint32_t *>(record)[9] = 1;
    return 0;
}
// "Converts" by re-marking the payload type, into a buffer of its own.
int32_t FakeProcess(void *handle, uint8_t *rtp, int32_t length)
{
    auto *f = static_cast<FakeConv *>(handle);
    void *out = nullptr;
    int size = 0;
    // Without an output buffer, or with one shorter than the packet, nothing is sent and the
    // caller gets 1.
    if (f->get(f->chan, &out, &size) != 0 || size < length) {
        return 1;
    }
    std::memcpy(out, rtp, static_cast<size_t>(length));
    // Byte 1 holds the marker bit and the payload type. 101 replaces both, so a converted packet
    // is easy to tell from the original type 34.
    static_cast<uint8_t *>(out)[1] = 101;
    ++f->processed;
    // The filled buffer passes to the switch here, and its result becomes the result of the
    // conversion.
    return f->snd(static_cast<int>(f->chan), out, length);
}
int32_t FakeSetBuf(void *handle, SwhvConvGetBufFxn get, SwhvConvSndFullFxn snd)
{
    auto *f = static_cast<FakeConv *>(handle);
    f->get = get;
    f->snd = snd;
    return 0;
}
// Entries are matched by position, so their order must follow the declaration of the table. The
// last entry is left null.
const H263PLUSVSH263_FXNS kFake = {FakeCount, FakeAlloc, FakeInit, FakeFree, FakeControl, FakeProcess, FakeSetBuf,
                                   nullptr};

H263PLUSVSH263_PARAMS ConvParams(uint32_t chan)
{
    H263PLUSVSH263_PARAMS p{};
    p.udwChanlNO = chan;
    p.udwOne = 1;
    p.udwMaxPktLen = 1200;
    p.pfnTrace = SWHV_TRACEH263PlusVsH263CBB;
    return p;
}

// SetUp clears the function table, so creation fails at the first missing entry and returns null.
TEST_F(SwhvRelayTest, ConversionWithTheTableLeftEmpty)
{
    H263PLUSVSH263_PARAMS p = ConvParams(3);
    EXPECT_EQ(SWHV_InitH263PlusVsH263Handle(&p, nullptr), nullptr);
    EXPECT_TRUE(Lines().Contains("pH263PlusVsH263Fxns->fH263PlusVsH263GetAllocNum is NULL!"));
    EXPECT_TRUE(Lines().Contains("create handle error CreateOneH263PlusVsH263Channl is NULL."));
    // The route asks through the same point and goes on without conversion.
    EXPECT_EQ(SWHV_ProcInitH263PlusVsH263Handle(3, 0, 0, 1, 0), nullptr);
    // The address of a plain int is enough, because a handle that already exists is returned as it
    // is and is not looked into.
    int existing = 0;
    EXPECT_EQ(SWHV_InitH263PlusVsH263Handle(&p, &existing), &existing);
    EXPECT_TRUE(Lines().Contains("create handle error pH263PlusVsH263Handle is already init!"));
    // Neither the failed attempts nor the existing handle used up a conversion buffer.
    EXPECT_EQ(FreeCount(SwhGetH263PlusVsH263BufPoolHandle()), SWHV_H263_CONV_BUF_NUM);
}

TEST_F(SwhvRelayTest, RegisteredConversionObjectConvertsAndFansOut)
{
    *SWHV_GetH263plusVsH263IntfcFxns() = kFake;
    const SwhvHandle pool = SwhGetH263PlusVsH263BufPoolHandle();
    H263PLUSVSH263_PARAMS p0 = ConvParams(0);
    void *h0 = SWHV_InitH263PlusVsH263Handle(&p0, nullptr);
    ASSERT_NE(h0, nullptr);
    EXPECT_EQ(*static_cast<const H263PLUSVSH263_FXNS **>(h0), SWHV_GetH263plusVsH263IntfcFxns());
    H263PLUSVSH263_PARAMS p8 = ConvParams(8);
    void *h8 = SWHV_InitH263PlusVsH263Handle(&p8, nullptr);
    ASSERT_NE(h8, nullptr);
    // Each channel takes one pool buffer and two use them all, so the third creation below has to
    // fail.
    EXPECT_EQ(FreeCount(pool), 0u);
    Lines().Clear();
    EXPECT_EQ(SWHV_InitH263PlusVsH263Handle(&p8, nullptr), nullptr);
    EXPECT_TRUE(Lines().Contains("get 263PlusVsH263 buffer fail."));
    EXPECT_EQ(SWHV_DeleteOneH263PlusVsH263Channl(h8), 0u);
    EXPECT_TRUE(Lines().Contains("Del Chan successfully!"));
    EXPECT_EQ(FreeCount(pool), 1u);
    // Makes the two sizes add up to exactly 270000, the total named in the expected message.
    g_fakeSizes[1] = 270000u - g_fakeSizes[0];
    Lines().Clear();
    EXPECT_EQ(SWHV_InitH263PlusVsH263Handle(&p8, nullptr), nullptr);
    EXPECT_TRUE(Lines().Contains("udwTotalLen(270000) is too Large."));
    g_fakeSizes[1] = 100000u;
    // The creation refused for its size gave its buffer back, as the one free buffer is still
    // there.
    EXPECT_EQ(FreeCount(pool), 1u);

    // A plain H.263 source with its conversion channel; one destination of each kind.
    SWHV_CHAN_INFO_S *src = Source(0, 1, 0, 0);
    src->udwStmType = 1;
    // Converted output comes back under channel 0, the number h0 was created with, and is fanned
    // out from this source.
    src->pstH263PlusVsH263SndHandle = h0;
    Dest(1, 0, 1, 1);  // H.263+
    Dest(2, 0, 1, 0);  // plain H.263
    const Bytes pkt = H263Packet(77, 0x5A);
    Bytes converted = pkt;
    converted[1] = 101;
    ASSERT_EQ(SWHV_SendFullRTPBufToH263PlusVsH263(0, pkt.data(), static_cast<int>(pkt.size())), 0u);
    EXPECT_EQ(Drain(1), std::vector<Bytes>{converted});  // the tenth word's flag: H.263+
    // This call sends only the converted packet, so the plain H.263 destination gets nothing. The
    // restore output below serves both kinds.
    EXPECT_TRUE(Drain(2).empty());
    EXPECT_EQ(static_cast<FakeConv *>(h0)->processed, 1u);

    // A packet of the channel's restore output: converted for the one side, as it is for the other.
    int size = 0;
    auto *buf = static_cast<uint8_t *>(SWHV_SWHGetEmptyBufForSECD(0, &size));
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, pkt.data(), pkt.size());
    // The buffer from the FEC pool is handed over with this call. The pool check in TearDown would
    // show it if it did not come back.
    EXPECT_EQ(SWHV_SendFullRtpBufNoSECCap(0, buf, static_cast<int>(pkt.size())), 0u);
    EXPECT_EQ(Drain(1), std::vector<Bytes>{converted});
    EXPECT_EQ(Drain(2), std::vector<Bytes>{pkt});

    Lines().Clear();
    EXPECT_EQ(SWHV_SendFullRTPBufToH263PlusVsH263(0, pkt.data(), 2049), 1u);
    // Channel 40 has no conversion handle, so the call is refused. Either of the two messages
    // below is accepted as the reason.
    EXPECT_EQ(SWHV_SendFullRTPBufToH263PlusVsH263(40, pkt.data(), 10), 1u);
    EXPECT_TRUE(Lines().Contains("1-pstSrcSwhvChan[40] is NULL.") || Lines().Contains("pstH263PlusVsH263SndHandle NULL err !"));
    // Deleted while the function table is still filled, as TearDown clears it. The pool must then
    // be full again.
    EXPECT_EQ(SWHV_DeleteOneH263PlusVsH263Channl(h0), 0u);
    src->pstH263PlusVsH263SndHandle = nullptr;
    EXPECT_EQ(FreeCount(pool), SWHV_H263_CONV_BUF_NUM);
}

}  // namespace
}  // namespace swhv_relay_test
