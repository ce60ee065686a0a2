// Responses as a session of the real client receives them: the session connects to a server of
// this target on loopback, sends its request, and the server answers with the input in pieces of
// the sizes the input chooses, then closes its side. The client's own TCP thread reads them into
// the session's receive buffer (heads, failed heads, bodies of a stated length, chunked bodies,
// challenges, redirects), and the application reads status, headers and bodies on its events as
// a caller does. The session never reconnects, so a redirect goes nowhere.
//
// Input: flags (1 byte: 1 HEAD instead of GET, 2 a registered receive buffer, 4 a credential),
// the seed of the piece sizes (1), the size of the registered buffer (1), then the response.
//
// What must hold besides "no crash": the client notices the end of every connection (closes
// its own side), and the session stops when told.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "http_internal.h"
#include "vyra_https_clt.h"
#include "vyra_fuzz_peer.h"
#include "vyra_https_tls.h"

namespace {

constexpr int kWaitMs = vyra::fuzz::LoopbackPeer::kWaitMs;
constexpr size_t kHead = 3;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "http_session_fuzz: %s\n", what);
    std::abort();
}

struct Events {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<uint32_t> seen;
    HttpRecvBuf userBuf{};

    bool Wait(uint32_t event)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                           [&] { return std::find(seen.begin(), seen.end(), event) != seen.end(); });
    }
};

// What an application does on the events: reads the status line, a header and the body when a
// response is complete, the chunk data as it comes, and empties its buffer when full.
void OnEvent(uint32_t handle, uintptr_t user, uint32_t event)
{
    auto *e = reinterpret_cast<Events *>(user);
    if (event == VQSP_HTTP_EVT_COMPLETE || event == VQSP_HTTP_EVT_CHUNK_DATA) {
        char version[16];
        char reason[64];
        char value[128];
        uint32_t status = 0;
        uint32_t length = 0;
        static uint8_t body[16384];
        (void)VQSP_HTTP_ClientGetStatusLine(handle, version, sizeof version, &status, reason, sizeof reason);
        (void)VQSP_HTTP_ClientGetHeader(handle, "Content-Type", 0, value, sizeof value);
        (void)VQSP_HTTP_ClientGetBodyLength(handle, &length);
        (void)VQSP_HTTP_ClientGetBody(handle, body, sizeof body, &length);
    }
    if (event == VQSP_HTTP_EVT_BUFFER_FULL || event == VQSP_HTTP_EVT_COMPLETE) {
        e->userBuf.used = 0;
    }
    std::lock_guard<std::mutex> lock(e->mu);
    e->seen.push_back(event);
    e->cv.notify_all();
}

// Every name is this machine: nothing the input says sends a byte elsewhere.
uint32_t Loopback(const char *, HttpIpAddr *out)
{
    if (out == nullptr) {
        return 1;
    }
    std::memset(out, 0, sizeof *out);
    out->family = HTTP_ADDR_IPV4;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    std::memcpy(out->addr, &loopback, 4);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        HttpSetPausesForTest(0, 0);
        return VQSP_HTTPS_Init() == 0 && VQSP_HTTP_ClientInit(Loopback) == 0;
    }();
    if (!ready) {
        Fail("client not started");
    }
    if (size < kHead || size > 64 * 1024) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint8_t seed = data[1];
    std::vector<uint8_t> storage(1u + data[2] * 64u);
    data += kHead;
    size -= kHead;
    static vyra::fuzz::LoopbackPeer peer;
    if (peer.port() == 0) {
        Fail("no loopback listener");
    }

    Events events;
    uint32_t handle = 0;
    if (VQSP_HTTP_ClientCreat(&handle, OnEvent, reinterpret_cast<uintptr_t>(&events)) != 0) {
        Fail("no session");
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/fuzz";
    (void)VQSP_HTTP_ClientSetReconect(handle, 1);
    (void)VQSP_HTTP_ClientSetPlainAuth(handle, 1);
    if ((flags & 4) != 0) {
        (void)VQSP_HTTP_ClientSetCredential(handle, "user", "password", HTTP_CREDENTIAL_SERVER);
    }
    if ((flags & 2) != 0) {
        events.userBuf = HttpRecvBuf{storage.data(), static_cast<uint32_t>(storage.size()), 0};
        (void)VQSP_HTTP_ClientRegBuf(handle, &events.userBuf);
    }
    if (VQSP_HTTP_ClientSetRequestLine(handle, (flags & 1) != 0 ? "HEAD" : "GET", url.c_str(), "HTTP/1.1") != 0 ||
        VQSP_HTTP_ClientConnectTo(handle) != 0) {
        Fail("no connect");
    }
    if (!peer.Accept() || !events.Wait(VQSP_HTTP_EVT_CONNECTED)) {
        Fail("no connection");
    }
    if (VQSP_HTTP_ClientSendHead(handle) != 0 || !peer.ReadRequest()) {
        Fail("no request");
    }
    peer.Answer(data, size, seed);
    if (!peer.WaitClientClose()) {
        Fail("the client never noticed the end of the connection");
    }
    peer.Drop();
    if (VQSP_HTTP_ClientStop(handle) == 0 && !events.Wait(VQSP_HTTP_EVT_STOPPED)) {
        Fail("the session did not stop");
    }
    return 0;
}
