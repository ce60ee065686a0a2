// Answers as the library's HTTPS client object reads them at the end of a response: the object
// connects to a peer of this target on loopback (plain HTTP, so that the answer's bytes reach
// the client as they stand), posts its request, and the peer answers with the input in pieces
// of the sizes the first byte chooses, then closes its side. At every complete response the
// object reads the status and the body into its own buffer, and the caller takes the body; it
// never gets more than the object's buffer holds.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "https_client_object.h"
#include "projection_client_internal.h"
#include "vyra_fuzz_peer.h"
#include "vyra_https_clt.h"

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "https_client_response_fuzz: %s\n", what);
    std::abort();
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

struct Seen {
    std::mutex mu;
    std::condition_variable cv;
    bool connected = false;
    bool stopped = false;
};

ProjectionHttpsClient *g_client = nullptr;

// Slot 3: the connection is up.
int32_t Connected(uint32_t, uintptr_t user, uint32_t)
{
    auto *seen = reinterpret_cast<Seen *>(user);
    std::lock_guard<std::mutex> lock(seen->mu);
    seen->connected = true;
    seen->cv.notify_all();
    return 0;
}

// Slot 1: a response is complete (or could not be read): the caller takes the body.
int32_t Answered(uint32_t, uintptr_t, uint32_t)
{
    uint8_t body[HTTPS_RECV_BUF_LEN + 16];
    const int32_t n = g_client->GetBody(body, sizeof body);
    if (n > static_cast<int32_t>(HTTPS_RECV_READ_LEN)) {
        Fail("a body longer than the object's buffer");
    }
    (void)g_client->GetHttpStatus();
    return 0;
}

bool WaitConnected(Seen &seen)
{
    std::unique_lock<std::mutex> lock(seen.mu);
    return seen.cv.wait_for(lock, std::chrono::milliseconds(vyra::fuzz::LoopbackPeer::kWaitMs),
                            [&] { return seen.connected; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::fuzz::LoopbackPeer peer;
    static const bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        g_client = new ProjectionHttpsClient;
        return peer.port() != 0 && g_client->Init() == 0u;
    }();
    if (!ready) {
        Fail("client not started");
    }
    if (size < 1 || size > 64 * 1024) {
        return 0;
    }
    Seen seen;
    if (g_client->CreateSession(0u, nullptr) != 0u) {
        Fail("no session");
    }
    (void)VQSP_HTTP_ClientSetReconect(g_client->GetSessionHandle(), 1);
    (void)g_client->RegisterCallback(3u, Connected, reinterpret_cast<uintptr_t>(&seen));
    (void)g_client->RegisterCallback(1u, Answered, 0u);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/fuzz";
    if (g_client->Connect(url.c_str(), 0u) != 0u || !peer.Accept() || !WaitConnected(seen)) {
        Fail("no connection");
    }
    static const uint8_t kRequest[] = "{\"request\":\"fuzz\"}";
    if (g_client->SendRequest(kRequest, sizeof kRequest - 1) != 0u || !peer.ReadRequest()) {
        Fail("no request");
    }
    peer.Answer(data + 1, size - 1, data[0]);
    if (!peer.WaitClientClose()) {
        Fail("the client never noticed the end of the connection");
    }
    peer.Drop();
    g_client->DestroySession();
    return 0;
}
