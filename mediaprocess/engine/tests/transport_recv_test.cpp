// The receive step of a transport over loopback sockets, with RTP and RTCP instances of the
// test's own attached as ports, and RTP buffers from a real queue map made by the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "transport_fixture.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_os_log_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What each test instance accepts and what it received.
struct Taker {
    uint32_t ssrc = 0;  // 0: anything
    bool rtcp = false;
    std::vector<Bytes> got;
};
// Keyed by instance id and shared by all tests of the program. Looking up an id that was never
// configured creates an entry that takes anything, and some tests rely on that.
std::map<uint32_t, Taker> g_takers;

// The receive callback of every port in these tests: 0 claims the datagram, 1 leaves it to another
// port. It can be called twice for one datagram, once before and once after decryption, and stores
// the bytes only in the later call.
uint32_t Receive(uint32_t instance, TransMatch *match)
{
    Taker &t = g_takers[instance];
    const QueueBuffer *buf = match->packet;
    // The sender's SSRC follows the 4-byte RTCP header, but in RTP it comes after the sequence
    // number and the timestamp, at byte 8.
    const uint32_t at = t.rtcp ? 4u : 8u;
    if (t.ssrc != 0) {
        // All four SSRC bytes must be there before they are read: an RTP datagram needs at least
        // 12 bytes, an RTCP one at least 8.
        if (buf->len < at + 4u) {
            return 1;
        }
        const uint32_t ssrc = (uint32_t(buf->data[at]) << 24) | (uint32_t(buf->data[at + 1]) << 16) |
                              (uint32_t(buf->data[at + 2]) << 8) | buf->data[at + 3];
        if (ssrc != t.ssrc) {
            return 1;
        }
    }
    if (match->beforeDecrypt == 0) { // before decryption the port only says whether it is its
        t.got.emplace_back(buf->data, buf->data + buf->len);
    }
    return 0;
}


// Builds a 12-byte RTP header with a filled payload. 0x80 is version 2 without padding, extension
// or CSRCs, and numbers go in big-endian: sequence number 300 (0x012C) becomes 0x01, 0x2C. The
// timestamp keeps the filler 0x77, as the tests do not look at it.
Bytes Rtp(uint32_t ssrc, uint16_t seq, size_t payload = 20)
{
    Bytes p(12 + payload, 0x77);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = uint8_t(seq >> 8);
    p[3] = uint8_t(seq);
    p[8] = uint8_t(ssrc >> 24);
    p[9] = uint8_t(ssrc >> 16);
    p[10] = uint8_t(ssrc >> 8);
    p[11] = uint8_t(ssrc);
    return p;
}

using mptest::V4;

// A UDP socket of the test that sends from ip.
struct Sender {
    // Port 0 lets the kernel choose, and getsockname then tells which port it was, so a test can
    // compare a learned address with addr. ok stays false when ip cannot be bound.
    explicit Sender(const char *ip = "127.0.0.1")
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        TransSockAddr a = V4(ip, 0);
        ok = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(sockaddr_in)) == 0;
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        addr = a;
    }
    ~Sender() { close(fd); }
    void Send(const Bytes &b, uint16_t port)
    {
        TransSockAddr to = V4("127.0.0.1", port);
        // The length passed is that of sockaddr_in, because TransSockAddr also has room for an
        // IPv6 address and only its front is used here.
        ASSERT_EQ(sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(sockaddr_in)),
                  static_cast<ssize_t>(b.size()));
    }
    int fd = -1;
    bool ok = false;
    TransSockAddr addr;
};

::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new vyra::test::OsLogDirEnvironment("mp_transport_test"));

