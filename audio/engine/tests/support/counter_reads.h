// A counter one thread counts while another reads it, as a task's counter and a debug report
// that shows it: the counting runs on a thread of its own and the reader reads until it is done
// (at least once). Every value read lies between the first and the last and never goes back.
#ifndef COUNTER_READS_H
#define COUNTER_READS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace audtest {

struct CounterReads {
    uint32_t reads = 0u;
    uint32_t outOfOrder = 0u;  // values that went back or passed the last
};

inline CounterReads ReadWhileCounting(int64_t first, int64_t last, const std::function<int64_t()> &read,
                                      const std::function<void()> &count)
{
    std::atomic<bool> done{false};
    std::thread counting([&] {
        count();
        done.store(true);
    });
    CounterReads r;
    int64_t previous = first;
    while (!done.load() || r.reads == 0u) {
        const int64_t n = read();
        r.outOfOrder += n < previous || n > last ? 1u : 0u;
        previous = n;
        ++r.reads;
    }
    counting.join();
    return r;
}

}  // namespace audtest

#endif  // COUNTER_READS_H
