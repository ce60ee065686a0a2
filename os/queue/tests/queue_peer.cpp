// A second process for the cross-process tests: it attaches to the test's queue map by the
// map's reported name and works on queues by id, reporting on standard output and taking
// go-aheads on standard input. Exit code 0 when everything it checked held.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "buffer_pattern.h"
#include "vyra_os_queue.h"

namespace {

using queue_test::CheckPattern;
using queue_test::FillPattern;

void Say(const std::string &line)
{
    // std::endl flushes each line at once. Under the test's Peer, standard output is a pipe, and
    // an unflushed "ready" would leave the parent waiting while this process blocks.
    std::cout << line << std::endl;
}

// Returns "" at end of input. Exchange ignores the result and carries on, while Create takes
// anything but "detach" as a failure.
std::string Hear()
{
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// Base 0 lets the prefix choose the radix: "16" and "0x10" both give 16, "010" gives 8. Text
// without digits gives 0.
uint32_t Id(const char *text) { return static_cast<uint32_t>(strtoul(text, nullptr, 0)); }

// Checks that the buffer's whole payload lies inside the pool as mapped in this process. The end
// address is one past the last byte, so a payload that finishes exactly there still counts as
// inside.
bool InMapping(uint32_t queueId, const QueueBuffer *buf)
{
    OsShmPoolHandle pool{};
    if (OSShmAdvancedGetQueinfoByID(queueId, &pool) != 0) {
        return false;
    }
    const uint8_t *begin = pool.addr;
    const uint8_t *end = begin + OS_SHM_POOL_BYTES(pool.count, OSMemByteChoose(pool.sizeClass));
    return buf->data >= begin && buf->data + buf->len <= end;
}

// Writes n patterned buffers of c2p's pool to c2p in one batch, then takes n from p2c.
int Exchange(uint32_t p2c, uint32_t c2p, uint32_t n)
{
    if (OsShmAdvancedInitQueue(p2c, "peer") != 0 || OsShmAdvancedInitQueue(c2p, "peer") != 0) {
        return 3;
    }
    // Said only after both attaches worked, so the parent can rely on them once it reads this
    // line.
    Say("ready");
    std::vector<QueueBuffer *> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = OsShmAdvancedMemAllocBuffer(c2p, 1);
        // The arguments differ per buffer: 1000 and 100 for the first, 1002 and 102 for the third.
        if (!FillPattern(out[i], 1000 + i, 100 + i)) {
            return 4;
        }
    }
    // Once written, these buffers are not freed here; this process gives back only what it reads
    // from p2c.
    if (OsShmAdvancedWriteBulkQueue(c2p, out.data(), n) != 0) {
        return 5;
    }
    int errors = 0;
    uint32_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<QueueBuffer *> in(n);
    while (got < n && std::chrono::steady_clock::now() < deadline) {
        // Asking for at most n - got keeps the total from passing n: with n = 8 and got = 5 it
        // takes up to 3. An empty read just goes round again until the deadline.
        uint32_t k = OsShmAdvancedReadBulkQueue(p2c, 1, in.data(), n - got);
        for (uint32_t i = 0; i < k; ++i) {
            // The numbers must run on across batches: with got = 3 and k = 2, the buffers must
            // carry 3 and 4, so a lost, repeated or reordered one counts as an error. This relies
            // on got being raised only after the inner loop, and the check must precede the free.
            if (CheckPattern(in[i]) != static_cast<int64_t>(got + i) || !InMapping(p2c, in[i])) {
                ++errors;
            }
            if (OsShmAdvancedMemFreeBuffer(in[i]) != 0) {
                ++errors;
            }
        }
        got += k;
    }
    Say("done " + std::to_string(got) + " " + std::to_string(errors));
    // Both queues stay attached until the parent answers, which gives it time to look at them
    // after the "done" line.
    Hear();
    OsShmAdvancedDestroyQueue(p2c, "peer");
    OsShmAdvancedDestroyQueue(c2p, "peer");
    return got == n && errors == 0 ? 0 : 6;
}

// Reads once and reports what came. An empty read is not a failure: it prints "got 0 -1" and exits
// with 0, so the parent has to judge the line.
int WaitRead(uint32_t q)
{
    if (OsShmAdvancedInitQueue(q, "peer") != 0) {
        return 3;
    }
    Say("ready");
    QueueBuffer *bufs[4];
    uint32_t k = OsShmAdvancedReadBulkQueue(q, 1, bufs, 4);
    // bufs is filled only up to k, so the first entry may be looked at only when k is not 0, and
    // before it is freed below.
    int64_t number = k != 0 ? CheckPattern(bufs[0]) : -1;
    for (uint32_t i = 0; i < k; ++i) {
        OsShmAdvancedMemFreeBuffer(bufs[i]);
    }
    Say("got " + std::to_string(k) + " " + std::to_string(number));
    return 0;
}

// Failing to get a buffer is a valid outcome, reported as "alloc 0" with exit code 0. Code 4 means
// that a buffer was obtained but could not be given back.
int WaitAlloc(uint32_t q)
{
    if (OsShmAdvancedInitQueue(q, "peer") != 0) {
        return 3;
    }
    Say("ready");
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(q, 1);
    Say(std::string("alloc ") + (buf != nullptr ? "1" : "0"));
    if (buf != nullptr && OsShmAdvancedMemFreeBuffer(buf) != 0) {
        return 4;
    }
    return 0;
}

// Creates a queue in the map, fills it with n buffers and keeps it until told to detach.
int Create(uint32_t n)
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 0;
    desc.count = n;
    uint32_t id = 0;
    // The steps depend on each other and short-circuit: the id from the creation is needed to
    // attach, and the queue is switched on last.
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0 || OsShmAdvancedInitQueue(id, "peer") != 0 ||
        OsShmAdvancedActivateQueue(id, 1) != 0) {
        return 3;
    }
    std::vector<QueueBuffer *> bufs(n);
    for (uint32_t i = 0; i < n; ++i) {
        bufs[i] = OsShmAdvancedMemAllocBuffer(id, 0);
        if (!FillPattern(bufs[i], 500 + i, 64)) {
            return 4;
        }
    }
    if (OsShmAdvancedWriteBulkQueue(id, bufs.data(), n) != 0) {
        return 5;
    }
    // Printed after the batch write, so whoever reads the id finds the buffers already queued.
    // Peer::ReadQueueId parses this exact form.
    Say("id " + std::to_string(id));
    if (Hear() != "detach") {
        return 6;
    }
    int rc = OsShmAdvancedDestroyQueue(id, "peer");
    Say("detached " + std::to_string(rc));
    return rc == 0 ? 0 : 7;
}

