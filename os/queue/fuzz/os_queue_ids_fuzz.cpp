// The queue calls with live, stale, foreign and forged ids, handles and buffers, and with
// whatever another process could write into a pool region (ring entries, ring positions,
// the region's own count and size).
//
// What must hold: every buffer handed out is one of the descriptors of a pool this process
// maps, with its data inside that buffer's block; calls with an id that names no live queue
// give their error result; nothing crashes. The input is a sequence of operations; the pools
// are set back to a clean state after each input.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "queue_internal.h"

namespace {

using vyra_queue::RingPos;

constexpr uint32_t kQueues = 3;
constexpr uint32_t kCounts[kQueues] = {4, 3, 2};
constexpr uint32_t kClasses[kQueues] = {0, 1, 0};
constexpr size_t kMaxStale = 16;
constexpr char kModule[] = "fuzz";

uint32_t g_ids[kQueues];
uint32_t g_stale[kMaxStale];
size_t g_staleCount;
std::string g_prefix;

[[noreturn]] void Violated(const char *what)
{
    fprintf(stderr, "queue fuzz: %s\n", what);
    abort();
}

void Check(bool ok, const char *what)
{
    if (!ok) {
        Violated(what);
    }
}

bool Live(uint32_t id)
{
    for (uint32_t q : g_ids) {
        if (q != 0 && q == id) {
            return true;
        }
    }
    return false;
}

// The buffer is a descriptor of the pool of one of the live queues, and its data lies in
// that buffer's block.
void CheckInsidePool(const QueueBuffer *buf)
{
    for (uint32_t id : g_ids) {
        const uint32_t slot = id & (OS_SHM_MAP_SLOTS - 1);
        const OsShmPoolHandle &pool = g_map[slot].pool;
        if (g_map[slot].queueId != id || pool.addr == nullptr) {
            continue;
        }
        const uint8_t *first = pool.addr + OS_SHM_POOL_DESC_OFFSET;
        const uint8_t *p = reinterpret_cast<const uint8_t *>(buf);
        if (p < first || p >= first + static_cast<size_t>(pool.count) * sizeof(QueueBuffer)) {
            continue;
        }
        Check((p - first) % sizeof(QueueBuffer) == 0, "buffer not at a descriptor boundary");
        const size_t k = static_cast<size_t>(p - first) / sizeof(QueueBuffer);
        const size_t size = static_cast<size_t>(OSMemByteChoose(pool.sizeClass));
        const uint8_t *block = first + pool.count * sizeof(QueueBuffer) + k * (size + 4) + 4;
        Check(buf->data >= block && buf->data <= block + size, "buffer data outside its block");
        return;
    }
    Violated("buffer outside every mapped pool");
}

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            w |= static_cast<uint32_t>(Byte()) << (8 * i);
        }
        return w;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A live id, a stale one (a queue that went), or any id at all.
uint32_t PickId(Input &in)
{
    const uint8_t b = in.Byte();
    switch (b & 3) {
    case 0:
    case 1:
        return g_ids[(b >> 2) % kQueues];
    case 2:
        if (g_staleCount != 0) {
            return g_stale[(b >> 2) % g_staleCount];
        }
        return in.Word();
    default:
        return in.Word();
    }
}

uint32_t CreateQueue(uint32_t i)
{
    OsShmQueueDesc desc{};
    desc.sizeClass = kClasses[i];
    desc.count = kCounts[i];
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, kModule) != 0 ||
        OsShmAdvancedActivateQueue(id, 1) != 0) {
        Violated("cannot make a queue");
    }
    return id;
}

OsShmBuffPool *RegionOf(uint32_t id)
{
    OsShmPoolHandle *pool = osGetMapQueue(id);
    return pool != nullptr ? reinterpret_cast<OsShmBuffPool *>(pool->addr) : nullptr;
}