class TransportRecvTest : public TransportFixture {
protected:
    void SetUp() override
    {
        StartTransport("mptr", RTP_COM_DIR_SENDRECV);
        g_takers.clear();
    }
    void TearDown() override { StopTransport(); }
    // Creates an RTP or RTCP instance and attaches it to the transport with Receive as its
    // callback. An ssrc of 0 makes it claim whatever it is offered; enable false leaves it
    // attached but not switched on.
    uint32_t User(uint32_t type, uint32_t ssrc, bool enable = true)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtpCreateInstance(this, &userLock_, type, RTP_COM_DIR_RECV, &id, 0x10200, 0), 0u);
        // The taker is filled in before the port is attached, so Receive already knows its SSRC
        // and packet type when the first datagram comes.
        g_takers[id].ssrc = ssrc;
        g_takers[id].rtcp = type == RTP_COM_TYPE_RTCP;
        EXPECT_EQ(TransportAttach(trans_, id, Receive, nullptr, nullptr), 0u);
        if (enable) {
            EXPECT_EQ(TransportUserControl(trans_, id, 1), 0u);
        }
        if (type == RTP_COM_TYPE_RTP) {
            EXPECT_EQ(TransportSetPortType(trans_, id, 1), 0u);
        }
        return id;
    }
    // Reads until n datagrams were taken or a generous time passed.
    void ReadAll(uint32_t n)
    {
        // Counts what was read off the socket, not what was delivered, so datagrams that end up
        // dropped belong in n too. The loop gives up after 5000 tries with a pause of at least 1
        // ms each.
        uint32_t got = 0;
        for (int i = 0; i < 5000 && got < n; ++i) {
            got += TransportReadDataFromNetwork(trans_, 1, 0);
            if (got < n) {
                usleep(1000);
            }
        }
        // The count must match exactly: too few after the last try fails, and so does a final read
        // that brings the total above n.
        ASSERT_EQ(got, n);
    }
    // The pointer is used after the lock has been released. That suits these tests because their
    // own thread does the reading and the transport stays until the test ends; fetch nothing
    // through it once the transport is destroyed.
    TransportRecord *Record()
    {
        RtpComInstance *slot = RtpComLock(trans_);
        RtpComUnlock(slot);
        return slot == nullptr ? nullptr : static_cast<TransportRecord *>(slot->object);
    }
};

TEST_F(TransportRecvTest, AttachTwiceMakesOnePortSharingTheTransportLock)
{
    const uint32_t id = User(RTP_COM_TYPE_RTP, 0);
    // User has already attached this instance. The second call has to succeed as well, yet leave
    // Recventry at 1.
    EXPECT_EQ(TransportAttach(trans_, id, Receive, nullptr, nullptr), 0u);
    EXPECT_EQ(TransportIsAttached(trans_, id), 1);
    EXPECT_EQ(Counters().Recventry, 1u);
    RtpComInstance *slot = RtpComLock(id);
    ASSERT_NE(slot, nullptr);
    // The instance was created with userLock_; attaching has replaced that with the transport's
    // lock.
    EXPECT_EQ(slot->lock, &lock_);
    RtpComUnlock(slot);
    EXPECT_EQ(TransportDetach(trans_, id), 0u);
    EXPECT_EQ(TransportIsAttached(trans_, id), 0);
    EXPECT_EQ(Counters().Recventry, 0u);
}

TEST_F(TransportRecvTest, StreamsAreDeliveredAndTheirSsrcBucketsLearned)
{
    const uint32_t a = User(RTP_COM_TYPE_RTP, 0xA1A1A1A1);
    const uint32_t b = User(RTP_COM_TYPE_RTP, 0xB2B2B2B2);
    const uint32_t off = User(RTP_COM_TYPE_RTP, 0, false); // not enabled: never offered
    Sender s;
    s.Send(Rtp(0xA1A1A1A1, 1), port_);
    s.Send(Rtp(0xB2B2B2B2, 1), port_);
    s.Send(Rtp(0xA1A1A1A1, 2), port_);
    s.Send(Rtp(0xC3C3C3C3, 1), port_); // nobody's
    // All four are read, including the one that no port claims.
    ReadAll(4);
    EXPECT_EQ(g_takers[a].got.size(), 2u);
    EXPECT_EQ(g_takers[b].got.size(), 1u);
    EXPECT_TRUE(g_takers[off].got.empty());
    EXPECT_EQ(g_takers[a].got[1], Rtp(0xA1A1A1A1, 2));
    const TransCounters c = Counters();
    EXPECT_EQ(c.RxNum, 4u);
    // The unclaimed datagram is counted in RxNum and in RxDrop. One that is cut by the read is
    // treated differently and adds to RxDrop only, as a later test shows.
    EXPECT_EQ(c.RxDrop, 1u);
    TransportRecord *rec = Record();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->ssrcOffset, 8u);
    // All four bytes of each test SSRC are equal, so this index is the same whichever byte selects
    // the bucket.
    EXPECT_NE(rec->ssrcBucket[0xA1], TRANS_NO_PORT);
    EXPECT_NE(rec->ssrcBucket[0xB2], TRANS_NO_PORT);
}

