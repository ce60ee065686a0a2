// The packet switch task AUDSWH on the real bus with its own thread: the decode path and the
// engine manager are recording tasks, the engine API's read side is the engine's own cache, the
// events come through the engine's event callback. The send path and its aggregation run as
// tables against a recording callback.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audio_swh.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "iae_stream_data.h"
#include "iae_stream_impl.h"
#include "vyra_test_bus_task.h"

// The encoder sites' stream head type is the real site record's field, written here directly
// (the switch reads it through the encoder sites' getter).
namespace {
// Head type 1 is the value that lifts the send path's room check for packets passed on as they
// are. The relaxed store pairs with a field that other threads may load, and no other data is
// published through it.
void SetHeadType(uint32_t site, uint32_t type)
{
    __atomic_store_n(&AudEncGetSiteInfo(site)->headType, type, __ATOMIC_RELAXED);
}
// The head types live in process-wide site records, so a type 1 left by one test would change the
// room check of the next. Both fixtures call this in SetUp.
void ClearHeadTypes()
{
    for (uint32_t site = 0; site < AUD_SWH_CHANNEL_NUM; ++site) {
        SetHeadType(site, 0u);
    }
}
}  // namespace

namespace audtest {
namespace {

// An engine event copied out of the callback. The payload is held as its own bytes, so a test can
// compare it after the callback has returned.
struct Event {
    uint32_t type, sub, channel, port, length;
    std::vector<uint8_t> data;
};

// Guards g_events, which the callback fills while the test thread waits on it and empties it.
std::mutex g_evMu;
std::condition_variable g_evCv;
std::vector<Event> g_events;

void OnEvent(const IAEEvent *ev, void *)
{
    // The initialisers follow the member order of Event: arg1 lands in channel and arg2 in port.
    // Swapping members there would silently swap what the tests compare.
    Event e{ev->type, ev->subType, ev->arg1, ev->arg2, ev->dataLen, {}};
    // Without a payload the data stays empty while length still holds what the event claimed.
    if (ev->data != nullptr) {
        const auto *p = static_cast<const uint8_t *>(ev->data);
        e.data.assign(p, p + ev->dataLen);
    }
    std::lock_guard<std::mutex> lock(g_evMu);
    g_events.push_back(std::move(e));
    g_evCv.notify_all();
}

// Waits up to ten seconds for at least n events and leaves them in the list. Events left from an
// earlier step count too, so a caller that waits for a new one has to empty the list first.
bool WaitEvents(size_t n)
{
    std::unique_lock<std::mutex> lock(g_evMu);
    return g_evCv.wait_for(lock, std::chrono::seconds(10), [n] { return g_events.size() >= n; });
}

// Hands over the gathered events and leaves the list empty. Tests also call it just to discard
// what came before.
std::vector<Event> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    std::vector<Event> out;
    out.swap(g_events);
    return out;
}

// Reads a word in host byte order. The copy avoids an unaligned access, and the caller must make
// sure that four bytes exist at the offset.
uint32_t Word(const std::vector<uint8_t> &d, size_t at)
{
    uint32_t w = 0;
    std::memcpy(&w, d.data() + at, 4);
    return w;
}

// Runs one call on a bus task of the service's (synchronous requests are made from bus tasks).
std::mutex g_runMu;
std::condition_variable g_runCv;
// The call to run and the flag that it has finished are both guarded by g_runMu. There is one
// slot, so one call is in flight at a time.
std::function<void()> g_run;
bool g_ran = false;

// Runs on the AUDDBG task's side of the bus. The message is a mere wake-up: its content is not
// looked at, the work comes from g_run.
int RunHandler(TagMsgBlock *)
{
    std::function<void()> call;
    {
        // The function is copied out and called without the lock, so a long synchronous request
        // does not hold g_runMu while it waits for its reply.
        std::lock_guard<std::mutex> lock(g_runMu);
        call = g_run;
    }
    if (call) {
        call();
    }
    std::lock_guard<std::mutex> lock(g_runMu);
    // Set under the lock, so the waiter either sees the flag when it checks or is already waiting
    // when the notice comes.
    g_ran = true;
    g_runCv.notify_all();
    return 0;
}

// Posts a wake-up to AUDDBG and blocks until RunHandler has finished the call. False means that
// the message could not be sent or that 30 seconds passed, so a caller must not use the call's
// results then.
bool RunOnTask(const std::function<void()> &call)
{
    {
        std::lock_guard<std::mutex> lock(g_runMu);
        g_run = call;
        // Cleared before the message goes out. A flag still true from the previous call would end
        // the wait below at once, before this call had run.
        g_ran = false;
    }
    TagMsgBlock go = {};
    AudSerMsg m = {TASKIDX_AUDDBG, 1, 0, 0, 0, 0u};
    AudSerPlaceMsg(&m, &go, AUD_MSG_TYPE_POSTED, false);
    (void)AudSerCopyName(go.recvProcName, AUD_SER_PROC_NAME);
    (void)AudSerCopyName(go.recvTaskName, "AUDDBG");
    (void)AudSerCopyName(go.sendTaskName, "AUDDBG");
    if (OsMsgAsynSend(&go) != OS_MSG_OK) {
        return false;
    }
    std::unique_lock<std::mutex> lock(g_runMu);
    // The predicate also covers a call that finished before the wait began, when the notice has
    // already gone by.
    return g_runCv.wait_for(lock, std::chrono::seconds(30), [] { return g_ran; });
}

// Runs the real AUDSWH handler and thread between two recording tasks: ctrl_ stands at the decode
// path's end and mctrl_ at the engine manager's. Stream records, site records and counters belong
// to the process, so tests either reset them or compare differences.
class SwhTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        // Drops events left by an earlier test before the callback is subscribed, so counts start
        // at zero.
        TakeEvents();
        (void)IAESubscribe(OnEvent, nullptr);
        ClearHeadTypes();
        // The receivers are registered and running before the switch starts, so nothing it
        // forwards finds its destination absent.
        for (RecordingTask *t : {&ctrl_, &mctrl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // LogHas searches what was captured since this point; without it a line from an earlier
        // test could satisfy a check.
        ClearLog();
        ASSERT_EQ(OsMsgRegTask("AUDSWH", 1024, AudSwhMsgHandler), 0u);
        task_ = std::thread([] { (void)AudSwhTaskEntry(nullptr); });
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDSWH");
        // The unregistering just before is the one signal here that ends the task's loop, so the
        // join has to come after it. The stream records below are reset once the thread can no
        // longer touch them.
        task_.join();
        (void)IAESubscribe(nullptr, nullptr);
        // Undoes OpenSend and the stop requests for every stream. A record left in use or closed
        // would carry over into the next test.
        for (uint32_t d = 0; d < IAE_STREAM_DIRECT_NUM; ++d) {
            for (uint32_t t = 0; t < IAE_STREAM_TYPE_NUM; ++t) {
                for (uint32_t c = 0; c < IAE_STREAM_CHANNEL_NUM; ++c) {
                    IAEStreamRecord(d, t, c)->inUse.store(0u);
                    IAEStreamRecord(d, t, c)->closed.store(0u);
                }
            }
        }
        IAERtcpCacheClear();
        (void)AudsUnInitSysQue();
    }
    // Sends a message with data: the first parameter is the address, the second the byte count.
    // Tests refill the same buffer right after a call, so they rely on the transfer having taken
    // the bytes before it returns.
    static uint32_t ToSwh(uint32_t src, uint16_t id, const void *data, uint32_t length, uint16_t sub = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.uwSubMsgID = sub;
        m.sdwParam1 = reinterpret_cast<intptr_t>(data);
        m.sdwParam2 = static_cast<int32_t>(length);
        return AudsTransferMsg(src, TASKIDX_AUDSWH, &m, 1u);
    }
    // Sends a message whose two parameters are plain values; the last transfer argument 0, against
    // 1 in ToSwh, says that no data goes with it.
    static uint32_t ToSwhPlain(uint32_t src, uint16_t id, intptr_t p1, int32_t p2)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDSWH, &m, 0u);
    }
    // The outbound stream record of the engine API, open for reading.
    static void OpenSend(uint32_t type, uint32_t channel)
    {
        IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, type, channel);
        s->attr.channel = channel;
        s->streamIndex = channel;
        s->inUse.store(1u);
        s->closed.store(0u);
        // Gives the switch's own record its capacity. On a fresh record of zero bytes the capacity
        // is 0, and a packet of 172 bytes would be refused because 0 + 172 > 0.
        ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_SND, type, channel), 0u);
    }
    // A report whose head names the port and channel; the rest a pattern.
    static std::vector<uint8_t> Report(uint32_t size, uint32_t port, uint32_t channel)
    {
        // Byte i is i * 7 + 1 modulo 256, so byte 12 is 85. The three head words then replace
        // bytes 0 to 11, which means size must be at least 12.
        std::vector<uint8_t> r(size);
        for (uint32_t i = 0; i < size; ++i) {
            r[i] = static_cast<uint8_t>(i * 7u + 1u);
        }
        const uint32_t head[3] = {0u, port, channel};
        std::memcpy(r.data(), head, sizeof(head));
        return r;
    }
    // The messages the decode path got until one with the marker site arrived.
    std::vector<Received> CtrlUntil(uint32_t markerSite)
    {
        // Gathers batches until the marker is seen and returns it as the last element, so a test
        // that expects three messages checks for four. Messages behind the marker in the same
        // batch are dropped. If nothing comes, the failure is recorded and the part gathered so
        // far is returned.
        std::vector<Received> all;
        for (;;) {
            if (!ctrl_.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return all;
            }
            for (Received &r : ctrl_.Take()) {
                // Decided before the message is moved into the result, since its data is gone from
                // r afterwards. The size test comes first because Word reads four bytes without
                // checking.
                const bool marker = r.msg.uwMsgID == AUD_MSG_RTP_DATA && r.data.size() >= 8 &&
                                    Word(r.data, 0) == markerSite;
                all.push_back(std::move(r));
                if (marker) {
                    return all;
                }
            }
        }
    }
    // A marker sent through the switch behind everything sent before.
    void SendMarker(uint32_t site)
    {
        // A minimal packet of 12 bytes, the first 0x80 and the rest zero. Initialising the record
        // wipes its counters, so the marker's site must differ from the site under test.
        const uint8_t pkt[12] = {0x80, 0x00};
        ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, site), 0u);
        ASSERT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, site, pkt, sizeof(pkt),
                                   AusSwhRecvDecoderPkt, 0u),
                  0u);
    }

    vyra::test::BusTask runner_{"AUDDBG", 64, RunHandler};
    RecordingTask ctrl_{"AUDCTRL", 4096};
    RecordingTask mctrl_{"AUDMCTRL", 4096};
    // Has to be joined before the fixture goes away: destroying a joinable std::thread ends the
    // process.
    std::thread task_;
};

