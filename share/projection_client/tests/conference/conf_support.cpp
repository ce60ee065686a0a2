#include "conf_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "ctrl_frame_bytes.h"
#include "trust_token_store.h"
#include "vyra_keym_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"

namespace conftest {

const char kTransmitId[] = "conf-session-id-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";

namespace {

// The capture outlives the engine's threads (the sender may run on any of them).
struct Capture {
    std::mutex mu;
    std::vector<Bytes> frames;
};
Capture &Cap()
{
    static Capture *c = new Capture;
    return *c;
}

std::atomic<bool> g_failSends{false};

bool GetContext(CtrlFrameSendContext *ctx)
{
    std::memset(ctx, 0, sizeof(*ctx));
    if (g_failSends.load()) {
        return false;
    }
    ctx->ctrlSocket = 9;
    ctx->serial = 3;
    ctx->useStandEncrypt = 0;
    std::memcpy(ctx->transmitId, kTransmitId, sizeof(ctx->transmitId) - 1u);
    return true;
}


// Decodes one client frame from the wire format: "[03]" tag, LE length, "dddd", BE id, BE sub
// id, BE N, N bytes of which the first 31 are the session identifier.
Sent Decode(const Bytes &f)
{
    Sent s;
    EXPECT_GE(f.size(), 8u + 12u + kTransmitIdSent);
    if (f.size() < 8u + 12u + kTransmitIdSent) {
        return s;
    }
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "[03]");
    EXPECT_EQ(CtrlReadLe32(&f[4]), f.size() - 8u);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "dddd");
    s.id = CtrlReadBe16(&f[12]);
    s.sub = CtrlReadBe16(&f[14]);
    const uint32_t n = CtrlReadBe32(&f[16]);
    EXPECT_EQ(n, f.size() - 20u);
    EXPECT_EQ(std::string(f.begin() + 20, f.begin() + 20 + kTransmitIdSent), std::string(kTransmitId, kTransmitIdSent));
    s.body.assign(f.begin() + 20 + kTransmitIdSent, f.end());
    return s;
}

std::atomic<WriteWatch> g_writeWatch{nullptr};

void Write(const uint8_t *frame, uint32_t length)
{
    {
        std::lock_guard<std::mutex> lock(Cap().mu);
        Cap().frames.emplace_back(frame, frame + length);
    }
    WriteWatch watch = g_writeWatch.load();
    if (watch != nullptr) {
        watch(Decode(Bytes(frame, frame + length)));
    }
}

const CtrlFrameChannel kChannel{&GetContext, &Write, nullptr, nullptr};

std::atomic<uint32_t> g_barrier{0};
uint32_t Barrier(uint32_t, const uint8_t *, uint32_t)
{
    g_barrier.fetch_add(1);
    return 0u;
}

// The key-management service runs on the bus of this process as its boot would start it, on a
// thread that lives as long as the bus. OpenSSL keeps random generators per thread for it and
// frees them when each thread ends; a service thread still ending while the process runs its
// exit clean-up would race that clean-up. So at exit (the bus has ended by then) the service's
// threads are waited for, and its own thread does not count for the leak check.
pthread_t g_keymThread;

bool KeymThreadsAlive()
{
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    bool alive = false;
    for (struct dirent *e = readdir(dir); e != nullptr && !alive; e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        alive = name == KEYM_SERVER_TASK_NAME || name == KEYM_RAND_TASK_NAME;
    }
    closedir(dir);
    return alive;
}

// What the program asks of OpenSSL before the service starts (see StartKeyManagement). Asked
// again at exit it answers without side effects: 1 while OpenSSL is up, 0 once it was cleaned up.
constexpr uint64_t kOpenSslStart =
    OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS;

void WaitForKeymService()
{
    // OpenSSL cleaned up already means a service thread could still be ending now and free its
    // per-thread state a second time: the program fails here every time rather than now and then.
    if (OPENSSL_init_crypto(kOpenSslStart, nullptr) != 1) {
        static const char kMsg[] =
            "conf tests: OpenSSL was cleaned up before the key-management service's threads ended\n";
        (void)!write(STDERR_FILENO, kMsg, sizeof(kMsg) - 1u);
        _exit(1);
    }
    struct timespec deadline;
    (void)clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 10;
    (void)pthread_timedjoin_np(g_keymThread, nullptr, &deadline);
    (void)projtest::WaitFor([] { return !KeymThreadsAlive(); }, 10000);
}

void *KeymServiceThread(void *)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    static OsTaskInfo entry{"omkeymserver", 0, 0, 0, nullptr, nullptr};
    (void)VyraKeymTaskMain(&entry);
    return nullptr;
}

}  // namespace

std::vector<Sent> SentMessages()
{
    std::vector<Bytes> frames;
    {
        std::lock_guard<std::mutex> lock(Cap().mu);
        frames = Cap().frames;
    }
    std::vector<Sent> out;
    for (const Bytes &f : frames) {
        out.push_back(Decode(f));
    }
    return out;
}

