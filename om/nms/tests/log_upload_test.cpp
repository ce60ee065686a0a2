// The log upload end to end: the request through the network-management client, the platform's
// answer from a Python HTTPS portal of the test (which also takes the multipart upload and
// parses it with the standard library), and FTPS attempts against a vsftpd started by the test.
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "cert_service_env.h"
#include "diag_internal.h"
#include "dns_test_dnsmasq.h"
#include "http_test_servers.h"
#include "nms_device_info.h"
#include "nms_https.h"
#include "nms_internal.h"
#include "nms_tls_env.h"
#include "nms_upload_log.h"
#include "nms_verify_code.h"
#include "nms_ws_client.h"
#include "nms_ws_link.h"
#include "vyra_dns.h"
#include "nms_login_stand_in.h"
#include "vyra_login_client.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_diagnostics_server.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_inspect_engine_client.h"
#include "vyra_om_inspect_server.h"
#include "vyra_om_log_config.h"
#include "vyra_om_nms_client.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"
#include "vyra_test_wait.h"

namespace nmstest {
namespace {

std::mutex g_loginMu;
bool g_answer = false;
std::string g_token;
std::string g_version;

int LoginHandler(TagMsgBlock *msg)
{
    return AnswerAsLoginService(msg, [](uint32_t msgId, std::string *text) {
        std::lock_guard<std::mutex> hold(g_loginMu);
        if (!g_answer || (msgId != 35u && msgId != 36u)) {
            return false;
        }
        *text = msgId == 35u ? g_version : g_token;
        return true;
    });
}

}  // namespace

void StartLoginStandIn()
{
    static vyra::test::BusTask *task = new vyra::test::BusTask(LOGIN_SERVER_TASK_NAME, 0, LoginHandler);
    EXPECT_EQ(task->RegResult(), 0u);
}

void SetLogin(bool answer, const std::string &token, const std::string &version)
{
    std::lock_guard<std::mutex> hold(g_loginMu);
    g_answer = answer;
    g_token = token;
    g_version = version;
}

}  // namespace nmstest

namespace nms_log_upload_test {

using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;
using vyra::test::MakeRsaKey;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

using nmstest::Ca;
using nmstest::ImportCa;

Ca MakeCa(const std::string &name, long serial)
{
    static int run = 0;
    Ca ca;
    ca.key = MakeEcKey();
    CertSpec s;
    s.commonName = name + " " + std::to_string(getpid()) + "." + std::to_string(++run);
    s.isCa = true;
    s.serial = serial;
    ca.cert = MakeCert(s, ca.key.get());
    return ca;
}

const Ca &SharedCa()
{
    static const Ca *ca = [] {
        auto *c = new Ca(MakeCa("NMS Peers CA", 50));
        EXPECT_EQ(ImportCa(*c, 2u), 0u);
        return c;
    }();
    return *ca;
}

// A leaf of ca for the names given, written as leaf.pem/leaf.key into dir (RSA for vsftpd).
void WriteLeaf(const Ca &ca, const std::string &dir, const std::string &san, long serial, bool rsa = false)
{
    PkeyPtr key = rsa ? MakeRsaKey() : MakeEcKey();
    CertSpec spec;
    spec.commonName = "localhost";
    spec.subjectAltName = san;
    spec.serial = serial;
    X509Ptr leaf = MakeCert(spec, key.get(), ca.cert.get(), ca.key.get());
    ASSERT_TRUE(vyra::test::WriteCertPem(leaf.get(), dir + "/leaf.pem"));
    ASSERT_TRUE(vyra::test::WriteKeyPem(key.get(), dir + "/leaf.key"));
}

// The platform: answers the upload-information query with <dir>/answer.json and takes the
// multipart upload, answering it with the status in <dir>/status; every request is a JSON line
// of <dir>/requests.log.
constexpr const char *kPortalPy = R"PY(
import email.parser, email.policy, http.server, json, os, socket, ssl, sys, time
d = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a):
        pass
    def rec(self, r):
        with open(d + '/requests.log', 'a') as f:
            f.write(json.dumps(r) + '\n')
    def answer(self, status, body):
        drip = self.first(['drip'], b'')
        if drip:
            self.drip(drip)
            return
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if not os.path.exists(d + '/trickle'):
            self.wfile.write(body)
            return
        # A slow server: two bytes of the body every half second.
        self.wfile.flush()
        for i in range(0, len(body), 2):
            self.wfile.write(body[i:i + 2])
            self.wfile.flush()
            time.sleep(0.5)
    def drip(self, how):
        # Too slow to finish but never stalled: header lines without end ("head"), or a body of
        # 1 MiB announced ("body"), one byte every few ms until the client hangs up.
        self.send_response(200)
        if how == b'body':
            self.send_header('Content-Length', str(1 << 20))
            self.end_headers()
        self.flush_headers()
        self.wfile.flush()
        # The test may take the drip file away once this answer has begun to drip.
        open(d + '/dripping', 'w').close()
        try:
            while True:
                for c in (b'X-Drip: y\r\n' if how == b'head' else b'd'):
                    self.wfile.write(bytes([c]))
                    self.wfile.flush()
                    time.sleep(0.005)
        except OSError:
            self.close_connection = True
    def key(self):
        return self.path.split('?')[0].replace('/', '_')
    def first(self, names, default):
        for n in names:
            try:
                return open(d + '/' + n, 'rb').read()
            except OSError:
                pass
        return default
    def do_GET(self):
        self.rec({'method': 'GET', 'path': self.path, 'token': self.headers.get('token')})
        body = self.first(['get' + self.key(), 'answer.json'], b'')
        self.answer(200, body)
    def do_POST(self):
        n = int(self.headers.get('Content-Length', '0'))
        data = self.rfile.read(n)
        ct = self.headers.get('Content-Type', '')
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b'Content-Type: ' + ct.encode() + b'\r\n\r\n' + data)
        parts = []
        rec = {'method': 'POST', 'path': self.path}
        if not msg.is_multipart():
            try:
                rec['json'] = json.loads(data)
                for k in ('X-Request-ID', 'Accept-Language', 'Content-Type', 'X-Auth-Token', 'X-Access-Token'):
                    rec[k] = self.headers.get(k)
            except ValueError:
                rec['raw'] = data.hex()
                rec['Content-Type'] = self.headers.get('Content-Type')
                rec['X-Auth-Token'] = self.headers.get('X-Auth-Token')
        if msg.is_multipart():
            for p in msg.iter_parts():
                parts.append({'name': p.get_param('name', header='content-disposition'),
                              'file': p.get_filename(), 'hex': p.get_payload(decode=True).hex()})
        if msg.is_multipart():
            rec.update({'token': self.headers.get('token'), 'type': ct, 'parts': parts})
        self.rec(rec)
        try:
            status = int(self.first(['status' + self.key(), 'status'], b'200'))
        except ValueError:
            status = 200
        self.answer(status, self.first(['post' + self.key(), 'post.json'], b'{}'))
host = sys.argv[2] if len(sys.argv) > 2 else '127.0.0.1'
port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
class S(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6 if ':' in host else socket.AF_INET
s = S((host, port), H)
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain(d + '/leaf.pem', d + '/leaf.key')
s.socket = c.wrap_socket(s.socket, server_side=True)
with open(d + '/port.tmp', 'w') as f:
    f.write(str(s.server_address[1]))
os.rename(d + '/port.tmp', d + '/port')
s.serve_forever()
)PY";

class Portal {
public:
    explicit Portal(const Ca &ca)
    {
        WriteLeaf(ca, dir_.path(), "DNS:localhost,IP:127.0.0.1", 0x81);
        Start("127.0.0.1", 0u);
    }
    // With the leaf already written into dir() (leaf.pem, leaf.key), on host:port.
    Portal(const std::string &host, uint16_t port, const std::function<void(const std::string &)> &writeLeaf)
    {
        writeLeaf(dir_.path());
        Start(host, port);
    }
    void Start(const std::string &host, uint16_t port)
    {
        httptest::WriteFile(dir_.path() + "/portal.py", kPortalPy);
        EXPECT_TRUE(process_.Start(
            {"/usr/bin/python3", dir_.path() + "/portal.py", dir_.path(), host, std::to_string(port)}));
        // The port file, or the server's exit (an address already taken).
        EXPECT_TRUE(vyra::test::WaitFor(
            [&] { return access((dir_.path() + "/port").c_str(), F_OK) == 0 || !process_.Running(); }, 30000));
        if (access((dir_.path() + "/port").c_str(), F_OK) == 0) {
            port_ = static_cast<uint16_t>(std::stoi(httptest::ReadFile(dir_.path() + "/port")));
        }
    }
    void SetPostAnswer(const std::string &json) { httptest::WriteFile(dir_.path() + "/post.json", json); }
    // Answers of one path: "/a/b" → files post_a_b, status_a_b, get_a_b.
    void SetPathFile(const char *kind, const std::string &path, const std::string &bytes)
    {
        std::string key = path;
        for (char &c : key) {
            c = c == '/' ? '_' : c;
        }
        httptest::WriteFile(dir_.path() + "/" + kind + key, bytes);
    }
    std::string dir() const { return dir_.path(); }
    void SetAnswer(const std::string &json) { httptest::WriteFile(dir_.path() + "/answer.json", json); }
    void SetStatus(int status) { httptest::WriteFile(dir_.path() + "/status", std::to_string(status)); }
    std::string Requests() { return httptest::ReadFile(dir_.path() + "/requests.log"); }
    void ClearRequests() { httptest::WriteFile(dir_.path() + "/requests.log", ""); }
    uint16_t port() const { return port_; }

private:
    vyra::test::TempDir dir_{"nmsportal"};
    httptest::Process process_;
    uint16_t port_ = 0;
};

// A signalled stop is delivered asynchronously: the process is stopped once its state says so
// (a listener blocked in accept() may otherwise still take the next connection). One that ended
// meanwhile takes none either.
bool WaitStopped(pid_t pid)
{
    return vyra::test::WaitFor(
        [&] {
            std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(st, line)) {
                return true;
            }
            const size_t close = line.rfind(')');
            const char state = close != std::string::npos && close + 2u < line.size() ? line[close + 2u] : '?';
            return state == 'T' || state == 't' || state == 'Z' || state == 'X';
        },
        30000);
}

// vsftpd with implicit TLS (the "ftps://" scheme) and anonymous uploads into <root>/up.
class Vsftpd {
public:
    static constexpr const char *kBinary = "/usr/sbin/vsftpd";
    static bool Available() { return access(kBinary, X_OK) == 0 && getuid() == 0; }

