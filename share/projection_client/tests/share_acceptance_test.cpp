// The session with a room device from the application's side: connect by address and password,
// play, stop and disconnect through the exported interface against the simulated device, which
// decodes and checks every frame the client sends.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_lookup.h"
#include "projection_env.h"
#include "room_peer.h"

// This program checks the conversation, not object lifetimes: at exit, OpenSSL's per-thread state
// of client and peer threads that are still winding down is sometimes reported as leaked on a
// loaded machine. The lifetimes of the TLS objects themselves are leak-checked by the channel and
// session test programs, which carry no such suppression.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:CRYPTO_zalloc\n";
}

namespace {

using projtest::EventsWithId;
using projtest::WaitForEvents;

constexpr int kWaitMs = 15000;

uint32_t Le32(const std::string &b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint32_t Be32(const std::string &b, size_t at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class ShareAcceptance : public projtest::EngineTest {};

TEST_F(ShareAcceptance, ConnectPlayStopDisconnectAgainstTheRoomDevice)
{
    roompeer::RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    peer.UseTableAnswers();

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
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTED, 1, kWaitMs));
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY, 1, kWaitMs));
    ASSERT_TRUE(WaitForEvents(306u, 1, kWaitMs));
    EXPECT_EQ(EventsWithId(306u)[0].p1, 0u);
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));

    ASSERT_EQ(CorvalinkPlay(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_START_PLAY, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(20018, 1, kWaitMs));
    EXPECT_EQ(ProjectionClientGetAirStatus(), PROJECTION_AIR_STATUS_SHARING);

    ASSERT_EQ(CorvalinkStop(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_STOP_RESULT, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(20006, 1, kWaitMs));

    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_DISCONNECT_RESULT)[0].p1, 0u);
    ASSERT_TRUE(peer.WaitClientMsgs(20001, 1, kWaitMs));

    // Every client frame: well formed, the session's tag and identifier, the bodies of their sizes.
    EXPECT_TRUE(peer.BadClientFrames().empty());
    std::vector<uint16_t> ids;
    for (const roompeer::ClientMsg &m : peer.ClientMsgs()) {
        SCOPED_TRACE(m.id);
        EXPECT_TRUE(m.error.empty()) << m.error;
        EXPECT_TRUE(m.transmitIdOk);
        EXPECT_TRUE(m.tagOk);
        EXPECT_EQ(m.outerLength, m.n + 12u);
        switch (m.id) {
            case 20000:
                EXPECT_EQ(m.body, std::string("meeting room pc") + '\0');
                break;
            case 20014:
                ASSERT_EQ(m.body.size(), 1416u);
                EXPECT_EQ(Le32(m.body, 0), 1u);
                EXPECT_EQ(Le32(m.body, 20), 1920u);
                EXPECT_EQ(Le32(m.body, 24), 1080u);
                EXPECT_EQ(Le32(m.body, 1372), 4u);
                EXPECT_EQ(Le32(m.body, 1384), 116u);
                break;
            case 20004:
                EXPECT_EQ(m.body.size(), 640u);
                break;
            case 20007:
                ASSERT_EQ(m.body.size(), 40u);
                EXPECT_EQ(Be32(m.body, 16), 1u) << "policy type";
                break;
            case 30005:
            case 20018:
                ASSERT_FALSE(m.body.empty());
                EXPECT_EQ(m.body.back(), '\0');
                EXPECT_NE(m.Text().find(m.id == 30005 ? "\"MediaCaps\"" : "\"screen_type\""), std::string::npos);
                break;
            case 30002:
            case 20005:
            case 20006:
            case 20001:
            case 20003:
                EXPECT_TRUE(m.body.empty());
                break;
            default:
                break;
        }
        if (m.id != 20003 && m.id != 40003) {
            ids.push_back(m.id);
        }
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{20000, 30005, 30002, 20014, 20004, 20007, 20005, 20018, 20006, 20001}));
    peer.Stop();
}

uint32_t OneLocalAddress(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    if (count == 0u) {
        return 0u;
    }
    std::snprintf(out[0], CORVALINK_ADDR_TEXT_LEN, "%s", "10.1.2.3");
    return 1u;
}

// A user who has only the room's projection code: the lookup server turns it into the device's
// address, and the connect to that address runs as with a typed-in address.
TEST_F(ShareAcceptance, ConnectByProjectionCodeThroughTheLookupServer)
{
    roompeer::RoomPeerOptions options;
    options.lookupServer = true;
    roompeer::RoomPeer peer;
    ASSERT_TRUE(peer.Start(options));
    ProjectionClientCodeSeamSetLocalAddrs(OneLocalAddress);

    CorvalinkTlsSettings tls;
    std::memset(&tls, 0, sizeof(tls));
    std::strcpy(tls.caDir, peer.CaDir().c_str());
    tls.verifyMode = 1;
    ASSERT_EQ(CorvalinkSetTls(&tls), 0u);

    projtest::ExpectDataLen(CORVALINK_ON_DISCOVER_RESULT, PROJECTION_DISCOVER_RESULT_LEN);
    ASSERT_EQ(CorvalinkDiscover("12345678", peer.Address().c_str(), peer.LookupPort()), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCOVER_RESULT, 1, kWaitMs));
    projtest::NotifyBarrier();
    const projtest::Event found = EventsWithId(CORVALINK_ON_DISCOVER_RESULT)[0];
    ASSERT_EQ(found.data.size(), size_t{PROJECTION_DISCOVER_RESULT_LEN});
    DiscoverResult result;
    std::memcpy(&result, found.data.data(), sizeof(result));
    ASSERT_GE(result.addrNum, 1u);
    EXPECT_EQ(std::string(result.addr[0]), peer.Address());

    const std::vector<roompeer::HttpRequest> lookups = peer.LookupRequests();
    ASSERT_EQ(lookups.size(), 1u);

    char addr[1][CORVALINK_ADDR_TEXT_LEN] = {};
    std::snprintf(addr[0], CORVALINK_ADDR_TEXT_LEN, "%s", result.addr[0]);
    std::vector<char> password(peer.Password().begin(), peer.Password().end());
    password.push_back('\0');
    ASSERT_EQ(CorvalinkConnect(0u, 1u, addr, password.data()), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTED, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));

    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(20001, 1, kWaitMs));
    EXPECT_TRUE(peer.BadClientFrames().empty());
    ProjectionClientCodeSeamSetLocalAddrs(nullptr);
    peer.Stop();
}

}  // namespace
