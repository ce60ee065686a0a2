// The transports against programs outside this code: tshark reads what actually leaves on the
// loopback interface (the type-of-service and traffic-class bytes, the multiplex header), and a
// GStreamer pipeline sends a real RTP stream into a transport's port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "transport_fixture.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_rtp_transport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

bool OnPath(const char *program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A shell command of the test running beside it, its output in files of a folder of its own.
class Child {
public:
    explicit Child(const std::string &command)
    {
        dir_ = vyra::test::MakeTempDir();
        out_ = dir_ + "/out";
        err_ = dir_ + "/err";
        const std::string full = "exec " + command + " >" + out_ + " 2>" + err_;
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Child()
    {
        if (pid_ > 0 && !Finished()) {
            kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            vyra::test::RemoveTree(dir_);
        }
    }
    bool Finished()
    {
        if (done_) {
            return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            done_ = true;
            status_ = status;
        }
        return done_;
    }
    // Waits up to a generous bound; false when the program is still running then.
    bool Wait(std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto end = Clock::now() + bound;
        while (!Finished() && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done_;
    }
    bool ExitedWell() const { return done_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
    std::string Out() const { return vyra::test::ReadFile(out_); }
    std::string Err() const { return vyra::test::ReadFile(err_); }

private:
    std::string dir_;
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = 0;
};

// What tshark read of one datagram: the IPv4 type of service, the IPv6 traffic class and the UDP
// payload.
struct Wire {
    uint32_t dsfield = 0;
    uint32_t tclass = 0;
    std::string payloadHex;
};

// One tshark for the whole program (its start-up is most of what a capture costs), reading every
// UDP datagram sent to the tap's own addresses on the loopback interface, one line each: IPv4 and
// IPv6 sinks that nobody reads, bound before tshark starts so that its filter names them. The
// tap is ready once tshark has printed one of the datagrams it sends itself until one shows
// (those are told by their payload and never handed to a test): every datagram sent after that
// is printed. A capture begins once tshark has printed every datagram the captures before it
// sent, so the first new line is always the first datagram of this capture.
class WireTap {
public:
    static WireTap &Get()
    {
        static WireTap tap;
        return tap;
    }

    bool ok() const { return ok_; }
    bool hasV6() const { return sink6_ >= 0; }
    TransSockAddr v4() const { return v4_; }
    TransSockAddr v6() const { return v6_; }

    // send returns true when a datagram left; false when nothing was sent this time.
    bool Capture(const std::function<bool()> &send, Wire *wire)
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        std::vector<Wire> seen = Seen();
        while (seen.size() < sent_ && !tshark_->Finished() && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen = Seen();
        }
        if (seen.size() != sent_) {
            ADD_FAILURE() << "tshark printed " << seen.size() << " datagrams of " << sent_ << ": " << tshark_->Err();
            return false;
        }
        const size_t first = sent_;
        while (seen.size() <= first && !tshark_->Finished() && Clock::now() < end) {
            if (send()) {
                ++sent_;
            }
            // tshark prints a datagram within a second (the capture is handed over in batches of
            // a quarter to half a second); a slower print only costs another datagram.
            const auto resend = Clock::now() + std::chrono::seconds(1);
            while ((seen = Seen()).size() <= first && Clock::now() < resend) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (seen.size() <= first) {
            ADD_FAILURE() << "tshark saw no datagram: " << tshark_->Err();
            return false;
        }
        *wire = seen[first];
        return true;
    }

private:
    // The payload of the tap's own datagrams ("tap").
    static constexpr const char *kOwnHex = "746170";

    WireTap()
    {
        sink4_ = Bind(AF_INET, &v4_);
        sink6_ = Bind(AF_INET6, &v6_);
        if (sink4_ < 0) {
            ADD_FAILURE() << "no IPv4 loopback port for the tap";
            return;
        }
        // Each sink by its address and port: a port number held in one family is free in the
        // other, and another program's datagrams to 127.0.0.1 on the IPv6 sink's number (or to
        // ::1 on the IPv4 one's) would otherwise be printed as the tap's.
        std::string ports = "(dst host 127.0.0.1 and dst port " + std::to_string(ntohs(v4_.sin6_port)) + ")";
        if (sink6_ >= 0) {
            ports += " or (dst host ::1 and dst port " + std::to_string(ntohs(v6_.sin6_port)) + ")";
        }
        tshark_.reset(new Child("tshark -i lo -n -l -f 'udp and (" + ports +
                                ")' -T fields -e ip.dsfield -e ipv6.tclass -e udp.payload"));
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (tshark_->Err().find("Capturing on") == std::string::npos && !tshark_->Finished() &&
               Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const uint8_t own[] = {'t', 'a', 'p'};
        bool ready = false;
        while (!ready && !tshark_->Finished() && Clock::now() < end) {
            (void)sendto(sink4_, own, sizeof(own), 0, reinterpret_cast<const sockaddr *>(&v4_), sizeof(sockaddr_in));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ready = tshark_->Out().find(kOwnHex) != std::string::npos;
        }
        ok_ = ready;
        if (!ok_) {
            ADD_FAILURE() << "tshark: " << tshark_->Err();
        }
    }
    ~WireTap()
    {
        tshark_.reset();
        for (int fd : {sink4_, sink6_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    static int Bind(int family, TransSockAddr *addr)
    {
        std::memset(addr, 0, sizeof(*addr));
        if (family == AF_INET6) {
            addr->sin6_family = AF_INET6;
            addr->sin6_addr = in6addr_loopback;
        } else {
            *addr = mptest::V4("127.0.0.1", 0);
        }
        const int fd = socket(family, SOCK_DGRAM, 0);
        const socklen_t size = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        socklen_t len = sizeof(*addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(addr), size) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return -1;
        }
        return fd;
    }

    // The datagrams of the captures tshark has printed so far, in order (complete lines only).
    std::vector<Wire> Seen() const
    {
        const std::string out = tshark_->Out();
        std::vector<Wire> seen;
        size_t from = 0;
        for (size_t nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1) {
            std::vector<std::string> fields;
            std::stringstream in(out.substr(from, nl - from));
            std::string f;
            while (std::getline(in, f, '\t')) {
                fields.push_back(f);
            }
            fields.resize(3);
            if (fields[2] == kOwnHex) {
                continue;
            }
            Wire wire;
            wire.dsfield = static_cast<uint32_t>(std::strtoul(fields[0].c_str(), nullptr, 0));
            wire.tclass = static_cast<uint32_t>(std::strtoul(fields[1].c_str(), nullptr, 0));
            wire.payloadHex = fields[2];
            seen.push_back(wire);
        }
        return seen;
    }

    std::unique_ptr<Child> tshark_;
    int sink4_ = -1;
    int sink6_ = -1;
    TransSockAddr v4_;
    TransSockAddr v6_;
    size_t sent_ = 0;
    bool ok_ = false;
};

class TransportWireTest : public TransportFixture {
protected:
    void SetUp() override
    {
        if (getuid() != 0) {
            GTEST_SKIP() << "capturing on the loopback interface needs root";
        }
        ASSERT_TRUE(OnPath("tshark")) << "tshark is installed by the set-up scripts";
        StartTransport("mpiw", RTP_COM_DIR_SENDRECV);
        started_ = true;
    }
    void TearDown() override
    {
        if (started_) {
            StopTransport();
        }
    }
    bool started_ = false;
};

TEST_F(TransportWireTest, TypeOfServiceAndTrafficClassAreOnTheWire)
{
    struct Case {
        const char *local;
        uint32_t qos;
        bool v6;
        uint32_t expect;
    };
    // The class sits in the qos word's third byte; IPv4 carries it as the type of service.
    const Case cases[] = {{"127.0.0.1", 0xB8u << 16, false, 0xB8}, {"::1", 0x28u << 16, true, 0x28}};
    for (const Case &c : cases) {
        uint32_t id = 0;
        ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, RTP_COM_DIR_SENDRECV, &id, 0x10400, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        TransSockAddr to;
        std::memset(&to, 0, sizeof(to));
        if (c.v6) {
            param.local.sin6_family = AF_INET6;
            param.local.sin6_addr = in6addr_loopback;
            to = param.local;
        } else {
            param.local = mptest::V4(c.local, 0);
            to = mptest::V4(c.local, 0);
        }
        param.qos = c.qos;
        if (TransportSetLocalAddr(id, &param) != 0) {
            RtpDestoryInstance(&id);
            ASSERT_TRUE(c.v6) << "binding " << c.local;
            continue; // no IPv6 loopback on this machine
        }
        // The tap's port to send to: nobody needs to read it, tshark sees it leave.
        WireTap &tap = WireTap::Get();
        ASSERT_TRUE(tap.ok());
        ASSERT_TRUE(!c.v6 || tap.hasV6()) << "the transport binds ::1, the tap could not";
        to = c.v6 ? tap.v6() : tap.v4();
        const Bytes data = {0xC0, 0xFF, 0xEE};
        Wire wire;
        ASSERT_TRUE(tap.Capture([&] { return TransportSendRawto(id, data.data(), 3, &to) == 0; }, &wire));
        EXPECT_EQ(c.v6 ? wire.tclass : wire.dsfield, c.expect) << c.local;
        EXPECT_EQ(wire.payloadHex, "c0ffee");
        RtpDestoryInstance(&id);
    }
}

uint32_t NoMore(uint32_t, QueueBuffer **out)
{
    *out = nullptr;
    return 0;
}

TEST_F(TransportWireTest, MultiplexIdsAreWrittenBigEndianInTheirWidth)
{
    WireTap &tap = WireTap::Get();
    ASSERT_TRUE(tap.ok());
    TransSockAddr to = tap.v4();
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &to, 0), 0u);
    uint32_t id = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0), 0u);
    ASSERT_EQ(TransportAttachTxAddr(trans_, RtpComSlotOf(id), &to), 0u);
    ASSERT_EQ(TransportAttach(trans_, id, nullptr, NoMore, nullptr), 0u);
    struct Case {
        uint32_t len;
        uint64_t muxId;
        const char *hex;
    };
    const Case cases[] = {
        {4, 16909060, "01020304abcd"},
        {5, 0xFF0102030405ull, "0102030405abcd"},
        {2, 0x0A0B, "0a0babcd"},
    };
    const Bytes data = {0xAB, 0xCD};
    for (const Case &c : cases) {
        ASSERT_EQ(TransportConfigMulitplex(trans_, RtpComSlotOf(id), 1, c.muxId, c.len, c.len), 0u);
        Wire wire;
        ASSERT_TRUE(tap.Capture([&] { return TransportSendRaw(trans_, data.data(), 2) == 0; }, &wire));
        EXPECT_EQ(wire.payloadHex, c.hex) << c.len;
    }
}

// What the test's receiving port took.
std::vector<Bytes> g_got;

uint32_t Take(uint32_t, TransMatch *match)
{
    const QueueBuffer *buf = match->packet;
    if (buf->len < 12 || buf->data[8] != 0x12 || buf->data[9] != 0x34 || buf->data[10] != 0x56 || buf->data[11] != 0x78) {
        return 1; // not this stream
    }
    if (match->beforeDecrypt == 0) {
        g_got.emplace_back(buf->data, buf->data + buf->len);
    }
    return 0;
}

class TransportGstreamerTest : public TransportFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnPath("gst-launch-1.0")) << "GStreamer's tools are installed by the set-up scripts";
        StartTransport("mpig", RTP_COM_DIR_SENDRECV);
        g_got.clear();
    }
    void TearDown() override { StopTransport(); }
};

