#include "dns_test_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "vyra_test_temp_dir.h"

Bytes EncodeName(const std::string &name)
{
    Bytes out;
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos) {
            dot = name.size();
        }
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), name.begin() + start, name.begin() + dot);
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

Bytes A(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return Bytes{a, b, c, d}; }

static size_t QuestionEnd(const Bytes &q)
{
    size_t p = 12;
    while (p < q.size() && q[p] != 0) {
        p += 1u + q[p];
    }
    return p + 5;
}

std::string QuestionName(const Bytes &q)
{
    std::string name;
    size_t p = 12;
    while (p < q.size() && q[p] != 0) {
        if (!name.empty()) {
            name += '.';
        }
        name.append(q.begin() + p + 1, q.begin() + p + 1 + q[p]);
        p += 1u + q[p];
    }
    return name;
}

uint16_t QuestionType(const Bytes &q)
{
    size_t p = QuestionEnd(q) - 4;
    return static_cast<uint16_t>((q[p] << 8) | q[p + 1]);
}

static void AppendRecord(Bytes &r, const TestRecord &a)
{
    if (a.owner.empty()) {
        r.push_back(0xC0);
        r.push_back(12);
    } else {
        Bytes n = EncodeName(a.owner);
        r.insert(r.end(), n.begin(), n.end());
    }
    const uint8_t fixed[10] = {static_cast<uint8_t>(a.type >> 8), static_cast<uint8_t>(a.type), 0, 1,
                               static_cast<uint8_t>(a.ttl >> 24), static_cast<uint8_t>(a.ttl >> 16),
                               static_cast<uint8_t>(a.ttl >> 8), static_cast<uint8_t>(a.ttl),
                               static_cast<uint8_t>(a.rdata.size() >> 8), static_cast<uint8_t>(a.rdata.size())};
    r.insert(r.end(), fixed, fixed + 10);
    r.insert(r.end(), a.rdata.begin(), a.rdata.end());
}

Bytes BuildReply(const Bytes &query, uint16_t rcode, const std::vector<TestRecord> &answers, uint16_t flags)
{
    return BuildReplyWithExtra(query, rcode, answers, {}, flags);
}

Bytes BuildReplyWithExtra(const Bytes &query, uint16_t rcode, const std::vector<TestRecord> &answers,
                          const std::vector<TestRecord> &additional, uint16_t flags)
{
    Bytes r(query.begin(), query.begin() + QuestionEnd(query));
    uint16_t f = static_cast<uint16_t>(0x8180 | flags | rcode);
    r[2] = static_cast<uint8_t>(f >> 8);
    r[3] = static_cast<uint8_t>(f);
    r[6] = static_cast<uint8_t>(answers.size() >> 8);
    r[7] = static_cast<uint8_t>(answers.size());
    r[10] = static_cast<uint8_t>(additional.size() >> 8);
    r[11] = static_cast<uint8_t>(additional.size());
    for (const TestRecord &a : answers) {
        AppendRecord(r, a);
    }
    for (const TestRecord &a : additional) {
        AppendRecord(r, a);
    }
    return r;
}

Bytes Srv(uint16_t priority, uint16_t weight, uint16_t port, const std::string &target)
{
    Bytes r{static_cast<uint8_t>(priority >> 8), static_cast<uint8_t>(priority), static_cast<uint8_t>(weight >> 8),
            static_cast<uint8_t>(weight), static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    Bytes n = target.empty() ? Bytes{0} : EncodeName(target);
    r.insert(r.end(), n.begin(), n.end());
    return r;
}

Bytes Aaaa(const std::string &text)
{
    Bytes r(16);
    inet_pton(AF_INET6, text.c_str(), r.data());
    return r;
}

DnsTestResponder::DnsTestResponder(const std::string &ip, Handler handler)
    : DnsTestResponder(ip, BurstHandler([handler](const Bytes &q) { return std::vector<Bytes>{handler(q)}; }))
{
}

DnsTestResponder::DnsTestResponder(const std::string &ip, BurstHandler handler)
    : handler_(std::move(handler))
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(53);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || pipe(stop_) != 0) {
        perror("DnsTestResponder bind");
        abort();
    }
    thread_ = std::thread([this] { Run(); });
}

DnsTestResponder::~DnsTestResponder()
{
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
}

Bytes DnsTestResponder::LastQuery()
{
    std::lock_guard<std::mutex> lock(mu_);
    return last_;
}

void DnsTestResponder::Run()
{
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            continue;
        }
        if (p[1].revents != 0) {
            return;
        }
        uint8_t buf[4096];
        sockaddr_storage from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fl);
        if (n < 12) {
            continue;
        }
        Bytes q(buf, buf + n);
        {
            std::lock_guard<std::mutex> lock(mu_);
            last_ = q;
        }
        queries_++;
        for (const Bytes &reply : handler_(q)) {
            if (!reply.empty()) {
                sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), fl);
            }
        }
    }
}

TempResolverFile::TempResolverFile(const std::string &content)
{
    dir_ = vyra::test::MakeTempDir("vyra_dns_test");
    if (dir_.empty()) {
        abort();
    }
    path_ = dir_ + "/resolv.conf";
    std::ofstream(path_) << content;
}

TempResolverFile::~TempResolverFile()
{
    vyra::test::RemoveTree(dir_);
}
