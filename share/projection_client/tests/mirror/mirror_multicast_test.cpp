// A multicast mirror across a real network link: the program runs in network and mount namespaces
// of its own, joined to the room device's namespace by a veth pair the test makes (the loopback
// carries no multicast route). The room device answers the mirror request with a group on that
// link; the stream's RTP document then names the PC's address on the link as the local end, the
// group and port as the stream's source, and the device as the only member. A source-specific
// join made from exactly those values hears the device's datagrams to the group across the link,
// and not a second sender's on the same group and port.
//
// Root only (namespaces and links need it); skipped cleanly otherwise.
#include <gtest/gtest.h>

#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media_real_server.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_env.h"
#include "room_peer.h"

// As in the share acceptance program: OpenSSL's per-thread state of client and peer threads still
// winding down at exit is sometimes reported as leaked on a loaded machine.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:CRYPTO_zalloc\n";
}

namespace {

constexpr const char *kPcAddr = "10.61.0.1";
constexpr const char *kDeviceAddr = "10.61.0.2";
constexpr const char *kOtherAddr = "10.61.0.3";  // a second sender on the device's side of the link
constexpr const char *kGroup = "239.61.2.3";
constexpr uint16_t kGroupPort = 5004u;
constexpr int kWaitMs = 15000;

// Whether the program has namespaces of its own: taken before main, while it has one thread, so
// that every thread, the bus and the server live in them. Nothing on the host is touched.
bool RunCommand(const std::string &cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

bool OwnNamespaces()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    return RunCommand("ip link set lo up");
}

const bool g_ownNamespaces = OwnNamespaces();

const ::testing::Environment *const g_server =
    g_ownNamespaces ? ::testing::AddGlobalTestEnvironment(new projtest::realmedia::Environment(PROJECTION_PROC_NAME))
                    : nullptr;

// The device's side: a thread that moves into a network namespace of its own, takes the veth
// end there with the device's two addresses, starts the peer on the device's address and opens a
// sender on each address. The peer's threads and the senders' sockets keep that namespace alive.
struct DeviceSide {
    bool ready = false;
    int fromDevice = -1;
    int fromOther = -1;
};

int Sender(const char *from)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    in_addr ifAddr = a.sin_addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof(ifAddr)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

DeviceSide StartDevice(roompeer::RoomPeer &peer)
{
    DeviceSide side;
    std::thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            return;
        }
        // Made here, the veth pair's PC end goes over to the program's namespace (that of its
        // first thread).
        const std::string pid = std::to_string(getpid());
        if (!RunCommand("ip link set lo up") || !RunCommand("ip link add devv type veth peer name pcv") ||
            !RunCommand("ip link set pcv netns " + pid) ||
            !RunCommand(std::string("ip addr add ") + kDeviceAddr + "/24 dev devv") ||
            !RunCommand(std::string("ip addr add ") + kOtherAddr + "/24 dev devv") ||
            !RunCommand("ip link set devv up")) {
            return;
        }
        roompeer::RoomPeerOptions options;
        options.address = kDeviceAddr;
        if (!peer.Start(options)) {
            return;
        }
        side.fromDevice = Sender(kDeviceAddr);
        side.fromOther = Sender(kOtherAddr);
        side.ready = side.fromDevice >= 0 && side.fromOther >= 0;
    }).join();
    return side;
}

bool Send(int fd, const std::string &text)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kGroupPort);
    inet_pton(AF_INET, kGroup, &to.sin_addr);
    return sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
           static_cast<ssize_t>(text.size());
}

// The next datagram the socket holds within ms, or none.
std::optional<std::string> Receive(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) {
        return std::nullopt;
    }
    char buf[256];
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    return n >= 0 ? std::optional<std::string>(std::string(buf, size_t(n))) : std::nullopt;
}

std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

