// RTP packets as tshark reads them: written as UDP datagrams between two loopback ports into a
// pcap file, and tshark's fields of each packet read back as text lines.
#ifndef VYRA_TEST_RTP_PCAP_H
#define VYRA_TEST_RTP_PCAP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace rtp_pcap {

// The packets as UDP datagrams from 127.0.0.1:40000 to port 40002 in a pcap file.
inline void WritePcap(const std::string &path, const std::vector<std::vector<uint8_t>> &pkts)
{
    std::ofstream f(path, std::ios::binary);
    const uint32_t gh[6] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535, 1};
    f.write(reinterpret_cast<const char *>(gh), 24);
    for (size_t i = 0; i < pkts.size(); ++i) {
        std::vector<uint8_t> frame(14 + 20 + 8, 0);
        frame[12] = 0x08;
        uint8_t *ip = &frame[14];
        const size_t total = 20 + 8 + pkts[i].size();
        ip[0] = 0x45;
        ip[2] = static_cast<uint8_t>(total >> 8);
        ip[3] = static_cast<uint8_t>(total);
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = 127, ip[15] = 1, ip[16] = 127, ip[19] = 1;
        uint8_t *udp = &frame[34];
        udp[0] = 0x9c, udp[1] = 0x40, udp[2] = 0x9c, udp[3] = 0x42;
        udp[4] = static_cast<uint8_t>((8 + pkts[i].size()) >> 8);
        udp[5] = static_cast<uint8_t>(8 + pkts[i].size());
        frame.insert(frame.end(), pkts[i].begin(), pkts[i].end());
        const uint32_t rh[4] = {static_cast<uint32_t>(i), 0, static_cast<uint32_t>(frame.size()),
                                static_cast<uint32_t>(frame.size())};
        f.write(reinterpret_cast<const char *>(rh), 16);
        f.write(reinterpret_cast<const char *>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
}

// tshark's fields of every packet of the pcap read as RTP on port 40002, one line each.
inline std::vector<std::string> Tshark(const std::string &pcap, const std::string &out, const std::string &fields)
{
    const std::string cmd = "tshark -r " + pcap + " -d udp.port==40002,rtp -T fields " + fields + " > " + out +
                            " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace rtp_pcap

#endif