// The callback accepts 1 to 4088 bytes, the room for a packet in AudSwhRtpData. Sizes 0 and 4089
// still pass the send path's own check against 4096, so the call returns 0 and the refusal shows
// in sendFailed.
TEST_F(SwhTask, ReceivedRtpReachesTheDecodePathWithinItsSizes)
{
    struct Case {
        uint32_t bytes;
        bool delivered;
    };
    const Case cases[] = {{0, false}, {1, true}, {12, true}, {4088, true}, {4089, false}};
    const uint32_t site = 5;
    ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, site), 0u);
    const AudSwhStreamStatus *st = AudSwhGetStreamStatus(AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, site);
    std::vector<uint8_t> pkt(4089);
    for (size_t i = 0; i < pkt.size(); ++i) {
        pkt[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    uint32_t failed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, site, pkt.data(), c.bytes,
                                   AusSwhRecvDecoderPkt, 0u),
                  0u);
        if (!c.delivered) {
            ++failed;
            EXPECT_TRUE(LogHas("Audm", "[AUDSWH]Invalid Rtp Pkt, Size[" + std::to_string(c.bytes) + "]"));
        }
        // Can be read straight away, because the callback runs inside AudSwhSendStream on this
        // thread.
        EXPECT_EQ(st->sendFailed, failed);
    }
    // More than the record holds never reaches the callback.
    EXPECT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, site, pkt.data(), 5000, AusSwhRecvDecoderPkt, 0u),
              AUD_SWH_ERR_NO_ROOM);
    // The refused sizes send nothing, so their absence can be proven just by something arriving
    // behind them.
    SendMarker(39);
    const std::vector<Received> got = CtrlUntil(39);
    // Three delivered packets and the marker. Had size 0, 4089 or 5000 slipped through, the count
    // would be higher.
    ASSERT_EQ(got.size(), 4u);
    const uint32_t sizes[] = {1, 12, 4088};
    for (size_t i = 0; i < 3; ++i) {
        const Received &r = got[i];
        EXPECT_EQ(r.parse, 0u);
        EXPECT_EQ(r.msg.uwMsgID, AUD_MSG_RTP_DATA);
        EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        // The record is the site word, the length word and the packet, hence 8 bytes more than the
        // packet: 20 for the one of 12.
        ASSERT_EQ(r.data.size(), sizes[i] + 8u);
        EXPECT_EQ(Word(r.data, 0), site);
        EXPECT_EQ(Word(r.data, 4), sizes[i]);
        EXPECT_EQ(0, std::memcmp(r.data.data() + 8, pkt.data(), sizes[i]));
    }
}

