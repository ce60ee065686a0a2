// The service started as the system starts it: the boot reads a signed boot list from a
// temporary configuration folder, loads the libraries by name and runs their task mains; a
// certificate imported by one boot is served by the next. Each
// case boots in a child process of its own (one bus per process); the child reports what it saw
// through its exit code.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "signing_util.h"
#include "cert_client_import.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_paths.h"
#include "vyra_test_tls.h"

namespace {

namespace fs = std::filesystem;

const char kLogLine[] = "omlog libvyra_om_log_server VyraLogTaskMain 1 0\n";
const char kKeymLine[] = "omkeymserver omkeymserver VyraKeymTaskMain 1 0\n";
const char kCertLine[] = "omcertificate libvyra_om_cert_server VyraCertTaskMain 1 0\n";

void WriteText(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool WaitFor(const std::function<bool()> &cond)
{
    for (int i = 0; i < 500; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Whether task_main answers: message 24 with a bad form is answered at once by a serving task.
// A task that never reached its loop leaves the request unanswered; the wait for that is short.
bool MainTaskAnswers(bool expected)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, CERT_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, CERT_SERVER_MAIN_TASK);
    msg.msgId = CERT_MSG_CREATE_SHM;
    msg.paramNum = 1u;
    msg.params[0] = 0xFFFFFFFFu;
    char name[] = "certMsgImportb";
    msg.data = name;
    msg.dataLen = 14u;
    TagMsgBlock *rsp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &rsp, expected ? 30000u : 1000u);
    if (rsp != nullptr) {
        (void)OsMsgSynRespFree(rsp);
    }
    return ret == OS_MSG_OK;
}

struct BootCase {
    const char *name;
    bool withKeym;
    bool storageOn;
    bool preRegistered;  // the key id exists before the boot
    mode_t certDirMode;  // 0: the folder must not exist
    bool mainServes;
    bool blockIndex;  // the index cannot be written: the start-up stops before task_main's loop
    bool noStorageRoot;  // no storage root is set: nothing may land in the working directory
    bool importWeb = false;  // a web certificate is imported through the client
    bool fetchWeb = false;   // the web certificate an earlier boot stored is served again
};

// The web certificate of the restart cases, made once before the children start.
std::string g_webChain;
std::string g_webKey;
const char kWebPwd[] = "Boot-web-pass-9";
constexpr uint32_t kWebType = 0x105u;

void MakeWebCertificate()
{
    vyra::test::PkeyPtr caKey = vyra::test::MakeRsaKey(2048);
    vyra::test::CertSpec caSpec;
    caSpec.commonName = "Boot CA";
    caSpec.isCa = true;
    vyra::test::X509Ptr ca = vyra::test::MakeCert(caSpec, caKey.get());
    vyra::test::PkeyPtr key = vyra::test::MakeRsaKey(2048);
    vyra::test::CertSpec spec;
    spec.commonName = "boot-web";
    spec.serial = 0x33;
    vyra::test::X509Ptr leaf = vyra::test::MakeCert(spec, key.get(), ca.get(), caKey.get());
    g_webChain = vyra::test::CertPem(leaf.get()) + vyra::test::CertPem(ca.get());
    BIO *bio = BIO_new(BIO_s_mem());
    if (PEM_write_bio_PKCS8PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        g_webKey.assign(data, static_cast<size_t>(len));
    }
    BIO_free(bio);
}

bool ImportWeb()
{
    std::string key = g_webKey;
    std::string pwd = kWebPwd;
    return certtest::ImportThroughClient(2u, {kWebType}, g_webChain, &key, &pwd) == 0u;
}

// The stored certificate, its key (stored encrypted) and its clear password, as a TLS user
// fetches them: the same certificate, a key that opens with the password and belongs to it.
bool FetchWeb()
{
    std::vector<uint8_t> cert(16384), key(16384);
    std::vector<char> pwd(300);
    CertSrvFiles files{cert.data(), static_cast<uint32_t>(cert.size()), key.data(),
                       static_cast<uint32_t>(key.size()), pwd.data(), static_cast<uint32_t>(pwd.size())};
    if (VyraOmCertGetServiceCert(kWebType, &files) != 0u ||
        std::string(reinterpret_cast<char *>(cert.data())) != g_webChain || std::string(pwd.data()) != kWebPwd) {
        return false;
    }
    BIO *kb = BIO_new_mem_buf(key.data(), -1);
    EVP_PKEY *pkey = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, pwd.data());
    BIO_free(kb);
    BIO *cb = BIO_new_mem_buf(cert.data(), -1);
    X509 *x = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    const bool ok = pkey != nullptr && x != nullptr && X509_check_private_key(x, pkey) == 1;
    EVP_PKEY_free(pkey);
    X509_free(x);
    return ok;
}

