/* Tasklet lists (deferred calls) and tick hooks of the relative/absolute timer service. */
#include <errno.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "vyra_os_mem.h"
#include "timer_internal.h"
#include "vyra_os_timer.h"

namespace {

TskletNode *NewNode(TskletFunc func, void *arg) {
    auto *node = static_cast<TskletNode *>(
        OSMemTypeMallocMon(sizeof(TskletNode), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__));
    if (node != nullptr) {
        node->func = func;
        node->arg = arg;
    }
    return node;
}

void FreeNode(TskletNode *node) {
    OSMemTypeFreeMon(node, OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__);
}

void Unlink(TskletNode *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

/* Inserts node before `at`. */
void InsertBefore(TskletNode *at, TskletNode *node) {
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;
}

std::mutex &g_hookLock = *new std::mutex;  /* never destroyed */
TickHook *g_tickHooks = nullptr;

}  // namespace

extern "C" int32_t TskletInit(TskletList *list) {
    if (list == nullptr) {
        return OS_TIMER_EINVAL;
    }
    list->head.next = list->head.prev = &list->head;
    list->head.func = nullptr;
    list->head.arg = nullptr;
    return pthread_mutex_init(&list->lock, nullptr) == 0 ? 0 : OS_TIMER_ENOMEM;
}

/* Takes every pending tasklet off the list in order, running it first when asked. */
static void Drain(TskletList *list, bool run) {
    while (list->head.next != &list->head) {
        TskletNode *node = list->head.next;
        Unlink(node);
        if (run) {
            node->func(node->arg);
        }
        FreeNode(node);
    }
}

extern "C" int32_t TskletDelinit(TskletList *list) {
    if (list == nullptr) {
        return OS_TIMER_EINVAL;
    }
    pthread_mutex_lock(&list->lock);
    Drain(list, false);
    pthread_mutex_unlock(&list->lock);
    pthread_mutex_destroy(&list->lock);
    return 0;
}

static int32_t Invoke(TskletList *list, TskletFunc func, void *arg, bool first) {
    if (list == nullptr || func == nullptr) {
        return OS_TIMER_EINVAL;
    }
    TskletNode *node = NewNode(func, arg);
    if (node == nullptr) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    pthread_mutex_lock(&list->lock);
    InsertBefore(first ? list->head.next : &list->head, node);
    pthread_mutex_unlock(&list->lock);
    return 0;
}

extern "C" int32_t TskletInvokelater(TskletList *list, TskletFunc func, void *arg) {
    return Invoke(list, func, arg, false);
}

extern "C" int32_t TskletInvokefirst(TskletList *list, TskletFunc func, void *arg) {
    return Invoke(list, func, arg, true);
}

extern "C" int32_t TskletInvokeall(TskletList *list) {
    if (list == nullptr) {
        return OS_TIMER_EINVAL;
    }
    pthread_mutex_lock(&list->lock);
    Drain(list, true);
    pthread_mutex_unlock(&list->lock);
    return 0;
}

extern "C" int32_t PetimerRegisterTickhook(PetimerHookFunc func, uint32_t period) {
    if (func == nullptr || period == 0) {
        return OS_TIMER_EINVAL;
    }
    auto *hook = static_cast<TickHook *>(
        OSMemTypeMallocMon(sizeof(TickHook), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__));
    if (hook == nullptr) {
        return OS_TIMER_ENOMEM;
    }
    hook->func = func;
    hook->period = period;
    hook->counter = 0;
    {
        std::lock_guard<std::mutex> lk(g_hookLock);
        hook->next = g_tickHooks;
        g_tickHooks = hook;
    }
    /* A parked timer thread must tick again for the new hook. */
    vyra_timer::PetimerKick();
    return 0;
}

extern "C" int32_t PetimerDeregisterTickhook(PetimerHookFunc func) {
    std::lock_guard<std::mutex> lk(g_hookLock);
    for (TickHook **at = &g_tickHooks; *at != nullptr; at = &(*at)->next) {
        if ((*at)->func == func) {
            TickHook *hook = *at;
            *at = hook->next;
            OSMemTypeFreeMon(hook, OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, __FILE__);
            return 0;
        }
    }
    return OS_TIMER_EINVAL;
}

namespace vyra_timer {

bool PetimerHooksOnly(PetimerHookFunc a, PetimerHookFunc b) {
    std::lock_guard<std::mutex> lk(g_hookLock);
    for (TickHook *h = g_tickHooks; h != nullptr; h = h->next) {
        if (h->func != a && h->func != b) {
            return false;
        }
    }
    return true;
}

uint32_t PetimerTicksToNextHookWork(uint32_t (*due)(PetimerHookFunc func, uint32_t period, uint32_t counter),
                                    uint32_t limit) {
    uint32_t next = limit;
    std::lock_guard<std::mutex> lk(g_hookLock);
    for (TickHook *h = g_tickHooks; h != nullptr && next > 1; h = h->next) {
        uint32_t d = due(h->func, h->period, h->counter);
        if (d < next) {
            next = d;
        }
    }
    return next < 1 ? 1 : next;
}

/* Adds `ticks` to every hook's counter and calls, in list order, each hook whose counter
 * reached its period (with that counter). The calls run without the hook lock. */
void PetimerAdvanceHooks(uint32_t ticks) {
    struct Due {
        PetimerHookFunc func;
        uint32_t counter;
    };
    /* Every due hook runs, however many are registered. The list is kept by the calling
     * thread (the timer thread) and only grows when the number of due hooks does, so a
     * round allocates nothing. The hooks run outside the lock: they may register and
     * deregister hooks. */
    static thread_local std::vector<Due> due;
    due.clear();
    {
        std::lock_guard<std::mutex> lk(g_hookLock);
        for (TickHook *h = g_tickHooks; h != nullptr; h = h->next) {
            h->counter += ticks;
            if (h->counter >= h->period) {
                due.push_back({h->func, h->counter});
                h->counter = 0;
            }
        }
    }
    for (const Due &d : due) {
        d.func(d.counter);
    }
}

}  // namespace vyra_timer
