// Opening and closing the TLS control channel against a device on loopback: the handshake with
// the test CA and the first message, the certificate checks that refuse a channel, the reader
// handing device frames to the codec, and the projection state's setter.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ctrlconn_fixture.h"
#include "media_real_server.h"

namespace ctrlconntest {
namespace {

// The program's media-control service is the real server with the test module.
const ::testing::Environment *const g_server =
    ::testing::AddGlobalTestEnvironment(new projtest::realmedia::Environment(PROJECTION_PROC_NAME));

using projtest::SawLine;

class ControlChannel : public CtrlConnTest {};

TEST_F(ControlChannel, OpensWithTheTestCaAndAnnouncesTheClient)
{
    ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
    ASSERT_TRUE(device_->WaitForMessages(20000, 1));
    const ClientMsg hello = device_->MessagesWithId(20000)[0];
    const std::string name = "meeting room pc";
    Bytes body(name.begin(), name.end());
    body.push_back(0);
    EXPECT_EQ(hello.body, body);
    EXPECT_EQ(hello.sub, 0u);
    EXPECT_EQ(hello.tag, "[07]");
    Bytes id(31, 0);
    std::memcpy(id.data(), kTransmitId, std::strlen(kTransmitId));
    EXPECT_EQ(hello.idField, id);
    EXPECT_FALSE(device_->malformed());
    EXPECT_EQ(m_->established.load(), 1u);
    EXPECT_GT(m_->ctrlSocket, 0);
    EXPECT_STREQ(m_->lastAddress, device_->address().c_str());
    EXPECT_TRUE(SawLine("ctrl tls established"));
    {
        std::lock_guard<std::mutex> guard(h_->textLock);
        EXPECT_STREQ(h_->localAddr, "127.0.0.1");
    }

    // The reader hands the device's frames to the codec: a heartbeat answer sets its flag.
    m_->heartAcked.store(0u);
    m_->heartMissCount.store(3u);
    ASSERT_TRUE(device_->Send(ctrltest::Frame(ctrltest::CompactMsg(21003, 0, 0))));
    EXPECT_TRUE(projtest::WaitFor([&] { return m_->heartAcked.load() == 1u; }));
    EXPECT_EQ(m_->heartMissCount.load(), 0u);

    EXPECT_EQ(ProjectionClientCloseCtrlChannel(), 0u);
    EXPECT_TRUE(device_->WaitForDisconnect());
    EXPECT_EQ(m_->ctrlSocket, -1);
    EXPECT_EQ(m_->established.load(), 0u);
    EXPECT_EQ(m_->sslSession, nullptr);
    EXPECT_TRUE(SawLine("close tcp channel success"));
    // Without a channel nothing is sent.
    EXPECT_EQ(SendCtrlMessageToDev(20003, 0, 0, nullptr, 0), CTRL_SEND_NO_SOCKET);
}

TEST_F(ControlChannel, ClosingTwiceAndWithoutChannelIsHarmless)
{
    EXPECT_EQ(ProjectionClientCloseCtrlChannel(), 0u);
    ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
    EXPECT_EQ(ProjectionClientCloseCtrlChannel(), 0u);
    EXPECT_EQ(ProjectionClientCloseCtrlChannel(), 0u);
    EXPECT_EQ(m_->ctrlSocket, -1);
    // A channel opens again after a close.
    ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
    EXPECT_TRUE(device_->WaitForConnections(2));
    EXPECT_TRUE(device_->WaitForMessages(20000, 2));
}

TEST_F(ControlChannel, NoDeviceListeningFailsTheOpen)
{
    PointAt("127.0.0.1");  // nothing listens on 127.0.0.1:4999 in these tests
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    h->ctrlPort = 1;       // a port nobody serves
    EXPECT_EQ(ProjectionClientOpenCtrlChannel(), 1u);
    EXPECT_EQ(m_->ctrlSocket, -1);
    EXPECT_TRUE(SawLine("Failed to connnect the server"));
}

// Every way the device's certificate is refused: the open fails with 1, no socket is kept and
// the device never hears the client's first message.
struct Refusal {
    const char *name;
    void (*arrange)(CtrlConnTest *t, vyra::test::TestPki *pki, std::string *dir);
};

class CertificateRefusal : public CtrlConnTest, public ::testing::WithParamInterface<Refusal> {
public:
    void Use(X509 *ca, uint32_t mode, const std::string &folder = std::string()) { UseCa(ca, mode, folder); }
    void UsePin(X509 *cert) { Pin(cert); }
    CtrlDevice &Device() { return *device_; }
    vyra::test::TestPki &Pki() { return pki_; }
    void ClearCaFolder() { std::remove((caDir_ + "/ca.pem").c_str()); }
};

TEST_P(CertificateRefusal, OpenFailsAndNothingIsSent)
{
    std::string dir;
    GetParam().arrange(this, &pki_, &dir);
    EXPECT_EQ(ProjectionClientOpenCtrlChannel(), 1u) << GetParam().name;
    EXPECT_EQ(m_->ctrlSocket, -1);
    EXPECT_EQ(m_->established.load(), 0u);
    EXPECT_EQ(m_->sslSession, nullptr);
    EXPECT_TRUE(device_->MessagesWithId(20000).empty());
    EXPECT_TRUE(SawLine("Failed to connnect the server"));
}

void WrongCa(CtrlConnTest *t, vyra::test::TestPki *, std::string *)
{
    auto *r = static_cast<CertificateRefusal *>(t);
    r->Use(OtherCaPki().ca.get(), 1u);
}

void EmptyCaFolder(CtrlConnTest *t, vyra::test::TestPki *, std::string *)
{
    auto *r = static_cast<CertificateRefusal *>(t);
    r->ClearCaFolder();
    r->Use(nullptr, 1u);
}

void UnreadableCaFolder(CtrlConnTest *t, vyra::test::TestPki *, std::string *)
{
    static_cast<CertificateRefusal *>(t)->Use(nullptr, 1u, "/nonexistent/ctrlconn/ca");
}

void EcdsaOnlyDevice(CtrlConnTest *t, vyra::test::TestPki *pki, std::string *)
{
    // Same CA, but an ECDSA key: no suite in common with the client's single RSA suite.
    vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
    vyra::test::X509Ptr cert = vyra::test::MakeCert(DeviceSpec(), key.get(), pki->ca.get(), pki->caKey.get());
    static_cast<CertificateRefusal *>(t)->Device().UseCertificate(cert.get(), key.get());
}

void PinnedOtherCertificate(CtrlConnTest *t, vyra::test::TestPki *pki, std::string *)
{
    // A valid chain, but not the leaf the HTTPS session of this connect saw.
    EVP_PKEY *key = OtherRsaKey();
    vyra::test::X509Ptr other = vyra::test::MakeCert(DeviceSpec(), key, pki->ca.get(), pki->caKey.get());
    static_cast<CertificateRefusal *>(t)->UsePin(other.get());
}

void AddressNotInCertificate(CtrlConnTest *t, vyra::test::TestPki *pki, std::string *)
{
    vyra::test::CertSpec spec = DeviceSpec();
    spec.subjectAltName = "IP:10.9.8.7";
    EVP_PKEY *key = OtherRsaKey();
    vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key, pki->ca.get(), pki->caKey.get());
    static_cast<CertificateRefusal *>(t)->Device().UseCertificate(cert.get(), key);
}

void UnverifiedWithoutPin(CtrlConnTest *t, vyra::test::TestPki *, std::string *)
{
    static_cast<CertificateRefusal *>(t)->Use(nullptr, 0u);
}

void UnverifiedOtherPin(CtrlConnTest *t, vyra::test::TestPki *pki, std::string *)
{
    auto *r = static_cast<CertificateRefusal *>(t);
    r->Use(nullptr, 0u);
    EVP_PKEY *key = OtherRsaKey();
    vyra::test::X509Ptr other = vyra::test::MakeCert(DeviceSpec(), key, pki->ca.get(), pki->caKey.get());
    r->UsePin(other.get());
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateRefusal,
                         ::testing::Values(Refusal{"wrong CA", WrongCa}, Refusal{"empty CA folder", EmptyCaFolder},
                                           Refusal{"unreadable CA folder", UnreadableCaFolder},
                                           Refusal{"ECDSA-only device", EcdsaOnlyDevice},
                                           Refusal{"pinned other certificate", PinnedOtherCertificate},
                                           Refusal{"address not in certificate", AddressNotInCertificate},
                                           Refusal{"verify mode 0 without pin", UnverifiedWithoutPin},
                                           Refusal{"verify mode 0, other pin", UnverifiedOtherPin}),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                             std::string n = info.param.name;
                             for (char &c : n) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return n;
                         });

