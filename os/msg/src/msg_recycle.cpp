/*
 * Recycling of small bus data blocks without a shared lock.
 *
 * A message's data copy is taken on the sender's thread and released on the receiving loop's
 * thread. Through the C runtime every such pair meets on the allocator's arena lock; here a
 * released block goes onto a process-wide stack of its size class instead (one compare-and-swap),
 * and a sender whose own stock of that class ran dry takes the whole stack at once (one
 * exchange) and hands blocks out of it without any atomic operation. Pushes by
 * compare-and-swap and a pop of everything by exchange cannot suffer from a reused address
 * (ABA): no pop ever reads a link of a block another thread may take meanwhile.
 *
 * Every cache is bounded: a class keeps at most kClassKeepBytes of blocks (a release beyond
 * that frees the block). A thread that ends returns its stock. Stocks are records on a chain
 * that starts at a global and is never cut, so whatever they hold stays reachable (also in the
 * child of a fork, where the parent's other threads no longer run; nothing here takes a lock,
 * so the child cannot inherit a held one).
 */
#include <sanitizer/asan_interface.h>

#include <new>

#include "msg_internal.h"

namespace {

constexpr uint32_t kClassBytes[MSG_RECYCLE_CLASSES] = {64u, 128u, 256u, 512u, 1024u, 2048u};
constexpr uint32_t kClassKeepBytes = 256u * 1024u;

/* Blocks of one size class: the shared stack, and how many blocks the class's caches hold
 * (the stack and the stocks) plus those handed out of a stock since its last refill. The
 * count is never below what the caches hold, so it bounds them. */
struct alignas(64) ClassStack {
    std::atomic<void *> head{nullptr};
    std::atomic<int32_t> count{0};
};
ClassStack g_stacks[MSG_RECYCLE_CLASSES];

/* One thread's stock. Only its owner touches the lists; the record outlives the thread and
 * passes to the next thread that finds it unowned. */
struct Stock {
    void *list[MSG_RECYCLE_CLASSES];
    int32_t handedOut[MSG_RECYCLE_CLASSES]; /* not yet taken off the class count */
    std::atomic<bool> owned;
    Stock *nextRec;
};
std::atomic<Stock *> g_stockRecs{nullptr};

thread_local Stock *t_stock = nullptr;

/* The link of a cached block sits in the head bytes after its mark, so that the usable bytes
 * can be poisoned for the address sanitizer while the block waits. */
void *LinkOf(void *block)
{
    void *next;
    std::memcpy(&next, static_cast<uint8_t *>(block) + 8, sizeof(next));
    return next;
}

void SetLink(void *block, void *next)
{
    std::memcpy(static_cast<uint8_t *>(block) + 8, &next, sizeof(next));
}

int32_t KeepMax(int cls)
{
    return static_cast<int32_t>(kClassKeepBytes / (kClassBytes[cls] + MSG_BUF_HEAD_LEN));
}

/* A waiting block's usable bytes are off limits: under the address sanitizer a write
 * through a pointer kept after release is reported, as it would be for freed memory. */
void Poison(void *block, int cls)
{
    ASAN_POISON_MEMORY_REGION(static_cast<uint8_t *>(block) + MSG_BUF_HEAD_LEN, kClassBytes[cls]);
    (void)block;
    (void)cls;
}

void Unpoison(void *block, int cls)
{
    ASAN_UNPOISON_MEMORY_REGION(static_cast<uint8_t *>(block) + MSG_BUF_HEAD_LEN, kClassBytes[cls]);
    (void)block;
    (void)cls;
}

void FreeChain(void *chain, int cls)
{
    while (chain != nullptr) {
        void *next = LinkOf(chain);
        Unpoison(chain, cls);
        MSG_FREE(chain);
        chain = next;
    }
}

/* Pushes a chain of blocks (first .. last) onto a class's stack. */
void PushChain(int cls, void *first, void *last)
{
    std::atomic<void *> &head = g_stacks[cls].head;
    void *old = head.load(std::memory_order_relaxed);
    do {
        SetLink(last, old);
    } while (!head.compare_exchange_weak(old, first, std::memory_order_release, std::memory_order_relaxed));
}

/* Gives a thread's stock back: what it handed out leaves the counts, what it holds goes
 * back onto the stacks. Only the owner calls this. */
void StockReturn(Stock *s)
{
    for (int c = 0; c < MSG_RECYCLE_CLASSES; ++c) {
        if (s->handedOut[c] != 0) {
            g_stacks[c].count.fetch_sub(s->handedOut[c], std::memory_order_relaxed);
            s->handedOut[c] = 0;
        }
        void *first = s->list[c];
        if (first != nullptr) {
            s->list[c] = nullptr;
            void *last = first;
            for (void *n = LinkOf(last); n != nullptr; n = LinkOf(last)) {
                last = n;
            }
            PushChain(c, first, last);
        }
    }
}

/* Returns the thread's stock when the thread ends. */
struct StockRelease {
    ~StockRelease()
    {
        Stock *s = t_stock;
        if (s != nullptr) {
            t_stock = nullptr;
            StockReturn(s);
            s->owned.store(false, std::memory_order_release);
        }
    }
};

/* The calling thread's stock: a record left by an ended thread, else a new one. */
Stock *StockAttach()
{
    for (Stock *s = g_stockRecs.load(std::memory_order_acquire); s != nullptr; s = s->nextRec) {
        bool expected = false;
        if (!s->owned.load(std::memory_order_relaxed) &&
            s->owned.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            t_stock = s;
            break;
        }
    }
    if (t_stock == nullptr) {
        void *mem = MSG_ALLOC(sizeof(Stock));
        if (mem == nullptr) {
            return nullptr;
        }
        std::memset(mem, 0, sizeof(Stock));
        auto *s = new (mem) Stock();
        s->owned.store(true, std::memory_order_relaxed);
        Stock *old = g_stockRecs.load(std::memory_order_relaxed);
        do {
            s->nextRec = old;
        } while (!g_stockRecs.compare_exchange_weak(old, s, std::memory_order_release, std::memory_order_relaxed));
        t_stock = s;
    }
    /* Registers the return at thread end; constructed here, on the thread's first take. */
    thread_local StockRelease release;
    (void)release;
    return t_stock;
}

}  // namespace

