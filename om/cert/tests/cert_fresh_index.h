// A test of the certificate stores over a fresh index: each test starts with a new index file
// and leaves a good one behind for the service that runs beside the tests.
#ifndef CERT_FRESH_INDEX_H
#define CERT_FRESH_INDEX_H

#include <unistd.h>

#include <gtest/gtest.h>

#include "cert_index.h"
#include "cert_paths.h"
#include "cert_service_env.h"
#include "cert_util.h"
#include "cert_xml.h"

namespace certsrv {

class FreshIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetIndexFiles();
        ASSERT_EQ(cert::MultiCreateDir(cert::GetSrvCertDir(), 0700u), 0u);
        ClearServerLog();
    }
    void TearDown() override { ResetIndexFiles(); }
    static void ResetIndexFiles()
    {
        cert::CertXml::Instance().ResetIndex();
        (void)unlink(cert::CertIndexPath().c_str());
        (void)unlink(cert::CertIndexBackupPath().c_str());
        ASSERT_EQ(cert::CertXml::Instance().Init(), 0u);
    }
};

}  // namespace certsrv

#endif
