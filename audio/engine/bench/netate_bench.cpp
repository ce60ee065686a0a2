// FEC3 cost per group at the level with the most packets: nine source packets encoded into 18
// FEC3 packets of three items each and decoded again, against a memcpy of the same FEC3 bytes
// measured in the same run (only to catch pathological copying).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "jbx_netate.h"
#include "netate_internal.h"
#include "vyra_bench_load.h"
#include "vyra_bench_ratio.h"

namespace {

// Sends groups of nine source packets through a FEC3 encoder and straight into a decoder, and
// compares that with a memcpy of as many bytes. A Group holds one sending and one receiving
// instance, and each benchmark works on its own. The first group is run outside the measurement in
// both cases, so the byte count and the timing refer to later groups.
uint32_t g_clock = 0;
// Time moves 20 per call and not with the wall clock, so it does not depend on the machine's
// speed.
uint32_t Clock() { return g_clock += 20; }
int32_t GetCodec(int32_t, JBX_NETATE_CODEC_INFO *info)
{
    *info = JBX_NETATE_CODEC_INFO{};
    std::snprintf(info->cCodecName, sizeof info->cCodecName, "opus");
    // 960 samples at 48000 Hz make 20 ms packets. The channel argument is ignored, so both
    // instances see the same codec.
    info->iSampleFreq = 48000;
    info->iBitRate = 44000;
    info->iPacketSize = 960;
    return 0;
}
int32_t SetCodec(int32_t, const JBX_NETATE_CODEC_INFO *) { return 0; }

// The two byte vectors are the instances' memory. They are members, so they are released only
// after the destructor body has deleted the handles.
struct Group {
    std::vector<uint8_t> sendBlock = std::vector<uint8_t>(JBX_NETATE_MEM_SIZE);
    std::vector<uint8_t> recvBlock = std::vector<uint8_t>(JBX_NETATE_MEM_SIZE);
    void *send = nullptr;
    void *recv = nullptr;
    std::vector<JBX_NETATE_FEC3_PACKET> out = std::vector<JBX_NETATE_FEC3_PACKET>(JBX_NETATE_FEC3_MAX_OUT);
    std::vector<JBX_NETATE_RTP_PACKET> dec = std::vector<JBX_NETATE_RTP_PACKET>(JBX_NETATE_FEC3_MAX_DEC_OUT);
    uint16_t seq = 0;
    uint8_t src[12 + 160];

    Group()
    {
        JBX_NETATE_INIT init{0, 0, GetCodec, SetCodec, Clock, nullptr, sendBlock.data(), 1};
        JBX_NetATE_Send_Init(&send, &init);
        // The rest of init is reused, but each instance needs a memory block of its own.
        init.pMem = recvBlock.data();
        JBX_NetATE_Recv_Init(&recv, &init);
        JBX_NetATE_CreateFec3EncodeHandle(send);
        JBX_NetATE_CreateFec3DecodeHandle(recv);
        netate::Fec3RequestLevel(static_cast<netate::Instance *>(send), 6);
        std::memset(src, 0x5A, sizeof src);
        src[0] = 0x80;
        src[1] = 111;
    }
    ~Group()
    {
        JBX_NetATE_DeleteFec3EncodeHandle(send);
        JBX_NetATE_DeleteFec3DecodeHandle(recv);
    }
    // One group of nine: returns the FEC3 bytes sent and the packets made.
    size_t Run(int *packets)
    {
        size_t bytes = 0;
        *packets = 0;
        // seq is a member, so numbering runs on from group to group and wraps from 65535 to 0.
        // Only these two header bytes change between source packets.
        for (int i = 0; i < 9; ++i, ++seq) {
            src[2] = static_cast<uint8_t>(seq >> 8);
            src[3] = static_cast<uint8_t>(seq);
            JBX_NetATE_Fec3Encode(send, src, sizeof src);
            // Output is collected after every source packet; when there is none, the inner loop
            // does nothing.
            int32_t n = JBX_NetATE_GetFec3EncodeOutToSend(send, out.data(), JBX_NETATE_FEC3_MAX_OUT);
            for (int32_t k = 0; k < n; ++k) {
                // Every packet is decoded and none is dropped, so this measures reception without
                // loss. The decoded packets overwrite each other in dec.
                JBX_NetATE_Fec3Decode(recv, out[k].aucData, out[k].iLen, dec.data(), JBX_NETATE_FEC3_MAX_DEC_OUT);
                bytes += static_cast<size_t>(out[k].iLen);
            }
            *packets += n;
        }
        return bytes;
    }
};

size_t GroupBytes()
{
    Group g;
    int packets = 0;
    g.Run(&packets); // the first group lines the level up
    size_t bytes = g.Run(&packets);
    return bytes;
}

void BM_MemcpyGroupBytes(benchmark::State &state)
{
    // a is initialised before b, so b can take its size. The group run happens here, ahead of the
    // timed loop.
    std::vector<uint8_t> a(GroupBytes(), 0x33), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        // Makes the compiler treat the copied bytes as used, so the memcpy is not optimised away.
        benchmark::ClobberMemory();
    }
}

void BM_Fec3Level6Group(benchmark::State &state)
{
    Group g;
    int packets = 0;
    g.Run(&packets);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Run(&packets));
    }
    // Run sets the count to zero at its start, so this is the last group's number and not a total.
    state.counters["fec3_packets"] = packets;
}

BENCHMARK(BM_MemcpyGroupBytes);
BENCHMARK(BM_Fec3Level6Group);

} // namespace

int main(int argc, char **argv)
{
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("BM_Fec3Level6Group", "BM_MemcpyGroupBytes", "FEC3 level-6 group encode + decode / memcpy");
    return 0;
}
