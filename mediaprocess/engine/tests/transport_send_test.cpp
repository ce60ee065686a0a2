// The sending half of a transport over loopback: multiplex headers on the wire, raw sends, the
// paced send step and the in-order encryption queue, with sending instances of the test's own
// and a receiving socket of the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <map>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "mediapro_toolkit_internal.h"
#include "transport_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mptest::V4;

// Holds the packets waiting per instance id. A buffer belongs to this map until Next pops it;
// after that the test no longer frees it, and the map must not keep the pointer.
std::map<uint32_t, std::deque<QueueBuffer *>> g_queued;

// The pull callback that Sender attaches. An empty queue is not an error: it is reported as a null
// packet with a return of 0. Indexing the map creates an empty queue for an id seen for the first
// time, so no lookup can fail.
uint32_t Next(uint32_t instance, QueueBuffer **out)
{
    std::deque<QueueBuffer *> &q = g_queued[instance];
    if (q.empty()) {
        *out = nullptr;
        return 0;
    }
    *out = q.front();
    q.pop_front();
    return 0;
}

// Each test queues packets for a sending instance, runs a send step by hand, then compares what
// reached sink_ with what was queued. No thread of the test is involved, so the moment of each
// send is under the test's control.
class TransportSendTest : public TransportFixture {
protected:
    void SetUp() override
    {
        StartTransport("mpts", RTP_COM_DIR_SEND);
        sink_ = socket(AF_INET, SOCK_DGRAM, 0);
        // Port 0 lets the kernel pick a free port; getsockname below reads back the real one. It
        // has to be read before sinkAddr_ is given to the transport, or the destination would
        // carry port 0.
        TransSockAddr a = V4("127.0.0.1", 0);
        ASSERT_EQ(bind(sink_, reinterpret_cast<sockaddr *>(&a), sizeof(sockaddr_in)), 0);
        socklen_t len = sizeof(sinkAddr_);
        ASSERT_EQ(getsockname(sink_, reinterpret_cast<sockaddr *>(&sinkAddr_), &len), 0);
        ASSERT_EQ(TransportSetRemoteAddr(trans_, &sinkAddr_, 0), 0u);
        // The map is global and outlives a fixture, so entries left by an earlier test must not be
        // seen under an instance id that comes up again.
        g_queued.clear();
    }
    void TearDown() override
    {
        // Frees only what no send step took, such as the packets PacingBudgets leaves behind;
        // popped buffers are no longer in the map, so nothing is freed twice.
        for (auto &entry : g_queued) {
            for (QueueBuffer *b : entry.second) {
                (void)RtpApiFreeBuffer(b);
            }
        }
        g_queued.clear();
        close(sink_);
        StopTransport();
    }
    // A sending RTP instance whose transmit address is the test's socket.
    uint32_t Sender()
    {
        // EXPECT is used because ASSERT cannot return from a function with a result. The port type
        // 1 set here is the one the tests pass as last argument of TransportSendStep; a step for
        // another type skips this port.
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0), 0u);
        EXPECT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(id), &sinkAddr_), 0u);
        EXPECT_EQ(TransportAttach(trans_, id, nullptr, Next, nullptr), 0u);
        EXPECT_EQ(TransportSetPortType(trans_, id, 1), 0u);
        return id;
    }
    // Fills the whole payload with one byte value, so a single byte of a received datagram tells
    // which packet it was. The length is not checked against the buffer's room. A failed ASSERT
    // leaves only this helper, not the calling test.
    void Queue(uint32_t id, size_t len, uint8_t fill)
    {
        QueueBuffer *b = RtpApiAllocBuffer();
        ASSERT_NE(b, nullptr);
        b->len = static_cast<uint32_t>(len);
        std::memset(b->data, fill, len);
        g_queued[id].push_back(b);
    }
    // The datagrams the test's socket holds now.
    std::vector<Bytes> Received(size_t expect)
    {
        // Waits up to 5 seconds for each expected datagram, then goes on reading until 20 ms pass
        // in silence. The result can therefore be shorter or longer than expected, and a size
        // check catches both loss and surplus. Received(0) checks that nothing came.
        std::vector<Bytes> out;
        while (out.size() < expect) {
            struct pollfd p = {sink_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                break;
            }
            Bytes b(4096);
            // A failed recv still adds an entry, an empty one, so it shows up as a mismatch
            // instead of vanishing.
            const ssize_t n = recv(sink_, b.data(), b.size(), 0);
            b.resize(n > 0 ? static_cast<size_t>(n) : 0);
            out.push_back(b);
        }
        struct pollfd p = {sink_, POLLIN, 0};
        while (poll(&p, 1, 20) > 0) { // nothing more should have come
            Bytes b(4096);
            const ssize_t n = recv(sink_, b.data(), b.size(), 0);
            b.resize(n > 0 ? static_cast<size_t>(n) : 0);
            out.push_back(b);
        }
        return out;
    }
    int sink_ = -1;
    TransSockAddr sinkAddr_;
};