// Puts the pool back as it was made: every buffer free, both rings consistent, the head
// as written at creation. Only this process uses these pools, so it may.
void Reset(uint32_t i)
{
    OsShmPoolHandle *pool = osGetMapQueue(g_ids[i]);
    OsShmBuffPool *region = reinterpret_cast<OsShmBuffPool *>(pool->addr);
    for (BuffQueue *q : {&region->dataQueue, &region->freeQueue}) {
        q->readIdx = 0;
        q->writeIdx = 0;
        q->buffNum = 0;
    }
    region->count = pool->count;
    region->size = static_cast<uint32_t>(OSMemByteChoose(pool->sizeClass));
    region->dataQueue.active = 1;
    region->freeQueue.active = 1;
    for (uint32_t index = 1; index <= pool->count; ++index) {
        QueueBuffer *buf = reinterpret_cast<QueueBuffer *>(pool->addr + OS_SHM_POOL_DESC_OFFSET) + (index - 1);
        buf->refCount = 0;
        buf->index = index;
        region->freeQueue.entries[index - 1] = index;
    }
    region->freeQueue.writeIdx = pool->count;
    region->freeQueue.buffNum = pool->count;
}

void Recreate(uint32_t i)
{
    const uint32_t old = g_ids[i];
    if (OsShmAdvancedDestroyQueue(old, kModule) != 0) {
        Violated("cannot detach a queue");
    }
    g_stale[g_staleCount < kMaxStale ? g_staleCount++ : old % kMaxStale] = old;
    g_ids[i] = CreateQueue(i);
}

void NoSleep(uint32_t) {}

void RemoveObjects()
{
    OsShmAdvancedQueueDeinit(nullptr);
    if (DIR *dir = opendir("/dev/shm")) {
        while (dirent *e = readdir(dir)) {
            if (strncmp(e->d_name, g_prefix.c_str(), g_prefix.size()) == 0) {
                shm_unlink((std::string("/") + e->d_name).c_str());
            }
        }
        closedir(dir);
    }
}

