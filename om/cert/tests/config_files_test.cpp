// The three configuration files: fixture documents as tables, and the shipped files as the
// service read them at start.
#include <sys/stat.h>
#include <tinyxml2.h>

#include <set>
#include <string>
#include <vector>

#include "cert_frame.h"
#include "cert_service_env.h"
#include "cert_xml.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_paths.h"

namespace {

// Each test starts from a reset CertXml singleton and an empty captured log, feeds documents to
// one reader through Read or runs the real init functions, and then compares the getters and the
// log. The singleton is shared by the whole test program, so TearDown loads the configured files
// again; without that, later tests would run on a fixture document's values.
class CertConfigFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        cert::CertXml::Instance().ResetConfiguration();
        certsrv::ClearServerLog();
    }
    // Back to what the service read at start.
    void TearDown() override
    {
        // The reset comes before the three reads so that they start from the defaults and not from
        // the test's last document.
        cert::CertXml::Instance().ResetConfiguration();
        (void)cert::CertCapabilityInit();
        (void)cert::AutoSwitchXmlInit();
        (void)cert::CertConfigXmlInit();
    }
    // Takes a pointer to the CertXml reader to run, so the three readers share one way from text
    // to result code.
    static uint32_t Read(uint32_t (cert::CertXml::*reader)(tinyxml2::XMLDocument &), const std::string &text)
    {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(text.c_str()) != tinyxml2::XML_SUCCESS) {
            // The tables expect 0 or 1 from a reader. 99 keeps a malformed fixture text from
            // passing as an expected refusal.
            return 99u;
        }
        return (cert::CertXml::Instance().*reader)(doc);
    }
    static cert::CertXml &Xml() { return cert::CertXml::Instance(); }
};

TEST_F(CertConfigFiles, ShippedFilesGiveThePlatformValues)
{
    // TearDown serves as the loader: SetUp has just reset the values and cleared the log, so what
    // is checked below comes from this reload. The framework runs it once more after the test.
    TearDown();
    EXPECT_TRUE(Xml().EnableStorage());
    EXPECT_FALSE(Xml().EnableTEE());
    EXPECT_FALSE(Xml().EnableZk());
    EXPECT_FALSE(Xml().Enable3CameraCert());
    EXPECT_TRUE(Xml().EnablePackageCa());
    EXPECT_FALSE(Xml().EnableImportCameraCaCert());
    EXPECT_FALSE(Xml().EnableImportScreenCaCert());
    EXPECT_FALSE(Xml().KeepFileName());
    // The flag is true although the lists below are empty: an empty list in the file is not a
    // failed load.
    EXPECT_TRUE(Xml().SwitchConfigLoaded());
    EXPECT_TRUE(Xml().UnsupportedSrvTypes().empty());
    EXPECT_TRUE(Xml().SwitchToServerCaList().empty());
    EXPECT_TRUE(Xml().GlobalSignAlarmOffCaList().empty());
    EXPECT_TRUE(certsrv::ServerLogged("CertConfigXmlInit successfully"));
}

