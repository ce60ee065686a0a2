// The room device's sending side: RFC 6184 packetisation, the sealed RTP datagrams behind their
// multiplex id, and the answers to the receiver's RTCP (retransmission, key-frame requests).
#include "room_peer_tx.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "room_peer_rx_wire.h"

namespace roompeer {

using namespace rxwire;

namespace {

// Turns H.264 pictures and audio payloads into sealed datagrams and answers what comes back on the
// same socket. SendVideo splits a picture into units, packs them into RTP payloads and passes each
// to SendPacket, which seals, numbers, records and sends it; SendAudio goes straight to
// SendPacket. The worker started by Start reads feedback in Run, and HandleRtcp resends from the
// recorded datagrams or calls the key-frame callback. Callers' threads and the worker share the
// history, counters and callback under mu_.
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;

// SEI, SPS, PPS and access unit delimiter: the unit types that PacketizeH264 may put together in
// one packet.
bool NonVcl(uint8_t type)
{
    return type == 6 || type == 7 || type == 8 || type == 9;
}

}  // namespace

// Cuts at three- and four-byte start codes and returns the units without them. Bytes before the
// first start code are dropped, and input with no start code gives an empty list.
std::vector<Buf> SplitAnnexB(const Buf &annexB)
{
    std::vector<Buf> nals;
    const size_t n = annexB.size();
    size_t i = 0;
    // Start of the first unit.
    auto nextStart = [&](size_t from, size_t &codeLen) -> size_t {
        for (size_t k = from; k + 3 <= n; ++k) {
            if (annexB[k] == 0 && annexB[k + 1] == 0 && annexB[k + 2] == 1) {
                codeLen = 3;
                // A zero just before 00 00 01 belongs to a four-byte code, so the unit ahead must
                // end one byte earlier. For 00 00 00 01 at from, the match comes at k = from + 1
                // and from is returned with codeLen 4.
                if (k > from && annexB[k - 1] == 0) {
                    return (codeLen = 4, k - 1);
                }
                return k;
            }
        }
        codeLen = 0;
        return n;
    };
    size_t codeLen = 0;
    i = nextStart(0, codeLen);
    while (i < n) {
        const size_t begin = i + codeLen;
        size_t nextLen = 0;
        size_t end = nextStart(begin, nextLen);
        size_t last = end;
        // Trailing zeros belong to no unit.
        while (last > begin && annexB[last - 1] == 0 && end == n) {
            --last;
        }
        // Start codes with nothing between them yield no unit. PacketizeH264 reads nal[0] without
        // a size check and relies on this.
        if (last > begin) {
            nals.emplace_back(annexB.begin() + long(begin), annexB.begin() + long(last));
        }
        i = end;
        codeLen = nextLen;
    }
    return nals;
}

std::vector<Buf> PacketizeH264(const Buf &annexB, size_t maxPayload, bool aggregate)
{
    std::vector<Buf> out;
    // A fragment spends two bytes on its headers; with a limit of 2 the chunk below would be 0 and
    // the loop would never advance.
    if (maxPayload < 3) {
        return out;
    }
    const std::vector<Buf> nals = SplitAnnexB(annexB);
    size_t i = 0;
    while (i < nals.size()) {
        const Buf &nal = nals[i];
        const uint8_t type = nal[0] & 0x1f;
        if (aggregate && NonVcl(type)) {
            // A run of small non-picture units (SEI, parameter sets) that fits one STAP-A.
            size_t j = i;
            // One byte for the STAP-A header, then two size bytes per unit: units of 20 and 4
            // bytes need 1 + 22 + 6 = 29.
            size_t len = 1;
            uint8_t nri = 0;
            while (j < nals.size() && NonVcl(nals[j][0] & 0x1f) && len + 2 + nals[j].size() <= maxPayload) {
                len += 2 + nals[j].size();
                nri = std::max<uint8_t>(nri, nals[j][0] & 0x60);
                ++j;
            }
            // A lone unit gains nothing from aggregation and falls through to be sent as it is.
            if (j - i >= 2) {
                Buf p;
                p.push_back(uint8_t(nri | kStapA));
                for (size_t k = i; k < j; ++k) {
                    PutBe16(p, uint16_t(nals[k].size()));
                    p.insert(p.end(), nals[k].begin(), nals[k].end());
                }
                out.push_back(std::move(p));
                i = j;
                continue;
            }
        }
        if (nal.size() <= maxPayload) {
            out.push_back(nal);
        } else {
            // The unit's first byte is not sent itself: its top three bits go into the indicator
            // and its type into each fragment header, so copying starts at offset 1. A 3000-byte
            // unit with maxPayload 1200 gives fragments of 1198, 1198 and 603 bytes. A unit that
            // gets here always needs at least two, so the start and end bits never meet in one
            // header.
            const uint8_t indicator = uint8_t((nal[0] & 0xe0) | kFuA);
            const size_t chunk = maxPayload - 2;
            for (size_t at = 1; at < nal.size(); at += chunk) {
                const size_t take = std::min(chunk, nal.size() - at);
                Buf p;
                p.push_back(indicator);
                uint8_t header = type;
                if (at == 1) {
                    header |= 0x80;
                }
                if (at + take == nal.size()) {
                    header |= 0x40;
                }
                p.push_back(header);
                p.insert(p.end(), nal.begin() + long(at), nal.begin() + long(at + take));
                out.push_back(std::move(p));
            }
        }
        ++i;
    }
    return out;
}

// Datagrams a receiver should refuse: one byte, an all-ones multiplex id, a valid id with too
// little behind it, and two with well-formed RTP headers but 80 filler bytes never sealed under
// the keys. The last two use this index and the next, where 127 wraps to 0.
std::vector<Buf> HostileDatagrams(uint8_t index, uint8_t videoSlot)
{
    std::vector<Buf> out;
    out.push_back({0x28});
    out.push_back({0xff, 0xff, 0x80, 96, 0, 1});
    Buf garbage;
    PutBe16(garbage, MakeMuxId(false, videoSlot, index, false));
    garbage.insert(garbage.end(), {0x13, 0x37, 0x00});
    out.push_back(garbage);
    for (uint8_t idx : {index, uint8_t((index + 1) & 0x7f)}) {
        Buf forged;
        PutBe16(forged, MakeMuxId(false, videoSlot, idx, false));
        forged.insert(forged.end(), {0x80, 96, 0xfa, 0xce, 0, 0, 0, 0, 0x0b, 0xad, 0xf0, 0x0d});
        forged.resize(forged.size() + 80, 0x5a);
        out.push_back(forged);
    }
    return out;
}

// Audio numbering starts 20000 after video, modulo 65536: firstSeq 60000 gives 14464.
MediaSender::MediaSender(Options o) : o_(std::move(o)), videoSeq_(o_.firstSeq), audioSeq_(uint16_t(o_.firstSeq + 20000))
{
}

MediaSender::~MediaSender()
{
    Stop();
}

bool MediaSender::Start()
{
    to_.sin_family = AF_INET;
    to_.sin_port = htons(o_.port);
    if (inet_pton(AF_INET, o_.address.c_str(), &to_.sin_addr) != 1) {
        return false;
    }
    fd_ = OpenUdp(o_.localAddress, o_.localPort, 4 << 20, localPort_);
    return StartWorker(fd_, stop_, thread_, [this] { Run(); });
}

void MediaSender::Stop()
{
    StopWorker(stop_, thread_, fd_);
}

// The callback runs on the worker thread; setting it again replaces the earlier one.
void MediaSender::OnKeyFrameRequest(std::function<void()> cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onKey_ = std::move(cb);
}

TxCounters MediaSender::Counters()
{
    std::lock_guard<std::mutex> l(mu_);
    return c_;
}

bool MediaSender::SendRaw(const Buf &d)
{
    return fd_ >= 0 &&
           sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_) == ssize_t(d.size());
}