TEST_F(TransportRecvTest, MultiplexHeaderChoosesThePortAndShortDatagramsAreNotParsed)
{
    ASSERT_EQ(TransportSetMultiplexLen(trans_, 2, 2), 0u);
    const uint32_t a = User(RTP_COM_TYPE_RTP, 0);
    const uint32_t b = User(RTP_COM_TYPE_RTP, 0);
    ASSERT_EQ(TransportSetPortMuxId(trans_, a, 0x0101, 0x0101), 0u);
    ASSERT_EQ(TransportSetPortMuxId(trans_, b, 0x0102, 0x0102), 0u);
    Sender s;
    // The header is big-endian, so these two bytes are id 0x0102, which belongs to b. With the
    // 32-byte packet behind it the datagram is 34 bytes long, and b has to get 32.
    Bytes muxed = {0x01, 0x02};
    const Bytes packet = Rtp(0x1234, 9);
    muxed.insert(muxed.end(), packet.begin(), packet.end());
    s.Send(muxed, port_);
    ReadAll(1);
    ASSERT_EQ(g_takers[b].got.size(), 1u);
    EXPECT_EQ(g_takers[b].got[0], packet); // without its header
    EXPECT_TRUE(g_takers[a].got.empty());
    TransportRecord *rec = Record();
    EXPECT_EQ(rec->muxStats[0].id, 0x0102u);
    EXPECT_EQ(rec->muxStats[0].packets, 1u);
    // Two bytes are no multiplex header: offered as they are.
    s.Send(Bytes{0x01, 0x01}, port_);
    ReadAll(1);
    // The two bytes equal a's multiplex id, but they are kept as data: a receives both of them,
    // and the statistics get no second entry.
    ASSERT_EQ(g_takers[a].got.size(), 1u);
    EXPECT_EQ(g_takers[a].got[0], (Bytes{0x01, 0x01}));
    EXPECT_EQ(rec->muxStats[1].packets, 0u);
}

// A stream names the receive multiplex by its header length only (transport length 0), as the
// stream layer configures its RTP instance: the header is stripped all the same.
TEST_F(TransportRecvTest, AReceiveMultiplexNamedByItsHeaderLengthIsStripped)
{
    const uint32_t a = User(RTP_COM_TYPE_RTP, 0);
    // The last two arguments are the header length 2 and the transport length 0. recvMuxLen must
    // still become 2, or the packet would be delivered with the two header bytes in front.
    ASSERT_EQ(TransportConfigMulitplex(trans_, RtpComSlotOf(a) % TRANS_PORTS, 2, 0x0102, 2, 0), 0u);
    EXPECT_EQ(Record()->recvMuxLen, 2u);
    Sender s;
    Bytes muxed = {0x01, 0x02};
    const Bytes packet = Rtp(0x1234, 9);
    muxed.insert(muxed.end(), packet.begin(), packet.end());
    s.Send(muxed, port_);
    ReadAll(1);
    ASSERT_EQ(g_takers[a].got.size(), 1u);
    EXPECT_EQ(g_takers[a].got[0], packet);
}