TEST_F(CertConfigFiles, CapabilityFlagsAreExactTextsAndTheRequiredOnesComeFirst)
{
    struct Case {
        const char *doc;
        uint32_t ret;
        // The last row, with a foreign root, shows the defaults: true for the first four, false
        // for keepName. In the first row "TRUE" is not an accepted text, so storage is true by
        // default and not by the document; the empty enableZk of the second row likewise stays
        // true. In the third row storage stays true against the document's "false", since the
        // missing enableZk refuses the document before any flag is applied.
        bool storage, tee, zk, pkgCa, keepName;
        const char *log;
    } cases[] = {
        {"<CertCapability><enableStorage>TRUE</enableStorage><enableTEE>false</enableTEE><enableZk>false</enableZk>"
         "</CertCapability>",
         0u, true, false, false, true, false, "enableStorage err"},
        {"<CertCapability><enableStorage>false</enableStorage><enableTEE>true</enableTEE><enableZk></enableZk>"
         "<keepFileName>true</keepFileName></CertCapability>",
         0u, false, true, true, true, true, "enableZk err"},
        // A required element missing: the optional ones present keep their defaults.
        {"<CertCapability><enableStorage>false</enableStorage><enableTEE>false</enableTEE>"
         "<enablePackageCa>false</enablePackageCa><keepFileName>true</keepFileName></CertCapability>",
         1u, true, true, true, true, false, "no enableZk|enableTee|enableStorage node"},
        {"<Other><enableStorage>false</enableStorage></Other>", 1u, true, true, true, true, false,
         "no CertCapability node"},
    };
    for (const Case &c : cases) {
        Xml().ResetConfiguration();
        certsrv::ClearServerLog();
        EXPECT_EQ(Read(&cert::CertXml::ReadCapability, c.doc), c.ret) << c.doc;
        EXPECT_EQ(Xml().EnableStorage(), c.storage) << c.doc;
        EXPECT_EQ(Xml().EnableTEE(), c.tee) << c.doc;
        EXPECT_EQ(Xml().EnableZk(), c.zk) << c.doc;
        EXPECT_EQ(Xml().EnablePackageCa(), c.pkgCa) << c.doc;
        EXPECT_EQ(Xml().KeepFileName(), c.keepName) << c.doc;
        // A bad flag text still returns 0, as the first two rows show, so the log is where it can
        // be noticed.
        EXPECT_TRUE(certsrv::ServerLogged(c.log)) << c.doc;
    }
}

TEST_F(CertConfigFiles, ServiceTypesAndCertificatesToDelete)
{
    struct Case {
        const char *doc;
        uint32_t ret;
        // SIP and BFCP give 263 and 264. The empty piece in "SIP||BFCP" adds 0, while a wholly
        // empty element gives an empty set. Lower-case "sip" yields neither 263 nor 264, so names
        // are matched with their case.
        std::set<uint32_t> unsupported;
    } cases[] = {
        {"<CertConfig><ServiceTypes>SIP|BFCP</ServiceTypes></CertConfig>", 0u, {263u, 264u}},
        {"<CertConfig><ServiceTypes>SIP||BFCP</ServiceTypes></CertConfig>", 0u, {0u, 263u, 264u}},
        {"<CertConfig><ServiceTypes>ORIGNAL|sip</ServiceTypes></CertConfig>", 0u, {0u, 32768u}},
        {"<CertConfig><ServiceTypes></ServiceTypes></CertConfig>", 0u, {}},
        {"<CertConfig/>", 0u, {}},
        {"<NotConfig><ServiceTypes>SIP</ServiceTypes></NotConfig>", 1u, {}},
    };
    for (const Case &c : cases) {
        Xml().ResetConfiguration();
        EXPECT_EQ(Read(&cert::CertXml::ReadConfig, c.doc), c.ret) << c.doc;
        EXPECT_EQ(Xml().UnsupportedSrvTypes(), c.unsupported) << c.doc;
    }
    Xml().ResetConfiguration();
    // The middle Cert has no name; the read still succeeds and goes on to "old2".
    ASSERT_EQ(Read(&cert::CertXml::ReadConfig,
                   "<CertConfig><CertToBeDelList><Cert name=\"old1\"/><Cert/><Cert name=\"old2\"/>"
                   "</CertToBeDelList></CertConfig>"),
              0u);
    EXPECT_TRUE(Xml().IsCertToBeDeleted("old1"));
    EXPECT_TRUE(certsrv::ServerLogged("Find need del cert:old1."));
    EXPECT_TRUE(Xml().IsCertToBeDeleted("old2"));
    // The nameless element must not have been stored as an empty name, which would match here.
    EXPECT_FALSE(Xml().IsCertToBeDeleted(""));
    Xml().ClearToBeDeletedCerts();
    EXPECT_FALSE(Xml().IsCertToBeDeleted("old1"));
}

