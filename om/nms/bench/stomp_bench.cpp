// STOMP encoding and queueing of 1 KiB SEND frames (three headers), taken again as the writer
// takes them, against formatting the same frame with snprintf into a std::deque<std::string>.
// The ratio is the median of several rounds (VYRA_BENCH_ROUNDS, default 5).
#include "vyra_bench_median.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "nms_stomp.h"

namespace {

const std::string &Body()
{
    // Built once on first use, so neither loop pays for it; it holds no NUL, so %s copies all 1024
    // bytes.
    static const std::string body(1024, 'j');
    return body;
}

std::vector<RestStompHeader> Headers()
{
    std::vector<RestStompHeader> h(3);
    std::strcpy(h[0].name, "destination");
    std::strcpy(h[0].value, "/topic/device/status");
    std::strcpy(h[1].name, "id");
    std::strcpy(h[1].value, "17");
    std::strcpy(h[2].name, "content-type");
    std::strcpy(h[2].value, "application/json");
    return h;
}

void BM_Stomp_EncodeQueue(benchmark::State &state)
{
    const std::vector<RestStompHeader> headers = Headers();
    RestStompFrame frame{};
    std::strcpy(frame.cmd, "SEND");
    // The frame borrows bare pointers into headers and Body(), so both must outlive the loop.
    frame.headers = headers.data();
    frame.headerNum = 3u;
    frame.hasBody = 1u;
    frame.body = Body().data();
    frame.bodyLen = static_cast<uint32_t>(Body().size());
    RestStompSendQueue queue;
    std::vector<char> out(65536u);
    for (auto _ : state) {
        (void)RestStompStdEnc(&queue, &frame);
        // Reset on each pass, so a length left from the previous frame can't pass for this one's.
        uint32_t len = 0u;
        uint32_t type = 0u;
        (void)RestClientSendStompMsg(&queue, out.data(), static_cast<uint32_t>(out.size()), &len, &type);
        benchmark::DoNotOptimize(len);
    }
}

void BM_Snprintf_Deque(benchmark::State &state)
{
    const std::vector<RestStompHeader> headers = Headers();
    std::deque<std::string> queue;
    std::vector<char> buf(NMS_STOMP_BUF_LEN);
    std::vector<char> out(65536u);
    for (auto _ : state) {
        // snprintf returns the untruncated length, here 5 + 33 + 6 + 30 + 1 + 1024 = 1099, so buf
        // needs at least 1100 bytes for the copy below to stay inside it.
        const int n = std::snprintf(buf.data(), buf.size(), "SEND\n%s:%s\n%s:%s\n%s:%s\n\n%s", headers[0].name,
                                    headers[0].value, headers[1].name, headers[1].value, headers[2].name,
                                    headers[2].value, Body().c_str());
        queue.emplace_back(buf.data(), static_cast<size_t>(n));
        // The extra byte is the string's terminating NUL, which also ends a STOMP frame: 1100
        // bytes are copied.
        std::memcpy(out.data(), queue.front().c_str(), queue.front().size() + 1u);
        // Popping in the same pass keeps the queue at one frame at most, so front() is the one
        // just added.
        queue.pop_front();
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_Stomp_EncodeQueue);
BENCHMARK(BM_Snprintf_Deque);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Both names must match the functions registered with BENCHMARK, since that macro registers a
    // benchmark under its function's name.
    vyra::bench::MedianRatios({{"BM_Stomp_EncodeQueue", "BM_Snprintf_Deque", "STOMP encode+queue / snprintf+deque (1 KiB SEND)"}})
        .Run();
    return 0;
}