// One packet is sent and drained per case, so a header from one configuration cannot be mistaken
// for that of the next.
TEST_F(TransportSendTest, MultiplexHeadersOnTheWire)
{
    const uint32_t id = Sender();
    const uint32_t port = RtpComSlotOf(id);
    struct Case {
        uint32_t len;
        uint64_t muxId;
        Bytes head;
    };
    // The id goes out in network byte order, cut to its low len bytes: 16909060 is 0x01020304 and
    // gives 01 02 03 04, while 0xFF0102030405 in 5 bytes loses its top byte FF. Either an id of 0
    // or a length of 0 means no header at all.
    const Case cases[] = {
        {4, 16909060, {0x01, 0x02, 0x03, 0x04}},
        {2, 0x0A0B, {0x0A, 0x0B}},
        {5, 0xFF0102030405ull, {0x01, 0x02, 0x03, 0x04, 0x05}},
        {5, 0, {}},
        {0, 77, {}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(TransportConfigMulitplex(trans_, port, 1, c.muxId, c.len, c.len), 0u);
        Queue(id, 20, 0x5A);
        (void)TransportSendStep(trans_, 0, 1);
        const std::vector<Bytes> got = Received(1);
        ASSERT_EQ(got.size(), 1u) << c.len;
        Bytes expected = c.head;
        expected.insert(expected.end(), 20, 0x5A);
        EXPECT_EQ(got[0], expected) << c.len << " " << c.muxId;
    }
    // A port index of 200 is refused with 1.
    EXPECT_EQ(TransportConfigMulitplex(trans_, 200, 1, 1, 2, 2), 1u);
}

TEST_F(TransportSendTest, RawSends)
{
    const Bytes data = {1, 2, 3};
    // No instance is attached yet, so this goes to the remote address given in SetUp, with no
    // header.
    ASSERT_EQ(TransportSendRaw(trans_, data.data(), 3), 0u);
    EXPECT_EQ(Received(1), std::vector<Bytes>{data});
    // A multiplexed transport needs a port with a send id.
    const uint32_t id = Sender();
    // Multiplexing is on with a length of 2 but an id of 0. The paced step sends such a packet
    // bare, as the case table above shows; the raw send refuses it and logs the reason.
    ASSERT_EQ(TransportConfigMulitplex(trans_, RtpComSlotOf(id), 1, 0, 2, 2), 0u);
    mptest::ClearLogs();
    RtpComSetPrintFunc(mptest::CaptureLog);
    // The transport's log level is opened for the checks on captured text and closed again at the
    // end of the test.
    RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 1);
    EXPECT_EQ(TransportSendRaw(trans_, data.data(), 3), 1u);
    EXPECT_EQ(mptest::Logged("multiplexId is 0!"), 1u);
    ASSERT_EQ(TransportConfigMulitplex(trans_, RtpComSlotOf(id), 1, 0x0102, 2, 2), 0u);
    ASSERT_EQ(TransportSendRaw(trans_, data.data(), 3), 0u);
    // The exact list also shows that the refused send above put nothing on the wire, since its
    // datagram would have arrived first.
    EXPECT_EQ(Received(1), (std::vector<Bytes>{{0x01, 0x02, 1, 2, 3}}));
    // To a given address, without a header; a refused send is one TxDrop.
    ASSERT_EQ(TransportSendRawto(trans_, data.data(), 3, &sinkAddr_), 0u);
    EXPECT_EQ(Received(1), std::vector<Bytes>{data});
    TransSockAddr v6;
    std::memset(&v6, 0, sizeof(v6));
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(9);
    v6.sin6_addr = in6addr_loopback;
    // Counted as a difference, so the check does not depend on drops from earlier sends.
    const uint32_t drops = Counters().TxDrop;
    EXPECT_EQ(TransportSendRawto(trans_, data.data(), 3, &v6), 1u);
    EXPECT_EQ(Counters().TxDrop, drops + 1);
    EXPECT_EQ(mptest::Logged("Transport sendto error"), 1u);
    RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 0);
}