TEST_F(TransportRecvTest, AddressUpdatesComeOnlyFromTheRemoteHost)
{
    const uint32_t rtp = User(RTP_COM_TYPE_RTP, 0);
    (void)User(RTP_COM_TYPE_RTP, 0); // a port without a transmit address
    const TransSockAddr remote = V4("127.0.0.1", 40000);
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
    ASSERT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(rtp), &remote), 0u);
    // The smallest update the transport accepts here: 18 bytes that begin with "ECEC" and have 1
    // in byte 7. The copy made from it differs only in being one byte shorter.
    Bytes update(18, 0);
    std::memcpy(update.data(), "ECEC", 4);
    update[7] = 1;
    Bytes shortOne(update.begin(), update.begin() + 17);

    Sender foreign("127.0.0.2");
    ASSERT_TRUE(foreign.ok);
    foreign.Send(update, port_);
    ReadAll(1);
    TransportRecord *rec = Record();
    EXPECT_EQ(std::memcmp(&rec->remote, &remote, sizeof(remote)), 0);
    EXPECT_EQ(Counters().AddrRefused, 1u);

    Sender s;
    // This one comes from the right host, so its length of 17 is the only reason left to ignore
    // it.
    s.Send(shortOne, port_);
    ReadAll(1);
    EXPECT_EQ(std::memcmp(&rec->remote, &remote, sizeof(remote)), 0);

    s.Send(update, port_);
    ReadAll(1);
    const TransSockAddr moved = V4("127.0.0.1", ntohs(s.addr.sin6_port));
    EXPECT_EQ(std::memcmp(&rec->remote, &moved, sizeof(sockaddr_in)), 0);
    EXPECT_EQ(std::memcmp(&rec->txAddr[RtpComSlotOf(rtp)], &moved, sizeof(sockaddr_in)), 0);
    // Only a transmit address that was already set follows the move. The second port never had
    // one, so its family must still be 0, like that of every other slot.
    for (uint32_t i = 0; i < TRANS_PORTS; ++i) {
        if (i != RtpComSlotOf(rtp)) {
            EXPECT_EQ(rec->txAddr[i].sin6_family, 0) << i;
        }
    }
    EXPECT_TRUE(g_takers[rtp].got.empty()); // control datagrams are not media
}

TEST_F(TransportRecvTest, PausedBlockingAndManyDescriptors)
{
    const uint32_t rtp = User(RTP_COM_TYPE_RTP, 0);
    Sender s;
    ASSERT_EQ(TransportSetRecvPaused(trans_, 1), 0u);
    s.Send(Rtp(1, 1), port_);
    // While paused, a read returns 0 and leaves the datagram in the socket; the ReadAll after the
    // pause still finds it there.
    EXPECT_EQ(TransportReadDataFromNetwork(trans_, 1, 0), 0u);
    EXPECT_EQ(Counters().IgN, 1u);
    ASSERT_EQ(TransportSetRecvPaused(trans_, 0), 0u);
    ReadAll(1);

    // A transport whose socket number is beyond 1024 is still waited for and read.
    std::vector<int> fds;
    // New descriptors take the lowest free number, so 1100 open files push the next socket above
    // 1024, the usual size of select's descriptor set. A lower limit on open files ends the loop
    // early, and the check on the number is then left out.
    for (int i = 0; i < 1100; ++i) {
        const int fd = open("/dev/null", O_RDONLY);
        if (fd < 0) {
            break;
        }
        fds.push_back(fd);
    }
    uint32_t high = 0;
    ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_RECV, &high, 0, 0), 0u);
    TransportParam param;
    std::memset(&param, 0, sizeof(param));
    param.local = V4("127.0.0.1", 0);
    ASSERT_EQ(TransportSetLocalAddr(high, &param), 0u);
    const int sock = TransportGetSocket(high);
    if (fds.size() == 1100u) {
        EXPECT_GT(sock, 1024);
    }
    TransSockAddr bound;
    socklen_t len = sizeof(bound);
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr *>(&bound), &len), 0);
    uint32_t id = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &id, 0, 0), 0u);
    ASSERT_EQ(TransportAttach(high, id, Receive, nullptr, nullptr), 0u);
    ASSERT_EQ(TransportUserControl(high, id, 1), 0u);
    ASSERT_EQ(TransportSetBlockFlag(high, 1), 0u);
    s.Send(Rtp(7, 7), ntohs(bound.sin6_port));
    // A single call has to wait for the datagram and deliver it, with no retry around it as in
    // ReadAll. The instance was never given a taker of its own, so the default one accepts the
    // packet.
    EXPECT_EQ(TransportReadDataFromNetwork(high, 0, 10000), 1u);
    EXPECT_EQ(g_takers[id].got.size(), 1u);
    for (int fd : fds) {
        close(fd);
    }
    (void)rtp;
}

} // namespace

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_notified;

void Notify(uint32_t instance, uint32_t value)
{
    g_notified.emplace_back(instance, value);
}

