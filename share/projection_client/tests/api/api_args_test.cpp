// The exports that post requests: argument checks with their result codes, and the bodies that
// reach "dpCltProc", byte for byte.
#include <cstring>
#include <functional>
#include <string>

#include "api_support.h"

namespace projtest {
namespace {

std::vector<uint8_t> Word(uint32_t w)
{
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &w, 4);
    return out;
}

std::vector<uint8_t> Index(uintptr_t w)
{
    std::vector<uint8_t> out(sizeof(w));
    std::memcpy(out.data(), &w, sizeof(w));
    return out;
}

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct ArgCase {
    std::string name;
    std::function<uint32_t()> call;
    uint32_t ret;
    uint32_t postedId;               // kNone: nothing reaches the main task
    std::vector<uint8_t> body;       // compared when something is posted
};

using ApiArgs = ApiTest;

TEST_F(ApiArgs, EachExportChecksItsArgumentsAndPostsItsBody)
{
    static const uint8_t touch[CORVALINK_TOUCH_EVENT_LEN] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static const uint8_t token[5] = {'t', 'o', 'k', 'e', 'n'};
    const uintptr_t wideIndex = (static_cast<uintptr_t>(0x12345678u) << 32) | 0x9ABCDEF0u;
    const ArgCase cases[] = {
        {"discover empty code", [] { return CorvalinkDiscover("", "host", 80); }, 18u, kNone, {}},
        {"discover null code", [] { return CorvalinkDiscover(nullptr, "host", 80); }, 18u, kNone, {}},
        {"discover port 65536", [] { return CorvalinkDiscover("123456", "host", 65536); }, 18u, kNone, {}},
        {"disconnect", [] { return CorvalinkDisconnect(); }, 0u, 2u, {}},
        {"play", [] { return CorvalinkPlay(); }, 0u, 3u, {}},
        {"stop", [] { return CorvalinkStop(); }, 0u, 4u, {}},
        {"latest version", [] { return CorvalinkGetSdkLastestVersion(); }, 0u, 5u, {}},
        {"mic mute 7", [] { return CorvalinkSetRemoteMicMute(7); }, 0u, 6u, Word(1)},
        {"mic mute 0", [] { return CorvalinkSetRemoteMicMute(0); }, 0u, 6u, Word(0)},
        {"camera mute", [] { return CorvalinkSetRemoteCameraMute(2); }, 0u, 7u, Word(1)},
        {"volume 100", [] { return CorvalinkSetRemoteSpeakerVolume(100); }, 0u, 8u, Word(100)},
        {"volume 101", [] { return CorvalinkSetRemoteSpeakerVolume(101); }, 18u, kNone, {}},
        {"leave", [] { return CorvalinkLeaveConference(); }, 0u, 9u, Word(0)},
        {"speaker mute", [] { return CorvalinkSetRemoteSpeakerMute(9); }, 0u, 10u, Word(1)},
        {"end", [] { return CorvalinkEndConference(); }, 0u, 11u, Word(0)},
        {"service status", [] { return CorvalinkGetRemoteServiceStatus(); }, 0u, 12u, {}},
        {"token", [] { return CorvalinkSetToken(token, 5); }, 0u, 18u, std::vector<uint8_t>(token, token + 5)},
        {"token too large", [] { return CorvalinkSetToken(token, 200000u); }, 0u, kNone, {}},
        {"start reverse", [] { return CorvalinkStartReverseShareing(); }, 0u, 19u, {}},
        {"stop reverse", [] { return CorvalinkStopReverseShareing(); }, 0u, 20u, {}},
        {"bind render", [=] { return CorvalinkBindRender(wideIndex); }, 0u, 21u, Index(wideIndex)},
        {"update render", [=] { return CorvalinkUpdateRender(wideIndex); }, 0u, 22u, Index(wideIndex)},
        {"unbind render", [] { return CorvalinkUnBindRender(3); }, 0u, 23u, Index(3)},
        {"touch", [] { return CorvalinkMirrorControl(touch); }, 0u, 24u,
         std::vector<uint8_t>(touch, touch + sizeof(touch))},
        {"touch null", [] { return CorvalinkMirrorControl(nullptr); }, 18u, kNone, {}},
        {"switch screen", [] { return CorvalinkMirrorSwitchScreen(2); }, 0u, 25u, Word(2)},
        {"rollback", [] { return CorvalinkMirrorRollback(); }, 0u, 26u, {}},
        {"home", [] { return CorvalinkMirrorBackHomePage(); }, 0u, 27u, {}},
        {"brightness 100", [] { return CorvalinkSetRemoteBrightness(100); }, 0u, 28u, Word(100)},
        {"brightness 101", [] { return CorvalinkSetRemoteBrightness(101); }, 2u, kNone, {}},
        {"annotation", [] { return CorvalinkMirrorAnnotation(); }, 0u, 29u, {}},
        {"cast auth", [] { return CorvalinkSetCastAuth(11, 2, 5); }, 0u, 32u,
         [] {
             std::vector<uint8_t> b = Word(11);
             for (uint32_t w : {2u, 5u}) {
                 std::vector<uint8_t> x = Word(w);
                 b.insert(b.end(), x.begin(), x.end());
             }
             return b;
         }()},
        {"diagnosis null", [] { return CorvalinkStartDiagnosis(nullptr); }, 1u, kNone, {}},
        {"stop diagnosis", [] { return CorvalinkStopDiagnosis(); }, 0u, 36u, {}},
        {"file null", [] { return CorvalinkStartDiagnosisFileTransfer(nullptr); }, 1u, kNone, {}},
        {"file empty", [] { return CorvalinkStartDiagnosisFileTransfer(""); }, 1u, kNone, {}},
        {"p2p start", [] { return CorvalinkStartP2pDiscover(); }, 0u, 38u, {}},
        {"p2p stop", [] { return CorvalinkStopP2pDiscover(); }, 0u, 39u, {}},
        {"surface text too long for its length", [] { return CorvalinkDealSurfaceInfo(1, 2, "abcdef", 3); }, 1u,
         kNone, {}},
        {"surface null text", [] { return CorvalinkDealSurfaceInfo(1, 2, nullptr, 3); }, 1u, kNone, {}},
    };
    for (const ArgCase &c : cases) {
        ClearPosted();
        EXPECT_EQ(c.call(), c.ret) << c.name;
        const std::vector<Posted> posted = Drain();
        if (c.postedId == kNone) {
            EXPECT_TRUE(posted.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(posted[0].id, c.postedId) << c.name;
        EXPECT_EQ(posted[0].body, c.body) << c.name;
    }
    EXPECT_TRUE(SawLine("volume out of range:101"));
    EXPECT_TRUE(SawLine("brightness invalid"));
    EXPECT_TRUE(SawLine("interface called renderIndex32[1311768467463790320] renderIndex64[1311768467463790320]"));
}

TEST_F(ApiArgs, ConnectBodyIsExactAndThePasswordIsWiped)
{
    char addrs[9][CORVALINK_ADDR_TEXT_LEN];
    std::memset(addrs, 0, sizeof(addrs));
    for (int i = 0; i < 9; ++i) {
        std::snprintf(addrs[i], sizeof(addrs[i]), "192.168.7.%d", 10 + i);
    }
    char password[] = "s3cret-pass";
    ClearLines();
    EXPECT_EQ(CorvalinkConnect(4999, 9, addrs, password), 18u);
    EXPECT_TRUE(SawLine("input dev_addr num is 0"));
    EXPECT_EQ(CorvalinkConnect(4999, 0, addrs, password), 18u);
    char empty[1][CORVALINK_ADDR_TEXT_LEN] = {{0}};
    EXPECT_EQ(CorvalinkConnect(4999, 1, empty, password), 18u);
    EXPECT_TRUE(SawLine("input dev_addr is null or addr is empty !"));
    EXPECT_EQ(CorvalinkConnect(4999, 1, nullptr, password), 18u);
    EXPECT_TRUE(Drain().empty());
    EXPECT_STREQ(password, "s3cret-pass") << "refused before the copies: the password is untouched";

    // Port checked after the copies: refused, and the password is still wiped.
    EXPECT_EQ(CorvalinkConnect(65536, 1, addrs, password), 18u);
    EXPECT_EQ(std::string(password, sizeof(password) - 1), std::string(sizeof(password) - 1, '\0'));
    EXPECT_TRUE(Drain().empty());

    std::strcpy(password, "s3cret-pass");
    ASSERT_EQ(CorvalinkConnect(65535, 8, addrs, password), 0u);
    EXPECT_EQ(std::string(password, sizeof(password) - 1), std::string(sizeof(password) - 1, '\0'));
    const std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, 1u);
    // Expected bytes built field by field: password[128], count, port, 8 addresses of 128.
    std::vector<uint8_t> expected(1160, 0);
    std::memcpy(expected.data(), "s3cret-pass", 11);
    const uint32_t count = 8;
    const uint32_t port = 65535;
    std::memcpy(expected.data() + 128, &count, 4);
    std::memcpy(expected.data() + 132, &port, 4);
    for (int i = 0; i < 8; ++i) {
        std::memcpy(expected.data() + 136 + 128 * i, addrs[i], std::strlen(addrs[i]));
    }
    EXPECT_EQ(posted[0].body, expected);
    // The password never reaches the log.
    for (const Line &l : Lines()) {
        EXPECT_EQ(l.text.find("s3cret"), std::string::npos) << l.text;
    }

    // No password: the field stays empty.
    ASSERT_EQ(CorvalinkConnect(80, 1, addrs, nullptr), 0u);
    const std::vector<Posted> again = Drain();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].body[0], 0u);
}