    // extra: further configuration lines.
    bool Start(const std::string &certDir, const std::string &extra = "")
    {
        const std::string d = dir_.path();
        root_ = d + "/root";
        mkdir(root_.c_str(), 0555);
        mkdir((root_ + "/up").c_str(), 0777);
        chmod((root_ + "/up").c_str(), 0777);
        mkdir((d + "/empty").c_str(), 0555);
        port_ = httptest::FreePort();
        const uint16_t pasv = httptest::FreePort();
        std::ostringstream c;
        c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_
          << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\n"
          << "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\nno_anon_password=YES\n"
          << "anon_root=" << root_ << "\nsecure_chroot_dir=" << d << "/empty\nseccomp_sandbox=NO\nisolate=NO\n"
          << "isolate_network=NO\nssl_enable=YES\nimplicit_ssl=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
          << "force_anon_data_ssl=YES\nssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\n"
          << "require_ssl_reuse=NO\nssl_ciphers=HIGH\nrsa_cert_file=" << certDir << "/leaf.pem\nrsa_private_key_file="
          << certDir << "/leaf.key\npasv_enable=YES\npasv_address=127.0.0.1\npasv_min_port=" << pasv
          << "\npasv_max_port=" << pasv << "\nvsftpd_log_file=" << d << "/vsftpd.log\nxferlog_enable=YES\n"
          << "dual_log_enable=YES\nlog_ftp_protocol=YES\n" << extra;
        httptest::WriteFile(d + "/vsftpd.conf", c.str());
        if (!process_.Start({kBinary, d + "/vsftpd.conf"})) {
            return false;
        }
        return vyra::test::WaitFor([&] { return httptest::Accepts(port_) || !process_.Running(); }, 10000) &&
               process_.Running();
    }
    std::string File(const std::string &name) { return httptest::ReadFile(root_ + "/up/" + name); }
    void Put(const std::string &name, const std::string &bytes)
    {
        httptest::WriteFile(root_ + "/up/" + name, bytes);
        chmod((root_ + "/up/" + name).c_str(), 0666);
    }
    std::string Log() { return httptest::ReadFile(dir_.path() + "/vsftpd.log"); }
    // Bytes of the server's copy so far, -1 while there is none.
    long long Size(const std::string &name) const
    {
        struct stat st{};
        return stat((root_ + "/up/" + name).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
    // The listener's session processes (each connection's, and theirs), by parent links.
    std::vector<pid_t> Sessions() const { return process_.Descendants(); }
    uint16_t port() const { return port_; }
    pid_t pid() const { return process_.pid(); }

private:
    vyra::test::TempDir dir_{"nmsftp"};
    httptest::Process process_;
    std::string root_;
    uint16_t port_ = 0;
};

// The service looks names up through the system's resolver file: this program sees a file of
// its own there, holding the system's lines until a test points it at a name server of its own.
// Set up before any thread starts, so every later thread shares the private view.
class PrivateResolverFile {
public:
    PrivateResolverFile()
    {
        const std::string dir = vyra::test::MakeProgramTempDir("nmsresolv");
        if (dir.empty()) {
            return;
        }
        path_ = dir + "/resolv.conf";
        original_ = httptest::ReadFile("/etc/resolv.conf");
        httptest::WriteFile(path_, original_);
        active_ = getuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount(path_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    ~PrivateResolverFile()
    {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    bool Active() const { return active_; }
    void Point(const std::string &server) { httptest::WriteFile(path_, "nameserver " + server + "\n"); }
    void Restore() { httptest::WriteFile(path_, original_); }

private:
    std::string path_;
    std::string original_;
    bool active_ = false;
};

PrivateResolverFile &Resolver()
{
    static PrivateResolverFile file;
    return file;
}
const bool g_resolverEarly = (Resolver(), true);

// Listeners that take each connection and close it at once, counting them per address and port.
class CountingListeners {
public:
    CountingListeners(const std::vector<std::string> &ips, const std::vector<uint16_t> &ports)
    {
        for (const std::string &ip : ips) {
            for (uint16_t port : ports) {
                const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const int one = 1;
                setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(port);
                inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
                if (bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(s, 16) != 0) {
                    close(s);
                    ok_ = false;
                    continue;
                }
                socks_.push_back({s, ip + ":" + std::to_string(port)});
            }
        }
        if (pipe2(wake_, O_CLOEXEC) != 0) {
            ok_ = false;
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~CountingListeners()
    {
        if (thread_.joinable()) {
            const char b = 0;
            (void)!write(wake_[1], &b, 1);
            thread_.join();
        }
        for (const auto &s : socks_) {
            close(s.first);
        }
        close(wake_[0]);
        close(wake_[1]);
    }
    bool Ok() const { return ok_; }
    std::map<std::string, int> Counts()
    {
        std::lock_guard<std::mutex> hold(mu_);
        return counts_;
    }
    int Total()
    {
        int n = 0;
        for (const auto &c : Counts()) {
            n += c.second;
        }
        return n;
    }

private:
    void Run()
    {
        std::vector<pollfd> fds;
        for (const auto &s : socks_) {
            fds.push_back({s.first, POLLIN, 0});
        }
        fds.push_back({wake_[0], POLLIN, 0});
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            if (fds.back().revents != 0) {
                return;
            }
            for (size_t i = 0; i + 1u < fds.size(); ++i) {
                if ((fds[i].revents & POLLIN) == 0) {
                    continue;
                }
                const int c = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    close(c);
                    std::lock_guard<std::mutex> hold(mu_);
                    ++counts_[socks_[i].second];
                }
            }
        }
    }
    std::vector<std::pair<int, std::string>> socks_;
    int wake_[2] = {-1, -1};
    bool ok_ = true;
    std::mutex mu_;
    std::map<std::string, int> counts_;
    std::thread thread_;
};

std::string Bytes(size_t n, unsigned seed)
{
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<char>((i * 131u + seed * 7u + (i >> 3)) & 0xFFu);
    }
    return b;
}

std::string Hex(const std::string &b)
{
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15u];
    }
    return out;
}

size_t Count(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// Sends the request through the client and waits for the codes that follow it.
std::vector<uint32_t> Upload(const std::string &path, const std::string &desc, size_t expect = 1u)
{
    const size_t before = nmstest::UploadCodes().size();
    uint8_t req[NMS_UPLOAD_LOG_REQ_LEN] = {};
    std::memcpy(req, path.c_str(), path.size());
    std::memcpy(req + 512, desc.c_str(), desc.size());
    EXPECT_EQ(VyraOmNmsUploadLog(req), 0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return nmstest::UploadCodes().size() >= before + expect; }, 90000));
    const std::vector<uint32_t> all = nmstest::UploadCodes();
    return std::vector<uint32_t>(all.begin() + static_cast<long>(before), all.end());
}

class NmsLogUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        nmstest::StartServices();
        portal_ = std::make_unique<Portal>(SharedCa());
        ASSERT_NE(portal_->port(), 0u);
        ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.addr", "127.0.0.1"), 0u);
        ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.smcPort", std::to_string(portal_->port()).c_str()), 0u);
        archive_ = dir_.path() + "/logs.zip";
        content_ = Bytes(3000, 1);
        httptest::WriteFile(archive_, content_);
    }
    vyra::test::TempDir dir_{"nmslogup"};
    std::unique_ptr<Portal> portal_;
    std::string archive_;
    std::string content_;
};

namespace drip_test {

std::mutex g_mu;
std::vector<uint32_t> g_upgradeResults;

void OnUpgradeInfo(uint32_t eventId, uint32_t value1, uint32_t, void *)
{
    if (eventId == NMS_EVENT_UPGRADE_INFO) {
        std::lock_guard<std::mutex> hold(g_mu);
        g_upgradeResults.push_back(value1);
    }
}

size_t UpgradeAnswers()
{
    std::lock_guard<std::mutex> hold(g_mu);
    return g_upgradeResults.size();
}

}  // namespace drip_test

// A server that drips its answer never trips the stall check; the bound of the request's two
// time-outs (made short here) ends the upgrade-information request with a failure, and the REST
// task serves the next request: a verify-mode change through the client.
TEST_F(NmsLogUpload, DrippingServerEndsTheRequestAndTheNextIsServed)
{
    using namespace drip_test;
    static const bool registered = [] {
        VyraOmNmsNotifyCallback(OnUpgradeInfo);
        return true;
    }();
    (void)registered;
    NmsSetRestTimeoutsForTest(1u, 1u);
    struct Restore {
        ~Restore() { NmsSetRestTimeoutsForTest(0u, 0u); }
    } restore;
    for (const char *how : {"head", "body"}) {
        SCOPED_TRACE(how);
        httptest::WriteFile(portal_->dir() + "/drip", how);
        const size_t before = UpgradeAnswers();
        NmsUpgradeInfoReq req{};
        std::strcpy(req.serverAddr, "127.0.0.1");
        req.port = portal_->port();
        ASSERT_EQ(VyraOmNmsGetUpgradeInfo(&req), 0);
        // Without a bound the answer would take days; a minute is far past the bound here.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return UpgradeAnswers() > before; }, 60000))
            << "the upgrade-information request did not end";
        {
            std::lock_guard<std::mutex> hold(g_mu);
            EXPECT_EQ(g_upgradeResults.back(), 7u) << "the time-out's code";
        }
        EXPECT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(OmNmsRestGetTlsVerifyMode() ? 1u : 0u), 0);
    }
    std::remove((portal_->dir() + "/drip").c_str());
}

// With the shipped time-outs a dripping server holds its transfer for their whole bound, longer
// than a client waits for a synchronous answer: meanwhile the REST task answers a verify-mode
// change at once, and the transfer still ends with its time-out's code.
TEST_F(NmsLogUpload, ASlowTransferLeavesTheTaskAnsweringItsOtherRequests)
{
    using namespace drip_test;
    static const bool registered = [] {
        VyraOmNmsNotifyCallback(OnUpgradeInfo);
        return true;
    }();
    (void)registered;
    httptest::WriteFile(portal_->dir() + "/drip", "body");
    const size_t before = UpgradeAnswers();
    const size_t requests = portal_->Requests().size();
    NmsUpgradeInfoReq req{};
    std::strcpy(req.serverAddr, "127.0.0.1");
    req.port = portal_->port();
    ASSERT_EQ(VyraOmNmsGetUpgradeInfo(&req), 0);
    // The server has the request and drips its answer. Its log line comes before it reads the
    // drip file, so the answer's own mark is waited for before that file is taken away below.
    const std::string dripping = portal_->dir() + "/dripping";
    std::remove(dripping.c_str());
    ASSERT_TRUE(vyra::test::WaitFor([&] { return portal_->Requests().size() > requests; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return access(dripping.c_str(), F_OK) == 0; }, 30000))
        << "the server did not begin to drip";
    const bool mode = OmNmsRestGetTlsVerifyMode();
    EXPECT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(mode ? 0u : 1u), 0) << "the change waited behind the transfer";
    EXPECT_EQ(UpgradeAnswers(), before) << "the transfer ended before the change was answered";
    EXPECT_EQ(OmNmsRestGetTlsVerifyMode(), !mode);
    EXPECT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(mode ? 1u : 0u), 0);
    std::remove((portal_->dir() + "/drip").c_str());
    ASSERT_TRUE(vyra::test::WaitFor([&] { return UpgradeAnswers() > before; }, 60000))
        << "the upgrade-information request did not end";
    std::lock_guard<std::mutex> hold(g_mu);
    EXPECT_EQ(g_upgradeResults.back(), 7u) << "the time-out's code";
}

// The platform's version picks the query; the answer's "https" sends the multipart form to the
// platform address with the token, the fields in order and the archive's bytes.
TEST_F(NmsLogUpload, HttpsFormToThePlatformAddress)
{
    nmstest::LoginAnswers login("tok-123", "V0");
    portal_->SetAnswer(R"({"protocol":"https","host":"127.0.0.1","port":"1","path":"/x/","username":"u",)"
                       R"("password":"p"})");
    EXPECT_EQ(Upload(archive_, "crash at start"), std::vector<uint32_t>{0u});
    std::string reqs = portal_->Requests();
    EXPECT_NE(reqs.find(R"({"method": "GET", "path": "/conf-portal/softterminal/ftpinfo", "token": "tok-123"})"),
              std::string::npos)
        << reqs;
    const std::string parts = R"("parts": [{"name": "clientType", "file": null, "hex": ")" + Hex("softterminal") +
                              R"("}, {"name": "description", "file": null, "hex": ")" + Hex("crash at start") +
                              R"("}, {"name": "file", "file": "logs.zip", "hex": ")" + Hex(content_) + R"("}])";
    EXPECT_NE(reqs.find(parts), std::string::npos) << reqs;
    EXPECT_NE(reqs.find(R"("path": "/conf-portal/device/terminal/QVFernvault", "token": "tok-123", )"
                        R"("type": "multipart/form-data; boundary=)"),
              std::string::npos)
        << reqs;

    // Any other version asks the upload-information path; an empty description sends no field.
    portal_->ClearRequests();
    nmstest::SetLogin(true, "tok-456", "V0.1");
    EXPECT_EQ(Upload(archive_, ""), std::vector<uint32_t>{0u});
    reqs = portal_->Requests();
    EXPECT_NE(reqs.find(R"("path": "/conf-portal/device/terminal/uploadinfo?clientType=softterminal&accessType=log", )"
                        R"("token": "tok-456")"),
              std::string::npos)
        << reqs;
    EXPECT_NE(reqs.find(R"("parts": [{"name": "clientType", "file": null, "hex": ")" + Hex("softterminal") +
                        R"("}, {"name": "file", )"),
              std::string::npos)
        << reqs;
    nmstest::SetLogin(true, "tok-456", "v0");
    portal_->ClearRequests();
    EXPECT_EQ(Upload(archive_, ""), std::vector<uint32_t>{0u});
    EXPECT_EQ(Count(portal_->Requests(), "uploadinfo?clientType=softterminal&accessType=log"), 1u);
}

