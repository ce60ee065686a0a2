// Round trip of VyraOmConfigStringGet through the bus against a stand-in service, against the
// baseline of a bare synchronous request carrying the same 1160 bytes each way. The ratio of
// the two is the client's own cost per read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "vyra_bench_ratio.h"
#include "vyra_test_bus_task.h"
#include "vyra_om_config_client.h"

namespace {

// Copying the request into the reply returns its key unchanged; only the value is replaced,
// cleared first so that nothing from the request's value comes back. Messages that are not
// synchronous or are too short get no answer from here.
int Service(TagMsgBlock *msg)
{
    if (msg->msgType != OS_MSG_TYPE_SYN || msg->data == nullptr || msg->dataLen < sizeof(tagVyraOmConfigVal)) {
        return 0;
    }
    tagVyraOmConfigVal reply;
    std::memcpy(&reply, msg->data, sizeof(reply));
    std::memset(&reply.value, 0, sizeof(reply.value));
    std::strcpy(reply.value.data, "value-of-the-item");
    reply.value.len = static_cast<uint32_t>(strlen(reply.value.data));
    uint32_t result = 0;
    (void)ResMsg(msg, &reply, sizeof(reply), &result);
    return 0;
}

// Members are built in the order they are declared, so the bus is initialised before the task is
// created on it. Swapping the declarations would swap that order whatever the initialiser list
// says.
struct Bus {
    Bus() : init(OsMsgInit("cfgbench")), task("MSG_TASK", 0, Service) {}
    uint32_t init;
    vyra::test::BusTask task;
};

// Built on the first call and shared by both benchmarks, which call it before their loops so that
// start-up is not timed.
Bus &TheBus()
{
    static Bus bus;
    return bus;
}

// Per-iteration latencies reported as p50 and p99 counters (microseconds).
class Latencies {
public:
    void Start() { t0_ = std::chrono::steady_clock::now(); }
    void Stop()
    {
        // The clock is read before the sample is stored, so growth of the vector is not part of
        // the sample.
        samples_.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0_).count());
    }
    void Report(benchmark::State &state)
    {
        if (samples_.empty()) {
            return;
        }
        // With 200 samples p50 is the one at index 100 and p99 the one at index 198; with one
        // sample both are index 0.
        std::sort(samples_.begin(), samples_.end());
        state.counters["p50_us"] = samples_[samples_.size() / 2];
        state.counters["p99_us"] = samples_[std::min(samples_.size() - 1, samples_.size() * 99 / 100)];
    }

private:
    std::chrono::steady_clock::time_point t0_;
    std::vector<double> samples_;
};

tagVyraOmConfigVal MakeItem()
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    (void)VyraOmConfigcopyStr2Key(&item, "AUDIO.VOLUME.LEVEL");
    return item;
}

void BM_BaselineBareRequest(benchmark::State &state)
{
    TheBus();
    tagVyraOmConfigVal item = MakeItem();
    Latencies lat;
    for (auto _ : state) {
        lat.Start();
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.recvProcName, "omconfig");
        std::strcpy(msg.recvTaskName, "MSG_TASK");
        msg.msgId = VYRA_OM_CONFIG_STRINGGET;
        msg.data = &item;
        msg.dataLen = sizeof(item);
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&msg, &resp, 5000) != 0 || resp == nullptr) {
            state.SkipWithError("no reply");
            break;
        }
        // The value is copied out and the response freed inside the timed part, so the baseline
        // also pays for delivering its result.
        std::memcpy(&item.value, static_cast<uint8_t *>(resp->data) + offsetof(tagVyraOmConfigVal, value),
                    sizeof(item.value));
        (void)OsMsgSynRespFree(resp);
        lat.Stop();
    }
    lat.Report(state);
}
// Wall clock time counts the wait for the service's reply, which CPU time would miss, and it adds
// the /real_time suffix that the names in main must match.
BENCHMARK(BM_BaselineBareRequest)->UseRealTime();

void BM_StringGet(benchmark::State &state)
{
    TheBus();
    tagVyraOmConfigVal item = MakeItem();
    Latencies lat;
    for (auto _ : state) {
        lat.Start();
        if (VyraOmConfigStringGet(&item) != 0u) {
            state.SkipWithError("read failed");
            break;
        }
        lat.Stop();
    }
    lat.Report(state);
}
BENCHMARK(BM_StringGet)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The reporter has to outlive the runs, because the ratio is worked out from the results it
    // gathered.
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The client's round trip over the bare request's.
    reporter.PrintRatio("BM_StringGet/real_time", "BM_BaselineBareRequest/real_time", "StringGet / bare request");
    benchmark::Shutdown();
    return 0;
}