TEST_F(TransportSendTest, PacingBudgets)
{
    const uint32_t id = Sender();
    const uint32_t port = RtpComSlotOf(id);
    // Without a bitrate everything queued goes in one step.
    for (int i = 0; i < 5; ++i) {
        Queue(id, 1200, static_cast<uint8_t>(i));
    }
    // The step returns the cost of what it sent, in thousandths of a bit: 8000 per payload byte
    // plus 336000 per packet, which is 42 bytes of overhead. For 1200 bytes that is 9 600 000 +
    // 336 000 = 9 936 000.
    EXPECT_EQ(TransportSendStep(trans_, 10000, 1), 5u * (8000u * 1200u + 336000u));
    EXPECT_EQ(Received(5).size(), 5u);

    // 1000 kbit/s over 10 ms: an allowance of 10 000 000; each 1200-byte packet costs 9 936 000,
    // and the port sends while its budget is above 0.
    ASSERT_EQ(TransportSetBitrate(trans_, port, 1000), 0u);
    for (int i = 0; i < 10; ++i) {
        Queue(id, 1200, 0x11);
    }
    struct Step {
        uint64_t sent; // packets
    };
    // The debt of one step is carried into the next. Step one: 10 000 000 pays for a packet, the
    // 64 000 left still lets a second go, leaving -9 872 000. Step two: adding 10 000 000 gives
    // 128 000, enough for one packet, leaving -9 808 000. Steps three and four start at 192 000
    // and 256 000 and send one each.
    const Step steps[] = {{2}, {1}, {1}, {1}};
    uint64_t sent = 0;
    for (const Step &s : steps) {
        EXPECT_EQ(TransportSendStep(trans_, 10000, 1), s.sent * 9936000u);
        sent += s.sent;
    }
    // A burst above the rate lets more out at once.
    ASSERT_EQ(TransportSetBursty(trans_, port, 4000), 0u);
    // Five of the ten packets are still queued here, so there is enough waiting for a burst to
    // show. Only a lower bound of two is required.
    const uint64_t burst = TransportSendStep(trans_, 10000, 1);
    EXPECT_GE(burst, 2u * 9936000u);
    // The queued packets are all the same size, so dividing the returned cost by the cost of one
    // gives the exact number sent.
    sent += burst / 9936000u;
    EXPECT_EQ(Received(static_cast<size_t>(sent)).size(), sent);
    // Ports of another type are passed over.
    Queue(id, 100, 0x22);
    // The instance has type 1 and the step asks for 4, so the queue is left untouched and the cost
    // is 0. TearDown frees what remains.
    EXPECT_EQ(TransportSendStep(trans_, 10000, 4), 0u);
    EXPECT_GE(Counters().TypeNotMatch, 1u);
}