// Child side: 0 when every expectation held, else the number of the first that failed.
int RunCase(const BootCase &c, const std::string &root, const std::string &store)
{
    const std::string cfg = root + "/config";
    const std::string logDir = root + "/log";
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("HOME", (root + "/state").c_str(), 1);
    setenv(OS_SYSCTRL_LIB_DIR_ENV, CERT_SERVICE_LIB_DIR, 1);
    (void)OsSetLogPath(logDir.c_str(), static_cast<uint32_t>(logDir.size()));
    signing::Key key = signing::MakeKey(signing::Scheme::kEd25519);
    const std::string keyPath = root + "/keys/boot_pub.pem";
    fs::create_directories(root + "/keys");
    signing::WritePublicKey(key.get(), keyPath);
    setenv(OS_VERIFY_SIG_KEY_ENV, keyPath.c_str(), 1);
    fs::create_directories(cfg + "/om");
    fs::create_directories(cfg + "/os");
    fs::create_directories(store);
    fs::create_directories(logDir);
    fs::create_directories(root + "/state");
    fs::copy_file(std::string(CERT_SHIPPED_CONFIG) + "/om/log_config.xml", cfg + "/om/log_config.xml",
                  fs::copy_options::overwrite_existing);
    WriteText(cfg + "/om/cert_capability.xml",
              std::string("<CertCapability><enableStorage>") + (c.storageOn ? "true" : "false") +
                  "</enableStorage><enableTEE>false</enableTEE><enableZk>false</enableZk></CertCapability>");
    // The log service's file root: "cert.log" is one of its modules.
    const std::string app = root + "/app";
    fs::create_directories(app);
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.level = 4;
    std::strncpy(props.appDataPath, app.c_str(), sizeof(props.appDataPath) - 1);
    if (VyraOmLogForceSetProperties(&props) != 0u) {
        return 10;
    }
    const std::string cwd = root + "/cwd";
    fs::create_directories(cwd);
    if (chdir(cwd.c_str()) != 0) {
        return 15;
    }
    if (VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())) != 0u ||
        (!c.noStorageRoot &&
         VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())) != 0u)) {
        std::fprintf(stderr, "roots refused: %s %s\n", cfg.c_str(), store.c_str());
        return 1;
    }
    std::string list = kLogLine;
    if (c.withKeym) {
        list += kKeymLine;
    }
    list += kCertLine;
    signing::WriteSigned(key.get(), signing::Scheme::kEd25519, cfg + "/os/bootfile", list);
    if (c.blockIndex) {
        // A folder where the index's temporary file must go: no index can be saved.
        fs::create_directories(store + "/data/certfile/certinfolist.xml.tmp");
        fs::permissions(store + "/data", fs::perms(0755));
        fs::permissions(store + "/data/certfile", fs::perms(0755));
    }
    // The boot reports each service up within its 10 s or fails.
    if (OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())) != 0u) {
        return 2;
    }
    // The service's own log file, created through the log client, holds the service's lines
    // (sent in bulk every few seconds).
    if (!WaitFor([&] { return fs::exists(root + "/app/vyralog/logout/cert.log"); })) {
        return 11;
    }
    bool written = false;
    for (int i = 0; i < 3 && !written; ++i) {
        written = WaitFor([&] {
            std::ifstream in(root + "/app/vyralog/logout/cert.log");
            return std::string(std::istreambuf_iterator<char>(in), {}).find("init log success.") != std::string::npos;
        });
    }
    if (!written) {
        return 19;
    }
    if (c.certDirMode != 0 && !WaitFor([&] { return fs::exists(store + "/data/certfile/vyraui"); })) {
        return 12;
    }
    struct stat st {};
    const std::string certDir = store + "/data/certfile";
    if (c.certDirMode == 0 ? stat(certDir.c_str(), &st) == 0
                           : (stat(certDir.c_str(), &st) != 0 || (st.st_mode & 07777) != c.certDirMode)) {
        return 6;
    }
    if (c.certDirMode != 0 &&
        (stat((certDir + "/vyraui").c_str(), &st) != 0 || (st.st_mode & 07777) != 0700)) {
        return 7;
    }
    // The index: made new (mode 0600) when the storage is on, never when it is off.
    const std::string index = certDir + "/certinfolist.xml";
    if (c.certDirMode != 0 && !c.blockIndex &&
        (!WaitFor([&] { return fs::exists(index); }) || stat(index.c_str(), &st) != 0 || (st.st_mode & 07777) != 0600)) {
        return 13;
    }
    if ((c.certDirMode == 0 || c.blockIndex) && fs::exists(index)) {
        return 14;
    }
    if (VyraOmCertSetProcessName("certboottest") != 0u || MainTaskAnswers(c.mainServes) != c.mainServes) {
        return 8;
    }
    if (!fs::is_empty(cwd)) {
        return 16;  // the store went to the working directory
    }
    if (c.withKeym) {
        if (VyraOmKeymInit("certboottest") != 0u || VyraOmKeymIsExsit("omcertificate") != 2u) {
            return 9;
        }
    }
    if (c.importWeb && !ImportWeb()) {
        return 17;
    }
    if (c.fetchWeb && !FetchWeb()) {
        return 18;
    }
    return 0;
}

