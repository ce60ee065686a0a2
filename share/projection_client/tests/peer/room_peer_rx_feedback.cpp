// The receiver's RTCP (reports, generic NACK, PLI), its RFC 3550 statistics, the loss injector
// and the pcap writer.
#include <algorithm>
#include <cmath>
#include <random>

#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"

namespace roompeer {

using namespace rxwire;

// ---- RTCP -----------------------------------------------------------------------------------

Buf RtcpReceiverReport(uint32_t senderSsrc, const std::vector<ReportBlock> &blocks)
{
    Buf b;
    // The header's count field has five bits, so blocks beyond the 31st are left out.
    const size_t count = std::min<size_t>(blocks.size(), 31);
    b.push_back(uint8_t(0x80 | count));
    b.push_back(201);
    // RTCP lengths count 32-bit words minus one: two blocks give 13, which means 56 bytes.
    PutBe16(b, uint16_t(1 + 6 * count));
    PutBe32(b, senderSsrc);
    for (size_t i = 0; i < count; ++i) {
        const ReportBlock &r = blocks[i];
        PutBe32(b, r.ssrc);
        // The loss count is a signed 24-bit field, so it is clamped and then masked. A count of -1
        // becomes 0xffffff without spilling into the fraction byte above it.
        const int32_t lost = std::max<int32_t>(-0x800000, std::min<int32_t>(0x7fffff, r.cumulativeLost));
        PutBe32(b, uint32_t(r.fractionLost) << 24 | (uint32_t(lost) & 0xffffffu));
        PutBe32(b, r.highestSeq);
        PutBe32(b, r.jitter);
        PutBe32(b, r.lsr);
        PutBe32(b, r.dlsr);
    }
    return b;
}

Buf RtcpNack(uint32_t senderSsrc, uint32_t mediaSsrc, std::vector<uint16_t> lost)
{
    // Order by distance from the first so that wrap-around keeps pairs together.
    std::vector<std::pair<uint16_t, uint16_t>> fci;
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    // For 65534, 65535, 0, 1 the sorted order is 0, 1, 65534, 65535; rotating puts 65534 first,
    // and one entry with mask 7 covers all four.
    if (!lost.empty() && uint16_t(lost.back() - lost.front()) > 0x8000) {
        // Wrapped: rotate so that the numbers above the wrap come first.
        auto it = std::find_if(lost.begin(), lost.end(), [](uint16_t s) { return s >= 0x8000; });
        std::rotate(lost.begin(), it, lost.end());
    }
    for (uint16_t s : lost) {
        // An entry holds a first number and a mask for the 16 after it. 100, 101, 116, 117 give
        // {100, 0x8001} and {117, 0}.
        if (!fci.empty() && uint16_t(s - fci.back().first) >= 1 && uint16_t(s - fci.back().first) <= 16) {
            fci.back().second |= uint16_t(1u << (uint16_t(s - fci.back().first) - 1));
        } else {
            fci.push_back({s, 0});
        }
    }
    Buf b;
    b.push_back(0x81);
    b.push_back(205);
    PutBe16(b, uint16_t(2 + fci.size()));
    PutBe32(b, senderSsrc);
    PutBe32(b, mediaSsrc);
    for (const auto &e : fci) {
        PutBe16(b, e.first);
        PutBe16(b, e.second);
    }
    return b;
}

Buf RtcpPli(uint32_t senderSsrc, uint32_t mediaSsrc)
{
    Buf b{0x81, 206, 0, 2};
    PutBe32(b, senderSsrc);
    PutBe32(b, mediaSsrc);
    return b;
}

std::vector<uint16_t> NackedSeqs(const uint8_t *p, size_t len)
{
    std::vector<uint16_t> out;
    size_t at = 0;
    while (at + 4 <= len) {
        const size_t words = Be16(p + at + 2);
        // The size is at least 4, so the walk over a compound packet always advances. A packet
        // running past the end stops it, and numbers found earlier are still returned.
        const size_t size = 4 * (words + 1);
        if (at + size > len) {
            break;
        }
        if (p[at + 1] == 205 && (p[at] & 0x1f) == 1 && size >= 12) {
            for (size_t f = at + 12; f + 4 <= at + size; f += 4) {
                const uint16_t pid = Be16(p + f);
                const uint16_t blp = Be16(p + f + 2);
                out.push_back(pid);
                for (int i = 0; i < 16; ++i) {
                    if ((blp >> i) & 1u) {
                        out.push_back(uint16_t(pid + i + 1));
                    }
                }
            }
        }
        at += size;
    }
    return out;
}

std::vector<uint16_t> RxStats::Update(uint16_t seq, uint32_t ts, uint32_t arrivalTs)
{
    std::vector<uint16_t> missed;
    ++received_;
    if (!init_) {
        init_ = true;
        maxSeq_ = seq;
        baseSeq_ = seq;
    } else {
        // The 16-bit difference makes the order survive wrap-around. From 65534 to 1 it is 3:
        // 65535 and 0 are reported missed and cycles_ goes up.
        const uint16_t delta = uint16_t(seq - maxSeq_);
        if (delta != 0 && delta < 0x8000) {
            // The list stops at 512 entries, but maxSeq_ still jumps to seq.
            for (uint16_t s = uint16_t(maxSeq_ + 1); s != seq && missed.size() < 512; ++s) {
                missed.push_back(s);
            }
            if (!missed.empty()) {
                ++gaps_;
            }
            if (seq < maxSeq_) {
                ++cycles_;
            }
            maxSeq_ = seq;
        } else {
            // Duplicates and late packets both land here and leave maxSeq_ alone.
            ++behind_;
        }
    }
    const int64_t transit = int64_t(arrivalTs) - int64_t(ts);
    if (haveTransit_) {
        // Both times have to use the same clock rate. Narrowing to 32 bits keeps the difference
        // small when a timestamp wraps.
        const double d = std::fabs(double(int32_t(transit - transit_)));
        // Smoothing by a sixteenth: from 0, a difference of 160 moves the jitter to 10.
        jitter_ += (d - jitter_) / 16.0;
    }
    haveTransit_ = true;
    transit_ = transit;
    return missed;
}

// Each call closes a reporting interval by storing the prior counts, so an extra call shortens the
// interval that the next fraction covers.
ReportBlock RxStats::Block(uint32_t ssrc, bool beforeRepair)
{
    ReportBlock r;
    r.ssrc = ssrc;
    const uint32_t extMax = (cycles_ << 16) + maxSeq_;
    const uint32_t expected = extMax - baseSeq_ + 1;
    r.highestSeq = extMax;
    // Taking off the packets that came behind shows the loss before late arrivals filled it: with
    // 100 expected, 98 received and 3 of them behind, 5 are lost instead of 2.
    const uint64_t received = beforeRepair ? received_ - behind_ : received_;
    r.cumulativeLost = int32_t(int64_t(expected) - int64_t(received));
    const uint32_t expInt = expected - expectedPrior_;
    const int64_t recInt = int64_t(received - receivedPrior_);
    expectedPrior_ = expected;
    receivedPrior_ = received;
    const int64_t lostInt = int64_t(expInt) - recInt;
    // The fraction is in 256ths: 3 lost of 12 gives 64. Total loss would give 256, hence the cap,
    // and a surplus from duplicates gives 0.
    r.fractionLost = (expInt == 0 || lostInt <= 0) ? 0 : uint8_t(std::min<int64_t>(255, (lostInt << 8) / expInt));
    r.jitter = uint32_t(jitter_);
    return r;
}

// ---- loss -----------------------------------------------------------------------------------

LossInjector LossInjector::Random(double rate, uint32_t seed)
{
    LossInjector l;
    l.kind_ = Kind::Random;
    l.rng_.seed(seed);
    l.p_ = rate;
    return l;
}

LossInjector LossInjector::Bursts(double rate, double meanBurst, uint32_t seed)
{
    LossInjector l;
    l.kind_ = Kind::Bursts;
    l.rng_.seed(seed);
    // Stationary share of the bad state is p / (p + r) = rate.
    l.r_ = 1.0 / meanBurst;
    // Solved for p: rate 0.1 and mean burst 5 give r 0.2 and p about 0.022. The rate must be below
    // 1 and the mean burst above 0.
    l.p_ = rate * l.r_ / (1.0 - rate);
    return l;
}

bool LossInjector::Drop()
{
    ++seen_;
    bool drop = false;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (kind_ == Kind::Random) {
        drop = u(rng_) < p_;
    } else if (kind_ == Kind::Bursts) {
        // One draw per packet decides the state: bad ends with chance r_, good turns bad with
        // chance p_.
        bad_ = bad_ ? !(u(rng_) < r_) : (u(rng_) < p_);
        drop = bad_;
    }
    if (drop) {
        ++dropped_;
    }
    return drop;
}

// ---- pcap -----------------------------------------------------------------------------------

bool PcapWriter::Open(const std::string &path, uint16_t dstPort)
{
    Close();
    f_ = fopen(path.c_str(), "wb");
    if (f_ == nullptr) {
        return false;
    }
    port_ = dstPort;
    Buf h;
    PutLe32(h, 0xa1b2c3d4u);
    PutLe16(h, 2);
    PutLe16(h, 4);
    PutLe32(h, 0);
    PutLe32(h, 0);
    PutLe32(h, 65535);
    PutLe32(h, 101);  // LINKTYPE_RAW
    return fwrite(h.data(), 1, h.size(), f_) == h.size();
}

bool PcapWriter::Write(const uint8_t *rtp, size_t len, uint64_t usec)
{
    // The 28 bytes are the IPv4 and UDP headers; the sum has to fit the 16-bit total length.
    if (f_ == nullptr || len > 65535 - 28) {
        return false;
    }
    Buf ip;
    ip.push_back(0x45);
    ip.push_back(0);
    PutBe16(ip, uint16_t(28 + len));
    PutBe16(ip, ipId_++);
    PutBe16(ip, 0x4000);
    ip.push_back(64);
    ip.push_back(17);
    PutBe16(ip, 0);
    PutBe32(ip, 0x7f000001u);
    PutBe32(ip, 0x7f000002u);
    uint32_t sum = 0;
    // The checksum field is still zero here and the addresses are already in place, as the sum
    // needs. The UDP header is appended afterwards, so it stays out.
    for (size_t i = 0; i < 20; i += 2) {
        sum += Be16(ip.data() + i);
    }
    // One fold can carry again: 0x2fffe becomes 0x10000, then 1.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    ip[10] = uint8_t(~sum >> 8);
    ip[11] = uint8_t(~sum);
    PutBe16(ip, 40000);
    PutBe16(ip, port_);
    PutBe16(ip, uint16_t(8 + len));
    PutBe16(ip, 0);  // no UDP checksum
    ip.insert(ip.end(), rtp, rtp + len);
    Buf rec;
    // A time of 2500000 is stored as 2 seconds and 500000 microseconds.
    PutLe32(rec, uint32_t(usec / 1000000u));
    PutLe32(rec, uint32_t(usec % 1000000u));
    PutLe32(rec, uint32_t(ip.size()));
    PutLe32(rec, uint32_t(ip.size()));
    return fwrite(rec.data(), 1, rec.size(), f_) == rec.size() && fwrite(ip.data(), 1, ip.size(), f_) == ip.size();
}

void PcapWriter::Close()
{
    if (f_ != nullptr) {
        fclose(f_);
        // Clearing the pointer makes a second Close do nothing and a later Write return false.
        f_ = nullptr;
    }
}

}  // namespace roompeer
