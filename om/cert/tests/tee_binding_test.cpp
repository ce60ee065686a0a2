// The binding of the secure-element library: the real library from the build tree opened by the
// name the service gives it, a copy of it built without "ExportDataToFile", and the service's
// uses of the bound calls (keys of service certificates, the preset CA archive).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ca_crl_support.h"
#include "cert_file_operator.h"
#include "cert_fresh_index.h"
#include "cert_key_codec.h"
#include "cert_manager_ca.h"
#include "cert_recording_srv.h"
#include "cert_service_env.h"
#include "cert_tee.h"
#include "cert_test_keys.h"
#include "cert_xml.h"
#include "vyra_test_paths.h"

namespace {

// Every forwarder once with harmless arguments, and its name.
struct Call {
    const char *name;
    std::function<int()> run;
};

std::vector<Call> EveryForwarder()
{
    static uint8_t buf[CERT_CA_GM_BLOCK_SIZE];
    static uint32_t len;
    len = sizeof(buf);
    return {
        {"TeecInit", [] { return cert::tee::TeecInit(); }},
        {"TeecClose", [] { return cert::tee::TeecClose(); }},
        {"RsaPrvKeySign", [] { return cert::tee::RsaPrvKeySign(900u, buf, 32u, buf, &len); }},
        {"RsaPrvKeyDecrypt", [] { return cert::tee::RsaPrvKeyDecrypt(900u, 0u, buf, 256u, buf, &len); }},
        {"ImportRsaLegacyCertAndPrvKey", [] { return cert::tee::ImportRsaLegacyCertAndPrvKey("x", 1u, "y", 1u, ""); }},
        {"GetRsaLegacyCertFile", [] { return cert::tee::GetRsaLegacyCertFile(reinterpret_cast<char *>(buf), &len); }},
        {"ImportLegacyJksData", [] { return cert::tee::ImportLegacyJksData(nullptr, 0u); }},
        {"GetLegacyJksData", [] { return cert::tee::GetLegacyJksData(nullptr, nullptr); }},
        {"ImportLegacyGmData", [] { return cert::tee::ImportLegacyGmData(7u, buf); }},
        {"GetLegacyGmData", [] { return cert::tee::GetLegacyGmData(7u, buf); }},
        {"ImportRsaPriKey", [] { return cert::tee::ImportRsaPriKey(900u, "not a key", 9u, ""); }},
        {"RsaGenKeypair", [] { return cert::tee::RsaGenKeypair(900u, 1u); }},
        {"RsaGetPubkey", [] { return cert::tee::RsaGetPubkey(900u, buf, &len); }},
        {"ObjectDelete", [] { return cert::tee::ObjectDelete(900u); }},
        {"ImportData", [] { return cert::tee::ImportData(99u, buf, 1u); }},
        {"ExportDataToFile", [] { return cert::tee::ExportDataToFile(99u, "/nonexistent/x"); }},
    };
}

void ExpectAllUnbound()
{
    for (const Call &c : EveryForwarder()) {
        certsrv::ClearServerLog();
        EXPECT_EQ(c.run(), -1) << c.name;
        EXPECT_TRUE(certsrv::ServerLogged(std::string("g_dyn") + c.name + " is null")) << c.name;
    }
}

class TeeBinding : public ::testing::Test {
protected:
    void SetUp() override { cert::CertTeeUnloadForTest(); }
    void TearDown() override
    {
        cert::CertTeeUnloadForTest();
        cert::CertTeeSetLibDirForTest(std::string());
    }
};

TEST_F(TeeBinding, NothingIsBoundBeforeTheFirstLoad)
{
    EXPECT_EQ(cert::GetCertCaLibName(), "libvyra_cert_ca.so");
    EXPECT_FALSE(cert::TeecLoaded());
    ExpectAllUnbound();
}

TEST_F(TeeBinding, ALibraryMissingANameLeavesNothingBoundAndTheNextLoadStartsAfresh)
{
    const std::string empty = certsrv::FreshDir("tee_none");
    cert::CertTeeSetLibDirForTest(empty);
    certsrv::ClearServerLog();
    EXPECT_EQ(cert::TeecLoadAndInit(), -1);
    EXPECT_TRUE(certsrv::ServerLogged("load Teec library"));
    EXPECT_TRUE(certsrv::ServerLogged("load teec library failed, error: dlopen error"));
    EXPECT_FALSE(cert::TeecLoaded());

    cert::CertTeeSetLibDirForTest(CERT_CA_PARTIAL_LIB_DIR);
    certsrv::ClearServerLog();
    EXPECT_EQ(cert::TeecLoadAndInit(), -1);
    EXPECT_TRUE(certsrv::ServerLogged("load teec fuc[ExportDataToFile] failed, error: dlsym error"));
    EXPECT_EQ(certsrv::ServerLoggedCount("load teec fuc["), 1u) << "the other fifteen resolve";
    EXPECT_FALSE(cert::TeecLoaded());
    ExpectAllUnbound();

    cert::CertTeeSetLibDirForTest(CERT_CA_LIB_DIR);
    ASSERT_EQ(cert::TeecLoadAndInit(), 0);
    EXPECT_TRUE(cert::TeecLoaded());
    // All sixteen reach the library: its own refusals, never the binding's -1.
    for (const Call &c : EveryForwarder()) {
        certsrv::ClearServerLog();
        EXPECT_NE(c.run(), -1) << c.name;
        EXPECT_FALSE(certsrv::ServerLogged("is null")) << c.name;
    }
    // The forwarded TeecClose closed the object folder; a second load only initialises again.
    EXPECT_EQ(cert::tee::ObjectDelete(900u), CERT_CA_ERR_NOT_INIT);
    EXPECT_EQ(cert::TeecLoadAndInit(), 0);
    EXPECT_EQ(cert::tee::ObjectDelete(900u), CERT_CA_ERR_NO_OBJECT);
    struct stat st {};
    ASSERT_EQ(stat((certsrv::StorageRoot() + "/" + CERT_CA_DIR).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0700u);
}

TEST_F(TeeBinding, ServiceKeysGoToTheSecureElementAndIndexZeroStays)
{
    cert::CertTeeSetLibDirForTest(CERT_CA_LIB_DIR);
    ASSERT_EQ(cert::TeecLoadAndInit(), 0);
    cert::CertXml &xml = cert::CertXml::Instance();
    const bool tee = xml.EnableTEE();
    xml.SetEnableTEE(true);
    const std::string folder = certsrv::StorageRoot() + "/" + CERT_CA_DIR + "/";

    vyra::test::PkeyPtr key = certsrv::MakeKey("rsa");
    for (uint32_t index : {6u, 0u}) {
        std::string pem = certsrv::KeyPem(key.get(), "Tee-pass-42", EVP_aes_256_cbc());
        std::string pwd = "Tee-pass-42";
        cert::CertSrvImportInfo in;
        in.keyData = &pem[0];
        in.keyLen = static_cast<uint32_t>(pem.size());
        in.pwd = &pwd[0];
        in.pwdLen = static_cast<uint32_t>(pwd.size());
        cert::CertificateInfo rec;
        rec.index = index;
        rec.issuer = "Tee CA";
        cert::CertFileOperator op(cert::kCertKindServer, 0u);
        certsrv::ClearServerLog();
        EXPECT_EQ(op.SavePrvKey(&in, &rec, cert::kKeySaveTee), 0u) << index;
        EXPECT_TRUE(certsrv::ServerLogged("del prvkey " + std::to_string(index) + " from tee ret:0x"));
        EXPECT_EQ(access((folder + "rsa_" + std::to_string(index)).c_str(), F_OK), 0) << index;
        EXPECT_EQ(op.DeletePrvKey(rec), 0u);
        EXPECT_EQ(access((folder + "rsa_" + std::to_string(index)).c_str(), F_OK) == 0, index == 0u)
            << "only index 0 outlives its certificate";
    }
    // A key the library refuses fails the save with the index and the library's code.
    std::string bad = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    cert::CertSrvImportInfo in;
    in.keyData = &bad[0];
    in.keyLen = static_cast<uint32_t>(bad.size());
    cert::CertificateInfo rec;
    rec.index = 8u;
    cert::CertFileOperator op(cert::kCertKindServer, 0u);
    certsrv::ClearServerLog();
    EXPECT_EQ(op.SavePrvKey(&in, &rec, cert::kKeySaveTee), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("import prvKey 8 fail:0x" + std::to_string(CERT_CA_ERR_KEY)));
    xml.SetEnableTEE(tee);
}

class TeeStartUp : public certsrv::FreshIndexTest {
protected:
    void TearDown() override
    {
        cert::CertTeeUnloadForTest();
        cert::CertTeeSetLibDirForTest(std::string());
        cert::CertXml::Instance().SetEnableTEE(tee_);
        certsrv::FreshIndexTest::TearDown();
    }
    bool tee_ = cert::CertXml::Instance().EnableTEE();
};

TEST_F(TeeStartUp, TheStoreStartsOnlyWithTheLibraryBound)
{
    cert::CertXml::Instance().SetEnableTEE(true);
    cert::CertTeeSetLibDirForTest(CERT_CA_PARTIAL_LIB_DIR);
    {
        certsrv::RecordingSrv srv;
        certsrv::ClearServerLog();
        EXPECT_EQ(srv.Init(), 1u);
        EXPECT_TRUE(certsrv::ServerLogged("cert_ca init fail:0xffffffff"));
        EXPECT_FALSE(certsrv::ServerLogged("CertManagerSrv::Init cert_ca init success"));
        EXPECT_FALSE(certsrv::ServerLogged("start init default service cert")) << "nothing is loaded";
    }
    cert::CertTeeSetLibDirForTest(CERT_CA_LIB_DIR);
    certsrv::RecordingSrv srv;
    certsrv::ClearServerLog();
    EXPECT_EQ(srv.Init(), 0u);
    EXPECT_TRUE(certsrv::ServerLogged("CertManagerSrv::Init cert_ca init success"));
    EXPECT_TRUE(certsrv::ServerLogged("start init default service cert"));
    EXPECT_TRUE(cert::TeecLoaded());
}

class TeeCaArchive : public certsrv::StoreTest {
protected:
    void TearDown() override
    {
        cert::CertTeeUnloadForTest();
        cert::CertTeeSetLibDirForTest(std::string());
        certsrv::StoreTest::TearDown();
    }
};

TEST_F(TeeCaArchive, PresetArchiveExportedByTheLibraryThroughAShortPrivateFolder)
{
    cert::CertXml &xml = cert::CertXml::Instance();
    const bool tee = xml.EnableTEE();
    xml.SetEnableTEE(true);
    ASSERT_EQ(xml.SetDefaultInitStep(cert::kInitStepPresetCaZip, 0u), 0u);
    certsrv::ClearServerLog();
    EXPECT_EQ(Ca()->InitInitialCaCert(), 1u) << "library not bound";
    EXPECT_TRUE(certsrv::ServerLogged("g_dynExportDataToFile is null"));
    EXPECT_TRUE(certsrv::ServerLogged("get ca cert file from cert_ca fail:0xffffffff"));

    cert::CertTeeSetLibDirForTest(CERT_CA_LIB_DIR);
    ASSERT_EQ(cert::TeecLoadAndInit(), 0);
    certsrv::TestCa ca = certsrv::MakeCaOf("Archive CA", 11);
    const std::string dir = certsrv::FreshDir("tee_zip");
    ASSERT_TRUE(certsrv::WriteZip(dir + "/a.zip", {{"archive.pem", certsrv::PemOf(ca)}}));
    const std::string zip = certsrv::ReadText(dir + "/a.zip");
    ASSERT_EQ(cert::tee::ImportData(CERT_CA_DATA_CA_ARCHIVE, reinterpret_cast<const uint8_t *>(zip.data()),
                                    static_cast<uint32_t>(zip.size())),
              0);
    EXPECT_EQ(Ca()->InitInitialCaCert(), 0u);
    EXPECT_TRUE(Ca()->HasCert(certsrv::CaKeyOf(ca, 11), 0u));
    EXPECT_TRUE(xml.IsDefaultInitStepDone(cert::kInitStepPresetCaZip));
    xml.SetEnableTEE(tee);
}

}  // namespace