// One step hands its datagrams to the socket together; they leave in the order the ports gave
// them, more than one batch of them too, and a destination the socket refuses costs only its own
// datagrams.
TEST_F(TransportSendTest, AStepsDatagramsLeaveInOrderAndARefusedOneCostsOnlyItself)
{
    uint32_t bad = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &bad, 0x10100, 0), 0u);
    TransSockAddr v6;
    std::memset(&v6, 0, sizeof(v6));
    v6.sin6_family = AF_INET6; // an IPv4 socket cannot send there
    v6.sin6_port = htons(9);
    v6.sin6_addr = in6addr_loopback;
    ASSERT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(bad), &v6), 0u);
    ASSERT_EQ(TransportAttach(trans_, bad, nullptr, Next, nullptr), 0u);
    ASSERT_EQ(TransportSetPortType(trans_, bad, 1), 0u);
    const uint32_t good = Sender();
    for (uint8_t i = 0; i < 3; ++i) {
        Queue(bad, 60, 0xEE);
    }
    const uint32_t count = 75;
    // Length and fill both encode the position: packet 74 is 174 bytes of 0x4A. A swap, a merge or
    // a cut would each break the comparison below.
    for (uint32_t i = 0; i < count; ++i) {
        Queue(good, 100 + i, static_cast<uint8_t>(i));
    }
    const TransCounters before = Counters();
    (void)TransportSendStep(trans_, 0, 1);
    const std::vector<Bytes> got = Received(count);
    ASSERT_EQ(got.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(got[i], Bytes(100 + i, static_cast<uint8_t>(i))) << i;
    }
    const TransCounters after = Counters();
    // The refused datagrams count in TxDrop and not in TxNum, and the 75 good ones are counted in
    // full although they shared the step with them.
    EXPECT_EQ(after.TxDrop - before.TxDrop, 3u);
    EXPECT_EQ(after.TxNum - before.TxNum, count);
    // Refused packets are consumed as well: they are not kept for a later attempt.
    EXPECT_TRUE(g_queued[bad].empty());
    EXPECT_TRUE(g_queued[good].empty());
}

TEST_F(TransportSendTest, DropMarkedPacketsNeverLeave)
{
    const uint32_t id = Sender();
    Queue(id, 50, 0x01);
    Queue(id, 50, 0x02);
    // The queue holds pointers, so the mark can be set after queueing, as long as no step has
    // taken the buffer.
    g_queued[id].front()->dropMark = 1;
    (void)TransportSendStep(trans_, 0, 1);
    const std::vector<Bytes> got = Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 0x02);
    EXPECT_EQ(Counters().TxDrop, 1u);
    // Reading the window also resets it, so the second read gives 0. It counts 1, and the byte
    // count is 50 rather than 100, because the dropped packet enters neither.
    EXPECT_EQ(TransportReadWindow(trans_, 1), 1u);
    EXPECT_EQ(TransportReadWindow(trans_, 1), 0u);
    EXPECT_EQ(TransportGetBytes(trans_, 1), 50u);
}

// The test's protection: the first byte XOR 0xFF; packets whose first byte is 0xA0 finish later,
// 0xB0 fail at once.
std::vector<std::pair<QueueBuffer *, volatile uint32_t *>> g_later;

// The state is 1 on entry, so returning without writing it reports a failure. The output goes to a
// separate buffer and the source stays unchanged, which is why the checks on src->data[0] still
// see the original byte after the XOR.
void Protect(uint32_t, void *, uint32_t, QueueBuffer *src, QueueBuffer *result, volatile uint32_t *state)
{
    std::memcpy(result->data, src->data, src->len);
    result->len = src->len;
    result->data[0] ^= 0xFF;
    if (src->data[0] == 0xB0) {
        return; // still 1: failed
    }
    if (src->data[0] == 0xA0) {
        *state = TRANS_STATE_PENDING;
        // The result is already complete here; only the state is outstanding. The test finishes
        // the packet later by writing through the saved pointer, so the transport must keep that
        // state alive until then.
        g_later.emplace_back(result, state);
        return;
    }
    *state = TRANS_STATE_DONE;
}