TEST_F(ControlChannel, PinnedCertificateOpens)
{
    Pin(pki_.server.get());
    ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
    EXPECT_TRUE(device_->WaitForMessages(20000, 1));
}

TEST_F(ControlChannel, AddressAmongCertificateAddressesOpens)
{
    vyra::test::CertSpec spec = DeviceSpec();
    spec.subjectAltName = "IP:10.9.8.7,IP:" + device_->address();
    EVP_PKEY *key = OtherRsaKey();
    vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key, pki_.ca.get(), pki_.caKey.get());
    device_->UseCertificate(cert.get(), key);
    ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
    EXPECT_TRUE(device_->WaitForMessages(20000, 1));
}

TEST_F(ControlChannel, UnverifiedModeTakesOnlyThePinnedCertificateAndWarns)
{
    // A device signed by a CA the client does not know, accepted because the user was shown
    // exactly this certificate.
    const vyra::test::TestPki &other = OtherCaPki();
    device_->UseCertificate(other.server.get(), other.serverKey.get());
    std::remove((caDir_ + "/ca.pem").c_str());
    UseCa(nullptr, 0u);
    Pin(other.server.get());
    ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
    EXPECT_TRUE(device_->WaitForMessages(20000, 1));
    EXPECT_TRUE(SawLine("accepted as the certificate the user was shown"));
}