class MirrorMulticast : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        if (!g_ownNamespaces) {
            GTEST_SKIP() << "network namespaces need root";
        }
        projtest::realmedia::Script(nullptr, 0, 2222u);
        (void)projtest::realmedia::TakeCalls();
        projtest::EngineTest::SetUp();
    }
    void TearDown() override
    {
        if (g_ownNamespaces) {
            projtest::EngineTest::TearDown();
            projtest::realmedia::Script(nullptr, 0, 2222u);
        }
    }
};

TEST_F(MirrorMulticast, TheDevicesGroupIsHeardOnTheLinkFacingTheDevice)
{
    // A link an earlier run left (its namespace still going away) would take the name.
    (void)RunCommand("ip link del pcv");
    roompeer::RoomPeer peer;
    const DeviceSide device = StartDevice(peer);
    ASSERT_TRUE(device.ready) << "the device's namespace, link, peer and senders";
    ASSERT_TRUE(RunCommand(std::string("ip addr add ") + kPcAddr + "/24 dev pcv") && RunCommand("ip link set pcv up"));

    peer.UseTableAnswers();
    std::string caps = roompeer::MediaCapsJson();
    const std::string mode = "\"mirrorControlType\":1";
    caps.replace(caps.find(mode), mode.size(), "\"mirrorControlType\":2");
    caps.insert(caps.size() - 1u, ",\"mirrorProjection\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":100,"
                                  "\"level\":301,\"maxResolution\":{\"width\":1920,\"height\":1080},\"frameRate\":30,"
                                  "\"bandWidth\":4096,\"fecs\":2}]}");
    peer.SetAutoAnswer(30005, {roompeer::DeviceMsg::Json(31005, caps)});
    roompeer::MirrorAnswer answer;
    answer.castIp = kGroup;
    answer.castPort = kGroupPort;
    answer.transNetwork = 1u;
    peer.SetAutoAnswerFn(50003, [answer](const roompeer::ClientMsg &m) {
        std::optional<roompeer::MirrorRequest> r = roompeer::DecodeMirrorRequest(m.body);
        if (!r || r->cmdId != 1u) {
            return std::vector<roompeer::DeviceMsg>{};
        }
        return std::vector<roompeer::DeviceMsg>{roompeer::DeviceMsg::Json(51003, roompeer::MirrorResultJson(answer))};
    });

    CorvalinkTlsSettings tls;
    std::memset(&tls, 0, sizeof(tls));
    std::strcpy(tls.caDir, peer.CaDir().c_str());
    tls.verifyMode = 1;
    ASSERT_EQ(CorvalinkSetTls(&tls), 0u);
    char addr[1][CORVALINK_ADDR_TEXT_LEN] = {};
    std::strcpy(addr[0], peer.Address().c_str());
    std::vector<char> password(peer.Password().begin(), peer.Password().end());
    password.push_back('\0');
    ASSERT_EQ(CorvalinkConnect(0u, 1u, addr, password.data()), 0u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_CONNECTED, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));
    // The application said it can receive multicast when it asked to share.
    ProjectionClientGetTcpClientGlbMngr()->isMultiCast.store(1u);

    ASSERT_EQ(CorvalinkStartReverseShareing(), 0u);
    std::optional<roompeer::ClientMsg> request = peer.NextClientMsg(50003, kWaitMs);
    ASSERT_TRUE(request);
    std::optional<roompeer::MirrorRequest> asked = roompeer::DecodeMirrorRequest(request->body);
    ASSERT_TRUE(asked) << request->body;
    EXPECT_EQ(asked->multicastSupport, 1u);
    ASSERT_TRUE(peer.NextClientMsg(50005, kWaitMs));
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_START_MIRROR_CONTROL, 1, kWaitMs));

    const uint32_t d = ProjectionClientGetStreamId(MIRROR_VIDEO);
    ASSERT_NE(d, MEDIA_ID_NONE) << projtest::realmedia::TakeCalls() << [] {
        std::string all;
        for (const projtest::Line &l : projtest::Lines()) {
            all += l.text + "\n";
        }
        return all;
    }();
    const projtest::realmedia::Record opened = projtest::realmedia::RecordUntil("start " + Hex(d), 1);
    const Json::Value &rtp = opened.Doc(d, 0x3000000u);
    ASSERT_EQ(rtp["castType"].asUInt(), 1u) << rtp.toStyledString();
    const std::string local = rtp["localRtp"]["addressStr"].asString();
    const std::string group = rtp["remoteRtp"]["addressStr"].asString();
    ASSERT_EQ(rtp["multiMember"].size(), 1u);
    const std::string source = rtp["multiMember"][0]["remoteRtp"]["addressStr"].asString();
    EXPECT_EQ(local, kPcAddr) << "the end of the link facing the device";
    EXPECT_EQ(group, kGroup);
    EXPECT_EQ(rtp["localRtp"]["port"].asUInt(), kGroupPort);
    EXPECT_EQ(rtp["remoteRtp"]["port"].asUInt(), kGroupPort);
    EXPECT_EQ(source, kDeviceAddr);
    EXPECT_EQ(rtp["remoteRtcp"]["addressStr"].asString(), kDeviceAddr) << "control goes to the device";

    // The join the document describes: the group on the document's local interface, from the
    // document's member only.
    const int rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(rx, 0);
    const int one = 1;
    (void)setsockopt(rx, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in bindTo{};
    bindTo.sin_family = AF_INET;
    bindTo.sin_port = htons(uint16_t(rtp["localRtp"]["port"].asUInt()));
    inet_pton(AF_INET, group.c_str(), &bindTo.sin_addr);
    ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr *>(&bindTo), sizeof(bindTo)), 0);
    ip_mreq_source join{};
    ASSERT_EQ(inet_pton(AF_INET, group.c_str(), &join.imr_multiaddr), 1);
    ASSERT_EQ(inet_pton(AF_INET, source.c_str(), &join.imr_sourceaddr), 1);
    ASSERT_EQ(inet_pton(AF_INET, local.c_str(), &join.imr_interface), 1);
    ASSERT_EQ(setsockopt(rx, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &join, sizeof(join)), 0) << std::strerror(errno);

    // The other sender first: had its datagram got through, it would be read before the device's.
    // The device's is sent until it arrives (the link may still be coming up).
    std::optional<std::string> got;
    for (int i = 0; i < 50 && !got; ++i) {
        ASSERT_TRUE(Send(device.fromOther, "other"));
        ASSERT_TRUE(Send(device.fromDevice, "device"));
        got = Receive(rx, 300);
    }
    ASSERT_TRUE(got) << "the device's datagram to the group did not arrive";
    EXPECT_EQ(*got, "device");
    // With the link up: everything heard up to the device's next datagram is the device's.
    ASSERT_TRUE(Send(device.fromOther, "other"));
    ASSERT_TRUE(Send(device.fromDevice, "last"));
    for (;;) {
        std::optional<std::string> next = Receive(rx, kWaitMs);
        ASSERT_TRUE(next) << "the device's last datagram did not arrive";
        EXPECT_NE(*next, "other") << "only the member's datagrams are heard";
        if (*next == "last") {
            break;
        }
    }
    close(rx);
    close(device.fromDevice);
    close(device.fromOther);

    // The device's release ends the stream.
    ASSERT_TRUE(peer.SendJson(52001, roompeer::MirrorReleaseJson(102u)));
    (void)projtest::realmedia::RecordUntil("free " + Hex(d), 1);
    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    EXPECT_TRUE(peer.BadClientFrames().empty());
    peer.Stop();
    // The link goes with the test: deleted here, unless the kernel already took the pair away
    // with the device's namespace (its last socket closed just above), which it does on its own
    // time.
    (void)RunCommand("ip link del pcv");
    EXPECT_TRUE(projtest::WaitFor([] { return !RunCommand("ip link show pcv"); }, kWaitMs))
        << "the link goes with the test";
}

}  // namespace