TEST_F(CertConfigFiles, AutoSwitchNeedsEveryElementAndKeepsWhatWasRead)
{
    // Shared by the first three rows. The nameless CACert between "a" and "b" is skipped, and of
    // the two alarm-off names just the first, "z1", is kept, because that getter returns a single
    // string.
    const std::string zul =
        "<ZULCertAutoSwitch><SwitchToServerCertList><CACert name=\"a\"/><CACert/><CACert name=\"b\"/>"
        "</SwitchToServerCertList><AlarmOffCACertList><CACert name=\"z1\"/><CACert name=\"z2\"/>"
        "</AlarmOffCACertList></ZULCertAutoSwitch>";
    // The second row fails for want of the GlobalSign element yet keeps "a", "b" and "z1", read
    // before it. The third succeeds because the element is there, even with an empty list.
    struct Case {
        std::string doc;
        uint32_t ret;
        std::vector<std::string> toServer;
        std::string zulOff;
        std::vector<std::string> gsOff;
        const char *log;
    } cases[] = {
        {"<CertSwitchConfig>" + zul +
             "<GlobalSignCertAutoSwitch><AlarmOffCACertList><CACert name=\"g1\"/><CACert name=\"g2\"/>"
             "</AlarmOffCACertList></GlobalSignCertAutoSwitch></CertSwitchConfig>",
         0u, {"a", "b"}, "z1", {"g1", "g2"}, "AutoSwitchXmlInit successfully"},
        {"<CertSwitchConfig>" + zul + "</CertSwitchConfig>", 1u, {"a", "b"}, "z1", {},
         "GlobalSignCertAutoSwitch can not find"},
        {"<CertSwitchConfig>" + zul +
             "<GlobalSignCertAutoSwitch><AlarmOffCACertList/></GlobalSignCertAutoSwitch></CertSwitchConfig>",
         0u, {"a", "b"}, "z1", {}, "AutoSwitchXmlInit successfully"},
        {"<CertSwitchConfig><ZULCertAutoSwitch/></CertSwitchConfig>", 1u, {}, "", {},
         "SwitchToServerCertList can not find"},
        {"<Other/>", 1u, {}, "", {}, "root element is not CertSwitchConfig."},
    };
    for (const Case &c : cases) {
        Xml().ResetConfiguration();
        certsrv::ClearServerLog();
        EXPECT_EQ(Read(&cert::CertXml::ReadAutoSwitch, c.doc), c.ret) << c.doc;
        EXPECT_EQ(Xml().SwitchToServerCaList(), c.toServer) << c.doc;
        EXPECT_EQ(Xml().ZulAlarmOffCaName(), c.zulOff) << c.doc;
        EXPECT_EQ(Xml().GlobalSignAlarmOffCaList(), c.gsOff) << c.doc;
        // Values kept from a partial read do not count as loaded: the flag follows the return
        // code.
        EXPECT_EQ(Xml().SwitchConfigLoaded(), c.ret == 0u) << c.doc;
        EXPECT_TRUE(certsrv::ServerLogged(c.log)) << c.doc;
        // A failure logs this general line as well as the specific one of the row.
        if (c.ret != 0u) {
            EXPECT_TRUE(certsrv::ServerLogged("Traverse auto_switch_config.xml file fail!")) << c.doc;
        }
    }
}

TEST_F(CertConfigFiles, AMissingFileLeavesTheDefaults)
{
    const std::string saved = CERT_SHIPPED_CONFIG;
    // A folder with no configuration files in it, so each of the three init functions finds its
    // file missing.
    const std::string empty = certsrv::StorageRoot() + "/nocfg";
    (void)mkdir(empty.c_str(), 0700);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(empty.c_str(), static_cast<uint32_t>(empty.size())), 0u);
    EXPECT_EQ(cert::CertCapabilityInit(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("fp is null"));
    EXPECT_EQ(cert::CertConfigXmlInit(), 1u);
    EXPECT_EQ(cert::AutoSwitchXmlInit(), 1u);
    EXPECT_TRUE(Xml().EnableStorage());
    // The shipped file sets this flag to false, so true here is the default and not a leftover of
    // the start-up read.
    EXPECT_TRUE(Xml().EnableTEE());
    EXPECT_FALSE(Xml().SwitchConfigLoaded());
    // Must be put back before TearDown, whose init functions read from this path. The checks above
    // are EXPECTs, so a mismatch among them still reaches this line.
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(saved.c_str(), static_cast<uint32_t>(saved.size())), 0u);
}

}  // namespace