std::vector<Sent> SentWithId(uint16_t id)
{
    std::vector<Sent> out;
    for (const Sent &s : SentMessages()) {
        if (s.id == id) {
            out.push_back(s);
        }
    }
    return out;
}

void FailSends(bool on)
{
    g_failSends.store(on);
}

void SetWriteWatch(WriteWatch watch)
{
    g_writeWatch.store(watch);
}

void ClearSent()
{
    std::lock_guard<std::mutex> lock(Cap().mu);
    Cap().frames.clear();
}

void FeedDevice(const Bytes &block)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    CtrlFrameSessionFlags flags{&m->shareDataSubmitted, &m->heartMissCount, &m->heartAcked};
    CtrlFrameReassembly rx{};
    const Bytes frame = ctrltest::Frame(block);
    ASSERT_EQ(CtrlFrameReceive(&rx, flags, frame.data(), static_cast<uint32_t>(frame.size())), CTRL_RECV_OK);
    ASSERT_EQ(rx.fill, 0u);
}

void FeedJson(uint16_t id, const std::string &json)
{
    FeedDevice(ctrltest::DataMsg(id, ctrltest::JsonText(json)));
}

void StartKeyManagement()
{
    static const bool started = [] {
        const std::string dir = vyra::test::MakeTempDir("confkeym");
        if (dir.empty() || VyraOmCustUtilSetStoragePath(dir.c_str(), static_cast<uint32_t>(dir.size())) != 0u) {
            return false;
        }
        // OpenSSL registers its clean-up at exit when it first starts; starting it here, before
        // the service thread can, puts that clean-up after the wait for the service's threads
        // (exit handlers run last-registered first), so no service thread ends while OpenSSL
        // frees the per-thread state that thread's own exit frees again. The start must ask for
        // something: a call asking for nothing returns at once and registers nothing, and the
        // service thread's first use of OpenSSL then registers the clean-up after the wait.
        if (OPENSSL_init_crypto(kOpenSslStart, nullptr) != 1) {
            return false;
        }
        (void)std::atexit(WaitForKeymService);
        if (pthread_create(&g_keymThread, nullptr, KeymServiceThread, nullptr) != 0) {
            return false;
        }
        if (VyraOmKeymInit(PROJECTION_PROC_NAME) != 0u) {
            return false;
        }
        // The service is up once it answers; the key id of the tokens is then registered.
        char version[64];
        if (!projtest::WaitFor([&] { return VyraOmKeymGetVersion(version, sizeof(version)) == 0u; }, 10000)) {
            return false;
        }
        return VyraOmKeymRegister(TRUST_KEYM_KEY_ID) == 0u;
    }();
    ASSERT_TRUE(started);
}

Bytes Word(uint32_t v)
{
    Bytes b;
    ctrltest::PutLe32(b, v);
    return b;
}

uint32_t DataWord(const projtest::Event &e, size_t i)
{
    EXPECT_GE(e.data.size(), (i + 1) * 4u);
    if (e.data.size() < (i + 1) * 4u) {
        return 0xFFFFFFFFu;
    }
    return CtrlReadLe32(&e.data[i * 4u]);
}

void ConfTest::SetUp()
{
    StartKeyManagement();
    projtest::EngineTest::SetUp();
    CtrlFrameBindChannel(&kChannel);
    ClearSent();
    TrustTokenStoreClearForTest();
    ProjectionClientByomSeamSetUsable(-1);
    ProjectionClientSeamSetVDevCameraStatus(0u);
    ProjectionVDevSetCameraState(0u);
    projtest::ClearEvents();
    projtest::ClearLines();
}

void ConfTest::TearDown()
{
    ProjectionClientStopTrustTimer();
    ProjectionClientByomSeamSetUsable(-1);
    ProjectionClientSeamSetVDevCameraStatus(0u);
    CtrlFrameBindChannel(nullptr);
    SetWriteWatch(nullptr);
    FailSends(false);
    projtest::EngineTest::TearDown();
}

void ConfTest::SetSerial(const std::string &sn)
{
    ASSERT_LT(sn.size(), sizeof(M()->devCap.deviceSn));
    std::lock_guard<std::mutex> guard(M()->devCap.snLock);
    std::memset(M()->devCap.deviceSn, 0, sizeof(M()->devCap.deviceSn));
    std::memcpy(M()->devCap.deviceSn, sn.data(), sn.size());
}

void ConfTest::Request(uint32_t msgId, const Bytes &body)
{
    const uint32_t before = g_barrier.load();
    ProjectionClientSeamSetHandler(PROJECTION_MSG_START_P2P, Barrier);
    ASSERT_EQ(ProjectionClientPostRequest(msgId, 0u, body.empty() ? nullptr : body.data(),
                                          static_cast<uint32_t>(body.size()), 0u),
              0u);
    ASSERT_EQ(ProjectionClientPostRequest(PROJECTION_MSG_START_P2P, 0u, nullptr, 0u, 0u), 0u);
    ASSERT_TRUE(projtest::WaitFor([&] { return g_barrier.load() > before; }, 5000));
    ProjectionClientSeamSetHandler(PROJECTION_MSG_START_P2P, nullptr);
}

}  // namespace conftest
