// The "trust this certificate" road end to end: the controller and the real projection library
// against the simulated room device. A device whose certificate no trusted CA signed is refused
// and its certificate shown (error 17 with its record); after the user trusts it, the one
// reconnect accepts exactly that certificate and the library verifies again afterwards; a
// different certificate on that reconnect is refused. TLS selectors that would switch the
// checks off are refused by the controller.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "corvalink_sdk_interfaces.h"
#include "ctrl_channel.h"
#include "https_session.h"
#include "projection_client_internal.h"
#include "projection_env.h"
#include "room_peer.h"
#include "tls_trust.h"

namespace {

using namespace device::vyra;
using roompeer::CertKind;
using roompeer::RoomPeer;
using roompeer::RoomPeerOptions;

// What the application heard; called on the library's notification thread, so locked, and
// never destroyed (the thread may outlive a test).
class TrustHandler : public IShareEventHandler {
public:
    void OnError(ShareAppErr code, const std::string &, void *data) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        errors_.push_back(static_cast<int>(code));
        if (code == CORVALINK_TLS_CHECK_FAILED && data != nullptr) {
            certs_.push_back(*static_cast<CertInfo *>(data));
        }
    }
    void OnConnectResult(device::vyra::DeviceInfo *info) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        connected_.push_back(info->deviceAddress);
    }
    std::vector<int> Errors()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return errors_;
    }
    std::vector<CertInfo> Certs()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return certs_;
    }
    std::vector<std::string> Connected()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return connected_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        errors_.clear();
        certs_.clear();
        connected_.clear();
    }

private:
    std::mutex lock_;
    std::vector<int> errors_;
    std::vector<CertInfo> certs_;
    std::vector<std::string> connected_;
};

TrustHandler &Handler()
{
    static auto *handler = new TrustHandler;
    return *handler;
}

// The base controller: no folders, so Create boots no services (the test program has its bus).
class BaseController : public ShareServiceController {
};

ShareServiceController &Controller()
{
    static ShareServiceController *controller = [] {
        ShareServiceController::mControllerInstance = new BaseController();
        return ShareServiceController::GetInstance();
    }();
    return *controller;
}

class TrustRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        projtest::ClearLines();
        Handler().Clear();
        TlsTrust::Instance().ResetForTest();
        ProjectionHttpsSeamHoldTimers(true);
        ProjectionClientCtrlSeamHoldTimers(true);
        AppInfo app{"corvalink-trust-test", "extra"};
        ASSERT_EQ(CORVALINK_SUCCESS, Controller().Create(app, &Handler()));
        ASSERT_TRUE(projtest::WaitFor([] { return projtest::SawLine("reporting message: dataprojection init finish"); }));
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (const projtest::Line &l : projtest::Lines()) {
                std::fprintf(stderr, "  log[%u] %s\n", l.level, l.text.c_str());
            }
        }
        (void)Controller().Disconnect();
        (void)Controller().Destory();
        ProjectionHttpsSeamHoldTimers(false);
        ProjectionClientCtrlSeamHoldTimers(false);
        ProjectionHttpsSeamForgetShownCert();
        TlsTrust::Instance().ResetForTest();
    }
    int SetTls(const RoomPeer &peer, int version)
    {
        ShareTlsInfo info{};
        info.caCertPath = peer.CaDir();
        info.clientCertPath = peer.CaDir();
        info.tlsVersion = version;
        return Controller().SetTLS(info);
    }
    static uint32_t LibraryVerifyMode() { return ProjectionClientGetGlbCfg()->verifyMode; }
    static int Connect(const RoomPeer &peer)
    {
        return Controller().Connect({peer.Address()}, 0, peer.Password());
    }
    // Waits for the error 17 with its record (the certificate shown to the user) and for the
    // refused connect to be closed, so that the next one may start.
    static bool WaitShown(size_t n)
    {
        return projtest::WaitFor([n] { return Handler().Certs().size() >= n; }, 20000) &&
               projtest::WaitFor([] {
                   return ProjectionClientGetHttpsStatus() == HTTPS_STATUS_FREE &&
                          ProjectionClientGetAirStatus() == PROJECTION_C_STATUS_FREE;
               }, 20000);
    }
    static RoomPeerOptions Untrusted()
    {
        RoomPeerOptions options;
        options.httpsCert = CertKind::kOtherCa;
        options.ctrlCert = CertKind::kOtherCa;
        return options;
    }
};