// An IPv6 platform address: the query and the form go to the bracketed address.
TEST_F(NmsLogUpload, Ipv6PlatformAddressInBrackets)
{
    nmstest::LoginAnswers login("tok-6", "V1");
    Portal v6("::1", 0u, [](const std::string &dir) { WriteLeaf(SharedCa(), dir, "IP:::1", 0x83); });
    if (v6.port() == 0u) {
        GTEST_SKIP() << "no [::1] here";
    }
    ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.addr", "::1"), 0u);
    ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.smcPort", std::to_string(v6.port()).c_str()), 0u);
    v6.SetAnswer(R"({"protocol":"https","host":"::1"})");
    EXPECT_EQ(Upload(archive_, "v6"), std::vector<uint32_t>{0u});
    const std::string reqs = v6.Requests();
    EXPECT_NE(reqs.find(R"("path": "/conf-portal/device/terminal/uploadinfo?clientType=softterminal&accessType=log")"),
              std::string::npos)
        << reqs;
    EXPECT_NE(reqs.find(R"("path": "/conf-portal/device/terminal/QVFernvault", "token": "tok-6")"), std::string::npos)
        << reqs;
    char url[304] = {};
    UploadContext ctx;
    std::string address = "x";
    ASSERT_GT(UploadLogGetHttpsUri(&ctx, url, sizeof(url), &address), 0);
    EXPECT_EQ(address, "");
    EXPECT_EQ(std::string(url), "https://[::1]:" + std::to_string(v6.port()) + "/conf-portal/device/terminal/QVFernvault");
}

// Answers the service cannot use, a refused upload and a missing token: one event each.
TEST_F(NmsLogUpload, EveryFailureEndsInOneEvent)
{
    nmstest::LoginAnswers login("tok-9", "V1");
    struct Case {
        const char *answer;
        int status;
        uint32_t code;
    } cases[] = {
        {R"({"protocol":"https","host":"127.0.0.1"})", 500, 8u},   // the upload refused
        {"", 200, 14u},                                              // empty answer
        {"not json", 200, 14u},                                      // not JSON
        {R"({"protocol":"ftp"})", 200, 8u},                         // unknown protocol
        {R"({"protocol":"https,ftps,x"})", 200, 8u},                // 12 characters
        {R"({"protocol":"https","username":")" "0123456789012345678901234567890123" R"("})", 200, 8u},
    };
    for (const Case &c : cases) {
        portal_->SetAnswer(c.answer);
        portal_->SetStatus(c.status);
        portal_->ClearRequests();
        const std::vector<uint32_t> codes = Upload(archive_, "d");
        EXPECT_EQ(codes, std::vector<uint32_t>{c.code}) << c.answer;
    }
    // No token: 1 at once, nothing asked of the platform.
    nmstest::SetLogin(false, "", "");
    portal_->ClearRequests();
    EXPECT_EQ(Upload(archive_, "d"), std::vector<uint32_t>{1u});
    EXPECT_EQ(portal_->Requests(), "");
    // The handler itself: data of another length is 2, an empty path 1, neither starts a query.
    uint8_t data[NMS_UPLOAD_LOG_REQ_LEN] = {};
    TagMsgBlock msg{};
    msg.data = data;
    msg.dataLen = sizeof(data) - 1u;
    EXPECT_EQ(OmNmsProcUploadLog(&msg), 2u);
    msg.dataLen = sizeof(data);
    EXPECT_EQ(OmNmsProcUploadLog(&msg), 1u);
    EXPECT_EQ(portal_->Requests(), "");
}

// Two requests at once with different archives: each upload carries its own file.
TEST_F(NmsLogUpload, OverlappingRequestsKeepTheirOwnArchives)
{
    nmstest::LoginAnswers login("tok-2", "V1");
    portal_->SetAnswer(R"({"protocol":"https","host":"127.0.0.1"})");
    const std::string second = dir_.path() + "/second.zip";
    const std::string other = Bytes(5000, 2);
    httptest::WriteFile(second, other);
    const size_t before = nmstest::UploadCodes().size();
    for (const std::string *p : {static_cast<const std::string *>(&archive_), &second}) {
        uint8_t req[NMS_UPLOAD_LOG_REQ_LEN] = {};
        std::memcpy(req, p->c_str(), p->size());
        ASSERT_EQ(VyraOmNmsUploadLog(req), 0);
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return nmstest::UploadCodes().size() >= before + 2u; }, 90000));
    const std::vector<uint32_t> all = nmstest::UploadCodes();
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + static_cast<long>(before), all.end()),
              (std::vector<uint32_t>{0u, 0u}));
    const std::string reqs = portal_->Requests();
    EXPECT_NE(reqs.find(R"("file": "logs.zip", "hex": ")" + Hex(content_) + "\""), std::string::npos);
    EXPECT_NE(reqs.find(R"("file": "second.zip", "hex": ")" + Hex(other) + "\""), std::string::npos);
}

// The FTPS attempt against vsftpd: a fresh copy, a partial copy continued, a complete copy, a
// refused login, an unknown CA, a certificate for another host and a stalled server.
class NmsFtps : public NmsLogUpload {
protected:
    void SetUp() override
    {
        if (!Vsftpd::Available()) {
            GTEST_SKIP() << "vsftpd is not installed (or not root)";
        }
        NmsLogUpload::SetUp();
        WriteLeaf(SharedCa(), certDir_.path(), "DNS:localhost,IP:127.0.0.1", 0x91, true);
        ASSERT_TRUE(ftp_.Start(certDir_.path())) << ftp_.Log();
    }
    // One attempt straight through the attempt function.
    uint32_t Attempt(const std::string &path, const std::string &user, const std::string &host = "127.0.0.1")
    {
        UploadContext ctx;
        ctx.path = path;
        std::strcpy(ctx.info.username, user.c_str());
        std::strcpy(ctx.info.password, "x");
        std::strcpy(ctx.info.host, host.c_str());
        ctx.info.port = ftp_.port();
        std::strcpy(ctx.info.path, "/up/");
        return UploadLogFtpSynUploadFile(&ctx);
    }
    vyra::test::TempDir certDir_{"nmsftpcert"};
    Vsftpd ftp_;
};

TEST_F(NmsFtps, FreshPartialAndCompleteCopies)
{
    const std::string data = Bytes(100, 3);
    const std::string file = dir_.path() + "/a.zip";
    httptest::WriteFile(file, data);
    EXPECT_EQ(Attempt(file, "anonymous"), 0u) << ftp_.Log();
    EXPECT_EQ(ftp_.File("a.zip"), data);
    // Copies of that name this client did not leave there, shorter (even the archive's own
    // first bytes), complete or longer: each replaced by the archive, never continued.
    for (const std::string &there : {data.substr(0, 40), std::string(40, 'S'), data, std::string(300, 'S')}) {
        ftp_.Put("a.zip", there);
        const size_t appends = Count(ftp_.Log(), "\"APPE ");
        EXPECT_EQ(Attempt(file, "anonymous"), 0u) << ftp_.Log();
        EXPECT_EQ(ftp_.File("a.zip"), data);
        EXPECT_EQ(Count(ftp_.Log(), "\"APPE "), appends);
    }
    // An account the server refuses.
    EXPECT_EQ(Attempt(file, "someone"), 32u);
    // The path as given, with nothing put between it and the name.
    UploadContext ctx;
    ctx.path = "/tmp/a.zip";
    std::strcpy(ctx.info.host, "127.0.0.1");
    ctx.info.port = 21u;
    std::strcpy(ctx.info.path, "/logs");
    char url[944] = {};
    std::string pin;
    ASSERT_GT(UploadLogGetFtpsUri(&ctx, url, sizeof(url), &pin), 0);
    EXPECT_STREQ(url, "ftps://127.0.0.1:21/logsa.zip");
    EXPECT_EQ(pin, "");
    // A resolved address keeps the host's name in the URL and pins the connection.
    std::strcpy(ctx.hostName, "up.test");
    ctx.addr.inUse = 1u;
    ctx.addr.ipNum = 2u;
    ctx.addr.usedIpNum = 2u;
    std::strcpy(ctx.addr.ips[1], "::1");
    ASSERT_GT(UploadLogGetFtpsUri(&ctx, url, sizeof(url), &pin), 0);
    EXPECT_STREQ(url, "ftps://up.test:21/logsa.zip");
    EXPECT_EQ(pin, "up.test:21:[::1]");
}

// A transfer of this client that broke off is continued where the server's copy ends, and the
// whole copy is read back and compared; a copy whose first part is not what this client sent
// fails the attempt, and the next one uploads afresh. A stranger's shorter copy of a large archive
// is replaced, not continued.
TEST_F(NmsFtps, OnlyACopyThisClientStartedIsContinued)
{
    const std::string data = Bytes(3u << 20, 6);
    const std::string file = dir_.path() + "/r.zip";
    httptest::WriteFile(file, data);
    struct NoLimit {
        ~NoLimit() { NmsSetFtpsSendLimitForTest(0); }
    } noLimit;

    ftp_.Put("r.zip", std::string(100000, 'S'));
    EXPECT_EQ(Attempt(file, "anonymous"), 0u) << ftp_.Log();
    EXPECT_EQ(ftp_.File("r.zip"), data);

    struct Case {
        const char *what;
        bool tamper;  // the server's partial copy changed behind the client's back
        uint32_t result;
    } cases[] = {{"continued", false, 0u}, {"a prefix that is not ours", true, 1u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ftp_.Put("r.zip", "");
        NmsSetFtpsSendLimitForTest(1 << 20);
        EXPECT_NE(Attempt(file, "anonymous"), 0u);
        NmsSetFtpsSendLimitForTest(0);
        // The server's copy is what it is once the broken-off session has ended.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return ftp_.Sessions().empty(); }, 30000));
        const long long partial = ftp_.Size("r.zip");
        ASSERT_GT(partial, 0);
        ASSERT_LT(partial, 3ll << 20);
        if (c.tamper) {
            ftp_.Put("r.zip", std::string(static_cast<size_t>(partial), 'S'));
        }
        const size_t appends = Count(ftp_.Log(), "\"APPE ");
        EXPECT_EQ(Attempt(file, "anonymous"), c.result) << ftp_.Log();
        EXPECT_EQ(Count(ftp_.Log(), "\"APPE "), appends + 1u);
        if (c.result == 0u) {
            EXPECT_EQ(ftp_.File("r.zip"), data);
        } else {
            // Nothing is continued any more: the next attempt replaces the copy.
            EXPECT_EQ(Attempt(file, "anonymous"), 0u) << ftp_.Log();
            EXPECT_EQ(ftp_.File("r.zip"), data);
        }
    }
}

TEST_F(NmsFtps, CertificateChecksAndAStalledServer)
{
    const std::string file = dir_.path() + "/b.zip";
    httptest::WriteFile(file, Bytes(200, 4));
    // The server's certificate names localhost and 127.0.0.1 only: another name is refused.
    UploadContext ctx;
    ctx.path = file;
    std::strcpy(ctx.info.username, "anonymous");
    std::strcpy(ctx.hostName, "other.test");
    ctx.info.port = ftp_.port();
    std::strcpy(ctx.info.path, "/up/");
    ctx.addr.inUse = 1u;
    ctx.addr.ipNum = 1u;
    ctx.addr.usedIpNum = 1u;
    std::strcpy(ctx.addr.ips[0], "127.0.0.1");
    const size_t before = nmstest::UploadCodes().size();
    EXPECT_EQ(UploadLogFtpSynUploadFile(&ctx), 45u);
    EXPECT_EQ(ftp_.File("b.zip"), "");
    // The right name through the pinned address is taken.
    std::strcpy(ctx.hostName, "localhost");
    EXPECT_EQ(UploadLogFtpSynUploadFile(&ctx), 0u);
    // A server whose certificate no CA of store 2 issued: 45, with event 18 at once.
    Ca stranger = MakeCa("NMS Stranger CA", 52);
    vyra::test::TempDir strangerDir("nmsftpx");
    WriteLeaf(stranger, strangerDir.path(), "DNS:localhost,IP:127.0.0.1", 0x92, true);
    Vsftpd other;
    ASSERT_TRUE(other.Start(strangerDir.path()));
    UploadContext ctx2;
    ctx2.path = file;
    std::strcpy(ctx2.info.username, "anonymous");
    std::strcpy(ctx2.info.host, "127.0.0.1");
    ctx2.info.port = other.port();
    std::strcpy(ctx2.info.path, "/up/");
    EXPECT_EQ(UploadLogFtpSynUploadFile(&ctx2), 45u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return nmstest::UploadCodes().size() >= before + 2u; }, 30000));
    const std::vector<uint32_t> codes = nmstest::UploadCodes();
    EXPECT_EQ(std::vector<uint32_t>(codes.begin() + static_cast<long>(before), codes.end()),
              (std::vector<uint32_t>{18u, 18u}));
}