TEST_F(TransportRecvTest, SharedPeerAddressLearnedBehindAMultiplexHeader)
{
    ASSERT_EQ(TransportSetMultiplexLen(trans_, 2, 2), 0u);
    const uint32_t a = User(RTP_COM_TYPE_RTP, 0);
    const uint32_t b = User(RTP_COM_TYPE_RTP, 0);
    ASSERT_EQ(TransportSetPortMuxId(trans_, a, 7, 7), 0u);
    const uint8_t ports[2] = {static_cast<uint8_t>(RtpComSlotOf(a)), static_cast<uint8_t>(RtpComSlotOf(b))};
    const TransSockAddr first = V4("127.0.0.1", 41000);
    // Both ports get the same peer object, which is why refs is 2, and the transport's remote
    // address is set along with it.
    ASSERT_EQ(TransportSetSpecifyAddr(trans_, ports, 2, &first), 0u);
    TransportRecord *rec = Record();
    TrafficPort *pa = rec->ports[ports[0]];
    TrafficPort *pb = rec->ports[ports[1]];
    ASSERT_NE(pa->peer, nullptr);
    EXPECT_EQ(pa->peer, pb->peer);
    EXPECT_EQ(pa->peer->refs, 2u);
    EXPECT_EQ(std::memcmp(&rec->remote, &first, sizeof(first)), 0);
    // A list of no ports is accepted and returns 0.
    EXPECT_EQ(TransportSetSpecifyAddr(trans_, ports, 0, &first), 0u);

    Sender s;
    Bytes muxed = {0x00, 0x07};
    const Bytes packet = Rtp(0x55, 1);
    muxed.insert(muxed.end(), packet.begin(), packet.end());
    s.Send(muxed, port_);
    ReadAll(1);
    ASSERT_EQ(g_takers[a].got.size(), 1u);
    // The datagram carried id 7 and went to a, but the new address is checked through b, which
    // proves that the two see one object.
    EXPECT_EQ(ntohs(pb->peer->addr.sin6_port), ntohs(s.addr.sin6_port)); // the shared address moved

    // A port of its own: the old shared address keeps one user, then none.
    TransAutoRemote autoRemote;
    std::memset(&autoRemote, 0, sizeof(autoRemote));
    autoRemote.transport = trans_;
    autoRemote.port = ports[1];
    autoRemote.addr = V4("127.0.0.1", 42000);
    autoRemote.flag = 1;
    // This takes b off the shared address and gives it a peer of its own, so refs falls from 2 to
    // 1 and a is the last user.
    ASSERT_EQ(TransportSetAutoRemoteAddress(&autoRemote), 0u);
    EXPECT_EQ(pb->autoRemote, 1u);
    EXPECT_NE(pa->peer, pb->peer);
    EXPECT_EQ(pa->peer->refs, 1u);
    EXPECT_EQ(TransportDetach(trans_, a), 0u); // releases the last user of the first address
}

TEST_F(TransportRecvTest, NotifyReachesThePortsThatListen)
{
    g_notified.clear();
    uint32_t id = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SEND, &id, 0, 0), 0u);
    // This port has neither a receive nor a send callback, only Notify. The RTP port attached next
    // has no Notify, so exactly one entry is expected.
    ASSERT_EQ(TransportAttach(trans_, id, nullptr, nullptr, Notify), 0u);
    (void)User(RTP_COM_TYPE_RTP, 0);
    ASSERT_EQ(TransportNotifyPorts(trans_, 42), 0u);
    EXPECT_EQ(g_notified, (std::vector<std::pair<uint32_t, uint32_t>>{{id, 42}}));
    EXPECT_EQ(TransportSetDecryptRetry(trans_, 1), 0u);
    EXPECT_EQ(Record()->decryptRetry, 1u);
}

} // namespace