// Covers the four outcomes of a queued packet: pending, done, failed and already protected. A
// packet leaves only once those ahead of it are settled, whether sent or dropped.
TEST_F(TransportSendTest, EncryptionQueueKeepsTheOrder)
{
    // The list holds pointers into transport state, which must not be carried over from an earlier
    // run.
    g_later.clear();
    const uint32_t id = Sender();
    static int user = 1;
    ASSERT_EQ(TransportSetEncryption(trans_, TRANS_ENCRYPT, &user, Protect), 0u);
    Queue(id, 10, 0xA0); // finishes later
    Queue(id, 10, 0x01); // finished at once, but behind the first
    (void)TransportSendStep(trans_, 0, 1);
    // The second packet is done but must wait for the first; sending it now would reorder the
    // stream.
    EXPECT_TRUE(Received(0).empty());
    ASSERT_EQ(g_later.size(), 1u);
    *g_later[0].second = TRANS_STATE_DONE;
    Queue(id, 10, 0xB0); // fails: dropped, the order of the rest kept
    Queue(id, 10, 0x02);
    (void)TransportSendStep(trans_, 0, 1);
    // This step releases the two held packets and handles the two new ones. The first bytes are
    // 5F, FE and FD; the failed packet leaves no gap that blocks the one behind it.
    const std::vector<Bytes> got = Received(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0][0], 0xA0 ^ 0xFF);
    EXPECT_EQ(got[1][0], 0x01 ^ 0xFF);
    EXPECT_EQ(got[2][0], 0x02 ^ 0xFF);
    EXPECT_EQ(Counters().EncryptErr, 1u);
    // An already protected packet goes as it is.
    Queue(id, 10, 0x03);
    // Had Protect run on this packet, its bytes would arrive as 0xFC instead of 0x03.
    g_queued[id].front()->protectedMark = 1;
    (void)TransportSendStep(trans_, 0, 1);
    EXPECT_EQ(Received(1), (std::vector<Bytes>{Bytes(10, 0x03)}));
    ASSERT_EQ(TransportSetEncryption(trans_, TRANS_ENCRYPT, nullptr, nullptr), 0u);
}

std::vector<std::string> g_tapped;

// Copies the text, so the lines can be searched after the logging call has returned.
void TapLog(uint16_t, const char *text)
{
    g_tapped.emplace_back(text);
}

// A receive callback that takes no packet. It serves only to attach the receiving ports; no data
// is sent to them in that test.
uint32_t TakeNothing(uint32_t, TransMatch *)
{
    return 1;
}

TEST_F(TransportSendTest, TrafficLogNamesTheTransportAndEachEnabledRtpPort)
{
    const uint32_t sender = Sender();
    uint32_t idle = Sender(); // attached, never enabled: not named
    uint32_t receiver = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &receiver, 0x20200, 0), 0u);
    ASSERT_EQ(TransportAttach(trans_, receiver, TakeNothing, nullptr, nullptr), 0u);
    uint32_t rtcp = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_RECV, &rtcp, 0x30300, 0), 0u);
    ASSERT_EQ(TransportAttach(trans_, rtcp, TakeNothing, nullptr, nullptr), 0u);
    ASSERT_EQ(TransportSetPortType(trans_, rtcp, TRANS_PORT_RTCP), 0u);
    // The idle sender is left out on purpose: being attached is not enough to be named in the log.
    for (uint32_t id : {sender, receiver, rtcp}) {
        ASSERT_EQ(TransportUserControl(trans_, id, 1), 0u);
    }
    Queue(sender, 20, 1);
    Queue(sender, 20, 2);
    (void)TransportSendStep(trans_, 0, 1);
    ASSERT_EQ(Received(2).size(), 2u);

    g_tapped.clear();
    // The tap is set only around the print call, so lines logged by the setup or the send step
    // cannot disturb the count of three.
    MediaProLogSetTapForTest(TapLog);
    EXPECT_EQ(TransRtpLogPrint(trans_), 0u);
    MediaProLogSetTapForTest(nullptr);
    // Counts lines that contain the text, not occurrences, so a result of 1 means exactly one line
    // matched.
    const auto has = [](const std::string &needle) {
        size_t n = 0;
        for (const std::string &line : g_tapped) {
            n += line.find(needle) != std::string::npos ? 1u : 0u;
        }
        return n;
    };
    char text[160];
    std::snprintf(text, sizeof(text), "]:skt %d, port %d, RxNum 0, TxNum 2, RxDrop 0, TxDrop 0.",
                  TransportGetSocket(trans_), port_);
    EXPECT_EQ(has(text), 1u) << (g_tapped.empty() ? "" : g_tapped[0]);
    std::snprintf(text, sizeof(text), "]:port %d recv, stm 0x20200 instance %#x, RxNum 0, TxNum 0", port_, receiver);
    EXPECT_EQ(has(text), 1u);
    std::snprintf(text, sizeof(text), "]:port %d send, stm 0x10100 instance %#x, RxNum 0, TxNum 2", port_, sender);
    EXPECT_EQ(has(text), 1u);
    EXPECT_EQ(has("TrafficRecvLogPrint"), 1u); // the RTCP port is not named
    EXPECT_EQ(has("TrafficSendLogPrint"), 1u); // nor the port never enabled
    EXPECT_EQ(g_tapped.size(), 3u);

    // The destroy call is given the address of idle and may change it, so the old id is kept in a
    // copy to ask with an id that is no longer live.
    uint32_t stale = idle;
    RtpDestoryInstance(&idle);
    EXPECT_EQ(TransRtpLogPrint(stale), 1u);
}