TEST_F(ApiArgs, DiscoverBodyIsExact)
{
    ASSERT_EQ(CorvalinkDiscover("ABC123", "lookup.example.net", 8443), 0u);
    ASSERT_EQ(CorvalinkDiscover("XYZ", nullptr, 0), 0u);
    const std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 2u);
    std::vector<uint8_t> expected(328, 0);
    std::memcpy(expected.data(), "ABC123", 6);
    const uint32_t port = 8443;
    std::memcpy(expected.data() + 64, &port, 4);
    std::memcpy(expected.data() + 68, "lookup.example.net", 18);
    EXPECT_EQ(posted[0].id, 0u);
    EXPECT_EQ(posted[0].body, expected);
    std::vector<uint8_t> local(328, 0);
    std::memcpy(local.data(), "XYZ", 3);
    EXPECT_EQ(posted[1].body, local) << "a null host is sent empty: decode locally";
}

TEST_F(ApiArgs, DiagnosisBodiesCarryTheirLengths)
{
    struct {
        CorvalinkDiagnosisHead head;
        uint8_t data[6];
    } req;
    req.head = {7u, 8u, 6u, 9u};
    std::memcpy(req.data, "abcdef", 6);
    ASSERT_EQ(CorvalinkStartDiagnosis(&req.head), 0u);
    ASSERT_EQ(CorvalinkDealSurfaceInfo(5u, -2, "view", 4u), 0u);
    ASSERT_EQ(CorvalinkStartDiagnosisFileTransfer("/tmp/diag.zip"), 0u);
    const std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, 35u);
    EXPECT_EQ(posted[0].body, std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&req),
                                                   reinterpret_cast<uint8_t *>(&req) + 22));
    EXPECT_EQ(posted[1].id, 40u);
    std::vector<uint8_t> surface(17, 0);
    const uint32_t words[3] = {5u, static_cast<uint32_t>(-2), 4u};
    std::memcpy(surface.data(), words, 12);
    std::memcpy(surface.data() + 12, "view", 4);
    EXPECT_EQ(posted[1].body, surface);
    EXPECT_EQ(posted[2].id, 37u);
    ASSERT_EQ(posted[2].body.size(), 1416u);
    const auto *rec = reinterpret_cast<const ProjectionUploadRecord *>(posted[2].body.data());
    EXPECT_STREQ(rec->serverUrl, "https://");
    EXPECT_STREQ(rec->filePath, "/tmp/diag.zip");
    EXPECT_STREQ(rec->caDir, "");
    EXPECT_EQ(rec->timeoutMs, 30000u);
}

TEST(ApiWithoutEngine, PostingExportsReturnTheBusError)
{
    EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
    EXPECT_EQ(CorvalinkStartDiagnosisFileTransfer("/tmp/x"), 1u);
    // Task "dpCltProc" may still run from an earlier engine; the post result is returned as is.
    const uint32_t ret = CorvalinkPlay();
    EXPECT_TRUE(ret == 0u || ret == OS_MSG_ERR_NO_TASK) << ret;
}

}  // namespace
}  // namespace projtest