// Each row sends one report and checks whether an event comes of it. Rows vary the source task,
// the message id, the size and the channel, so a refusal can be traced to one of them.
TEST_F(SwhTask, ReportsBecomeEventsForSites1To39)
{
    struct Case {
        uint32_t src;
        uint16_t id;
        uint32_t size;
        uint32_t channel;
        uint16_t sub;  // high byte: bytes to take off the length
        uint32_t extra;
        int event;     // -1: dropped
    };
    // Both ends of the channel range appear, 1 and 39 accepted, 0 and 40 dropped, and sizes one
    // byte short are dropped. Statistics reports pass with channel 0, since they belong to no
    // site.
    const Case cases[] = {
        {TASKIDX_AUDAM, 29, 104, 1, 0, 0, 5},
        {TASKIDX_MSC, 31, 104, 39, 0, 0, 5},
        {TASKIDX_MCMSG, 29, 104, 0, 0, 0, -1},
        {TASKIDX_AUDAM, 29, 104, 40, 0, 0, -1},
        {TASKIDX_AUDAM, 29, 103, 3, 0, 0, -1},
        {TASKIDX_AUDAM, 29, 104, 4, 0x0400, 4, 5}, // 108 bytes of which 4 are not data
        {TASKIDX_AUDDEC, 28, 304, 7, 0, 0, 6},
        {TASKIDX_AUDDEC, 30, 304, 39, 0, 0, 6},
        {TASKIDX_AUDDEC, 30, 304, 0, 0, 0, -1},
        {TASKIDX_AUDDEC, 29, 104, 2, 0, 0, -1},
        {TASKIDX_AUDAM, 28, 304, 2, 0, 0, -1},
        {TASKIDX_MCMSG, 778, 32, 0, 0, 0, 16},
        {TASKIDX_AUDAM, 778, 31, 0, 0, 0, -1},
        {TASKIDX_AUDAI, 29, 104, 9, 0, 0, -1},     // not a source of the switch
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.src) + "/" + std::to_string(c.id) + "/" + std::to_string(c.channel));
        // The port differs per channel, so a report stored or raised for the wrong site shows.
        // Channel 40 gives 0xaa000028, the value looked for in the log below.
        const uint32_t port = 0xAA000000u + c.channel;
        std::vector<uint8_t> r = Report(c.size + c.extra, port, c.channel);
        ASSERT_EQ(ToSwh(c.src, c.id, r.data(), static_cast<uint32_t>(r.size()), c.sub), 0u);
        // A statistics report behind it tells when the switch has handled it.
        std::vector<uint8_t> marker = Report(32, 0, 0);
        ASSERT_EQ(ToSwh(TASKIDX_AUDAM, 778, marker.data(), 32), 0u);
        // The report's event, if it gets one, plus that of the marker.
        const size_t want = c.event >= 0 ? 2u : 1u;
        ASSERT_TRUE(WaitEvents(want));
        const std::vector<Event> ev = TakeEvents();
        // An exact count is what proves a drop: the marker's event is out, so an event of the
        // report before it would be in the list as well.
        ASSERT_EQ(ev.size(), want);
        if (c.event >= 0) {
            EXPECT_EQ(ev[0].type, static_cast<uint32_t>(c.event));
            EXPECT_EQ(ev[0].sub, 0u);
            // A statistics event carries 0 for both channel and port even though this report's
            // head names port 0xAA000000.
            const bool stat = c.event == 16;
            EXPECT_EQ(ev[0].channel, stat ? 0u : c.channel);
            EXPECT_EQ(ev[0].port, stat ? 0u : port);
            EXPECT_EQ(ev[0].length, c.size);
            // Compares just the c.size bytes that count. In the row with sub 0x0400 the message
            // has 108 bytes, the high byte 4 is taken off, and the event must hold 104.
            EXPECT_EQ(ev[0].data, std::vector<uint8_t>(r.begin(), r.begin() + c.size));
            if (c.event == 5) {
                EXPECT_EQ(0, std::memcmp(AudSwhGetEncSiteReport(c.channel), r.data(), c.size));
            } else if (c.event == 6) {
                EXPECT_EQ(0, std::memcmp(AudSwhGetDecSiteReport(c.channel), r.data(), c.size));
            }
        }
        EXPECT_EQ(ev.back().type, AUD_SWH_EVENT_STATISTICS);
    }
    EXPECT_TRUE(LogHas("Audm", "[AUDSWH]invalid report info msg, channel[40], portId[0xaa000028]"));
    EXPECT_TRUE(LogHas("Audm", "[AUDSWH]Check pointer Failed ! pstStatReport is NULL ~!"));
    EXPECT_TRUE(LogHas("Audm", "[AUDSWH]AudSwhTsk rcv invalid msg[29]"));
    EXPECT_TRUE(LogHas("Audm", "rcv invalid msg. udwTaskID(4) uwMsgID(29)."));
    EXPECT_EQ(AudSwhGetEncSiteReport(0), nullptr);
    EXPECT_EQ(AudSwhGetDecSiteReport(40), nullptr);
}