TEST_F(TransportGstreamerTest, AnRtpStreamFromUdpsinkReachesItsPortAndTeachesItsSsrcBucket)
{
    uint32_t id = 0;
    ASSERT_EQ(RtpCreateInstance(this, &userLock_, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &id, 0x10200, 0), 0u);
    ASSERT_EQ(TransportAttach(trans_, id, Take, nullptr, nullptr), 0u);
    ASSERT_EQ(TransportUserControl(trans_, id, 1), 0u);
    ASSERT_EQ(TransportSetPortType(trans_, id, 1), 0u);
    // 20 buffers of 160 samples: one RTP packet each, 320 bytes of L16 behind a 12-byte header.
    Child gst("gst-launch-1.0 -q audiotestsrc num-buffers=20 samplesperbuffer=160 ! "
              "audio/x-raw,format=S16BE,rate=8000,channels=1 ! rtpL16pay ssrc=305419896 pt=96 ! "
              "udpsink host=127.0.0.1 port=" + std::to_string(port_));
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (g_got.size() < 20 && Clock::now() < end) {
        if (TransportReadDataFromNetwork(trans_, 1, 0) == 0) {
            if (gst.Finished() && !gst.ExitedWell()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(gst.Wait()) << "gst-launch-1.0 did not end";
    ASSERT_TRUE(gst.ExitedWell()) << gst.Err();
    ASSERT_EQ(g_got.size(), 20u);
    const uint16_t first = static_cast<uint16_t>((g_got[0][2] << 8) | g_got[0][3]);
    for (size_t i = 0; i < g_got.size(); ++i) {
        const Bytes &p = g_got[i];
        ASSERT_EQ(p.size(), 12u + 320u);
        EXPECT_EQ(p[0] & 0xC0, 0x80);
        EXPECT_EQ(p[1] & 0x7F, 96);
        EXPECT_EQ(static_cast<uint16_t>((p[2] << 8) | p[3]), static_cast<uint16_t>(first + i)) << "in order";
    }
    const TransCounters c = Counters();
    EXPECT_EQ(c.RxNum, 20u);
    EXPECT_EQ(c.RxDrop, 0u);
    RtpComInstance *slot = RtpComLock(trans_);
    ASSERT_NE(slot, nullptr);
    const TransportRecord *rec = static_cast<TransportRecord *>(slot->object);
    EXPECT_EQ(rec->ssrcOffset, 8u);
    EXPECT_NE(rec->ssrcBucket[0x78], TRANS_NO_PORT); // bucketed by the SSRC's last byte
    RtpComUnlock(slot);
}

} // namespace