TEST_F(TransportSendTest, TransportAndNetworkTextsShowCountersPortsAndMaskedAddresses)
{
    const uint32_t sender = Sender();
    ASSERT_EQ(TransportSetBitrate(trans_, RtpComSlotOf(sender), 800), 0u);
    ASSERT_EQ(TransportUserControl(trans_, sender, 1), 0u);
    Queue(sender, 20, 1);
    (void)TransportSendStep(trans_, 0, 1);
    ASSERT_EQ(Received(1).size(), 1u);

    char text[4096] = {0};
    ASSERT_GT(RtpComPrintInstance(trans_, text, sizeof(text)), 0u);
    // The text is copied because the same buffer is used again for the network print below.
    const std::string one(text);
    char expect[256];
    std::snprintf(expect, sizeof(expect), "Socket=%d  Realsock=", TransportGetSocket(trans_));
    EXPECT_NE(one.find(expect), std::string::npos) << one;
    // The leading space and the closing line break pin the whole run of counters, so TxNum=1
    // cannot match the start of a larger number.
    EXPECT_NE(one.find(" TxNum=1 RxNum=0 TxDrop=0 RxDrop=0 RxAllocErr=0 RxCallNum=0\r\n"), std::string::npos) << one;
    std::snprintf(expect, sizeof(expect), "Local=127.**.**.1:%u[IPv4] devName:", port_);
    EXPECT_NE(one.find(expect), std::string::npos) << one;
    EXPECT_NE(one.find(" Socket TransMode=os Block=0 decryptRetry=0\r\n"), std::string::npos) << one;
    std::snprintf(expect, sizeof(expect), "SndPort  0x%8lx: Bitrate=800 kbps enable=1 type=1 sendCnt=1",
                  static_cast<unsigned long>(sender));
    EXPECT_NE(one.find(expect), std::string::npos) << one;
    // The address was filled in by an IPv4 socket, yet the port is read through the IPv6 field
    // name: both layouts keep the port at the same offset, in network byte order.
    std::snprintf(expect, sizeof(expect), " txAddr=127.**.**.1:%d\r\n", ntohs(sinkAddr_.sin6_port));
    EXPECT_NE(one.find(expect), std::string::npos) << one;
    EXPECT_EQ(one.find("127.0.0.1"), std::string::npos) << one; // never the address in clear

    ASSERT_GT(TransportPrintNetwork(text, sizeof(text)), 0u);
    const std::string all(text);
    // rfind with position 0 can match only at the start, so this tests that the text begins with
    // the heading.
    EXPECT_EQ(all.rfind("\r\nNetwork Instance:\r\n", 0), 0u) << all;
    std::snprintf(expect, sizeof(expect), "\r\nInstance:0x%lx recvMode:conti\r\nSocket=%d ",
                  static_cast<unsigned long>(trans_), TransportGetSocket(trans_));
    EXPECT_NE(all.find(expect), std::string::npos) << all;
    // A small room is filled, never overrun.
    char small[40];
    std::memset(small, 'x', sizeof(small));
    (void)TransportPrintNetwork(small, 30);
    // A room of 30 holds 29 characters and the terminating zero at index 29. The byte at index 30
    // keeps its 'x', which proves that the write stopped in time.
    EXPECT_EQ(std::strlen(small), 29u);
    EXPECT_EQ(small[30], 'x');
}

// State shared between the test and External, which is a plain function and cannot reach the
// fixture. A buffer in incoming belongs to this struct until External hands it out.
struct ExternalPath {
    std::vector<Bytes> sent;
    std::vector<uint16_t> sentTo;
    std::deque<QueueBuffer *> incoming;
    void *owner = nullptr;
    uint32_t sendInstance = 0;
    bool failSend = false;
} g_ext;

