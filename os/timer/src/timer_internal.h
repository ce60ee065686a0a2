/* Shared inside the timer library: the trace facility of both timer services. */
#ifndef VYRA_OS_TIMER_INTERNAL_H
#define VYRA_OS_TIMER_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace vyra_timer {

enum TraceLevel : uint32_t { kDebug = 0, kInfo = 1, kWarn = 2, kError = 3, kFatal = 4 };

/* "<FILE: name LINE:n> <LEVEL> message"; DEBUG lines are dropped. */
void Trace(uint32_t level, const char *file, uint32_t line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
/* The message alone, at most 511 characters. */
void TraceRaw(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Microseconds of the monotonic clock. */
uint64_t MonotonicUs();

/* Zeroed memory of the monitored allocator, and its release, noted with the caller's
 * line under this module's file name. */
void *TimerAlloc(size_t size, uint32_t line);
void TimerFree(void *p, uint32_t line);

/* Wakes the timer thread of the relative/absolute service when it is parked (nothing
 * needed a tick): a request was posted or a tick hook registered. */
void PetimerKick();
/* True when every registered tick hook is `a` or `b`. */
bool PetimerHooksOnly(void (*a)(uint32_t), void (*b)(uint32_t));
/* Ticks from now to the first tick on which a hook has work: for each hook, `due` says in how
 * many ticks it has (given its period and the ticks it has counted); the least of them, at least
 * 1 and at most `limit`. */
uint32_t PetimerTicksToNextHookWork(uint32_t (*due)(void (*func)(uint32_t), uint32_t period, uint32_t counter),
                                    uint32_t limit);

/* The size of the relative handle table (g_ulMaxReltmNum). */
uint32_t MaxReltmNum();

}  // namespace vyra_timer

#define TMR_TRACE(level, ...) ::vyra_timer::Trace((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

#endif

#ifndef VYRA_OS_TIMER_LIST_H
#define VYRA_OS_TIMER_LIST_H
namespace vyra_timer {

/* Circular doubly linked list with a sentinel head; an unlinked node has null links. */
struct Link {
    Link *next;
    Link *prev;
};

inline void ListInit(Link *head) { head->next = head->prev = head; }
inline bool ListEmpty(const Link *head) { return head->next == head; }
inline bool ListLinked(const Link *node) { return node->next != nullptr; }
inline void ListAppend(Link *head, Link *node) {
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
}
inline void ListInsertBefore(Link *at, Link *node) { ListAppend(at, node); }
inline void ListPrepend(Link *head, Link *node) { ListAppend(head->next, node); }
inline void ListUnlink(Link *node) {
    if (node->next != nullptr) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->next = node->prev = nullptr;
}
/* Moves every node of `from` to `to`, which becomes a list head. */
inline void ListTake(Link *from, Link *to) {
    if (ListEmpty(from)) {
        ListInit(to);
        return;
    }
    to->next = from->next;
    to->prev = from->prev;
    to->next->prev = to;
    to->prev->next = to;
    ListInit(from);
}

}  // namespace vyra_timer
#endif