// Sends RTP and RTCP for site 3 and for site 0 through the task, then looks at both ends: site 3
// must turn up in the engine API's cache, site 0 at the two recording tasks.
TEST_F(SwhTask, OutboundPacketsReachTheReadSideAndChannel0LoopsBack)
{
    OpenSend(IAE_STREAM_RTP, 3);
    OpenSend(IAE_STREAM_RTCP, 3);
    // Channel 0 is opened for reading too. Its cache being empty at the end then results from the
    // loop back and not from a stream that was closed anyway.
    OpenSend(IAE_STREAM_RTP, 0);
    OpenSend(IAE_STREAM_RTCP, 0);
    AudSwhPktBuffer buf = {};
    // Transfers the whole AudSwhPktBuffer whatever the packet's size; buf.length tells the switch
    // how much of it is the packet. Each packet has its own fill byte, so a mix-up between them is
    // visible.
    auto Send = [&buf](uint16_t id, uint32_t site, uint32_t length, uint8_t fill) {
        buf.site = site;
        buf.length = length;
        std::memset(buf.packet, fill, sizeof(buf.packet));
        buf.packet[0] = 0x80;
        return ToSwh(TASKIDX_AUDAM, id, &buf, sizeof(buf));
    };
    // The counter runs on through the whole process, so the test compares a difference.
    const uint32_t before = AudSwhGetEncStreamCount();
    ASSERT_EQ(Send(AUDS_MSG_ENC_STREAM, 3, 172, 0x11), 0u);
    ASSERT_EQ(Send(AUDS_MSG_RTCP_STREAM, 3, 52, 0x22), 0u);
    ASSERT_EQ(Send(AUDS_MSG_ENC_STREAM, 0, 60, 0x33), 0u);
    ASSERT_EQ(Send(AUDS_MSG_RTCP_STREAM, 0, 28, 0x44), 0u);
    ASSERT_EQ(Send(AUDS_MSG_ENC_STREAM, 3, AUD_SWH_PKT_MAX + 1, 0x55), 0u); // longer than its buffer
    // Channel 0's RTP arrives at the decode path as site 0; its RTCP at the engine manager.
    ASSERT_TRUE(ctrl_.WaitCount(1));
    std::vector<Received> dec = ctrl_.Take();
    ASSERT_EQ(dec.size(), 1u);
    EXPECT_EQ(dec[0].msg.uwMsgID, AUD_MSG_RTP_DATA);
    ASSERT_EQ(dec[0].data.size(), 68u);
    EXPECT_EQ(Word(dec[0].data, 0), 0u);
    EXPECT_EQ(Word(dec[0].data, 4), 60u);
    // Byte 8 is the packet's first byte, set to 0x80, so byte 9 is the first that shows the fill.
    EXPECT_EQ(dec[0].data[9], 0x33);
    ASSERT_TRUE(mctrl_.WaitCount(1));
    std::vector<Received> rtcp = mctrl_.Take();
    ASSERT_EQ(rtcp.size(), 1u);
    EXPECT_EQ(rtcp[0].msg.uwMsgID, AUD_MSG_RTCP_STREAM);
    EXPECT_EQ(rtcp[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
    ASSERT_EQ(rtcp[0].data.size(), 36u);
    EXPECT_EQ(Word(rtcp[0].data, 4), 28u);
    // A statistics report behind them: once its event arrived, the oversized buffer was handled.
    std::vector<uint8_t> marker = Report(32, 0, 0);
    ASSERT_EQ(ToSwh(TASKIDX_AUDAM, 778, marker.data(), 32), 0u);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_TRUE(LogHas("Audm", "invalid packet length[2001] of channel[3]"));
    // The two accepted RTP messages, for sites 3 and 0. The RTCP messages and the oversized buffer
    // are not counted.
    EXPECT_EQ(AudSwhGetEncStreamCount() - before, 2u);

    std::vector<uint8_t> out(4096);
    EXPECT_EQ(IAEReadFromCache(IAE_STREAM_RTP, 3, out.data(), 4096), 172);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[171], 0x11);
    // One read takes one packet. The second finding nothing also shows that the packet of 2001
    // bytes was not cached.
    EXPECT_EQ(IAEReadFromCache(IAE_STREAM_RTP, 3, out.data(), 4096), -1);
    EXPECT_EQ(IAEReadFromCache(IAE_STREAM_RTCP, 3, out.data(), 4096), 52);
    EXPECT_EQ(out[51], 0x22);
    // Channel 0 never reached the read side.
    EXPECT_EQ(IAEReadFromCache(IAE_STREAM_RTP, 0, out.data(), 4096), -1);
    EXPECT_EQ(IAEReadFromCache(IAE_STREAM_RTCP, 0, out.data(), 4096), -1);
    const AudSwhStreamStatus *loop = AudSwhGetStreamStatus(AUD_SWH_DIRECT_SND, AUD_SWH_TYPE_RTP, 0);
    EXPECT_EQ(loop->received, 2u); // the encoder's packet and its loop through the same record
    EXPECT_EQ(loop->sent, 2u);
    EXPECT_EQ(loop->fill, 0u);
}

// The reader of the encoder's out stream, as the service's out loop reads it: each notice it
// gets, it takes everything cached then.
std::atomic<uint32_t> g_readerNotices{0};
std::atomic<uint32_t> g_readerPackets{0};
// Drains the cache on every notice, so notices and packets are counted apart: four packets behind
// one notice add 1 and 4. The counters are atomic because the notice may come on another thread
// than the test's.
void ReaderNotice(const void *, uint32_t, void *)
{
    g_readerNotices.fetch_add(1u);
    std::vector<uint8_t> out(4096);
    while (IAEReadFromCache(IAE_STREAM_RTP, 3, out.data(), 4096) > 0) {
        g_readerPackets.fetch_add(1u);
    }
}

// The packets of one run of the encoder (the frames that came together) reach the out stream's
// reader with one notice, given behind the run's last packet, where each packet brought one and
// the reader woke for each; a packet outside a run is noticed at once, as before.
TEST_F(SwhTask, OneRunOfTheEncodersPacketsIsNoticedToTheReaderOnce)
{
    OpenSend(IAE_STREAM_RTP, 3);
    IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 3);
    // The field holds an untyped pointer, so the compiler does not check the signature;
    // ReaderNotice has to match what the engine calls.
    s->attr.serviceCallback = reinterpret_cast<void *>(&ReaderNotice);
    g_readerNotices.store(0u);
    g_readerPackets.store(0u);
    AudSwhPktBuffer buf = {};
    auto Send = [&buf](uint8_t fill) {
        buf.site = 3;
        buf.length = 120;
        std::memset(buf.packet, fill, sizeof(buf.packet));
        buf.packet[0] = 0x80;
        return ToSwh(TASKIDX_AUDAM, AUDS_MSG_ENC_STREAM, &buf, sizeof(buf));
    };
    // Everything the switch had before is handled once a statistics report's event is out.
    auto Handled = [] {
        std::vector<uint8_t> marker = Report(32, 0, 0);
        // Events still in the list would satisfy WaitEvents(1) at once and report the packet as
        // handled too early.
        TakeEvents();
        return ToSwh(TASKIDX_AUDAM, 778, marker.data(), 32) == 0u && WaitEvents(1);
    };
    // Three runs in a row show that the state held back is cleared between them and does not just
    // work the first time.
    for (uint32_t run = 0; run < 3; ++run) {
        AudSwhEncRunOpen();
        for (uint8_t i = 0; i < 4; ++i) {
            ASSERT_EQ(Send(static_cast<uint8_t>(0x10 + i)), 0u);
            // Waits until the switch has worked through this packet. Otherwise a missing notice
            // could just mean that the packet was still queued.
            ASSERT_TRUE(Handled());
        }
        // One notice per finished run so far: during the third run the count must still be 2.
        EXPECT_EQ(g_readerNotices.load(), run) << "run " << run << ": noticed before its end";
        AudSwhEncRunClose();
        ASSERT_TRUE(Handled());
        EXPECT_EQ(g_readerNotices.load(), run + 1u) << "run " << run;
        EXPECT_EQ(g_readerPackets.load(), 4u * (run + 1u)) << "run " << run;
        EXPECT_EQ(AudSwhEncRunsOpen(), 0u);
    }
    ASSERT_EQ(Send(0x77), 0u);
    ASSERT_TRUE(Handled());
    // Three runs gave three notices and twelve packets; the single packet outside a run adds one
    // to each, making 4 and 13.
    EXPECT_EQ(g_readerNotices.load(), 4u);
    EXPECT_EQ(g_readerPackets.load(), 13u);
    // The stream record outlives the test and TearDown resets just inUse and closed, so the
    // callback is taken out here.
    s->attr.serviceCallback = nullptr;
}