TEST_F(ControlChannel, PinIsForgottenWhenTheSessionCloses)
{
    EVP_PKEY *key = OtherRsaKey();
    vyra::test::X509Ptr other = vyra::test::MakeCert(DeviceSpec(), key, pki_.ca.get(), pki_.caKey.get());
    Pin(other.get());
    EXPECT_EQ(ProjectionClientOpenCtrlChannel(), 1u);
    EXPECT_EQ(ProjectionClientCloseTcpConnect(), 0u);
    EXPECT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
}

// The setter logs each change once with the two names and nothing for an unchanged value.
TEST_F(ControlChannel, AirStatusSetterLogsChangesOnly)
{
    struct Step {
        uint32_t value;
        const char *line;  // expected new line, or null for none
    };
    const Step steps[] = {
        {1u, "AirStatus [free] -> [connecting]"},     {1u, nullptr},
        {4u, "AirStatus [connecting] -> [connect]"},  {5u, "AirStatus [connect] -> [send]"},
        {6u, "AirStatus [send] -> [mirroring]"},      {7u, "AirStatus [mirroring] -> [disconnecting]"},
        {9u, "AirStatus [disconnecting] -> [???]"},   {2u, "AirStatus [???] -> [verifying]"},
        {3u, "AirStatus [verifying] -> [verify]"},    {8u, "AirStatus [verify] -> [butt]"},
        {0u, "AirStatus [butt] -> [free]"},           {0u, nullptr},
    };
    for (const Step &s : steps) {
        projtest::ClearLines();
        SetAirStatus(s.value);
        EXPECT_EQ(GetAirStatus(), s.value);
        EXPECT_EQ(projtest::CountLines("AirStatus ["), s.line != nullptr ? 1u : 0u) << s.value;
        if (s.line != nullptr) {
            EXPECT_TRUE(SawLine(s.line)) << s.line;
        }
    }
}

// 4K is reported when the local capture reaches 3840 x 2160; when the service cannot tell the
// encoder's limits, that is the hardware encoder's assumed limit, and the software encoder's is
// 1920 x 1080.
TEST_F(ControlChannel, FourKFollowsTheLocalCaptureLimit)
{
    projtest::realmedia::SetEncoderCapabilityUnreadable();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    cfg->hardEncoderMode = 1u;
    EXPECT_EQ(GetIsSupport4K(), 1u);
    EXPECT_EQ(m_->support4K.load(), 1u);
    EXPECT_TRUE(SawLine("GetIsSupport4K 1"));
    cfg->hardEncoderMode = 0u;
    EXPECT_EQ(GetIsSupport4K(), 0u);
    EXPECT_EQ(m_->support4K.load(), 0u);
    projtest::realmedia::Script(nullptr, 0, 2222u);
}

TEST_F(ControlChannel, ServerStatusFollowsTheProjectionState)
{
    const struct {
        uint32_t air;
        uint32_t serv;
    } rows[] = {{0u, 3u}, {1u, 0u}, {2u, 0u}, {3u, 0u}, {4u, 0u}, {5u, 1u}, {6u, 0u}, {7u, 0u}};
    for (const auto &r : rows) {
        SetAirStatus(r.air);
        EXPECT_EQ(ServStatus(), r.serv) << r.air;
    }
    SetAirStatus(0u);
}

}  // namespace
}  // namespace ctrlconntest