// Callers hold mu_, which guards the sequence numbers, counters and history changed here. The
// number is taken only after sealing succeeds, so a failed seal leaves no gap.
bool MediaSender::SendPacket(bool video, const Buf &payload, uint32_t ts, bool marker)
{
    const std::optional<Buf> sealed = AirSeal(o_.keys, payload.data(), payload.size());
    if (!sealed) {
        return false;
    }
    const uint16_t seq = video ? videoSeq_++ : audioSeq_++;
    Buf d;
    PutBe16(d, MakeMuxId(false, video ? o_.videoSlot : o_.audioSlot, o_.index, !video && o_.audioFlag));
    d.push_back(0x80);
    d.push_back(uint8_t((marker ? 0x80u : 0u) | ((video ? o_.videoPt : o_.audioPt) & 0x7fu)));
    PutBe16(d, seq);
    PutBe32(d, ts);
    PutBe32(d, video ? o_.videoSsrc : o_.audioSsrc);
    d.insert(d.end(), sealed->begin(), sealed->end());
    c_.bytes += d.size();
    if (!video) {
        ++c_.audioPackets;
        return SendRaw(d);
    }
    ++c_.videoPackets;
    if (o_.history > 0) {
        // historyOrder_ fills up, then serves as a ring whose oldest entry is at historyAt_. With
        // history 3 holding 10, 11, 12, packet 13 evicts 10 and takes its place.
        if (historyOrder_.size() < o_.history) {
            historyOrder_.push_back(seq);
        } else {
            history_.erase(historyOrder_[historyAt_]);
            historyOrder_[historyAt_] = seq;
            historyAt_ = (historyAt_ + 1) % o_.history;
        }
        history_[seq] = d;
    }
    ++videoSent_;
    // A withheld packet has already used its number and entered the history, so the receiver sees
    // a gap it can ask to have filled. It is counted as sent and reported as success. With
    // skipEvery 5, the 5th and 10th packets are held back, without using up dropNext_.
    if (o_.skipEvery != 0 && videoSent_ % o_.skipEvery == 0) {
        return true;
    }
    if (dropNext_ > 0) {
        --dropNext_;
        return true;
    }
    return SendRaw(d);
}

