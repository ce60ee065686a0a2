// The service as the boot starts it: both tasks on the bus, the key-management registration and
// its start subscriptions, the store folders with their modes.
#include <sys/stat.h>

#include "cert_frame.h"
#include "cert_service_env.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"

namespace {

TEST(CertServiceStart, BothTasksServeAfterTheReport)
{
    // "task_main" reached its loop; the reply of an id of each task's map proves each is on the bus.
    EXPECT_TRUE(cert::MainTaskServing());
    EXPECT_TRUE(certsrv::StartupLogged("VyraOmCertUseCertThread finish."));
    EXPECT_TRUE(certsrv::StartupLogged("MsgInit finish."));
    EXPECT_FALSE(certsrv::StartupLogged("init timer fail"));
}

TEST(CertServiceStart, RegistersItsKeyIdAndSubscribesToTheKeyManagementStart)
{
    // The stand-in had no key id "omcertificate": the service registered it and subscribed.
    EXPECT_EQ(VyraOmKeymIsExsit(CERT_SERVER_PROC_NAME), 2u);
    EXPECT_TRUE(certsrv::StartupLogged("OsMsgSubscribeEvent ret 0"));
    EXPECT_TRUE(certsrv::StartupLogged("init keym success."));
    EXPECT_TRUE(certsrv::StartupLogged("init devm success."));
}

TEST(CertServiceStart, CreatesTheStoreFoldersWithTheirModes)
{
    struct Case {
        const char *relative;
        mode_t mode;
    } cases[] = {
        {"data", 0755},
        {"data/certfile", 0755},
        {"data/certfile/vyraui", 0700},
    };
    for (const Case &c : cases) {
        struct stat st {};
        const std::string path = certsrv::StorageRoot() + "/" + c.relative;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << path;
    }
}

TEST(CertServiceStart, StorePathsJoinBelowTheRootWithOneSeparator)
{
    EXPECT_EQ(cert::StoragePath("data/certfile"), certsrv::StorageRoot() + "/data/certfile");
    const std::string saved = certsrv::StorageRoot();
    ASSERT_EQ(VyraOmCustUtilSetStoragePath((saved + "/").c_str(), static_cast<uint32_t>(saved.size() + 1u)), 0u);
    EXPECT_EQ(cert::StoragePath("data/certfile"), saved + "/data/certfile");
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(saved.c_str(), static_cast<uint32_t>(saved.size())), 0u);
}

}  // namespace