void Setup()
{
    OsLogRecordSwitch(0); // millions of refusals are expected; none needs writing down
    vyra_queue::SetSleepSeam(NoSleep);
    g_prefix = "fzq" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(g_prefix.c_str()) == nullptr) {
        Violated("no map");
    }
    for (uint32_t i = 0; i < kQueues; ++i) {
        g_ids[i] = CreateQueue(i);
    }
    atexit(RemoveObjects);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    Input in(data, size);
    std::vector<QueueBuffer *> held; // one entry per reference this input took
    bool recreate = false;
    for (int steps = 0; steps < 256 && !in.Empty(); ++steps) {
        switch (in.Byte() % 12) {
        case 0: { // allocate
            const uint32_t id = PickId(in);
            QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(id, 0);
            if (!Live(id)) {
                Check(buf == nullptr, "allocation from a dead id");
            }
            if (buf != nullptr) {
                CheckInsidePool(buf);
                Check(buf->queueId == id && buf->refCount == 1, "allocated buffer not marked");
                held.push_back(buf);
            }
            break;
        }
        case 1: { // free one held reference
            if (held.empty()) {
                break;
            }
            const size_t k = in.Byte() % held.size();
            OsShmAdvancedMemFreeBuffer(held[k]);
            held.erase(held.begin() + static_cast<long>(k));
            break;
        }
        case 2: { // free, copy and write a forged descriptor of this process's memory
            QueueBuffer forged{};
            forged.queueId = PickId(in);
            forged.index = in.Word();
            forged.handle = in.Word();
            forged.refCount = in.Byte();
            Check(OsShmAdvancedMemFreeBuffer(&forged) == -1, "free of a forged buffer");
            Check(OsShmMemCopyBuffer(&forged) == nullptr, "copy of a forged buffer");
            QueueBuffer *one = &forged;
            const uint32_t id = PickId(in);
            const int rc = OsShmAdvancedWriteBulkQueue(id, &one, 1);
            Check(Live(id) || rc == -1, "write to a dead id");
            break;
        }
        case 3: { // write held buffers in bulk
            const uint32_t id = PickId(in);
            const size_t n = held.empty() ? 0 : in.Byte() % (held.size() + 1);
            if (OsShmAdvancedWriteBulkQueue(id, held.data(), static_cast<uint32_t>(n)) == 0) {
                Check(Live(id), "write to a dead id");
                held.erase(held.begin(), held.begin() + static_cast<long>(n)); // the queue owns them
            }
            break;
        }
        case 4: { // read in bulk
            const uint32_t id = PickId(in);
            QueueBuffer *out[8];
            const uint32_t max = in.Byte() % 9;
            const uint32_t n = OsShmAdvancedReadBulkQueue(id, 0, out, max);
            Check(n <= max, "read more than asked");
            Check(Live(id) || n == 0, "read from a dead id");
            for (uint32_t i = 0; i < n; ++i) {
                CheckInsidePool(out[i]);
                Check(OsShmAdvancedBufferPtr(out[i]->handle, nullptr) == out[i], "read a buffer its handle does not name");
                held.push_back(out[i]);
            }
            break;
        }
        case 5: { // one more reference to a held buffer
            if (held.empty()) {
                break;
            }
            QueueBuffer *buf = held[in.Byte() % held.size()];
            if (QueueBuffer *copy = OsShmMemCopyBuffer(buf)) {
                Check(copy == buf, "copy is another buffer");
                held.push_back(copy);
            }
            break;
        }
        case 6: { // resolve any handle
            const uint32_t handle = in.Word();
            OsShmPoolHandle *pool = nullptr;
            QueueBuffer *buf = OsShmAdvancedBufferPtr(handle, &pool);
            OsShmPoolHandle *byId = OsShmAdvancedGetQueByID(handle);
            if (handle > OS_SHM_MAX_HANDLE) {
                Check(buf == nullptr && byId == nullptr, "handle beyond the map resolved");
            }
            if (buf != nullptr) {
                CheckInsidePool(buf);
                Check(buf->handle == handle && pool == byId, "handle resolved to another buffer");
            }
            break;
        }
        case 7: { // switch a queue
            const uint32_t id = PickId(in);
            const uint8_t on = in.Byte() & 1;
            const int rc = OsShmAdvancedActivateQueue(id, on);
            Check(Live(id) ? rc == 0 : rc == -1, "switch result");
            break;
        }
        case 8: { // another process writes into a ring
            OsShmBuffPool *region = RegionOf(g_ids[in.Byte() % kQueues]);
            BuffQueue *q = (in.Byte() & 1) != 0 ? &region->dataQueue : &region->freeQueue;
            const uint32_t entry = in.Word();
            q->entries[RingPos(q->writeIdx)] = entry;
            q->writeIdx = q->writeIdx + 1 + (in.Byte() & 0x80 ? in.Word() : 0);
            q->buffNum = q->buffNum + 1;
            break;
        }
        case 9: { // another process rewrites a region's head or a ring's positions
            OsShmBuffPool *region = RegionOf(g_ids[in.Byte() % kQueues]);
            const uint32_t value = in.Word();
            switch (in.Byte() % 6) {
            case 0: region->count = value; break;
            case 1: region->size = value; break;
            case 2: region->freeQueue.readIdx = value; break;
            case 3: region->dataQueue.readIdx = value; break;
            case 4: region->dataQueue.buffNum = value; break;
            default: region->freeQueue.buffNum = value; break;
            }
            break;
        }
        case 10: { // the ids of the report and the info copy
            const uint32_t id = PickId(in);
            char text[512] = "";
            OsShmPoolHandle info{};
            const int report = OsShmAdvancedPrintBufferPool(id, text, sizeof(text));
            const int got = OSShmAdvancedGetQueinfoByID(id, &info);
            Check(Live(id) || (report == -1 && got == -1), "report or info of a dead id");
            Check(strnlen(text, sizeof(text)) < sizeof(text), "report past its buffer");
            break;
        }
        default: // the next input starts with fresh queues: today's ids go stale
            recreate = true;
            break;
        }
    }
    for (QueueBuffer *buf : held) {
        OsShmAdvancedMemFreeBuffer(buf);
    }
    for (uint32_t i = 0; i < kQueues; ++i) {
        Reset(i);
        if (recreate) {
            Recreate(i);
        }
    }
    return 0;
}