namespace {

TEST_F(TransportRecvTest, DetachOrTransportEndGivesTheInstanceItsOwnLock)
{
    const uint32_t a = User(RTP_COM_TYPE_RTP, 0);
    const uint32_t b = User(RTP_COM_TYPE_RTP, 0);
    // Reads which mutex the instance uses at this moment. The pointer is taken while the instance
    // is locked and is only compared afterwards.
    auto lockOf = [](uint32_t id) {
        RtpComInstance *slot = RtpComLock(id);
        OsMutex *lock = slot == nullptr ? nullptr : slot->lock;
        RtpComUnlock(slot);
        return lock;
    };
    EXPECT_EQ(lockOf(a), &lock_);
    ASSERT_EQ(TransportDetach(trans_, a), 0u);
    EXPECT_EQ(lockOf(a), &userLock_);

    // Threads lock the attached instance while the transport ends.
    std::atomic<bool> stop{false};
    std::vector<std::thread> lockers;
    for (int i = 0; i < 3; ++i) {
        // These threads keep locking b while its lock changes from lock_ to userLock_. If the
        // change went wrong, a thread could be left waiting for or releasing the wrong mutex; null
        // is allowed and simply tried again.
        lockers.emplace_back([&] {
            while (!stop.load()) {
                if (RtpComInstance *slot = RtpComLock(b)) {
                    RtpComUnlock(slot);
                }
            }
        });
    }
    // Gives the threads time to be in their loops before the transport ends, and the second pause
    // lets them go on with the new lock.
    usleep(2000);
    RtpDestoryInstance(&trans_);
    usleep(2000);
    stop = true;
    for (std::thread &t : lockers) {
        t.join();
    }
    EXPECT_EQ(lockOf(b), &userLock_);
}

} // namespace

namespace {

// The test's decryption: every byte after the RTP header XOR 0x5A, in place (the result is the
// packet itself); the packet of sequence number 3 finishes later.
std::vector<volatile uint32_t *> g_laterDecrypt;

void Unprotect(uint32_t, void *, uint32_t direction, QueueBuffer *, QueueBuffer *result, volatile uint32_t *state)
{
    if (direction != TRANS_DECRYPT) {
        return;
    }
    // The RTP header stays in the clear, so the SSRC and the sequence number can be read before
    // decryption.
    for (uint32_t i = 12; i < result->len; ++i) {
        result->data[i] ^= 0x5A;
    }
    // The bytes are already decrypted here; only the report is held back. Keeping the state
    // pointer lets the test finish the packet when it likes by storing TRANS_STATE_DONE. Byte 3 is
    // the low byte of the sequence number, enough for the small numbers used here.
    if (result->data[3] == 3) {
        *state = TRANS_STATE_PENDING;
        g_laterDecrypt.push_back(state);
        return;
    }
    *state = TRANS_STATE_DONE;
}

TEST_F(TransportRecvTest, DecryptionKeepsTheOrderOfArrival)
{
    // Pointers left by an earlier test refer to states of a transport that is gone, and index 0
    // has to be this test's own packet.
    g_laterDecrypt.clear();
    const uint32_t rtp = User(RTP_COM_TYPE_RTP, 0x77);
    static int user = 1;
    ASSERT_EQ(TransportSetEncryption(trans_, TRANS_DECRYPT, &user, Unprotect), 0u);
    Sender s;
    for (uint16_t seq = 1; seq <= 4; ++seq) {
        Bytes p = Rtp(0x77, seq, 8);
        for (size_t i = 12; i < p.size(); ++i) {
            // XOR with the same value twice gives the first value back: 0x77 is sent as 0x2D and
            // Unprotect turns it into 0x77 again.
            p[i] ^= 0x5A;
        }
        s.Send(p, port_);
    }
    ReadAll(4);
    // 1 and 2 went through; 3 is still being decrypted, so 4 waits behind it.
    ASSERT_EQ(g_takers[rtp].got.size(), 2u);
    EXPECT_EQ(g_takers[rtp].got[0], Rtp(0x77, 1, 8));
    ASSERT_EQ(g_laterDecrypt.size(), 1u);
    *g_laterDecrypt[0] = TRANS_STATE_DONE;
    s.Send(Rtp(0x77, 9, 8), port_); // the next datagram moves the queue on by one
    ReadAll(1);
    // Packet 3 alone has come out. Each arrival took one packet from the front, so 4 is still
    // waiting although it is decrypted, with 9 behind it.
    ASSERT_EQ(g_takers[rtp].got.size(), 3u);
    EXPECT_EQ(g_takers[rtp].got[2], Rtp(0x77, 3, 8));
    // Without a port that owns it, a datagram is counted and freed.
    s.Send(Rtp(0x99, 1, 8), port_);
    ReadAll(1);
    EXPECT_EQ(Counters().MacN, 1u);
    ASSERT_EQ(TransportSetEncryption(trans_, TRANS_DECRYPT, nullptr, nullptr), 0u);
}

} // namespace

