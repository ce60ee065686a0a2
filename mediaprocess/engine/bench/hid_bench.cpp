// The USB HID link's hot path for a 1200-byte packet: the send framing into two reports through
// the HID layer's table (a simulated key that takes each report) and the reassembly of the two
// reports of the key's stream into the bound queue, against memcpy of the same bytes into and
// out of 1024-byte reports.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "hid/usb_control.h"
#include "rtp_pool.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_shm.h"

namespace {

// Sends a packet through the HID control object, feeds it two prepared incoming reports, and
// compares that with plain copying of the same number of bytes. Setup, built once on first use by
// Env, brings up the shared-memory pool, puts the simulated key behind the HID layer and opens the
// stream. No data comes in through KeyRead: the benchmark hands the reports to ReadHidDataCallBack
// itself and takes the finished packet from the pool's queue.
constexpr uint32_t kPacket = 1200;

int KeyInit()
{
    return 0;
}
int KeyExit()
{
    return 0;
}
// Only its address matters: KeyOpen returns it as a non-null handle, and no Key function looks at
// what it points to.
uint8_t g_device;
VyraHidDevice *KeyOpen(uint16_t, uint16_t, const wchar_t *)
{
    return reinterpret_cast<VyraHidDevice *>(&g_device);
}
void KeyClose(VyraHidDevice *) {}
int KeyRead(VyraHidDevice *, unsigned char *, size_t, int milliseconds)
{
    // Waits out the given time and then reports no data, so a reader polling the key does not
    // spin.
    usleep(static_cast<useconds_t>(milliseconds) * 1000u);
    return 0;
}
int KeyWrite(VyraHidDevice *, const unsigned char *data, size_t length)
{
    benchmark::DoNotOptimize(data[length - 1]);
    return static_cast<int>(length);
}

void NoNotice(uint32_t, uint32_t, void *) {}

struct Setup {
    bool ok = false;
    std::string prefix;
    uint8_t reports[2][HID_REPORT_LEN] = {};
    Setup()
    {
        prefix = "hidb" + std::to_string(getpid());
        const char *map = OsShmAdvancedQueueServerInit(prefix.c_str());
        if (map == nullptr || RtpPoolAttachServer(map) != 0) {
            return;
        }
        RtpPoolCreate(64);
        // The pool's own queue takes what is reassembled.
        (void)OsShmAdvancedActivateQueue(RtpPoolGetId(), 1);
        // Static because the HID layer is given its address, and the table has to outlive this
        // constructor.
        static const VyraHidBackend key = {KeyInit, KeyExit, KeyOpen, KeyClose, KeyRead, KeyWrite};
        VyraHidSetBackend(&key);
        HidSetIdsForTest(0x12D1, 0x3B40);
        HidSetNotifyCallback(NoNotice);
        HidSetStreamTaskResult(1);
        // The message type sits in byte 0 here, while the incoming reports below carry theirs in
        // bytes 1 and 2.
        uint8_t open[HID_REPORT_LEN] = {HID_MSG_OPEN};
        (void)HidDispatchWriteData(open, sizeof(open));
        StartHidStreamRecv(RtpPoolGetId());
        // The key's stream message of 1200 bytes: 1000, then the last 200.
        for (int i = 0; i < 2; ++i) {
            const uint32_t last = i == 1 ? 1u : 0u;
            const uint32_t n = i == 0 ? 1000u : 200u;
            // Layout of a report: type at 1, low byte first, last-piece flag at 13, byte count at
            // 17, payload from 24. A full piece is 1000 bytes, since 24 + 1000 = 1024.
            reports[i][1] = static_cast<uint8_t>(HID_MSG_STREAM_RECV);
            reports[i][2] = static_cast<uint8_t>(HID_MSG_STREAM_RECV >> 8);
            std::memcpy(&reports[i][13], &last, 4);
            std::memcpy(&reports[i][17], &n, 4);
            std::memset(&reports[i][24], 0x40 + i, n);
        }
        // An early return above leaves ok false as well, so the benchmark is skipped whichever
        // step failed.
        ok = USBcontrol::GetInstance()->State() == OPENED;
    }
    ~Setup()
    {
        // The link is reset before its backend is taken away, and the queue memory it delivers
        // into goes last.
        HidLinkResetForTest();
        VyraHidSetBackend(nullptr);
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix);
    }
};

Setup &Env()
{
    static Setup env;
    return env;
}

void BM_HidSendAndReassemble(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no link");
        return;
    }
    USBcontrol *control = USBcontrol::GetInstance();
    std::vector<uint8_t> packet(kPacket, 0x5A);
    const uint32_t queue = RtpPoolGetId();
    for (auto _ : state) {
        if (control->WriteDataToSendQueue(1, packet.data(), kPacket) != 0) {
            state.SkipWithError("send failed");
            break;
        }
        // This report is not marked as the last, so the packet is complete only after the second
        // one: 1000 + 200 = 1200 bytes.
        control->ReadHidDataCallBack(env.reports[0], HID_REPORT_LEN);
        control->ReadHidDataCallBack(env.reports[1], HID_REPORT_LEN);
        QueueBuffer *buf = RtpQueueReadOne(queue, 0);
        if (buf == nullptr) {
            state.SkipWithError("nothing reassembled");
            break;
        }
        // Reads the last byte, which came from the second report. The buffer is then freed in each
        // pass, or the pool of 64 would run dry.
        benchmark::DoNotOptimize(buf->data[kPacket - 1]);
        (void)RtpApiFreeBuffer(buf);
    }
}
BENCHMARK(BM_HidSendAndReassemble);

void BM_BaselineMemcpyReports(benchmark::State &state)
{
    std::vector<uint8_t> packet(kPacket, 0x5A);
    std::vector<uint8_t> out(kPacket);
    uint8_t reports[2][HID_REPORT_LEN] = {};
    for (auto _ : state) {
        std::memcpy(&reports[0][24], packet.data(), 200);
        std::memcpy(&reports[1][24], packet.data() + 200, 1000);
        // Makes the compiler assume the reports are read and changed here, so it cannot skip them
        // and copy packet straight to out.
        benchmark::ClobberMemory();
        std::memcpy(out.data(), &reports[0][24], 200);
        std::memcpy(out.data() + 200, &reports[1][24], 1000);
        benchmark::DoNotOptimize(out[kPacket - 1]);
    }
}
BENCHMARK(BM_BaselineMemcpyReports);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_HidSendAndReassemble", "BM_BaselineMemcpyReports",
                        "HID send framing + receive reassembly of 1200 bytes / memcpy into and out of reports");
    benchmark::Shutdown();
    return 0;
}