TEST_F(TrustRoad, SelectorsThatSwitchTheChecksOffAreRefused)
{
    RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    struct Row {
        int version;
        int result;
    } rows[] = {{1, CORVALINK_SUCCESS}, {2, CORVALINK_INVALID_ARGUMENT}, {3, CORVALINK_INVALID_ARGUMENT},
                {-1, CORVALINK_INVALID_ARGUMENT}, {4, CORVALINK_INVALID_ARGUMENT},
                // No certificate was shown: nothing to trust.
                {0, CORVALINK_INVALID_ARGUMENT}};
    for (const Row &r : rows) {
        EXPECT_EQ(r.result, SetTls(peer, r.version)) << r.version;
        EXPECT_EQ(1u, LibraryVerifyMode()) << r.version;
    }
}

TEST_F(TrustRoad, TrustedCertificateIsAcceptedOnceThenCertificatesAreVerifiedAgain)
{
    RoomPeer peer;
    ASSERT_TRUE(peer.Start(Untrusted()));
    ASSERT_EQ(CORVALINK_SUCCESS, SetTls(peer, 1));
    ASSERT_EQ(CORVALINK_SUCCESS, Connect(peer));
    ASSERT_TRUE(WaitShown(1));
    const CertInfo shown = Handler().Certs()[0];
    EXPECT_EQ("device", shown.subject);
    EXPECT_EQ("Other Test CA", shown.issuer);
    // Named by its fingerprint, by which the application records the trust.
    EXPECT_EQ(64u, shown.fingerprint.size());
    EXPECT_EQ(std::string::npos, shown.fingerprint.find_first_not_of("0123456789abcdef"));
    EXPECT_TRUE(Handler().Connected().empty());
    EXPECT_TRUE(peer.HttpRequests().empty());

    // The user trusts it: the reconnect runs in verify mode 0 and comes up.
    ASSERT_EQ(CORVALINK_SUCCESS, SetTls(peer, 0));
    EXPECT_EQ(0u, LibraryVerifyMode());
    ASSERT_EQ(CORVALINK_SUCCESS, Connect(peer));
    ASSERT_TRUE(projtest::WaitFor([] { return !Handler().Connected().empty(); }, 20000));
    EXPECT_EQ(peer.Address(), Handler().Connected()[0]);
    EXPECT_TRUE(peer.WaitCtrlConnections(1, 5000));
    EXPECT_TRUE(projtest::SawLine("accepted as the one the user was shown"));
    // The attempt is over: certificates are verified again, and the trust is used up.
    EXPECT_EQ(1u, LibraryVerifyMode());
    EXPECT_EQ(CORVALINK_INVALID_ARGUMENT, SetTls(peer, 0));
}

TEST_F(TrustRoad, DifferentCertificateOnTheTrustedReconnectIsRefused)
{
    RoomPeer shownPeer;
    ASSERT_TRUE(shownPeer.Start(Untrusted()));
    ASSERT_EQ(CORVALINK_SUCCESS, SetTls(shownPeer, 1));
    ASSERT_EQ(CORVALINK_SUCCESS, Connect(shownPeer));
    ASSERT_TRUE(WaitShown(1));
    ASSERT_EQ(CORVALINK_SUCCESS, SetTls(shownPeer, 0));

    // Another device (its own certificates) answers the reconnect.
    RoomPeer other;
    ASSERT_TRUE(other.Start(Untrusted()));
    ASSERT_NE(shownPeer.HttpsLeafSha256(), other.HttpsLeafSha256());
    ASSERT_EQ(CORVALINK_SUCCESS, Connect(other));
    ASSERT_TRUE(WaitShown(2));
    EXPECT_TRUE(projtest::SawLine("device certificate not verified and not the one the user was shown: refused"));
    EXPECT_TRUE(Handler().Connected().empty());
    EXPECT_TRUE(other.HttpRequests().empty());
    EXPECT_EQ(0u, other.CtrlConnections());
    EXPECT_EQ(1u, LibraryVerifyMode());
}

TEST_F(TrustRoad, DeclinedCertificateCannotBeTrustedLater)
{
    RoomPeer peer;
    ASSERT_TRUE(peer.Start(Untrusted()));
    ASSERT_EQ(CORVALINK_SUCCESS, SetTls(peer, 1));
    ASSERT_EQ(CORVALINK_SUCCESS, Connect(peer));
    ASSERT_TRUE(WaitShown(1));
    (void)Controller().CancelHandleCheckTlsFailed();
    EXPECT_EQ(CORVALINK_INVALID_ARGUMENT, SetTls(peer, 0));
    EXPECT_EQ(1u, LibraryVerifyMode());
}

}  // namespace
