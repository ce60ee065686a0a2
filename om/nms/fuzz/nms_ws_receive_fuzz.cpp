// A received websocket message of any content through the link's protocol callback, as the
// library calls it: the heart period read from it, the heartbeat answered and the message
// published to the service's clients. Set up once: a websocket server of this program on
// loopback, and the link of the platform's business type connected to it through the service's
// own connection code; the server's greeting leaves the link at the end of a whole message, so
// every input is taken as one message. No received message may end the link.
#include <libwebsockets.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "nms_ws_link.h"

namespace {

constexpr char kGreeting[] = R"({"action":"tokenauthresponse","heartperiod":30})";

std::atomic<bool> g_greeted{false};

int ServerCallback(lws *wsi, lws_callback_reasons reason, void *, void *, size_t)
{
    switch (reason) {
        case LWS_CALLBACK_ESTABLISHED:
            lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE: {
            if (g_greeted.exchange(true)) {
                return 0;
            }
            unsigned char buf[LWS_PRE + sizeof(kGreeting)];
            std::memcpy(buf + LWS_PRE, kGreeting, sizeof(kGreeting) - 1u);
            return lws_write(wsi, buf + LWS_PRE, sizeof(kGreeting) - 1u, LWS_WRITE_TEXT) < 0 ? -1 : 0;
        }
        default:
            return 0;
    }
}

const lws_protocols kServerProtocols[] = {
    {"kxup_call_service_protocol", ServerCallback, 0u, 65536u, 0u, nullptr, 0u},
    {nullptr, nullptr, 0u, 0u, 0u, nullptr, 0u},
};

// The server's context, serviced by a thread of its own for the life of the program.
int StartServer()
{
    lws_context_creation_info ci;
    std::memset(&ci, 0, sizeof(ci));
    ci.port = 0;
    ci.iface = "127.0.0.1";
    ci.protocols = kServerProtocols;
    ci.gid = -1;
    ci.uid = -1;
    ci.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    lws_context *ctx = lws_create_context(&ci);
    if (ctx == nullptr) {
        return 0;
    }
    const int port = lws_get_vhost_listen_port(lws_get_vhost_by_name(ctx, "default"));
    std::thread([ctx] {
        for (;;) {
            (void)lws_service(ctx, 1000);
        }
    }).detach();
    return port;
}

template <typename Pred>
bool WaitUntil(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

NmsWsAdapter *Link()
{
    static NmsWsAdapter *adapter = [] {
        const int port = StartServer();
        NmsWsAdapter *a = NmsWsByBusinessType(NMS_WS_BUSINESS_TQMC);
        if (port <= 0 || a == nullptr) {
            __builtin_trap();
        }
        static NmsWsStartUpInfo info{};
        info.port = static_cast<uint32_t>(port);
        std::strcpy(info.serverAddr, "127.0.0.1");
        std::strcpy(info.path, "/ws/stomp");
        std::strcpy(info.token, "tok-fuzz");
        std::strcpy(info.userAgent, "nms-fuzz");
        info.heartMsg[0] = '\n';
        info.authType = 3u;
        info.businessType = NMS_WS_BUSINESS_TQMC;
        info.tls = 0u;  // loopback only
        uint32_t link = 0u;
        if (NmsWsConnStart(a, &info, "/nonexistent", &link) != 0u) {
            __builtin_trap();
        }
        // Established, and the greeting taken whole: the link now stands at a message's end.
        if (!WaitUntil([a] {
                lws *wsi = NmsWsConnWsiForTest(a);
                return a->state.load() == NMS_WS_STATE_ESTABLISHED && wsi != nullptr && g_greeted.load() &&
                       lws_is_final_fragment(wsi) != 0;
            })) {
            __builtin_trap();
        }
        return a;
    }();
    return adapter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NmsWsAdapter *a = Link();
    lws *wsi = NmsWsConnWsiForTest(a);
    if (wsi == nullptr || a->state.load() != NMS_WS_STATE_ESTABLISHED) {
        __builtin_trap();  // a received message ended the link
    }
    const lws_protocols *protocol = lws_get_protocol(wsi);
    std::string text(reinterpret_cast<const char *>(data), size);
    if (protocol->callback(wsi, LWS_CALLBACK_CLIENT_RECEIVE, lws_wsi_user(wsi), &text[0], size) != 0) {
        __builtin_trap();  // a message within the bound is always taken
    }
    return 0;
}
