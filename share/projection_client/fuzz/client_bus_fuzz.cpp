// The library's two task handlers on messages from other tasks: the notification task, which
// hands events on to the application's callback, and the request task, whose dispatcher bounds
// each request's body by what the bus carried before a handler sees it. The request handlers are
// stood in for by one that checks that bound (the real ones connect, discover and project); the
// discover request's body is read as its handler reads it, and its code decoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "code_lookup.h"
#include "projection_client_internal.h"
#include "vyra_fuzz_bus.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

const uint8_t *g_begin = nullptr;
const uint8_t *g_end = nullptr;

void InBounds(const uint8_t *p, uint32_t length)
{
    if (length == 0u) {
        return;
    }
    if (p == nullptr || p < g_begin + PROJECTION_MSG_HEAD_LEN || p > g_end || length > static_cast<size_t>(g_end - p)) {
        std::abort();
    }
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + p[i]);
    }
    (void)sum;
}

uint32_t Request(uint32_t id, const uint8_t *body, uint32_t length)
{
    InBounds(body, length);
    if (id == PROJECTION_MSG_DISCOVER) {
        ProjectionDiscoverBody req;
        if (ProjectionClientReadDiscoverBody(body, length, &req)) {
            if (std::memchr(req.code, '\0', sizeof req.code) == nullptr ||
                std::memchr(req.host, '\0', sizeof req.host) == nullptr) {
                std::abort();
            }
            DiscoverResult rec;
            (void)ProjectionClientDecodeCodeInto(req.code, &rec);
        }
    }
    return 0u;
}

void AppEvent(uint32_t, uint32_t, uint32_t, void *data)
{
    // The callback is told no length: only that the data lies inside what was sent.
    if (data != nullptr && (static_cast<const uint8_t *>(data) < g_begin + PROJECTION_MSG_HEAD_LEN ||
                            static_cast<const uint8_t *>(data) >= g_end)) {
        std::abort();
    }
}

const vyra::fuzz::BusHandler kHandlers[] = {ProjectionClientNotifyMsgProc, AirClientPorcessKSOPMsg};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        for (uint32_t id = 0; id < PROJECTION_MSG_ID_COUNT; ++id) {
            ProjectionClientSeamSetHandler(id, Request);
        }
        CorvalinkAppInfo app{};
        return ProjectionClientSeamInitFrame(&app, AppEvent) == 0u;
    }();
    if (!ready) {
        std::abort();
    }
    vyra::fuzz::BusMessage m;
    size_t index = 0;
    if (!m.From(data, size, sizeof kHandlers / sizeof kHandlers[0], &index)) {
        return 0;
    }
    g_begin = static_cast<const uint8_t *>(m.get()->data);
    g_end = g_begin + m.get()->dataLen;
    (void)kHandlers[index](m.get());
    return 0;
}