int MsgRecycleClass(uint32_t bytes)
{
    if (bytes == 0u || bytes > kClassBytes[MSG_RECYCLE_CLASSES - 1]) {
        return -1;
    }
    int cls = 0;
    while (kClassBytes[cls] < bytes) {
        ++cls;
    }
    return cls;
}

uint32_t MsgRecycleClassBytes(int cls)
{
    return kClassBytes[cls];
}

void *MsgRecycleTake(int cls)
{
    Stock *s = t_stock != nullptr ? t_stock : StockAttach();
    if (s == nullptr) {
        return nullptr;
    }
    void *b = s->list[cls];
    if (b == nullptr) {
        ClassStack &st = g_stacks[cls];
        if (s->handedOut[cls] != 0) {
            st.count.fetch_sub(s->handedOut[cls], std::memory_order_relaxed);
            s->handedOut[cls] = 0;
        }
        if (st.head.load(std::memory_order_relaxed) == nullptr) {
            return nullptr;
        }
        b = st.head.exchange(nullptr, std::memory_order_acquire);
        if (b == nullptr) {
            return nullptr;
        }
    }
    s->list[cls] = LinkOf(b);
    s->handedOut[cls]++;
    Unpoison(b, cls);
    return b;
}

bool MsgRecycleGive(int cls, void *block)
{
    ClassStack &st = g_stacks[cls];
    if (st.count.load(std::memory_order_relaxed) >= KeepMax(cls)) {
        return false;
    }
    st.count.fetch_add(1, std::memory_order_relaxed);
    Poison(block, cls);
    PushChain(cls, block, block);
    return true;
}

void MsgRecycleDrain(void)
{
    if (t_stock != nullptr) {
        StockReturn(t_stock);
    }
    for (int c = 0; c < MSG_RECYCLE_CLASSES; ++c) {
        void *chain = g_stacks[c].head.exchange(nullptr, std::memory_order_acquire);
        int32_t n = 0;
        for (void *b = chain; b != nullptr; b = LinkOf(b)) {
            ++n;
        }
        g_stacks[c].count.fetch_sub(n, std::memory_order_relaxed);
        FreeChain(chain, c);
    }
}

int32_t MsgRecycleCountForTest(int cls)
{
    return g_stacks[cls].count.load();
}