TEST_F(SwhTask, StopSendIsAnsweredWhateverTheSourceAndOutStreamStartReachesTheApi)
{
    OpenSend(IAE_STREAM_RTP, 4);
    OpenSend(IAE_STREAM_RTCP, 6);
    struct Case {
        uint32_t src;
        uint32_t type;
        uint32_t channel;
        bool stops;
    };
    // The order matters. The first two rows check that stream 4 is still open after requests from
    // other sources, and the fourth row is the one that closes it. Type 7 lies behind the last
    // type, 6.
    const Case cases[] = {
        {TASKIDX_API, IAE_STREAM_RTP, 4, false},
        {TASKIDX_AUDAM, IAE_STREAM_RTP, 4, false},
        {TASKIDX_AUDMCTRL, IAE_STREAM_RTCP, 6, true},
        {TASKIDX_AUDMCTRL, IAE_STREAM_RTP, 4, true},
        {TASKIDX_AUDMCTRL, 7, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.src) + "/" + std::to_string(c.type));
        AudSerMsg m = {};
        m.udwTaskID = c.src;
        m.uwMsgID = AUD_MSG_STOP_SEND_STREAM;
        m.sdwParam1 = static_cast<intptr_t>(c.channel);
        m.sdwParam2 = static_cast<int32_t>(c.type);
        // Both start at 1, so the expected zeros must have been written by the call.
        uint32_t ret = 1u;
        uint32_t replyLen = 1u;
        ASSERT_TRUE(RunOnTask([&] {
            TagMsgBlock *reply = nullptr;
            ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDSWH, &m, &reply, 0u);
            if (reply != nullptr) {
                replyLen = reply->dataLen;
                (void)OsMsgSynRespFree(reply);
            }
        }));
        ASSERT_EQ(ret, 0u);
        EXPECT_EQ(replyLen, 0u);
        // Type 7 has no stream record to look at; for that row the answer alone is checked.
        if (c.type < IAE_STREAM_TYPE_NUM) {
            EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, c.type, c.channel)->closed.load(), c.stops ? 1u : 0u);
        }
    }
    EXPECT_TRUE(LogHas("Audm", "OsMsgSynSendResp respRet:0x0"));
    EXPECT_TRUE(LogHas("Audm", "[AUDSWH]AudSwhTsk rcv invalid msg, msgid:[1536]"));
    // MSG_OUT_STREAM_START: the rtp stream of channel 4 sends again, then stops.
    for (int32_t flag : {1, 0}) {
        // The stream was closed by the table's fourth row, so flag 1 has to open it and flag 0 has
        // to close it again. In the other order the first step would change nothing.
        ASSERT_EQ(ToSwhPlain(TASKIDX_AUDAM, AUD_MSG_OUT_STREAM_START, 4, flag), 0u);
        std::vector<uint8_t> marker = Report(32, 0, 0);
        ASSERT_EQ(ToSwh(TASKIDX_AUDAM, 778, marker.data(), 32), 0u);
        ASSERT_TRUE(WaitEvents(1));
        // Empties the list so that the second round waits for its own marker.
        TakeEvents();
        EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 4)->closed.load(), flag != 0 ? 0u : 1u);
    }
}