// Serves both directions: TRANS_EXT_SEND records a datagram, any other op is treated as a receive.
// With nothing waiting it returns 0 and a null packet, so "no data" is not a failure.
uint32_t External(void *owner, uint32_t instance, uint32_t op, QueueBuffer **packet, TransSockAddr *peer,
                  const TransSockAddr *)
{
    g_ext.owner = owner;
    if (op == TRANS_EXT_SEND) {
        // The bytes are copied and recorded before failSend is looked at, so a failed send also
        // appears in sent.
        g_ext.sent.emplace_back((*packet)->data, (*packet)->data + (*packet)->len);
        g_ext.sentTo.push_back(ntohs(peer->sin6_port));
        g_ext.sendInstance = instance;
        return g_ext.failSend ? 1u : 0u;
    }
    *packet = nullptr;
    if (!g_ext.incoming.empty()) {
        *packet = g_ext.incoming.front();
        g_ext.incoming.pop_front();
        *peer = V4("127.0.0.1", 4242);
    }
    return 0;
}

uint32_t g_taken = 0;

// Returns 0 to accept the packet, where TakeNothing returns 1, and counts the calls.
uint32_t Take(uint32_t, TransMatch *)
{
    g_taken += 1;
    return 0;
}

TEST_F(TransportSendTest, AnExternalFunctionCarriesTheDatagramsInsteadOfTheSocket)
{
    g_ext = ExternalPath{};
    g_taken = 0;
    const uint32_t sender = Sender();
    ASSERT_EQ(TransportRegSendRecv(trans_, External), 0u);
    Queue(sender, 20, 0x11);
    (void)TransportSendStep(trans_, 0, 1);
    // The second packet is handed to External but reported as failed. So sent holds two entries
    // while TxNum and TxDrop rise by one each.
    g_ext.failSend = true;
    Queue(sender, 20, 0x22);
    (void)TransportSendStep(trans_, 0, 1);
    ASSERT_EQ(g_ext.sent.size(), 2u);
    EXPECT_EQ(g_ext.sent[0], Bytes(20, 0x11));
    EXPECT_EQ(g_ext.sentTo[0], ntohs(sinkAddr_.sin6_port));
    EXPECT_EQ(g_ext.sendInstance, sender);
    EXPECT_EQ(g_ext.owner, static_cast<void *>(this));
    EXPECT_TRUE(Received(0).empty()); // nothing through the socket
    EXPECT_EQ(Counters().TxNum, 1u);
    EXPECT_EQ(Counters().TxDrop, 1u);

    uint32_t receiver = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &receiver, 0, 0), 0u);
    ASSERT_EQ(TransportAttach(trans_, receiver, Take, nullptr, nullptr), 0u);
    ASSERT_EQ(TransportUserControl(trans_, receiver, 1), 0u);
    for (int i = 0; i < 3; ++i) {
        QueueBuffer *b = RtpApiAllocBuffer();
        ASSERT_NE(b, nullptr);
        std::memset(b->data, 0, 20);
        // 0x80 is RTP version 2 with no padding, extension or contributing sources; with the rest
        // zero, 20 bytes make a 12-byte header and 8 bytes of payload.
        b->data[0] = 0x80;
        b->len = 20;
        g_ext.incoming.push_back(b);
    }
    const TransCounters before = Counters();
    // One call drains the external path: External is asked until it returns a null packet, here
    // three packets and then the empty answer that refN counts.
    EXPECT_EQ(TransportReadDataFromNetwork(trans_, 0, 0), 3u);
    EXPECT_EQ(g_taken, 3u);
    EXPECT_EQ(Counters().RxNum - before.RxNum, 3u);
    EXPECT_EQ(Counters().refN - before.refN, 1u); // the call that found nothing

    char text[2048] = {0};
    (void)RtpComPrintInstance(trans_, text, sizeof(text));
    EXPECT_NE(std::string(text).find(" External TransMode="), std::string::npos) << text;

    // Without it the socket carries them again.
    ASSERT_EQ(TransportRegSendRecv(trans_, nullptr), 0u);
    Queue(sender, 20, 0x33);
    (void)TransportSendStep(trans_, 0, 1);
    EXPECT_EQ(Received(1), (std::vector<Bytes>{Bytes(20, 0x33)}));
    // Still two entries, so External was not called for the last packet.
    EXPECT_EQ(g_ext.sent.size(), 2u);
}

} // namespace