// A server that does not answer: the attempt ends (connect time-out) instead of waiting for ever,
// and a later attempt against a serving server goes through.
TEST_F(NmsFtps, StoppedServerEndsTheAttempt)
{
    const std::string file = dir_.path() + "/c.zip";
    httptest::WriteFile(file, Bytes(300, 5));
    NmsSetFtpsLowSpeedTimeForTest(2);
    NmsSetFtpsConnectTimeForTest(1);
    // A server that takes connections and never says a word: a listening socket nobody accepts
    // on (the kernel completes the connections).
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    UploadContext ctx;
    ctx.path = file;
    std::strcpy(ctx.info.username, "anonymous");
    std::strcpy(ctx.info.password, "x");
    std::strcpy(ctx.info.host, "127.0.0.1");
    ctx.info.port = ntohs(addr.sin_port);
    std::strcpy(ctx.info.path, "/up/");
    EXPECT_EQ(UploadLogFtpSynUploadFile(&ctx), 1u);
    close(silent);
    NmsSetFtpsLowSpeedTimeForTest(0);
    NmsSetFtpsConnectTimeForTest(0);
    EXPECT_EQ(Attempt(file, "anonymous"), 0u) << ftp_.Log();
    EXPECT_EQ(ftp_.File("c.zip"), Bytes(300, 5));
}

// A session that stops answering in the middle of the transfer: the attempt ends within the
// low-speed window instead of waiting for ever.
class NmsFtpsSlow : public NmsFtps {
protected:
    void SetUp() override
    {
        if (!Vsftpd::Available()) {
            GTEST_SKIP() << "vsftpd is not installed (or not root)";
        }
        NmsLogUpload::SetUp();
        WriteLeaf(SharedCa(), certDir_.path(), "DNS:localhost,IP:127.0.0.1", 0x93, true);
        // Slow enough that the copy is still running when the session is stopped.
        ASSERT_TRUE(ftp_.Start(certDir_.path(), "anon_max_rate=100000\n")) << ftp_.Log();
    }
};

TEST_F(NmsFtpsSlow, SessionStalledMidTransferEndsTheAttempt)
{
    const std::string file = dir_.path() + "/s.zip";
    httptest::WriteFile(file, Bytes(8u << 20, 9));
    NmsSetFtpsLowSpeedTimeForTest(2);
    std::atomic<uint32_t> result{99u};
    std::atomic<bool> ended{false};
    std::thread attempt([&] {
        result = Attempt(file, "anonymous");
        ended = true;
    });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return ftp_.Size("s.zip") > 0 || ended.load(); }, 60000));
    std::vector<pid_t> stopped;
    if (!ended.load()) {
        stopped = ftp_.Sessions();
        for (pid_t p : stopped) {
            kill(p, SIGSTOP);
        }
        for (pid_t p : stopped) {
            EXPECT_TRUE(WaitStopped(p)) << p;
        }
    }
    const bool endedInTime = vyra::test::WaitFor([&] { return ended.load(); }, 60000);
    for (pid_t p : stopped) {
        kill(p, SIGCONT);
    }
    attempt.join();
    NmsSetFtpsLowSpeedTimeForTest(0);
    ASSERT_FALSE(stopped.empty());
    EXPECT_TRUE(endedInTime);
    EXPECT_EQ(result.load(), 1u);
    EXPECT_LT(ftp_.Size("s.zip"), 8ll << 20);
}

// A dnsmasq on an address of this process's own with the records given, the resolver pointed at
// it (Resolver().Restore() points it back).
std::unique_ptr<Dnsmasq> ResolveThroughOwnDns(const std::vector<std::string> &records)
{
    const unsigned pid = static_cast<unsigned>(getpid());
    const std::string server = "127." + std::to_string(100u + ((pid >> 16) & 0x3Fu)) + "." +
                               std::to_string((pid >> 8) & 0xFFu) + "." + std::to_string(pid & 0xFFu);
    std::unique_ptr<Dnsmasq> dns;
    for (int attempt = 0; attempt < 3 && (dns == nullptr || !dns->Ready()); ++attempt) {
        dns = std::make_unique<Dnsmasq>(server, records);
    }
    if (dns->Ready()) {
        Resolver().Point(server);
        VYRA_NETB_DnsCleanBuffer();
    }
    return dns;
}

// An upload host that resolved: the form goes to the resolved address, and the server there must
// show a certificate for the host's name; one for the address alone (any CA of the store
// issues those) is refused.
TEST_F(NmsLogUpload, ResolvedAddressMustCarryTheHostName)
{
    if (DnsmasqBinary() == nullptr || !Resolver().Active()) {
        GTEST_SKIP() << "dnsmasq or a private mount of the resolver file is not available";
    }
    nmstest::LoginAnswers login("tok-pin", "V1");
    struct Case {
        const char *san;
        uint32_t code;
    } cases[] = {
        {"IP:127.0.0.2,DNS:up.pin.test", 0u},
        {"IP:127.0.0.2,DNS:other.pin.test", 8u},
    };
    std::unique_ptr<Dnsmasq> dns = ResolveThroughOwnDns({"--host-record=up.pin.test,127.0.0.2"});
    ASSERT_TRUE(dns != nullptr && dns->Ready());
    long serial = 0x90;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.san);
        // The platform and the upload server are one server at 127.0.0.2: the query goes to the
        // address, the form to the name.
        Portal at("127.0.0.2", 0u, [&](const std::string &dir) { WriteLeaf(SharedCa(), dir, c.san, ++serial); });
        ASSERT_NE(at.port(), 0u);
        ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.addr", "127.0.0.2"), 0u);
        ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.smcPort", std::to_string(at.port()).c_str()), 0u);
        at.SetAnswer(R"({"protocol":"https","host":"up.pin.test"})");
        EXPECT_EQ(Upload(archive_, "pin"), std::vector<uint32_t>{c.code});
        EXPECT_EQ(Count(at.Requests(), "/conf-portal/device/terminal/QVFernvault"), c.code == 0u ? 1u : 0u)
            << at.Requests();
    }
    Resolver().Restore();
    VYRA_NETB_DnsCleanBuffer();
}

// "https,ftps" naming a host of three addresses whose servers drop every connection: the HTTPS
// form at each address, then FTPS at each (its size query, then the upload, each a connection;
// the refused handshake tells event 18), then one final 8.
TEST_F(NmsLogUpload, EachResolvedAddressTriedByHttpsThenFtps)
{
    if (DnsmasqBinary() == nullptr || !Resolver().Active()) {
        GTEST_SKIP() << "dnsmasq or a private mount of the resolver file is not available";
    }
    const std::vector<std::string> ips = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    const uint16_t ftpsPort = httptest::FreePort();
    CountingListeners listeners(ips, {portal_->port(), ftpsPort});
    ASSERT_TRUE(listeners.Ok());
    std::unique_ptr<Dnsmasq> dns = ResolveThroughOwnDns({"--host-record=up.zone.test,127.0.0.2",
                                                         "--host-record=up.zone.test,127.0.0.3",
                                                         "--host-record=up.zone.test,127.0.0.4"});
    ASSERT_TRUE(dns != nullptr && dns->Ready());
    nmstest::LoginAnswers login("tok-9", "V1");
    portal_->SetAnswer(R"({"protocol":"https,ftps","host":"up.zone.test","port":")" + std::to_string(ftpsPort) +
                       R"(","path":"/up/","username":"anonymous","password":"x"})");
    EXPECT_EQ(Upload(archive_, "d", 4u), (std::vector<uint32_t>{18u, 18u, 18u, 8u}));
    Resolver().Restore();
    VYRA_NETB_DnsCleanBuffer();
    // A connection taken by the kernel may reach the counter after the event.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return listeners.Total() >= 9; }, 30000));
    std::map<std::string, int> want;
    for (const std::string &ip : ips) {
        want[ip + ":" + std::to_string(portal_->port())] = 1;
        want[ip + ":" + std::to_string(ftpsPort)] = 2;
    }
    EXPECT_EQ(listeners.Counts(), want);
}

// "https,ftps" with an address literal: the refused HTTPS form is followed by one FTPS attempt,
// which takes the archive.
TEST_F(NmsFtps, CompatibleModeFallsBackToFtps)
{
    nmstest::LoginAnswers login("tok-7", "V1");
    portal_->SetAnswer(R"({"protocol":"https,ftps","host":"127.0.0.1","port":")" + std::to_string(ftp_.port()) +
                       R"(","path":"/up/","username":"anonymous","password":"x"})");
    portal_->SetStatus(500);
    EXPECT_EQ(Upload(archive_, "d"), std::vector<uint32_t>{0u});
    EXPECT_EQ(ftp_.File("logs.zip"), content_);
    EXPECT_EQ(Count(portal_->Requests(), R"("method": "POST")"), 1u);
    // Nothing listening for FTPS: HTTPS once, FTPS once, then 8.
    portal_->SetAnswer(R"({"protocol":"https,ftps","host":"127.0.0.1","port":")" +
                       std::to_string(httptest::FreePort()) + R"(","path":"/up/"})");
    portal_->ClearRequests();
    EXPECT_EQ(Upload(archive_, "d"), std::vector<uint32_t>{8u});
    EXPECT_EQ(Count(portal_->Requests(), R"("method": "POST")"), 1u);
}

}  // namespace nms_log_upload_test

namespace nmstest {

X509 *SharedCaCert() { return nms_log_upload_test::SharedCa().cert.get(); }
EVP_PKEY *SharedCaKey() { return nms_log_upload_test::SharedCa().key.get(); }

}  // namespace nmstest

namespace nms_device_info_test {

using nms_log_upload_test::Count;
using nms_log_upload_test::Hex;
using nms_log_upload_test::Portal;

// The log directory of the log properties: set once for the program when nobody set it.
std::string LogDir()
{
    LogForceProperties p{};
    if (VyraOmLogForceGetProperties(&p) == 0u && p.appDataPath[0] != '\0') {
        return p.appDataPath;
    }
    static vyra::test::TempDir dir("nmslogdir");
    LogForceProperties set{};
    set.level = 3u;
    std::strcpy(set.appDataPath, dir.path().c_str());
    EXPECT_EQ(VyraOmLogForceSetProperties(&set), 0u);
    EXPECT_EQ(VyraOmLogForceGetProperties(&p), 0u);
    return p.appDataPath;
}

// A diagnosis result as the diagnostics client hands it to its callbacks: the head, then the
// 1024-byte entries (name, result text at 512).
std::vector<uint8_t> DiagResult(const std::vector<std::pair<std::string, std::string>> &items)
{
    std::vector<uint8_t> out(sizeof(LocalDiagResult) + items.size() * 1024u, 0u);
    LocalDiagResult head{};
    head.count = static_cast<uint32_t>(items.size());
    head.isLast = 1u;
    head.resultLen = head.count * 1024u;
    std::memcpy(out.data(), &head, sizeof(head));
    for (size_t i = 0; i < items.size(); ++i) {
        uint8_t *e = out.data() + sizeof(head) + i * 1024u;
        std::memcpy(e, items[i].first.c_str(), items[i].first.size());
        std::memcpy(e + 512, items[i].second.c_str(), items[i].second.size());
    }
    return out;
}

std::string JsonOfZip(const std::string &zip, const std::string &dir)
{
    const std::string out = dir + "/entry.json";
    const std::string cmd = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                            "assert z.namelist() == ['nms_deviceinfo.json']; "
                            "open(sys.argv[2], 'wb').write(z.read('nms_deviceinfo.json'))\" '" +
                            zip + "' '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return httptest::ReadFile(out);
}

std::string UuidIn(const std::string &json)
{
    const size_t at = json.find("\"uuid\":\t\"");
    return at == std::string::npos ? "" : json.substr(at + 9, 32);
}

class NmsDeviceInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        nmstest::StartServices();
        dir_ = LogDir();
        ASSERT_FALSE(dir_.empty());
        for (const char *f : {"nms_deviceinfo.json", "nms_deviceinfo_new.json", "nms_deviceinfo.zip"}) {
            (void)unlink((dir_ + "/" + f).c_str());
        }
        portal_ = std::make_unique<Portal>(nms_log_upload_test::SharedCa());
        ASSERT_NE(portal_->port(), 0u);
        ASSERT_EQ(NmsSetConfigItemValue("Conf.ServerParam.addr", "127.0.0.1"), 0u);
        std::strcpy(param_.serverAddress, "127.0.0.1");
        std::strcpy(param_.token, "tok-dev");
        param_.port = portal_->port();
    }
    // One report: the pending flag as the diagnosis request leaves it, then the diagnostics
    // client's callback with the result.
    void Report(const std::vector<std::pair<std::string, std::string>> &items)
    {
        NmsRestSetDevInfoUploadFlag(true);
        const std::vector<uint8_t> result = DiagResult(items);
        OmNmsDiagCallBack(3u, 0u, 0u, result.data());
    }
    size_t Posts() { return Count(portal_->Requests(), R"("method": "POST")"); }
    std::string File(const char *name) { return httptest::ReadFile(dir_ + "/" + name); }
    bool Exists(const char *name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }

    std::string dir_;
    std::unique_ptr<Portal> portal_;
    DeviceInfoUploadParam param_{};
    vyra::test::TempDir work_{"nmsdevinfo"};
};