// Withholds the next n video packets, not pictures; a new call replaces what remained of the last.
void MediaSender::DropVideo(uint32_t n)
{
    std::lock_guard<std::mutex> l(mu_);
    dropNext_ = n;
}

bool MediaSender::SendVideo(const Buf &annexB, uint32_t ts90k)
{
    const std::vector<Buf> payloads = PacketizeH264(annexB, o_.maxPayload, o_.aggregate);
    if (payloads.empty()) {
        return false;
    }
    // Held for the whole picture, so its packets get consecutive numbers and no resend comes
    // between them.
    std::lock_guard<std::mutex> l(mu_);
    bool ok = true;
    for (size_t i = 0; i < payloads.size(); ++i) {
        // SendPacket stands left of && so that later packets still go out after one fails. The
        // marker goes on the picture's last packet.
        ok = SendPacket(true, payloads[i], ts90k, i + 1 == payloads.size()) && ok;
    }
    return ok;
}

bool MediaSender::SendAudio(const Buf &opus, uint32_t ts48k, bool marker)
{
    if (opus.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> l(mu_);
    return SendPacket(false, opus, ts48k, marker);
}

void MediaSender::Run()
{
    Buf buf(4096);
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop_ when nothing arrives.
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) {
            continue;
        }
        HandleRtcp(buf.data(), size_t(n));
    }
}

// Walks a compound RTCP packet. Whatever was gathered before a malformed part is kept, with bad
// set.
Feedback ParseFeedback(const uint8_t *p, size_t n)
{
    Feedback f;
    size_t at = 0;
    if (n < 8) {
        f.bad = true;
        return f;
    }
    while (at + 4 <= n) {
        const uint8_t *h = p + at;
        // The length field counts 32-bit words less one, so 3 means 16 bytes. The result is at
        // least 4, so the walk always advances.
        const size_t len = 4 * (size_t(Be16(h + 2)) + 1);
        if ((h[0] >> 6) != 2 || at + len > n) {
            f.bad = true;
            break;
        }
        const uint8_t fmt = h[0] & 0x1f;
        // 205 with format 1 is a generic NACK; 206 with format 1 or 4 is PLI or FIR, both asking
        // for a key frame; 201 is a receiver report.
        if (h[1] == 205 && fmt == 1) {
            // At most as many numbers as a NACK of this length can hold (17 per FCI entry).
            const std::vector<uint16_t> s = NackedSeqs(h, len);
            f.nacked.insert(f.nacked.end(), s.begin(), s.end());
        } else if (h[1] == 206 && (fmt == 1 || fmt == 4)) {
            ++f.keyRequests;
        } else if (h[1] == 201) {
            ++f.reports;
        }
        at += len;
    }
    return f;
}

void MediaSender::HandleRtcp(const uint8_t *p, size_t n)
{
    std::function<void()> key;
    {
        std::lock_guard<std::mutex> l(mu_);
        const std::optional<MuxId> mux = ParseMuxId(p, n);
        if (!mux || !mux->rtcp || mux->index != o_.index ||
            (mux->slot != o_.videoSlot && mux->slot != o_.audioSlot) || n < 2 + 8) {
            ++c_.badRtcp;
            return;
        }
        ++c_.rtcpIn;
        const Feedback f = ParseFeedback(p + 2, n - 2);
        c_.badRtcp += f.bad ? 1 : 0;
        c_.keyRequests += uint64_t(f.keyRequests);
        c_.reports += uint64_t(f.reports);
        // Each number is sent again once per request, however often the request names it.
        const std::set<uint16_t> asked(f.nacked.begin(), f.nacked.end());
        c_.nacked += f.nacked.size();
        for (uint16_t s : asked) {
            auto it = history_.find(s);
            // With answerNacks off, every number asked for is counted here, even one still held.
            if (it == history_.end() || !o_.answerNacks) {
                ++c_.notInHistory;
                continue;
            }
            // The stored datagram goes out unchanged, with its old number and sealing, and
            // bypasses SendPacket's withholding.
            if (SendRaw(it->second)) {
                ++c_.resent;
            }
        }
        const int keys = f.keyRequests;
        if (keys > 0) {
            key = onKey_;
        }
    }
    // Called after mu_ is released, because a callback that sends a key frame through SendVideo
    // takes the same non-recursive mutex. It runs once per datagram, however many requests that
    // held.
    if (key) {
        key();
    }
}

}  // namespace roompeer