int RunInChild(const BootCase &c, const std::string &root, const std::string &store)
{
    pid_t child = fork();
    if (child == 0) {
        int rc = RunCase(c, root, store);
        std::fprintf(stderr, "case %s: %d\n", c.name, rc);
        _exit(rc);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string TempRoot()
{
    std::string tmpl = (fs::temp_directory_path() / "certboot_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    return ::mkdtemp(buf.data()) != nullptr ? std::string(buf.data()) : std::string();
}

TEST(CertServiceBoot, StartUpPathsFromTheSignedBootList)
{
    const std::string shared = TempRoot();
    ASSERT_FALSE(shared.empty());
    MakeWebCertificate();
    ASSERT_FALSE(g_webKey.empty());
    const BootCase cases[] = {
        // A fresh key store: the service registers its key id and subscribes to the start events;
        // a web certificate is imported.
        {"key id missing", true, true, false, 0755, true, false, false, true, false},
        // The same storage again: the key id exists, and the restarted service serves the web
        // certificate the first run stored.
        {"key id exists", true, true, true, 0755, true, false, false, false, true},
        // No key-management service and the storage off: the query fails, which counts as a
        // missing key id; no store folder is made.
        {"no stand-in, storage off", false, false, false, 0, true, false, false},
        // The index cannot be saved: "task_main" never reaches its loop, its requests time out.
        {"index not writable", false, true, false, 0755, false, true, false},
        // No storage root: the store paths are empty and the start-up stops, nothing is written
        // below the working directory.
        {"no storage root", false, true, false, 0, false, false, true},
    };
    // The key store of the first case stays for the second: its key id exists then.
    const std::string store = shared + "/store";
    for (const BootCase &c : cases) {
        const std::string root = TempRoot();
        ASSERT_FALSE(root.empty());
        EXPECT_EQ(RunInChild(c, root, c.withKeym ? store : root + "/store"), 0) << c.name;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::error_code ec;
    fs::remove_all(shared, ec);
}

}  // namespace
