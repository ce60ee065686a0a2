// Recording one message in the engine manager's recorder (the 999 older records move one place
// back, so the array reads newest first) against a ring buffer of the same 1000 records under
// the same kind of lock, which only writes the new record and moves its index.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>

#include "audm_msg_record.h"
#include "vyra_bench_median.h"

namespace {

class RingRecorder {
public:
    void Record(uint32_t task, const AudSerMsg &msg)
    {
        std::lock_guard<std::mutex> lock(mu_);
        AudmMsgRecord &r = records_[next_];
        r.valid = 1;
        r.rcvTaskId = task;
        r.msg = msg;
        r.time = AudmRecordTime{1, 2};
        next_ = (next_ + 1u) % AUDM_MSG_RECORD_NUM;
    }
    const AudmMsgRecord &Newest() const { return records_[(next_ + AUDM_MSG_RECORD_NUM - 1u) % AUDM_MSG_RECORD_NUM]; }

private:
    std::mutex mu_;
    AudmMsgRecord records_[AUDM_MSG_RECORD_NUM] = {};
    uint32_t next_ = 0;
};

void BM_Record_Shift(benchmark::State &state)
{
    AudSerMsg msg = {TASKIDX_AUDCTRL, 1202, 0, 1, 2, 0u};
    for (auto _ : state) {
        ++msg.sdwParam1;
        AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &msg);
        benchmark::DoNotOptimize(AudmGetMsgRecord()[0].msg.sdwParam1);
    }
}

void BM_Record_Ring(benchmark::State &state)
{
    static RingRecorder ring;
    AudSerMsg msg = {TASKIDX_AUDCTRL, 1202, 0, 1, 2, 0u};
    for (auto _ : state) {
        ++msg.sdwParam1;
        ring.Record(TASKIDX_AUDMCTRL, msg);
        benchmark::DoNotOptimize(ring.Newest().msg.sdwParam1);
    }
}

BENCHMARK(BM_Record_Shift);
BENCHMARK(BM_Record_Ring);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    std::printf("record size %zu bytes, %u records\n", sizeof(AudmMsgRecord), AUDM_MSG_RECORD_NUM);
    vyra::bench::MedianRatios({{"BM_Record_Shift", "BM_Record_Ring", "record one message: shift / ring"}}).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