TEST_F(SwhTask, ItsThreadCarriesTheTaskName)
{
    // The task has started its loop once a message came back through it.
    std::vector<uint8_t> r = Report(32, 0, 0);
    ASSERT_EQ(ToSwh(TASKIDX_AUDAM, 778, r.data(), 32), 0u);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_TRUE(LogHas("Audm", "[AUDSWH]Enter Aud Swh Ok.........................."));
    bool named = false;
    // Lists one directory per thread of this process; the comm file in it holds the thread's name.
    DIR *dir = opendir("/proc/self/task");
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        // Entries without a readable comm file, such as a thread that has just ended, fail the
        // getline and are passed over.
        if (std::getline(comm, name) && name == "AUDSWH") {
            named = true;
        }
    }
    closedir(dir);
    EXPECT_TRUE(named);
}

TEST_F(SwhTask, AForeignSenderIsRefused)
{
    std::vector<uint8_t> r = Report(32, 0, 0);
    // Built by hand because the sender's name is the point of the test; ToSwh offers no way to
    // choose it.
    TagMsgBlock h = {};
    AudSerMsg m = {TASKIDX_AUDAM, 778, 0, reinterpret_cast<intptr_t>(r.data()), 32, 0u};
    AudSerPlaceMsg(&m, &h, AUD_MSG_TYPE_POSTED, true);
    ASSERT_TRUE(AudSerCopyName(h.recvProcName, AUD_SER_PROC_NAME));
    ASSERT_TRUE(AudSerCopyName(h.recvTaskName, "AUDSWH"));
    ASSERT_TRUE(AudSerCopyName(h.sendTaskName, "ROGUE"));
    const uint32_t count = AudSwhGetMsgCount();
    // The bus itself accepts the message; the refusal happens in the switch's handler.
    ASSERT_EQ(OsMsgAsynSend(&h), OS_MSG_OK);
    // The same report from a proper sender. It arrives behind the refused one, so its event tells
    // that both were handled.
    ASSERT_EQ(ToSwh(TASKIDX_AUDAM, 778, r.data(), 32), 0u);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(TakeEvents().size(), 1u);
    // One more, not two: a refused message is turned away before it is counted.
    EXPECT_EQ(AudSwhGetMsgCount() - count, 1u);
    EXPECT_TRUE(LogHas("Audm", "[AudSwhMsgHandler]Permission deny! check uid["));
    EXPECT_TRUE(LogHas("Audm", "failed for msgid[778] sender[AUDIO_MAIN ROGUE]"));
}

// ---- The send path without the task --------------------------------------------------------

struct Sent {
    uint32_t channel;
    std::vector<uint8_t> data;
};
// Needs no lock: in these tests the send path calls Record on the test's own thread.
std::vector<Sent> g_sent;
int32_t g_sendResult = 0;

// Copies the packet, because for an aggregated frame the pointer is the record's buffer, which the
// next frame overwrites. Returns g_sendResult, so a test can make the send fail.
int32_t Record(uint32_t channel, const void *packet, uint32_t length)
{
    const auto *p = static_cast<const uint8_t *>(packet);
    g_sent.push_back({channel, std::vector<uint8_t>(p, p + length)});
    return g_sendResult;
}

// The pattern runs over the prefix and the body alike, so body byte 0 is seed + 84. The first word
// is then replaced in host order, the order in which the send path reads it; word0 adds bits other
// than the last-fragment flag.
std::vector<uint8_t> Fragment(bool last, uint32_t bodyLen, uint8_t seed, uint16_t word0 = 0)
{
    std::vector<uint8_t> f(AUD_SWH_FRAG_PREFIX + bodyLen);
    for (size_t i = 0; i < f.size(); ++i) {
        f[i] = static_cast<uint8_t>(seed + i * 3u);
    }
    const uint16_t w = static_cast<uint16_t>(word0 | (last ? AUD_SWH_FRAG_LAST : 0u));
    std::memcpy(f.data(), &w, sizeof(w));
    return f;
}

class SwhSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sent.clear();
        g_sendResult = 0;
        ClearHeadTypes();
        ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, kCh), 0u);
        rec_ = AudSwhGetStreamStatus(AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, kCh);
    }
    // Sends one fragment with aggregation on. Passing the vector's full size matters, since the
    // send path expects the 28 prefix bytes to be counted.
    uint32_t Agg(const std::vector<uint8_t> &f)
    {
        return AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, kCh, f.data(), static_cast<uint32_t>(f.size()),
                                Record, 1u);
    }
    static constexpr uint32_t kCh = 9;
    AudSwhStreamStatus *rec_ = nullptr;
};

