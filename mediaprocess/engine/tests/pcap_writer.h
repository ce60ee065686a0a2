// A capture file of IPv4/UDP datagrams from 127.0.0.1:50000, one datagram per record, for the
// decoders that read captures (tshark, GStreamer's pcapparse).
#ifndef PCAP_WRITER_H
#define PCAP_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mptest {

// Builds a little-endian pcap file in memory and writes it out in one go. The constructor puts
// down the 24-byte file header, each Add appends a 16-byte record header and a complete IPv4/UDP
// datagram, and Write copies the collected bytes to disk unchanged, so it also works after no Add
// at all.
class PcapWriter {
public:
    static constexpr uint32_t kRawIpv4 = 228; // tshark
    static constexpr uint32_t kRawIp = 101;   // pcapparse knows only this raw form

    explicit PcapWriter(uint32_t linkType = kRawIpv4)
    {
        Le32(0xA1B2C3D4u);
        Le16(2);
        Le16(4);
        Le32(0);
        Le32(0);
        Le32(65535);
        Le32(linkType);
    }
    void Add(uint16_t port, const uint8_t *data, size_t len)
    {
        std::vector<uint8_t> ip;
        // The IP and UDP length fields are 16 bits wide, so len may be at most 65535 - 28 = 65507.
        const size_t total = 20 + 8 + len;
        ip.insert(ip.end(), {0x45, 0});
        Be16(ip, static_cast<uint32_t>(total));
        ip.insert(ip.end(), {0, 0, 0x40, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1});
        uint32_t sum = 0;
        // Bytes 10 and 11 must still be zero here. With len 12, total is 40, the words add up to
        // 0x1C33B, the fold gives 0xC33C and its complement 0x3CC3 is stored.
        for (size_t i = 0; i < 20; i += 2) {
            sum += static_cast<uint32_t>((ip[i] << 8) | ip[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        sum = ~sum & 0xFFFF;
        ip[10] = static_cast<uint8_t>(sum >> 8);
        ip[11] = static_cast<uint8_t>(sum);
        Be16(ip, 50000);
        Be16(ip, port);
        Be16(ip, static_cast<uint32_t>(8 + len));
        // Over IPv4 a zero here means that no UDP checksum was computed.
        Be16(ip, 0);
        ip.insert(ip.end(), data, data + len);
        // Records lie one second apart, the first at 1001.
        Le32(++seconds_);
        Le32(0);
        Le32(static_cast<uint32_t>(ip.size()));
        Le32(static_cast<uint32_t>(ip.size()));
        file_.insert(file_.end(), ip.begin(), ip.end());
    }
    bool Write(const std::string &path) const
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return false;
        }
        const bool ok = std::fwrite(file_.data(), 1, file_.size(), f) == file_.size();
        // fclose stands first so that a short write still closes the file.
        return std::fclose(f) == 0 && ok;
    }

private:
    static void Be16(std::vector<uint8_t> &b, uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    void Le16(uint32_t v)
    {
        file_.push_back(static_cast<uint8_t>(v));
        file_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Le32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            file_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<uint8_t> file_;
    uint32_t seconds_ = 1000;
};

} // namespace mptest

#endif