TEST_F(NmsDeviceInfo, EnabledOnlyByTheJsonLiteralTrue)
{
    struct Case {
        const char *answer;
        uint32_t result;
    } cases[] = {
        {R"({"value":{"enableDeviceInfoReport":true}})", 0u},
        {R"({"value":{"enableDeviceInfoReport":"true"}})", 1u},
        {R"({"value":{"enableDeviceInfoReport":false}})", 1u},
        {R"({"value":{}})", 1u},
        {R"({})", 1u},
        {"", 1u},
    };
    for (const Case &c : cases) {
        portal_->SetAnswer(c.answer);
        EXPECT_EQ(NmsRestCheckUploadDeviceInfoConfig(&param_), c.result) << c.answer;
    }
    EXPECT_EQ(Count(portal_->Requests(),
                    R"({"method": "GET", "path": "/conf-portal/configs/search/findByConfigName?configName=)"
                    R"(config.maintain.softterminaltype", "token": "tok-dev"})"),
              std::size(cases));
}

// A first report is written and uploaded; the same content again is not; a refused upload
// drops the document, so the next report uploads with a new uuid.
TEST_F(NmsDeviceInfo, WrittenZippedAndUploadedWhenChanged)
{
    portal_->SetAnswer(R"({"value":{"enableDeviceInfoReport":true}})");
    ASSERT_EQ(NmsRestCheckUploadDeviceInfoConfig(&param_), 0u);
    portal_->ClearRequests();
    const std::vector<std::pair<std::string, std::string>> items = {
        {"cpu-load", R"({"result":0,"data":"ok"})"}, {"broken", "not json"}, {"disk", R"({"result":1})"}};
    Report(items);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Posts() == 1u; }, 60000)) << portal_->Requests();
    const std::string json = File("nms_deviceinfo.json");
    const std::string uuid = UuidIn(json);
    ASSERT_EQ(uuid.size(), 32u) << json;
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
    DevmCpuInfo cpu{};
    const std::string cpuText = VyraDevmGetCPUInfo(&cpu) == 0 ? std::string(cpu.name) : std::string();
    const std::string golden = "{\n\t\"diagnosis\":\t[{\n\t\t\t\"result\":\t0,\n\t\t\t\"data\":\t\"ok\",\n"
                               "\t\t\t\"name\":\t\"cpu-load\"\n\t\t}, {\n\t\t\t\"result\":\t1,\n"
                               "\t\t\t\"name\":\t\"disk\"\n\t\t}],\n\t\"uuid\":\t\"" +
                               uuid + "\",\n\t\"serverAddress\":\t\"127.**.**.1\",\n\t\"cpu\":\t\"" + cpuText + "\"\n}";
    EXPECT_EQ(json, golden);
    EXPECT_EQ(JsonOfZip(dir_ + "/nms_deviceinfo.zip", work_.path()), json);
    const std::string reqs = portal_->Requests();
    EXPECT_NE(reqs.find(R"("path": "/conf-portal/device/terminal/devinfo/QVFernvault", "token": "tok-dev", )"
                        R"("type": "multipart/form-data; boundary=)"),
              std::string::npos)
        << reqs;
    EXPECT_NE(reqs.find(R"("parts": [{"name": "deviceId", "file": null, "hex": ")" + Hex(uuid) +
                        R"("}, {"name": "file", "file": "nms_deviceinfo.zip", "hex": ")" +
                        Hex(File("nms_deviceinfo.zip")) + "\"}]"),
              std::string::npos)
        << reqs;

    // The same result: nothing uploaded, the new file stays beside the old one. A result without
    // a pending report writes nothing at all.
    Report(items);
    EXPECT_TRUE(Exists("nms_deviceinfo_new.json"));
    EXPECT_EQ(File("nms_deviceinfo_new.json"), json);
    ASSERT_EQ(unlink((dir_ + "/nms_deviceinfo_new.json").c_str()), 0);
    const std::vector<uint8_t> unasked = DiagResult({{"x", R"({"result":2})"}});
    OmNmsDiagCallBack(3u, 0u, 0u, unasked.data());
    EXPECT_FALSE(Exists("nms_deviceinfo_new.json"));

    // Changed content answered 500: uploaded with the kept uuid, then the document is dropped.
    portal_->SetStatus(500);
    Report({{"cpu-load", R"({"result":0,"data":"busy"})"}});
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Posts() == 2u; }, 60000));
    EXPECT_NE(portal_->Requests().find(Hex(uuid)), std::string::npos);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Exists("nms_deviceinfo.json"); }, 60000));
    // So the next report is a first one again, with a new uuid.
    portal_->SetStatus(200);
    Report(items);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Posts() == 3u; }, 60000));
    const std::string next = UuidIn(File("nms_deviceinfo.json"));
    EXPECT_EQ(next.size(), 32u);
    EXPECT_NE(next, uuid);
}

// ---- with the real diagnostics service ----

// Two inspection items of this program's own, run by the real inspection service when the real
// diagnostics service diagnoses the base group: one whose value is a JSON object (held back
// while the gate is shut), one whose value is plain text.
const char kStateItem[] = "nms_test_state_ft";
const char kTextItem[] = "nms_test_text_ft";
std::mutex &g_gateMu = *new std::mutex;
std::condition_variable &g_gateCv = *new std::condition_variable;
bool g_gateOpen = true;
std::atomic<int> g_stateRuns{0};

void StateItem(const char *, uint32_t, InspectItemResult *result)
{
    ++g_stateRuns;
    {
        std::unique_lock<std::mutex> hold(g_gateMu);
        (void)g_gateCv.wait_for(hold, std::chrono::seconds(60), [] { return g_gateOpen; });
    }
    std::snprintf(result->result, sizeof(result->result), "%s", INSPECT_RESULT_SUCCESS);
    std::snprintf(result->detail, sizeof(result->detail), "%s", R"({"load":3})");
}

void TextItem(const char *, uint32_t, InspectItemResult *result)
{
    std::snprintf(result->result, sizeof(result->result), "%s", INSPECT_RESULT_SUCCESS);
    std::snprintf(result->detail, sizeof(result->detail), "%s", "plain words");
}

void SetGate(bool open)
{
    {
        std::lock_guard<std::mutex> hold(g_gateMu);
        g_gateOpen = open;
    }
    g_gateCv.notify_all();
}

// The inspection and diagnostics services beside the others, once per program, the two items
// registered and configured as the base group.
void StartDiagnostics()
{
    static bool started = [] {
        static vyra::test::ProgramTempDir *dir = new vyra::test::ProgramTempDir("nmsdiag");
        httptest::WriteFile(dir->path() + "/diag.xml",
                            std::string("<DiagnosticsConfig><DiagnoseList><DiagnoseItem name=\"") + kStateItem +
                                "\" type=\"base\"/><DiagnoseItem name=\"" + kTextItem +
                                "\" type=\"base\"/></DiagnoseList></DiagnosticsConfig>");
        DiagServerSetConfigPathForTest((dir->path() + "/diag.xml").c_str());
        DiagServerSetResultDirForTest(dir->path().c_str());
        auto created = [] { return certsrv::Sysctrl().Messages(OS_MSG_SERVICE_CREATED).size(); };
        const size_t before = created();
        std::thread([] { (void)VyraInspectTaskMain(nullptr); }).detach();
        EXPECT_TRUE(vyra::test::WaitFor([&] { return created() >= before + 1u; }, 30000));
        std::thread([] { (void)VyraDiagTaskMain(nullptr); }).detach();
        EXPECT_TRUE(vyra::test::WaitFor([&] { return created() >= before + 2u; }, 30000));
        static const char kClient[] = "nmsDevInfoTest";
        EXPECT_EQ(VyraOmInspectClientInit(kClient, static_cast<uint32_t>(sizeof(kClient) - 1u)), 0);
        InspectItemInfo items[2];
        std::memset(items, 0, sizeof(items));
        std::snprintf(items[0].itemName, sizeof(items[0].itemName), "%s", kStateItem);
        items[0].handler = StateItem;
        items[0].timeout = 60000u;
        std::snprintf(items[1].itemName, sizeof(items[1].itemName), "%s", kTextItem);
        items[1].handler = TextItem;
        items[1].timeout = 60000u;
        EXPECT_TRUE(vyra::test::WaitFor([&] { return VyraOmInspectRegHandler(items, 2u) == 0; }, 30000));
        return true;
    }();
    (void)started;
}

// What the service logged while a test looked.
std::mutex &g_nmsLogMu = *new std::mutex;
std::vector<std::string> &g_nmsLog = *new std::vector<std::string>;
void NmsTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_nmsLogMu);
    g_nmsLog.emplace_back(text);
}
bool NmsLoggedStart(const std::string &head)
{
    std::lock_guard<std::mutex> hold(g_nmsLogMu);
    return std::any_of(g_nmsLog.begin(), g_nmsLog.end(),
                       [&](const std::string &l) { return l.compare(0, head.size(), head) == 0; });
}

std::string NmsLines()
{
    std::lock_guard<std::mutex> hold(g_nmsLogMu);
    std::string out;
    for (const std::string &l : g_nmsLog) {
        out += l + "\n";
    }
    return out;
}

class NmsDeviceInfoDiagnosed : public NmsDeviceInfo {
protected:
    void SetUp() override
    {
        NmsDeviceInfo::SetUp();
        StartDiagnostics();
        SetGate(true);
        {
            std::lock_guard<std::mutex> hold(g_nmsLogMu);
            g_nmsLog.clear();
        }
        NmsSetLogTapForTest(NmsTap);
        DiagServerSetLogTapForTest(NmsTap);
    }
    void TearDown() override
    {
        SetGate(true);
        NmsSetLogTapForTest(nullptr);
        DiagServerSetLogTapForTest(nullptr);
        (void)unlink((portal_->dir() + "/trickle").c_str());
    }
    size_t Gets() { return Count(portal_->Requests(), R"("method": "GET")"); }
    static size_t Lines(const std::string &text)
    {
        std::lock_guard<std::mutex> hold(g_nmsLogMu);
        return static_cast<size_t>(std::count(g_nmsLog.begin(), g_nmsLog.end(), text));
    }
    // A report request whose diagnosis the inspection service takes: it refuses a group while it
    // still finishes the one before, and the request is then sent again.
    bool RequestDiagnosedReport()
    {
        static const std::string kBusy = "<diag log> call VyraOmInspectASyncGroupRequest failed[17]";
        for (int i = 0; i < 20; ++i) {
            const int runs = g_stateRuns.load();
            const size_t busy = Lines(kBusy);
            if (VyraOmNmsUploadDeviceInfo(&param_) != 0 ||
                !vyra::test::WaitFor([&] { return g_stateRuns.load() > runs || Lines(kBusy) > busy; }, 30000)) {
                return false;
            }
            if (g_stateRuns.load() > runs) {
                return true;
            }
        }
        return false;
    }
    // The report's two entries as the real services produced them.
    void ExpectBothItems(const std::string &json)
    {
        EXPECT_NE(json.find("\"load\":\t3"), std::string::npos) << json;
        EXPECT_NE(json.find(std::string("\"name\":\t\"") + kStateItem + "\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"data\":\t\"plain words\""), std::string::npos) << json;
        EXPECT_NE(json.find(std::string("\"name\":\t\"") + kTextItem + "\""), std::string::npos) << json;
    }
};