// Attaches to a queue once and reports the result; detaches again when it worked.
int Attach(uint32_t q)
{
    // The result goes into the printed line, not the exit code: a refused attach still exits with
    // 0, and 3 means that the detach failed.
    const int rc = OsShmAdvancedInitQueue(q, "peer");
    Say("attach " + std::to_string(rc));
    if (rc == 0 && OsShmAdvancedDestroyQueue(q, "peer") != 0) {
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        return 2;
    }
    const std::string mode = argv[1];
    // Every mode needs the map, so attaching comes before the mode is looked at. Exit code 1
    // stands for a missing map, 2 for wrong arguments.
    if (OsShmAdvancedQueueClientInit(argv[2]) != 0) {
        Say("no map");
        return 1;
    }
    if (mode == "exchange" && argc == 6) {
        return Exchange(Id(argv[3]), Id(argv[4]), Id(argv[5]));
    }
    if (mode == "waitread" && argc == 4) {
        return WaitRead(Id(argv[3]));
    }
    if (mode == "waitalloc" && argc == 4) {
        return WaitAlloc(Id(argv[3]));
    }
    if (mode == "attach" && argc == 4) {
        return Attach(Id(argv[3]));
    }
    if (mode == "create" && argc == 4) {
        return Create(Id(argv[3]));
    }
    return 2;
}