namespace {

// A datagram longer than a receive buffer is cut by the socket read; it is dropped and counted,
// never delivered as a packet, and the datagrams around it go on as they came.
TEST_F(TransportRecvTest, ADatagramLongerThanTheBufferIsDroppedNotDeliveredCut)
{
    const uint32_t rtp = User(RTP_COM_TYPE_RTP, 0x61);
    QueueBuffer *probe = RtpApiAllocBuffer();
    ASSERT_NE(probe, nullptr);
    // The length of a fresh buffer is the room it has, so the sizes below follow the pool's
    // setting and need no fixed number.
    const uint32_t room = probe->len;
    (void)RtpApiFreeBuffer(probe);
    mptest::ClearLogs();
    RtpComSetPrintFunc(mptest::CaptureLog);
    RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 1);
    Sender s;
    s.Send(Rtp(0x61, 1), port_);
    // Rtp adds its 12-byte header to the payload, so taking 12 off makes the whole datagram room +
    // 600 bytes long.
    s.Send(Rtp(0x61, 2, room + 600 - 12), port_); // 600 bytes more than fit
    s.Send(Rtp(0x61, 3, room - 12), port_);       // exactly fits
    s.Send(Rtp(0x61, 4, room - 11), port_);       // one byte more
    s.Send(Rtp(0x61, 5), port_);
    ReadAll(5);
    RtpComSetDebugSwitch(RTP_LOG_TRANSPORT, 4, 0);
    ASSERT_EQ(g_takers[rtp].got.size(), 3u);
    EXPECT_EQ(g_takers[rtp].got[0], Rtp(0x61, 1));
    EXPECT_EQ(g_takers[rtp].got[1], Rtp(0x61, 3, room - 12));
    EXPECT_EQ(g_takers[rtp].got[2], Rtp(0x61, 5));
    const TransCounters c = Counters();
    EXPECT_EQ(c.Truncated, 2u);
    EXPECT_EQ(c.RxDrop, 2u); // a dropped datagram is counted as one
    // The five datagrams split into 3 counted here and 2 in RxDrop, so a cut one never reaches
    // RxNum.
    EXPECT_EQ(c.RxNum, 3u);
    // The text names the buffer's room and a running count, so the first drop is logged exactly
    // once.
    EXPECT_EQ(mptest::Logged("does not fit " + std::to_string(room) + ": dropped (1 so far)"), 1u);
}

// With every buffer taken (or the pools released) a datagram is still read off the socket and
// dropped: left there it would keep the socket readable and the receive thread spinning.
TEST_F(TransportRecvTest, ADatagramWithoutABufferIsTakenOffTheSocketAndDropped)
{
    const uint32_t rtp = User(RTP_COM_TYPE_RTP, 0x62);
    std::vector<QueueBuffer *> all;
    // Takes buffers until the pool returns null, so the transport finds none left for the
    // datagrams sent next.
    for (QueueBuffer *b = RtpApiAllocBuffer(); b != nullptr; b = RtpApiAllocBuffer()) {
        all.push_back(b);
    }
    Sender s;
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        s.Send(Rtp(0x62, seq), port_);
    }
    const int sock = Record()->socket;
    struct pollfd p = {sock, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "the datagrams arrived";
    uint32_t read = 0;
    for (int i = 0; i < 5000 && read < 3; ++i) {
        // A datagram thrown away for want of a buffer still counts as read, so the total can reach
        // 3 with nothing delivered.
        read += TransportReadDataFromNetwork(trans_, 1, 0);
        if (read < 3) {
            usleep(1000);
        }
    }
    EXPECT_EQ(read, 3u);
    p.revents = 0;
    // With a timeout of 0 poll only looks, and 0 means that no datagram is left in the socket.
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing is left to wake the receive thread";
    EXPECT_TRUE(g_takers[rtp].got.empty());
    EXPECT_EQ(Counters().RxDrop, 3u);
    for (QueueBuffer *b : all) {
        (void)RtpApiFreeBuffer(b);
    }
}