// The request through the client: the enable query, then a diagnosis by the real services whose
// result (both entries by value) is written, zipped and uploaded.
TEST_F(NmsDeviceInfoDiagnosed, ReportOfTheRealDiagnosis)
{
    portal_->SetAnswer(R"({"value":{"enableDeviceInfoReport":true}})");
    ASSERT_TRUE(RequestDiagnosedReport()) << NmsLines();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Posts() == 1u; }, 60000)) << portal_->Requests();
    const std::string json = File("nms_deviceinfo.json");
    ExpectBothItems(json);
    EXPECT_EQ(JsonOfZip(dir_ + "/nms_deviceinfo.zip", work_.path()), json);
}

// The diagnosis result arrives while the REST task is held in a slow HTTPS request (an enable
// query answered two bytes per half second, longer than the diagnostics client waits for its
// hand-over): the hand-over times out, the entries it carried by value are reported all the same
// once the REST task is free, and nothing reads the client's freed result.
TEST_F(NmsDeviceInfoDiagnosed, ResultDuringASlowRequestIsReportedAfterIt)
{
    portal_->SetAnswer(R"({"value":{"enableDeviceInfoReport":true}})");
    SetGate(false);
    // The diagnosis runs, its first item held.
    ASSERT_TRUE(RequestDiagnosedReport()) << NmsLines();
    const size_t gets = Gets();
    // A second request whose enable query is answered slowly (and not enabled: no diagnosis). The
    // answer is padded with white space between its tokens so that it trickles for some 20 s,
    // well past the hand-over's 10 s however late the result comes after the gate opens: a bare
    // answer ended in 10.5 s from the request, and the hand-over then got through in time.
    portal_->SetAnswer(std::string(R"({"value":{"enableDeviceInfoReport":false})") + std::string(40, ' ') + "}");
    httptest::WriteFile(portal_->dir() + "/trickle", "");
    ASSERT_EQ(VyraOmNmsUploadDeviceInfo(&param_), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Gets() == gets + 1u; }, 30000)) << portal_->Requests();
    SetGate(true);
    // The hand-over waits its 10 s and gives up while the slow answer still trickles.
    ASSERT_TRUE(vyra::test::WaitFor([] { return NmsLoggedStart("send msg failed ["); }, 60000));
    EXPECT_EQ(Posts(), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Posts() == 1u; }, 60000)) << portal_->Requests();
    ExpectBothItems(File("nms_deviceinfo.json"));
    EXPECT_EQ(Gets(), gets + 1u);
}

}  // namespace nms_device_info_test

namespace nms_verify_code_e2e_test {

using nms_log_upload_test::Count;
using nms_log_upload_test::Portal;
using nms_log_upload_test::SharedCa;
using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

// A loopback address of this program's own for the platform's fixed port 443.
std::string PlatformHost()
{
    return "127.77." + std::to_string(getpid() % 250 + 1) + "." + std::to_string((getpid() / 250) % 250 + 1);
}

// A leaf for host by issuer (self-signed when issuer is null), valid or expired.
std::function<void(const std::string &)> Leaf(const std::string &host, X509 *issuer, EVP_PKEY *issuerKey, long serial,
                                              bool expired = false)
{
    return [=](const std::string &dir) {
        PkeyPtr key = MakeEcKey();
        CertSpec spec;
        spec.commonName = "name";
        spec.subjectExtra = {{"C", "CN"}, {"O", "Org"}};
        spec.subjectAltName = "IP:" + host;
        spec.serial = serial;
        if (expired) {
            spec.notBeforeText = "20200101000000Z";
            spec.notAfterText = "20210101000000Z";
        }
        X509Ptr leaf = issuer != nullptr ? MakeCert(spec, key.get(), issuer, issuerKey) : MakeCert(spec, key.get());
        ASSERT_TRUE(vyra::test::WriteCertPem(leaf.get(), dir + "/leaf.pem"));
        ASSERT_TRUE(vyra::test::WriteKeyPem(key.get(), dir + "/leaf.key"));
    };
}

class NmsVerifyCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (getuid() != 0) {
            GTEST_SKIP() << "port 443 needs root";
        }
        nmstest::StartServices();
        (void)SharedCa();
        // The request verifies against the manager store once that holds a CA: the peers' CA
        // goes there too.
        static bool inManager = [] {
            const std::string pem = vyra::test::CertPem(nmstest::SharedCaCert());
            CertFileTypeInfo kind{};
            kind.certFileType = CERT_FILE_TYPE_CA;
            kind.platform = 1u;
            CertImportInfo info{};
            info.fileBuf = reinterpret_cast<const uint8_t *>(pem.data());
            info.fileBufLen = static_cast<uint32_t>(pem.size());
            return VyraOmCertImport(&kind, &info) == 0u;
        }();
        ASSERT_TRUE(inManager);
        host_ = PlatformHost();
        ASSERT_EQ(NmsSetConfigItemValue("Login.Ardenhall.Server.url", host_.c_str()), 0u);
    }
    // One request through the client; the event 37 that ends it.
    nmstest::VerifyEvent Ask(const char *phone, uint8_t needTrust)
    {
        const size_t before = nmstest::VerifyEvents().size();
        EXPECT_EQ(VyraOmNmsArdenhallVerifyCode(phone, needTrust, 0u), 0);
        EXPECT_TRUE(vyra::test::WaitFor([&] { return nmstest::VerifyEvents().size() > before; }, 30000));
        const std::vector<nmstest::VerifyEvent> all = nmstest::VerifyEvents();
        return all.size() > before ? all[before] : nmstest::VerifyEvent{};
    }
    static std::string Field(const nmstest::VerifyEvent &e, size_t off, size_t len)
    {
        if (e.detail.size() < off + len) {
            return "<short>";
        }
        const char *p = reinterpret_cast<const char *>(e.detail.data()) + off;
        return std::string(p, strnlen(p, len));
    }
    std::string host_;
};

