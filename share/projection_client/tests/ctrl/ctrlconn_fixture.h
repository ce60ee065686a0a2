// What the control-connection tests share: the running engine, a CA folder of the test's own,
// a device on loopback, and the session values the HTTPS session would have left (device
// address, identifier, serial). The heartbeat and reconnect timers are held: the tests run their
// tick and expiry themselves.
#ifndef PROJECTION_CLIENT_CTRLCONN_FIXTURE_H
#define PROJECTION_CLIENT_CTRLCONN_FIXTURE_H

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "ctrlconn_device.h"
#include "projection_env.h"
#include "vyra_test_temp_dir.h"

namespace ctrlconntest {

constexpr const char *kTransmitId = "T-ctrl-0001";
constexpr uint32_t kSerial = 7;

inline vyra::test::CertSpec DeviceSpec()
{
    vyra::test::CertSpec spec;
    spec.commonName = "device";
    return spec;
}

// RSA key generation is most of what a test would otherwise spend: the device's CA, key and
// certificate, a second key and a second CA are made once per program. Keys and certificates are
// never changed, so every test still starts from the same device and CA folder.
inline vyra::test::TestPki &DevicePki()
{
    static vyra::test::TestPki pki = vyra::test::TestPki::MakeRsa(DeviceSpec());
    return pki;
}

// An RSA key other than the device's, for certificates the device does not present.
inline EVP_PKEY *OtherRsaKey()
{
    static vyra::test::PkeyPtr key = vyra::test::MakeRsaKey();
    return key.get();
}

// A CA the client does not know, with a device certificate of its own.
inline const vyra::test::TestPki &OtherCaPki()
{
    static const vyra::test::TestPki pki = vyra::test::TestPki::MakeRsa(DeviceSpec(), "Other CA");
    return pki;
}

inline Bytes Sha256Of(X509 *cert)
{
    Bytes d(32);
    unsigned int len = 0;
    X509_digest(cert, EVP_sha256(), d.data(), &len);
    return d;
}

class CtrlConnTest : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ProjectionClientCtrlSeamHoldTimers(true);
        caDir_ = vyra::test::MakeTempDir("ctrlconn_ca");
        ASSERT_FALSE(caDir_.empty());
        device_.reset(new CtrlDevice(pki_.server.get(), pki_.serverKey.get()));
        ASSERT_TRUE(device_->ok());
        UseCa(pki_.ca.get(), 1u);
        PointAt(device_->address());
        m_ = ProjectionClientGetTcpClientGlbMngr();
        h_ = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(m_, nullptr);
        ASSERT_NE(h_, nullptr);
        std::memset(m_->transmitId, 0, sizeof(m_->transmitId));
        std::strcpy(m_->transmitId, kTransmitId);
        m_->serial.store(kSerial);
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        device_.reset();
        ProjectionClientSetExpectedCtrlCert(nullptr, 0u);
        ProjectionClientCtrlSeamSetWriteBudget(0u);
        vyra::test::RemoveTree(caDir_);
    }

    // Puts ca (or nothing) into the CA folder and sets the verify mode.
    void UseCa(X509 *ca, uint32_t verifyMode, const std::string &folder = std::string())
    {
        if (ca != nullptr) {
            ASSERT_TRUE(vyra::test::WriteCertPem(ca, caDir_ + "/ca.pem"));
        }
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg, nullptr);
        const std::string dir = folder.empty() ? caDir_ : folder;
        ASSERT_EQ(strcpy_s(cfg->caDir, sizeof(cfg->caDir), dir.c_str()), 0);
        cfg->verifyMode = verifyMode;
    }

    void PointAt(const std::string &addr)
    {
        HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(h, nullptr);
        std::lock_guard<std::mutex> guard(h->textLock);
        ASSERT_EQ(ProjectionClientParseAddr(addr.c_str(), kCtrlPort, &h->connectAddr), 0u);
        h->ctrlPort = kCtrlPort;
    }

    void Pin(X509 *cert)
    {
        const Bytes d = Sha256Of(cert);
        ProjectionClientSetExpectedCtrlCert(d.data(), uint32_t(d.size()));
    }

    // The session as the connect leaves it: channel open, heartbeat started, state "connect".
    void Connect()
    {
        ProjectionClientSetHttpsStatus(HTTPS_STATUS_VERIFY);
        SetAirStatus(PROJECTION_C_STATUS_CONNECTING);
        ASSERT_EQ(ProjectionClientOpenCtrlChannel(), 0u);
        ASSERT_EQ(ProjectionClientStartHeartbeat(), 0u);
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
        ASSERT_TRUE(device_->WaitForMessages(20003, 1));
    }

    uint32_t ServStatus()
    {
        uint32_t status = 99;
        EXPECT_EQ(GetServStatus(&status), 0u);
        return status;
    }

    std::string caDir_;
    vyra::test::TestPki &pki_ = DevicePki();
    std::unique_ptr<CtrlDevice> device_;
    ProjectionClientTcpGlbMngr *m_ = nullptr;
    HttpsClientGlbMngr *h_ = nullptr;
};

}  // namespace ctrlconntest

#endif  // PROJECTION_CLIENT_CTRLCONN_FIXTURE_H