// A decryption that finishes after later datagrams arrived is delivered with its own multiplex
// id and source, not with those of the datagram that happened to take it out.
TEST_F(TransportRecvTest, ALateDecryptionIsDeliveredAsItsOwnDatagramCame)
{
    g_laterDecrypt.clear();
    ASSERT_EQ(TransportSetMultiplexLen(trans_, 2, 2), 0u);
    const uint32_t a = User(RTP_COM_TYPE_RTP, 0);
    const uint32_t b = User(RTP_COM_TYPE_RTP, 0);
    ASSERT_EQ(TransportSetPortMuxId(trans_, a, 7, 7), 0u);
    ASSERT_EQ(TransportSetPortMuxId(trans_, b, 8, 8), 0u);
    // Both ports begin with this address, so a peer that still shows port 9 has learned nothing
    // yet.
    const TransSockAddr nowhere = V4("127.0.0.1", 9);
    const uint8_t portA = static_cast<uint8_t>(RtpComSlotOf(a));
    const uint8_t portB = static_cast<uint8_t>(RtpComSlotOf(b));
    // Two separate calls give each port a peer of its own. One call with both ports would make
    // them share it, and the test could not tell whose source was learned.
    ASSERT_EQ(TransportSetSpecifyAddr(trans_, &portA, 1, &nowhere), 0u);
    ASSERT_EQ(TransportSetSpecifyAddr(trans_, &portB, 1, &nowhere), 0u);
    static int user = 1;
    ASSERT_EQ(TransportSetEncryption(trans_, TRANS_DECRYPT, &user, Unprotect), 0u);
    // Puts the two header bytes in front of a 20-byte RTP packet whose last 8 bytes are encrypted.
    // The multiplex header itself is sent in the clear.
    auto muxed = [](uint8_t id, uint16_t seq) {
        Bytes p = {0x00, id};
        Bytes rtp = Rtp(0x42, seq, 8);
        for (size_t i = 12; i < rtp.size(); ++i) {
            rtp[i] ^= 0x5A;
        }
        p.insert(p.end(), rtp.begin(), rtp.end());
        return p;
    };
    Sender first;
    // A second socket has a different source port, which is how the peer checks tell the two
    // streams apart.
    Sender second;
    first.Send(muxed(7, 3), port_); // finishes later
    ReadAll(1);
    second.Send(muxed(8, 4), port_);
    ReadAll(1);
    // Packet 3 is unfinished, and packet 4 is finished but waits behind it, so neither port has
    // anything.
    EXPECT_TRUE(g_takers[a].got.empty());
    EXPECT_TRUE(g_takers[b].got.empty());
    ASSERT_EQ(g_laterDecrypt.size(), 1u);
    *g_laterDecrypt[0] = TRANS_STATE_DONE;
    second.Send(muxed(8, 5), port_); // takes the finished one out
    ReadAll(1);
    // Packet 5 came with id 8 from the second socket, but what it takes out is packet 3, which
    // belongs to id 7 and the first socket. So a gets the packet and learns the first source,
    // while b keeps port 9.
    ASSERT_EQ(g_takers[a].got.size(), 1u);
    EXPECT_EQ(g_takers[a].got[0], Rtp(0x42, 3, 8));
    EXPECT_TRUE(g_takers[b].got.empty());
    TransportRecord *rec = Record();
    EXPECT_EQ(rec->ports[portA]->peer->addr.sin6_port, first.addr.sin6_port);
    EXPECT_EQ(rec->ports[portB]->peer->addr.sin6_port, nowhere.sin6_port);
    second.Send(muxed(8, 6), port_);
    ReadAll(1);
    // The next arrival brings out packet 4, and only now does b receive something and learn the
    // second socket's port.
    ASSERT_EQ(g_takers[b].got.size(), 1u);
    EXPECT_EQ(g_takers[b].got[0], Rtp(0x42, 4, 8));
    EXPECT_EQ(rec->ports[portB]->peer->addr.sin6_port, second.addr.sin6_port);
    ASSERT_EQ(TransportSetEncryption(trans_, TRANS_DECRYPT, nullptr, nullptr), 0u);
}

} // namespace