TEST_F(SwhSend, AggregationTable)
{
    struct Frag {
        bool last;
        // A body of 0xFFFFFFFF is not a length but asks for a fragment of 27 bytes, one short of
        // the prefix.
        uint32_t body;
        uint16_t word0;
    };
    struct Case {
        const char *name;
        std::vector<Frag> frags;
        uint32_t headType;
        std::vector<uint32_t> results;
        std::vector<uint32_t> packets; // lengths of the packets sent
        uint32_t copyFailed, noRoom, notCompleted;
    };
    // The room check counts the incoming prefix as well: after 2000 + 2000 bytes, a fragment with
    // a body of 100 needs 4000 + 128 = 4128, above 4096, though the bodies alone come to 4100. A
    // refusal for room raises copyFailed and noRoom together, and the gathered part is lost.
    const Case cases[] = {
        {"one fragment", {{true, 172, 0}}, 0, {0}, {172}, 0, 0, 0},
        {"two fragments", {{false, 100, 0}, {true, 60, 0}}, 0, {0, 0}, {160}, 0, 0, 1},
        {"three of 1028", {{false, 1000, 0}, {false, 1000, 0}, {true, 1000, 0}}, 0, {0, 0, 0}, {3000}, 0, 0, 2},
        {"other prefix bits are no end", {{false, 40, 0x7FFF}, {true, 0, 0x0000}}, 0, {0, 0}, {40}, 0, 0, 1},
        {"the last bit alone ends the frame", {{false, 30, 0}, {false, 30, 0x7FFF}, {true, 0, 0}}, 0, {0, 0, 0},
         {60}, 0, 0, 2},
        {"prefix-only fragment", {{true, 12, 0}, {true, 0, 0}}, 0, {0, AUD_SWH_ERR_PARAM}, {12}, 1, 0, 0},
        {"shorter than its prefix", {{false, 40, 0}, {true, 0xFFFFFFFF, 0}, {true, 20, 0}}, 0,
         {0, AUD_SWH_ERR_PARAM, 0}, {20}, 1, 0, 1},
        {"aggregate above the room", {{false, 2000, 0}, {false, 2000, 0}, {true, 100, 0}}, 0,
         {0, 0, AUD_SWH_ERR_NO_ROOM}, {}, 1, 1, 2},
        {"head type 1 keeps the aggregate bounded", {{false, 2000, 0}, {false, 2000, 0}, {true, 100, 0}}, 1,
         {0, 0, AUD_SWH_ERR_NO_ROOM}, {}, 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with a zeroed record and no sent packets. It also clears the head types,
        // so the row's own type has to be set after it.
        SetUp();
        SetHeadType(kCh, c.headType);
        std::vector<std::vector<uint8_t>> expectPackets;
        std::vector<uint8_t> body;
        for (size_t i = 0; i < c.frags.size(); ++i) {
            const Frag &fr = c.frags[i];
            std::vector<uint8_t> f;
            if (fr.body == 0xFFFFFFFFu) {
                f.assign(AUD_SWH_FRAG_PREFIX - 1u, 0x80); // 27 bytes
            } else {
                // The seed changes with the fragment's index, so bodies joined in the wrong order
                // would not compare equal.
                f = Fragment(fr.last, fr.body, static_cast<uint8_t>(i * 40u + 1u), fr.word0);
            }
            const uint32_t ret = Agg(f);
            EXPECT_EQ(ret, c.results[i]) << i;
            // The send path sets fill to 0 on a refusal, so the expected body starts anew too. In
            // the row with the short fragment the first 40 bytes vanish and the packet is 20 bytes
            // long.
            if (ret != 0u) {
                body.clear();
                continue;
            }
            body.insert(body.end(), f.begin() + AUD_SWH_FRAG_PREFIX, f.end());
            if (fr.last) {
                expectPackets.push_back(body);
                body.clear();
            }
        }
        // Checked as an assertion, since the loop below indexes both lists by the row's packet
        // count.
        ASSERT_EQ(g_sent.size(), c.packets.size());
        ASSERT_EQ(expectPackets.size(), c.packets.size());
        for (size_t i = 0; i < c.packets.size(); ++i) {
            EXPECT_EQ(g_sent[i].channel, kCh);
            ASSERT_EQ(g_sent[i].data.size(), c.packets[i]);
            // Behind the header: the fragments' bodies in order.
            EXPECT_EQ(std::vector<uint8_t>(g_sent[i].data.begin() + 12, g_sent[i].data.end()),
                      std::vector<uint8_t>(expectPackets[i].begin() + 12, expectPackets[i].end()));
            EXPECT_EQ(g_sent[i].data[1], 0x80 | 116);
        }
        EXPECT_EQ(rec_->copyFailed, c.copyFailed);
        EXPECT_EQ(rec_->noRoom, c.noRoom);
        EXPECT_EQ(rec_->notCompleted, c.notCompleted);
        // Whether the row ends with a packet or a refusal, nothing may remain that the next frame
        // would be appended to.
        EXPECT_EQ(rec_->fill, 0u);
        EXPECT_EQ(rec_->sent, c.packets.size());
    }
}

TEST_F(SwhSend, PassThroughRoomAndHeadType1)
{
    std::vector<uint8_t> big(5000, 0x80);
    EXPECT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, kCh, big.data(), 5000, Record, 0u),
              AUD_SWH_ERR_NO_ROOM);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(rec_->noRoom, 1u);
    EXPECT_EQ(rec_->copyFailed, 1u);
    SetHeadType(kCh, 1u);
    // The same 5000 bytes now pass, because the packet goes to the callback from the caller's
    // memory and is not copied into the 4096-byte buffer.
    EXPECT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, kCh, big.data(), 5000, Record, 0u), 0u);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].data.size(), 5000u);
    EXPECT_EQ(rec_->lastSize, 5000u);
    // The size is stored before the room check and the receipt counted after it, so the refused
    // first call left received at 0.
    EXPECT_EQ(rec_->received, 1u);
    // A failing callback is counted, the result stays 0; no callback at all is refused.
    g_sendResult = -1;
    EXPECT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, kCh, big.data(), 100, Record, 0u), 0u);
    EXPECT_EQ(rec_->sendFailed, 1u);
    // A missing callback counts as a failed send like a failing one, but it also shows in the
    // result.
    EXPECT_EQ(AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_RCV, kCh, big.data(), 100, nullptr, 0u),
              AUD_SWH_ERR_PARAM);
    EXPECT_EQ(rec_->sendFailed, 2u);
    EXPECT_EQ(rec_->sent, 1u);
    // Arguments out of range.
    EXPECT_EQ(AudSwhSendStream(7, 0, 0, big.data(), 10, Record, 0u), AUD_SWH_ERR_PARAM);
    // Each call has one argument just outside its range. They are refused before any record is
    // touched.
    EXPECT_EQ(AudSwhSendStream(1, 2, 0, big.data(), 10, Record, 0u), AUD_SWH_ERR_PARAM);
    EXPECT_EQ(AudSwhSendStream(1, 0, 40, big.data(), 10, Record, 0u), AUD_SWH_ERR_PARAM);
    EXPECT_EQ(AudSwhSendStream(1, 0, 0, nullptr, 10, Record, 0u), AUD_SWH_ERR_PARAM);
}