TEST_F(NmsVerifyCode, CodesCertificateDetailsAndTheTrustedProbe)
{
    // A platform whose certificate the service trusts.
    auto trusted = std::make_unique<Portal>(host_, 443u, Leaf(host_, nmstest::SharedCaCert(), nmstest::SharedCaKey(), 0xA1));
    if (trusted->port() == 0u) {
        GTEST_SKIP() << "port 443 of " << host_ << " is taken";
    }
    nmstest::VerifyEvent e = Ask("13800000000", 0u);
    EXPECT_EQ(e.code, 2u);
    e = Ask("1\"2", 0u);
    EXPECT_EQ(e.code, 2u);
    std::string reqs = trusted->Requests();
    EXPECT_NE(reqs.find(R"("phoneNumber": "1\"2")"), std::string::npos) << reqs;
    EXPECT_NE(reqs.find(R"("Accept-Language": "en-US", "Content-Type": "application/json")"), std::string::npos);
    const std::string serial = NmsReportSerial(false);
    ASSERT_EQ(serial.size(), 32u);
    EXPECT_EQ(serial.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The shipped settings have the rest type 1.
    EXPECT_EQ(Count(reqs, R"({"sn": ")" + serial + R"(", "type": "CORVALINK_REPORT")"), 2u) << reqs;
    // The platform's refusals with a phone number.
    trusted->SetStatus(400);
    trusted->SetPostAnswer(R"({"error_code":"000002013"})");
    EXPECT_EQ(Ask("13800000000", 0u).code, 4u);
    trusted->SetPostAnswer(R"({"error_code":"000002099"})");
    EXPECT_EQ(Ask("13800000000", 0u).code, 3u);
    // A probe answered other than 200 with an accepted certificate.
    EXPECT_EQ(Ask("", 0u).code, 0u);
    trusted.reset();

    // A certificate of a CA the service does not know: the probe names it.
    vyra::test::TempDir caDir("nmsvc");
    PkeyPtr strangerKey = MakeEcKey();
    CertSpec cs;
    cs.commonName = "Stranger Root";
    cs.isCa = true;
    X509Ptr stranger = MakeCert(cs, strangerKey.get());
    auto untrusted = std::make_unique<Portal>(host_, 443u, Leaf(host_, stranger.get(), strangerKey.get(), 0xA2));
    ASSERT_NE(untrusted->port(), 0u);
    e = Ask("", 0u);
    EXPECT_EQ(e.code, 6u);
    EXPECT_EQ(Field(e, 0, 256), "name");
    EXPECT_EQ(Field(e, 256, 256), "CN=Stranger Root");
    EXPECT_EQ(Field(e, 512, 32).size(), 10u);
    EXPECT_EQ(Field(e, 544, 32).size(), 10u);
    EXPECT_EQ(e.detail.size() > 576 ? e.detail[576] : 9u, 0u);
    EXPECT_EQ(Count(untrusted->Requests(), R"("method": "POST")"), 0u);
    // The user trusts what the probe showed: accepted for that request.
    EXPECT_EQ(Ask("13800000000", 1u).code, 2u);
    EXPECT_EQ(Count(untrusted->Requests(), R"("method": "POST")"), 1u);
    // Not for a later request without the trust, nor for any other HTTPS of the service.
    EXPECT_EQ(Ask("13800000000", 0u).code, 6u);
    untrusted.reset();
    // Another server with the same names and another key: refused even with the trust.
    auto twin = std::make_unique<Portal>(host_, 443u, Leaf(host_, stranger.get(), strangerKey.get(), 0xA2));
    ASSERT_NE(twin->port(), 0u);
    EXPECT_EQ(Ask("13800000000", 1u).code, 6u);
    EXPECT_EQ(Count(twin->Requests(), R"("method": "POST")"), 0u);
    twin.reset();

    // An expired certificate: 5 with isOverdue.
    auto expired = std::make_unique<Portal>(
        host_, 443u, Leaf(host_, nmstest::SharedCaCert(), nmstest::SharedCaKey(), 0xA3, true));
    ASSERT_NE(expired->port(), 0u);
    e = Ask("", 0u);
    EXPECT_EQ(e.code, 5u);
    EXPECT_EQ(Field(e, 544, 32), "2021/01/01");
    EXPECT_EQ(e.detail.size() > 576 ? e.detail[576] : 0u, 1u);
    expired.reset();

    // Nothing listening: the probe's transfer failure is 1.
    EXPECT_EQ(Ask("", 0u).code, 1u);
    // A request too short for the handler: 1 and no event.
    uint8_t data[10] = {};
    TagMsgBlock msg{};
    msg.data = data;
    msg.dataLen = sizeof(data);
    const size_t before = nmstest::VerifyEvents().size();
    EXPECT_EQ(OmNmsProcArdenhallVerifyCode(&msg), 1u);
    EXPECT_EQ(nmstest::VerifyEvents().size(), before);
}

}  // namespace nms_verify_code_e2e_test

namespace nms_verify_code_e2e_test {

// The verified upload: fault report, the raw file, event 38, the event status and a directed
// CA download named by its answer.
TEST_F(NmsVerifyCode, VerifiedUploadThenEventStatusAndCaDownload)
{
    auto platform =
        std::make_unique<Portal>(host_, 443u, Leaf(host_, nmstest::SharedCaCert(), nmstest::SharedCaKey(), 0xB1));
    if (platform->port() == 0u) {
        GTEST_SKIP() << "port 443 of " << host_ << " is taken";
    }
    vyra::test::TempDir work("nmsidmgr");
    const std::string file = work.path() + "/dev.log";
    const std::string bytes = nms_log_upload_test::Bytes(2000, 7);
    httptest::WriteFile(file, bytes);
    auto upload = [&](const char *code) {
        const size_t before = nmstest::ArdenhallCodes().size();
        EXPECT_EQ(VyraOmNmsArdenhallUploadLog("13800000000", code, file.c_str()), 0);
        EXPECT_TRUE(vyra::test::WaitFor([&] { return nmstest::ArdenhallCodes().size() > before; }, 60000));
        const std::vector<uint32_t> all = nmstest::ArdenhallCodes();
        return all.size() > before ? all[before] : 99u;
    };
    if (NmsReportSerial(false).empty()) {
        // No verify code asked for in this run: 1, nothing sent.
        EXPECT_EQ(upload("111111"), 1u);
        EXPECT_EQ(platform->Requests(), "");
    }
    EXPECT_EQ(Ask("", 0u).code, 2u);  // a probe of the trusted platform; it makes the run's serial
    const std::string sn = NmsReportSerial(false);
    ASSERT_EQ(sn.size(), 32u);
    const std::string report = "/v1/cts/device/hardterm/inactivefaultreport";
    const std::string status = "/v1/cts/device/hardterm/event/status";
    const std::string base = "https://" + host_ + ":443";
    platform->SetPathFile("post", report, R"({"uploadUrl":")" + base + R"(/upload/x","authToken":"t-9"})");
    // The archive the status answer names.
    vyra::test::TempDir zipDir("nmsidmgrzip");
    CertSpec rs;
    // A name of its own each run: a repeated run's import adds a certificate, not a replacement.
    static int runs = 0;
    rs.commonName = "NMS Ardenhall Root " + std::to_string(getpid()) + "-" + std::to_string(++runs);
    rs.isCa = true;
    PkeyPtr rootKey = MakeEcKey();
    X509Ptr root = MakeCert(rs, rootKey.get());
    httptest::WriteFile(zipDir.path() + "/root.pem", vyra::test::CertPem(root.get()));
    httptest::WriteFile(zipDir.path() + "/make.py",
                        "import sys, zipfile, io\nb = io.BytesIO()\nwith zipfile.ZipFile(b, 'w') as z:\n"
                        "    z.write(sys.argv[2], 'sub/root.pem')\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n    z.writestr('CA.zip', b.getvalue())\n");
    ASSERT_EQ(std::system(("python3 " + zipDir.path() + "/make.py " + zipDir.path() + "/ca.zip " + zipDir.path() +
                           "/root.pem")
                              .c_str()),
              0);
    platform->SetPathFile("get", "/dl/ca.zip", httptest::ReadFile(zipDir.path() + "/ca.zip"));
    platform->SetPathFile("post", status,
                          R"({"downloadUrl":")" + base + R"(/dl/ca.zip","certInfo":[{"certName":"c1"}]})");
    platform->ClearRequests();
    uint32_t caResult = 9u;
    const size_t caBefore = nmstest::PlatformCaResults(nullptr);
    EXPECT_EQ(upload("246810"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return nmstest::PlatformCaResults(&caResult) > caBefore; }, 60000));
    EXPECT_EQ(caResult, 0u);
    std::string reqs = platform->Requests();
    EXPECT_NE(reqs.find(R"("path": ")" + report + R"(", "json": {"sn": ")" + sn +
                        R"(", "type": "CORVALINK_REPORT", "phoneNumber": "13800000000", "file_name": "dev.log", )"
                        R"("deviceInfo": {}}, "X-Request-ID": "", "Accept-Language": "en-US", )"
                        R"("Content-Type": "application/json", "X-Auth-Token": "246810")"),
              std::string::npos)
        << reqs;
    EXPECT_NE(reqs.find(R"("path": "/upload/x", "raw": ")" + nms_log_upload_test::Hex(bytes) +
                        R"(", "Content-Type": "text/plain", "X-Auth-Token": "246810"})"),
              std::string::npos)
        << reqs;
    EXPECT_NE(reqs.find(R"("path": ")" + status + R"(", "json": {"sn": ")" + sn +
                        R"(", "eventType": "CORVALINK_REPORT", "status": "0", "desc": "upload end"}, )"
                        R"("X-Request-ID": "", "Accept-Language": "en-US", "Content-Type": "application/json", )"
                        R"("X-Auth-Token": null, "X-Access-Token": ")" + sn + R"(:t-9"})"),
              std::string::npos)
        << reqs;
    EXPECT_EQ(Count(reqs, R"("method": "GET", "path": "/dl/ca.zip")"), 1u);

    // The archive lands in the manager platform's CA store only when the configuration asks for
    // the automatic import; off (as shipped) it is fetched and unpacked, nothing imported.
    CertFileTypeInfo managerCa{};
    managerCa.certFileType = CERT_FILE_TYPE_CA;
    managerCa.platform = 1u;
    const NmsConfigMngr &shipped = NmsSettings();
    // The settings own their CTEI table: a copy carries a table of its own.
    auto copyOf = [](const NmsConfigMngr &from, uint8_t autoImport) {
        auto *cfg = new NmsConfigMngr;
        cfg->syncTimerLen = from.syncTimerLen;
        cfg->syncMaxItem = from.syncMaxItem;
        cfg->configFailMaxNum = from.configFailMaxNum;
        cfg->isSupportSync = from.isSupportSync;
        cfg->locationReport = from.locationReport;
        cfg->restType = from.restType;
        cfg->ardenhallCertAutoImport = autoImport;
        cfg->appManage = from.appManage;
        std::memcpy(cfg->publicNetworkDomain, from.publicNetworkDomain, sizeof(cfg->publicNetworkDomain));
        std::memcpy(cfg->ventoCloudUrl, from.ventoCloudUrl, sizeof(cfg->ventoCloudUrl));
        if (from.cteiGenTable != nullptr && from.cteiGenNum > 0) {
            const size_t size = sizeof(NmsCteiGenInfo) * static_cast<size_t>(from.cteiGenNum);
            cfg->cteiGenTable = static_cast<NmsCteiGenInfo *>(std::malloc(size));
            std::memcpy(cfg->cteiGenTable, from.cteiGenTable, size);
            cfg->cteiGenNum = from.cteiGenNum;
        }
        cfg->m_configBaseInfoMap = from.m_configBaseInfoMap;
        cfg->acsNamePrefix = from.acsNamePrefix;
        cfg->m_cfgNameToAcsNameMap = from.m_cfgNameToAcsNameMap;
        cfg->isSupportSm = from.isSupportSm;
        return cfg;
    };
    const uint8_t shippedImport = shipped.ardenhallCertAutoImport;
    struct ImportRow {
        uint8_t autoImport;
        uint32_t added;
    } importRows[] = {{0u, 0u}, {1u, 1u}};
    for (const ImportRow &row : importRows) {
        SCOPED_TRACE("auto import " + std::to_string(row.autoImport));
        NmsPublishSettings(copyOf(NmsSettings(), row.autoImport));
        const uint32_t storedBefore = VyraOmCertGetCertNum(&managerCa);
        const size_t n = nmstest::PlatformCaResults(nullptr);
        caResult = 9u;
        EXPECT_EQ(upload("97531"), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return nmstest::PlatformCaResults(&caResult) > n; }, 60000));
        EXPECT_EQ(caResult, 0u);
        EXPECT_EQ(VyraOmCertGetCertNum(&managerCa), storedBefore + row.added);
    }
    NmsPublishSettings(copyOf(NmsSettings(), shippedImport));

    // The platform's refusal, a refused upload (the status still reported) and links the
    // service does not follow.
    platform->SetPathFile("post", status, "{}");
    struct Case {
        std::string reportAnswer;
        int uploadStatus;
        uint32_t code;
        size_t uploads;
        size_t statuses;
    } cases[] = {
        {R"({"error_code":"000002007"})", 200, 3u, 0u, 0u},
        {R"({"error_code":"000002006"})", 200, 2u, 0u, 0u},
        {R"({"uploadUrl":")" + base + R"(/upload/x","authToken":"t"})", 403, 1u, 1u, 1u},
        {R"({"uploadUrl":"http://)" + host_ + R"(:443/upload/x","authToken":"t"})", 200, 1u, 0u, 0u},
        {R"({"uploadUrl":"file:///etc/passwd","authToken":"t"})", 200, 1u, 0u, 0u},
    };
    for (const Case &c : cases) {
        platform->SetPathFile("post", report, c.reportAnswer);
        platform->SetPathFile("status", "/upload/x", std::to_string(c.uploadStatus));
        platform->ClearRequests();
        EXPECT_EQ(upload("13579"), c.code) << c.reportAnswer;
        // The status report follows the upload's event on the same thread.
        if (c.statuses != 0u) {
            EXPECT_TRUE(vyra::test::WaitFor([&] { return Count(platform->Requests(), status) >= 1u; }, 30000));
        }
        reqs = platform->Requests();
        EXPECT_EQ(Count(reqs, R"("path": "/upload/x")"), c.uploads) << c.reportAnswer;
        EXPECT_EQ(Count(reqs, status), c.statuses) << c.reportAnswer;
    }
}

}  // namespace nms_verify_code_e2e_test

namespace nms_ws_link_test {

using nms_log_upload_test::Count;
using nms_log_upload_test::Hex;
using nms_log_upload_test::SharedCa;
using vyra::test::CertSpec;
using vyra::test::MakeCert;
using vyra::test::MakeEcKey;
using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

// A websocket server of the test (python3-websockets over TLS): records the handshake headers
// and every message it receives, and sends the messages of <dir>/send.json after the handshake
// (a list in it is one message in fragments).
constexpr const char *kWsPy = R"PY(
import asyncio, json, os, ssl, sys, websockets
d = sys.argv[1]
def rec(r):
    with open(d + '/log', 'a') as f:
        f.write(json.dumps(r) + '\n')
async def handler(ws, path):
    rec({'event': 'open', 'path': path, 'headers': [[k, v] for k, v in ws.request_headers.raw_items()]})
    try:
        msgs = json.load(open(d + '/send.json'))
    except (OSError, ValueError):
        msgs = []
    for m in msgs:
        await ws.send(m)
    try:
        async for m in ws:
            rec({'event': 'msg', 'hex': (m.encode() if isinstance(m, str) else m).hex()})
    except websockets.ConnectionClosed:
        pass
    rec({'event': 'close'})
async def main():
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(d + '/leaf.pem', d + '/leaf.key')
    async with websockets.serve(handler, '127.0.0.1', 0, ssl=c, subprotocols=['kxup_call_service_protocol'],
                                ping_interval=None, max_size=None) as s:
        with open(d + '/port.tmp', 'w') as f:
            f.write(str(s.sockets[0].getsockname()[1]))
        os.rename(d + '/port.tmp', d + '/port')
        await asyncio.Future()
asyncio.run(main())
)PY";

class WsServer {
public:
    WsServer(X509 *issuer, EVP_PKEY *issuerKey, const std::string &send)
    {
        PkeyPtr key = MakeEcKey();
        CertSpec spec;
        spec.commonName = "127.0.0.1";
        spec.subjectAltName = "DNS:127.0.0.1,IP:127.0.0.1";
        spec.serial = 0xC1;
        X509Ptr leaf = issuer != nullptr ? MakeCert(spec, key.get(), issuer, issuerKey) : MakeCert(spec, key.get());
        EXPECT_TRUE(vyra::test::WriteCertPem(leaf.get(), dir_.path() + "/leaf.pem"));
        EXPECT_TRUE(vyra::test::WriteKeyPem(key.get(), dir_.path() + "/leaf.key"));
        httptest::WriteFile(dir_.path() + "/send.json", send);
        httptest::WriteFile(dir_.path() + "/ws.py", kWsPy);
        EXPECT_TRUE(process_.Start({"/usr/bin/python3", dir_.path() + "/ws.py", dir_.path()}));
        EXPECT_TRUE(vyra::test::WaitFor(
            [&] { return access((dir_.path() + "/port").c_str(), F_OK) == 0 || !process_.Running(); }, 30000));
        if (access((dir_.path() + "/port").c_str(), F_OK) == 0) {
            port_ = static_cast<uint16_t>(std::stoi(httptest::ReadFile(dir_.path() + "/port")));
        }
    }
    std::string Log() { return httptest::ReadFile(dir_.path() + "/log"); }
    uint16_t port() const { return port_; }

private:
    vyra::test::TempDir dir_{"nmsws"};
    httptest::Process process_;
    uint16_t port_ = 0;
};

struct WsEvent {
    uint32_t id;
    uint32_t a;
    uint32_t b;
    std::string text;
};
std::mutex g_wsMu;
std::vector<WsEvent> g_ws;

void OnWs(uint32_t eventId, uint32_t value1, uint32_t value2, void *data)
{
    std::lock_guard<std::mutex> hold(g_wsMu);
    g_ws.push_back({eventId, value1, value2,
                    eventId == NMS_EVENT_WS_MESSAGE && data != nullptr ? std::string(static_cast<char *>(data)) : ""});
}

