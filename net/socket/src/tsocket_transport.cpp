/* The transport registry, the control tables and the event functions. */
#include "tsocket_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kTsocketUnit[] = "tsocket_transport";

constexpr int kUsablePlaces = 4;

struct EventNode {
    EventNode *prev;
    EventNode *next;
    TsocketEventFunc func;
};

// Newest first.
EventNode g_eventHead {nullptr, nullptr, nullptr};

} // namespace

extern "C" {

VYRA_SOCKET_API const TransportSocketOps *transport[TSOCKET_TRANSPORT_PLACES] = {&transport_os_socket};
VYRA_SOCKET_API const TransportFdSetOps *transport_fd_set[TSOCKET_TRANSPORT_PLACES] = {&transport_fd_set_os};
VYRA_SOCKET_API const TransportCtrlOps *tsocket_ctrl[TSOCKET_TRANSPORT_PLACES] = {&ctrl_os};

VYRA_SOCKET_API int transport_register_socket(const TransportSocketOps *ops, const TransportFdSetOps *fdSetOps,
                                              const TransportCtrlOps *ctrlOps)
{
    for (int i = 0; i < kUsablePlaces; ++i) {
        if (transport[i] != nullptr) {
            continue;
        }
        TSOCKET_ASSERT(transport_fd_set[i] == nullptr);
        TSOCKET_LOG(2, "transport %s register in %d", ops != nullptr && ops->name != nullptr ? ops->name : "", i);
        transport[i] = ops;
        transport_fd_set[i] = fdSetOps;
        tsocket_ctrl[i] = ctrlOps;
        return 0;
    }
    TSOCKET_LOG(4, "support socket type is much");
    return -1;
}

VYRA_SOCKET_API int transport_unregister_socket(const char *name)
{
    for (int i = 0; name != nullptr && i < kUsablePlaces; ++i) {
        const TransportSocketOps *ops = transport[i];
        if (ops != nullptr && ops->name != nullptr && std::strcmp(ops->name, name) == 0) {
            TSOCKET_ASSERT(std::strcmp(transport[i]->name, name) == 0);
            TSOCKET_LOG(2, "transport %s unregister in %d", name, i);
            transport[i] = nullptr;
            transport_fd_set[i] = nullptr;
            return 0;
        }
    }
    TSOCKET_LOG(4, "not find socket %s", name != nullptr ? name : "");
    return -1;
}

VYRA_SOCKET_API const TransportSocketOps *transport_get_socket_ops(uint32_t type)
{
    for (int i = 0; i < kUsablePlaces; ++i) {
        if (transport[i] != nullptr && transport[i]->type == type) {
            return transport[i];
        }
    }
    TSOCKET_LOG(4, "not find socket %d", static_cast<int>(type));
    return nullptr;
}

VYRA_SOCKET_API const TransportFdSetOps *transport_get_fd_set_ops(uint32_t type)
{
    for (int i = 0; i < kUsablePlaces; ++i) {
        if (transport_fd_set[i] != nullptr && transport_fd_set[i]->type == type) {
            return transport_fd_set[i];
        }
    }
    TSOCKET_LOG(4, "not find socket %d", static_cast<int>(type));
    return nullptr;
}

VYRA_SOCKET_API int transport_init(void)
{
    int sum = 0;
    for (int i = 0; i < kUsablePlaces; ++i) {
        if (transport[i] != nullptr && transport[i]->init != nullptr) {
            sum += transport[i]->init();
        }
    }
    return sum;
}

VYRA_SOCKET_API void transport_uninit(void)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_PLACES; ++i) {
        if (transport[i] != nullptr && transport[i]->uninit != nullptr) {
            (void)transport[i]->uninit();
        }
    }
}

VYRA_SOCKET_API int ctrl_init(void)
{
    for (int i = 0; i < kUsablePlaces; ++i) {
        const TransportCtrlOps *ctrl = tsocket_ctrl[i];
        if (ctrl == nullptr) {
            continue;
        }
        int r = ctrl->init != nullptr ? ctrl->init() : -1;
        if (r != 0) {
            TSOCKET_LOG(4, "ctrl_init failed");
            return r;
        }
    }
    return 0;
}

VYRA_SOCKET_API int ctrl_uninit(void)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_PLACES; ++i) {
        if (tsocket_ctrl[i] != nullptr && tsocket_ctrl[i]->uninit != nullptr) {
            (void)tsocket_ctrl[i]->uninit();
        }
    }
    return 0;
}

VYRA_SOCKET_API int tsocket_register_event_func(TsocketEventFunc func)
{
    auto *node = static_cast<EventNode *>(std::malloc(sizeof(EventNode)));
    if (node == nullptr) {
        TSOCKET_LOG(4, "malloc failed, sizeof=%zu", sizeof(EventNode));
        return -1;
    }
    node->func = func;
    node->prev = &g_eventHead;
    node->next = g_eventHead.next;
    if (g_eventHead.next != nullptr) {
        g_eventHead.next->prev = node;
    }
    g_eventHead.next = node;
    return 0;
}

VYRA_SOCKET_API int tsocket_ctrl_event_notify(uint32_t event, void *argument1, void *argument2)
{
    for (EventNode *n = g_eventHead.next; n != nullptr; n = n->next) {
        if (n->func != nullptr) {
            return n->func(event, argument1, argument2);
        }
    }
    return -1;
}

} // extern "C"
