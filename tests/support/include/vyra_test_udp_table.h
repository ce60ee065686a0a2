// The kernel's table of this network namespace's IPv4 UDP sockets (/proc/net/udp): which ports
// are bound, on which address, by which socket. Read from the table rather than by binding a
// probe: a probe holding a port for an instant makes a server that binds in that instant fail.
#ifndef VYRA_TEST_UDP_TABLE_H
#define VYRA_TEST_UDP_TABLE_H

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vyra::test {

struct UdpTableEntry {
    uint32_t address;   // the local address as the kernel's 32-bit word (network order)
    uint16_t port;      // the local port
    std::string inode;  // the socket's inode, as /proc/<pid>/fd links name it ("socket:[inode]")
    uint64_t drops = 0; // datagrams the kernel dropped for it (its receive buffer was full)
};

// The table's sockets, in its order; empty when it cannot be read.
inline std::vector<UdpTableEntry> UdpTable()
{
    std::vector<UdpTableEntry> out;
    FILE *table = std::fopen("/proc/net/udp", "re");
    if (table == nullptr) {
        return out;
    }
    char line[512];
    (void)std::fgets(line, sizeof line, table);  // the column names
    while (std::fgets(line, sizeof line, table) != nullptr) {
        unsigned address = 0;
        unsigned port = 0;
        char inode[32] = {};
        unsigned long long drops = 0;
        // slot: local remote state tx:rx timer:when retransmits uid timeout inode ref pointer drops
        const int n = std::sscanf(line, " %*u: %8x:%4x %*s %*s %*s %*s %*s %*s %*s %31s %*s %*s %llu", &address,
                                  &port, inode, &drops);
        if (n >= 3) {
            out.push_back({static_cast<uint32_t>(address), static_cast<uint16_t>(port), inode,
                           static_cast<uint64_t>(n == 4 ? drops : 0u)});
        }
    }
    std::fclose(table);
    return out;
}

// Whether a socket is bound to the port: on the IPv4 address ipv4 (dotted), or on any address
// when ipv4 is null.
inline bool UdpBound(uint16_t port, const char *ipv4 = nullptr)
{
    in_addr want{};
    if (ipv4 != nullptr && inet_pton(AF_INET, ipv4, &want) != 1) {
        return false;
    }
    for (const UdpTableEntry &e : UdpTable()) {
        if (e.port == port && (ipv4 == nullptr || e.address == want.s_addr)) {
            return true;
        }
    }
    return false;
}

// The datagrams the kernel dropped for the sockets bound to the port, on any address, because
// their receive buffers were full: a receiver that did not read in time.
inline uint64_t UdpDrops(uint16_t port)
{
    uint64_t drops = 0;
    for (const UdpTableEntry &e : UdpTable()) {
        drops += e.port == port ? e.drops : 0u;
    }
    return drops;
}

// The inodes of the sockets bound to the port, on any address.
inline std::vector<std::string> UdpInodes(uint16_t port)
{
    std::vector<std::string> out;
    for (const UdpTableEntry &e : UdpTable()) {
        if (e.port == port) {
            out.push_back(e.inode);
        }
    }
    return out;
}

}  // namespace vyra::test

#endif
