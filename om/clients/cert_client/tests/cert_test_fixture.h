// Base of the tests that send requests: the bus, a fresh fake service, log capture, and the
// client's seams restored afterwards.
#ifndef CERT_TEST_FIXTURE_H
#define CERT_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "cert_test_util.h"

namespace certtest {

class CertServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureBus();
        (void)VyraOmCertSetProcessName(kProcName);
        service_ = std::make_unique<FakeCertService>();
        StartLogCapture();
    }
    void TearDown() override
    {
        StopLogCapture();
        CertSeamSetSyncTimeout(0);
        service_.reset();
    }
    FakeCertService &Svc() { return *service_; }

    // A valid certificate id.
    static CertId Id(const std::string &issuer = "CN=Test CA", const std::string &sn = "0a1b2c")
    {
        CertId id{};
        id.issuerLen = static_cast<uint32_t>(issuer.size());
        std::memcpy(id.issuer, issuer.data(), issuer.size());
        id.snLen = static_cast<uint32_t>(sn.size());
        std::memcpy(id.sn, sn.data(), sn.size());
        return id;
    }

    std::unique_ptr<FakeCertService> service_;
};

} // namespace certtest

#endif