TEST_F(SwhSend, SequenceTimestampAndHeaderBytes)
{
    struct Case {
        // The values stand for the previous packet; the frame sent must carry the next ones.
        uint32_t seq, ts;  // preset
        uint8_t byte0;     // of the copied bytes
        uint16_t wantSeq;
        uint32_t wantTs;
        uint8_t wantByte0;
    };
    // The timestamp restarts once the step would reach 0xFFFFFFFF. From 0xFFFFFFFF - 481 it comes
    // to 0xFFFFFFFE and is kept; from one higher it hits the limit, and sequence and timestamp
    // both become 0. For the first byte, 0xBF & 0x2F is 0x2F, and with 0x80 it gives 0xAF.
    const Case cases[] = {
        {0, 0, 0x00, 1, 480, 0x80},
        {41, 960, 0xBF, 42, 1440, 0xAF},          // padding and CSRC count kept, extension not
        {65535, 4800, 0x20, 0, 5280, 0xA0},       // the 16-bit field wraps on its own
        {77, 0xFFFFFFFFu - 481u, 0x0F, 78, 0xFFFFFFFEu, 0x8F},
        {77, 0xFFFFFFFFu - 480u, 0x00, 0, 0, 0x80}, // would reach 0xFFFFFFFF: both restart
        {9, 0xFFFFFFF0u, 0x00, 0, 0, 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.seq) + "/" + std::to_string(c.ts));
        SetUp();
        rec_->rtpSeq = c.seq;
        rec_->rtpTimestamp = c.ts;
        std::vector<uint8_t> f = Fragment(true, 40, 3);
        // The body begins behind the prefix, so this byte becomes byte 0 of the RTP header, of
        // which two bits and the CSRC count are kept.
        f[AUD_SWH_FRAG_PREFIX] = c.byte0;
        const uint32_t ssrc = 0xA1B2C3D4u;
        // Placed in host order at body offset 8. MakeRtpHeader turns it into network order, which
        // is why ntohl must give the same value back.
        std::memcpy(f.data() + AUD_SWH_FRAG_PREFIX + 8, &ssrc, 4);
        ASSERT_EQ(Agg(f), 0u);
        ASSERT_EQ(g_sent.size(), 1u);
        const std::vector<uint8_t> &p = g_sent[0].data;
        EXPECT_EQ(p[0], c.wantByte0);
        // The marker bit 0x80 together with payload type 116 (0x74).
        EXPECT_EQ(p[1], 0xF4);
        uint16_t seq = 0;
        uint32_t ts = 0, ss = 0;
        std::memcpy(&seq, p.data() + 2, 2);
        std::memcpy(&ts, p.data() + 4, 4);
        std::memcpy(&ss, p.data() + 8, 4);
        EXPECT_EQ(ntohs(seq), c.wantSeq);
        EXPECT_EQ(ntohl(ts), c.wantTs);
        EXPECT_EQ(ntohl(ss), ssrc);
        // The record counts in 32 bits: after 65535 it holds 65536 while the packet's 16-bit field
        // reads 0. A true restart is told apart by the timestamp being 0 as well.
        EXPECT_EQ(rec_->rtpSeq, c.wantSeq == 0 && c.wantTs == 0 ? 0u : c.seq + 1u);
        EXPECT_EQ(rec_->rtpTimestamp, c.wantTs);
    }
}

TEST(SwhTable, LayoutBoundsAndNames)
{
    const AudSwhStreamStatus *base = AudSwhGetStreamStatus(0, 0, 0);
    ASSERT_NE(base, nullptr);
    for (uint32_t d = 0; d < 2; ++d) {
        for (uint32_t t = 0; t < 7; ++t) {
            // Steps of 13 visit 0, 13, 26 and 39, so both ends of the channel range are covered.
            for (uint32_t c = 0; c < 40; c += 13) {
                // The last record, (1, 6, 39), sits at (7 + 6) * 40 + 39 = 559 of 560.
                EXPECT_EQ(AudSwhGetStreamStatus(d, t, c) - base, static_cast<long>((d * 7 + t) * 40 + c));
            }
        }
    }
    EXPECT_EQ(AudSwhGetStreamStatus(2, 0, 0), nullptr);
    EXPECT_EQ(AudSwhGetStreamStatus(0, 7, 0), nullptr);
    EXPECT_EQ(AudSwhGetStreamStatus(0, 0, 40), nullptr);
    EXPECT_EQ(AudSwhInitStreamStatus(0, 7, 0), AUD_SWH_ERR_PARAM);
    EXPECT_EQ(AudSwhInitStreamStatus(1, 6, 39), 0u);
    EXPECT_EQ(AudSwhGetStreamStatus(1, 6, 39)->capacity, 4096u);
    EXPECT_EQ(AudIsSwhMsg(0), 0u);
    EXPECT_EQ(AudIsSwhMsg(0x600), 0u);
    // The eighth entry is the name given for a type out of range, which log lines may need.
    const char *types[] = {"raw", "rtp", "vad", "android", "rtcp", "submix", "audroid_hdmi", "Unknow"};
    for (uint32_t t = 0; t < 8; ++t) {
        EXPECT_STREQ(AudGetStreamTypeName(t), types[t]);
    }
    EXPECT_STREQ(AudGetStreamDirectName(0), "rcv");
    EXPECT_STREQ(AudGetStreamDirectName(1), "snd");
    EXPECT_STREQ(AudGetStreamDirectName(2), "Unknow");
}

}  // namespace
}  // namespace audtest