std::vector<WsEvent> Events(uint32_t id, uint32_t link)
{
    std::lock_guard<std::mutex> hold(g_wsMu);
    std::vector<WsEvent> out;
    for (const WsEvent &e : g_ws) {
        if (e.id == id && e.a == link) {
            out.push_back(e);
        }
    }
    return out;
}

class NmsWsConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/python3", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import websockets' 2>/dev/null") != 0) {
            GTEST_SKIP() << "python3-websockets is not installed";
        }
        nmstest::StartServices();
        (void)SharedCa();
        static bool registered = [] {
            VyraOmNmsWebsocketNotifyCallback(OnWs);
            return true;
        }();
        (void)registered;
    }
    static std::vector<uint8_t> StartInfo(uint16_t port, uint32_t type, uint32_t auth, const std::string &token)
    {
        NmsWsStartUpInfo info{};
        info.port = port;
        std::strcpy(info.serverAddr, "127.0.0.1");
        std::strcpy(info.path, "/ws/stomp");
        std::strncpy(info.token, token.c_str(), sizeof(info.token) - 1u);
        std::strcpy(info.userAgent, "nms-test");
        info.heartMsg[0] = '\n';
        info.authType = auth;
        info.businessType = type;
        info.tls = 1u;
        std::vector<uint8_t> out(sizeof(info));
        std::memcpy(out.data(), &info, sizeof(info));
        return out;
    }
};

TEST_F(NmsWsConnection, LinkUpMessagesBothWaysAndDestroy)
{
    // The server greets with a token answer and a 40000-byte message in five fragments.
    const std::string big(40000u, 'q');
    std::string fragments = "[\"{\\\"action\\\":\\\"tokenauthresponse\\\",\\\"heartperiod\\\":30}\", [";
    for (int i = 0; i < 5; ++i) {
        fragments += std::string(i == 0 ? "" : ", ") + "\"" + big.substr(0, 8000) + "\"";
    }
    fragments += "]]";
    WsServer server(nmstest::SharedCaCert(), nmstest::SharedCaKey(), fragments);
    ASSERT_NE(server.port(), 0u);
    std::vector<uint8_t> info = StartInfo(server.port(), NMS_WS_BUSINESS_RSE, 3u, "tok-ws");
    uint32_t link = 0u;
    ASSERT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &link), 0);
    EXPECT_GE(link, 3000u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CONNECTED, link).empty(); }, 30000));
    EXPECT_EQ(Events(NMS_EVENT_WS_CONNECTED, link)[0].b, 2u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Events(NMS_EVENT_WS_MESSAGE, link).size() >= 2u; }, 30000));
    const std::vector<WsEvent> msgs = Events(NMS_EVENT_WS_MESSAGE, link);
    EXPECT_EQ(msgs[0].text, R"({"action":"tokenauthresponse","heartperiod":30})");
    EXPECT_EQ(msgs[1].text, big);  // once, whole
    EXPECT_EQ(msgs.size(), 2u);
    EXPECT_NE(server.Log().find(R"(["Authorization", "Bearer tok-ws"])"), std::string::npos) << server.Log();
    EXPECT_NE(server.Log().find(R"("path": "/ws/stomp")"), std::string::npos);
    // Send data on the RSE link: the body as it is, with the frame's NUL.
    NmsWebsocketSendDataInfo req{};
    req.linkId = link;
    req.type = 2u;
    std::string body = "raw text";
    req.bodyLen = static_cast<uint32_t>(body.size());
    req.body = reinterpret_cast<uint8_t *>(&body[0]);
    ASSERT_EQ(VyraOmNmsWebsocketSendData(&req), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return server.Log().find(Hex(body + std::string(1, '\0'))) != std::string::npos; },
                                    30000))
        << server.Log();
    // Destroy: one event 29, the server sees the close.
    ASSERT_EQ(VyraOmNmsWebsocketDestory(link), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CLOSED, link).empty(); }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return server.Log().find("\"close\"") != std::string::npos; }, 30000));
    EXPECT_EQ(Events(NMS_EVENT_WS_CLOSED, link).size(), 1u);
    EXPECT_EQ(NmsWebsocketDestory(link), 1u);  // the client does not read this reply
}

TEST_F(NmsWsConnection, UntrustedServersRefused)
{
    for (bool selfSigned : {true, false}) {
        PkeyPtr strangerKey = MakeEcKey();
        CertSpec cs;
        cs.commonName = "Stranger WS Root";
        cs.isCa = true;
        X509Ptr stranger = MakeCert(cs, strangerKey.get());
        WsServer server(selfSigned ? nullptr : stranger.get(), selfSigned ? nullptr : strangerKey.get(), "[]");
        ASSERT_NE(server.port(), 0u);
        std::vector<uint8_t> info = StartInfo(server.port(), NMS_WS_BUSINESS_TQMC, 0u, "tok");
        uint32_t link = 0u;
        ASSERT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &link), 0);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CLOSED, link).empty(); }, 30000))
            << selfSigned;
        EXPECT_TRUE(Events(NMS_EVENT_WS_CONNECTED, link).empty());
        EXPECT_EQ(server.Log().find("\"open\""), std::string::npos);
    }
    // Plain websocket to a remote address would carry the token in the clear: refused.
    NmsWsStartUpInfo info{};
    std::strcpy(info.serverAddr, "10.9.9.9");
    info.port = 80u;
    info.businessType = NMS_WS_BUSINESS_TQMC;
    uint32_t link = 0u;
    EXPECT_EQ(NmsWebsocketStartUp(&info, &link), 1u);
}

}  // namespace nms_ws_link_test

namespace nms_ws_link_test {

// The handshake of each authorisation type as the server receives it, and a message past the
// 1 MiB bound ending the link.
TEST_F(NmsWsConnection, HandshakeByAuthTypeAndAnOversizedMessage)
{
    struct Case {
        uint32_t auth;
        std::vector<std::string> want;  // header lines in order, as "name: value"
    } cases[] = {
        {0u, {R"(["Authorization", "Basic tok"])", R"(["X-Request-ID", ")", R"(["User-Agent", "nms-test"])"}},
        {1u, {R"(["authorization", "tok"])", R"(["X-Request-ID", ")", R"(["User-Agent", "nms-test"])"}},
        {2u, {R"(["Authorization", "Basic tok"])", R"(["Conference-Authorization", "Basic conf"])"}},
        {3u, {R"(["Authorization", "Bearer tok"])"}},
    };
    for (const Case &c : cases) {
        WsServer server(nmstest::SharedCaCert(), nmstest::SharedCaKey(), "[]");
        ASSERT_NE(server.port(), 0u);
        std::vector<uint8_t> info = StartInfo(server.port(), NMS_WS_BUSINESS_TQMC, c.auth, "tok");
        std::memcpy(info.data() + __builtin_offsetof(NmsWsStartUpInfo, confCtrlToken), "conf", 5u);
        uint32_t link = 0u;
        ASSERT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &link), 0);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CONNECTED, link).empty(); }, 30000))
            << c.auth;
        // The server writes down the handshake on its own time: the event may come first.
        (void)vyra::test::WaitFor([&] { return server.Log().find(c.want.back()) != std::string::npos; }, 30000);
        const std::string log = server.Log();
        size_t at = 0u;
        for (const std::string &w : c.want) {
            const size_t found = log.find(w, at);
            EXPECT_NE(found, std::string::npos) << c.auth << " " << w << "\n" << log;
            at = found == std::string::npos ? at : found;
        }
        const size_t id = log.find(R"(["X-Request-ID", ")");
        if (id != std::string::npos) {
            const std::string value = log.substr(id + 18u, 16u);
            EXPECT_EQ(value.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                      std::string::npos)
                << value;
            EXPECT_EQ(log[id + 34u], '"');
        }
        ASSERT_EQ(VyraOmNmsWebsocketDestory(link), 0);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CLOSED, link).empty(); }, 30000));
    }
    // 2 MiB in one message: the link ends without delivering it.
    const std::string big = "[\"" + std::string(2u * 1024u * 1024u, 'z') + "\"]";
    WsServer server(nmstest::SharedCaCert(), nmstest::SharedCaKey(), big);
    ASSERT_NE(server.port(), 0u);
    std::vector<uint8_t> info = StartInfo(server.port(), NMS_WS_BUSINESS_TQMC, 3u, "tok");
    uint32_t link = 0u;
    ASSERT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &link), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CLOSED, link).empty(); }, 60000));
    EXPECT_TRUE(Events(NMS_EVENT_WS_MESSAGE, link).empty());
    EXPECT_EQ(Events(NMS_EVENT_WS_CLOSED, link).size(), 1u);
    (void)VyraOmNmsWebsocketDestory(link);
}

}  // namespace nms_ws_link_test

namespace nms_ws_link_test {

// A websocket server that completes the handshake by hand and then never answers a ping.
constexpr const char *kSilentPy = R"PY(
import base64, hashlib, os, socket, ssl, sys
d = sys.argv[1]
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain(d + '/leaf.pem', d + '/leaf.key')
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(1)
with open(d + '/port.tmp', 'w') as f:
    f.write(str(s.getsockname()[1]))
os.rename(d + '/port.tmp', d + '/port')
conn, _ = s.accept()
t = c.wrap_socket(conn, server_side=True)
req = b''
while b'\r\n\r\n' not in req:
    req += t.recv(4096)
key = [l.split(b':', 1)[1].strip() for l in req.split(b'\r\n') if l.lower().startswith(b'sec-websocket-key')][0]
acc = base64.b64encode(hashlib.sha1(key + b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest())
t.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
          b'Sec-WebSocket-Protocol: kxup_call_service_protocol\r\nSec-WebSocket-Accept: ' + acc + b'\r\n\r\n')
pings = 0
while True:
    h = t.recv(2)
    if len(h) < 2:
        break
    n = h[1] & 0x7f
    n = int.from_bytes(t.recv(2), 'big') if n == 126 else n
    t.recv(4 + n)
    if h[0] & 0x0f == 9:
        pings += 1
        with open(d + '/pings', 'w') as f:
            f.write(str(pings))
)PY";

TEST_F(NmsWsConnection, UnansweredHeartbeatsEndTheLink)
{
    vyra::test::TempDir dir("nmswssilent");
    PkeyPtr key = MakeEcKey();
    CertSpec spec;
    spec.commonName = "127.0.0.1";
    spec.subjectAltName = "DNS:127.0.0.1,IP:127.0.0.1";
    spec.serial = 0xC2;
    X509Ptr leaf = MakeCert(spec, key.get(), nmstest::SharedCaCert(), nmstest::SharedCaKey());
    ASSERT_TRUE(vyra::test::WriteCertPem(leaf.get(), dir.path() + "/leaf.pem"));
    ASSERT_TRUE(vyra::test::WriteKeyPem(key.get(), dir.path() + "/leaf.key"));
    httptest::WriteFile(dir.path() + "/silent.py", kSilentPy);
    httptest::Process server;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", dir.path() + "/silent.py", dir.path()}));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return access((dir.path() + "/port").c_str(), F_OK) == 0; }, 30000));
    const auto port = static_cast<uint16_t>(std::stoi(httptest::ReadFile(dir.path() + "/port")));
    NmsSetWsHeartbeatGapForTest(50u);
    std::vector<uint8_t> info = StartInfo(port, NMS_WS_BUSINESS_TQMC, 3u, "tok");
    NmsWsStartUpInfo *p = reinterpret_cast<NmsWsStartUpInfo *>(info.data());
    p->heartPeriod = 30u;
    uint32_t link = 0u;
    ASSERT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &link), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CONNECTED, link).empty(); }, 30000));
    // Three pings go out; the next due heartbeat ends the link.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Events(NMS_EVENT_WS_CLOSED, link).empty(); }, 30000));
    NmsSetWsHeartbeatGapForTest(0u);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return httptest::ReadFile(dir.path() + "/pings") == "3"; }, 30000))
        << httptest::ReadFile(dir.path() + "/pings");
    EXPECT_EQ(Events(NMS_EVENT_WS_CLOSED, link).size(), 1u);
    (void)VyraOmNmsWebsocketDestory(link);
}

}  // namespace nms_ws_link_test
