// The caches' clock, set by the test: expiry and eviction rules are checked second by second
// without waiting.
#ifndef VYRA_DNS_TEST_CLOCK_H
#define VYRA_DNS_TEST_CLOCK_H

#include "dns_internal.h"

#include <atomic>
#include <cstdint>

class DnsTestClock {
public:
    explicit DnsTestClock(uint32_t start = 1700000000u)
    {
        Now().store(start);
        DnsSetClockSeam([] { return Now().load(); });
    }
    ~DnsTestClock() { DnsSetClockSeam(nullptr); }
    void Set(uint32_t t) { Now().store(t); }
    void Advance(uint32_t s) { Now().fetch_add(s); }
    uint32_t Get() const { return Now().load(); }

private:
    static std::atomic<uint32_t> &Now()
    {
        static std::atomic<uint32_t> now{0};
        return now;
    }
};

#endif
