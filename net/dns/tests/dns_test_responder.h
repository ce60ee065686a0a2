// A tiny DNS responder of the tests' own on 127.0.53.N:53, answering with whatever bytes the
// test's handler builds (or nothing), and helpers to write replies and resolver files.
#ifndef VYRA_DNS_TEST_RESPONDER_H
#define VYRA_DNS_TEST_RESPONDER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct TestRecord {
    std::string owner; // empty: the question's name (compressed pointer to it)
    uint16_t type;
    uint32_t ttl;
    Bytes rdata;
};

Bytes EncodeName(const std::string &name);
Bytes A(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// A reply to query: same id and question, QR set, the given rcode and extra flags, answers.
Bytes BuildReply(const Bytes &query, uint16_t rcode, const std::vector<TestRecord> &answers, uint16_t flags = 0);
// The same with an additional section.
Bytes BuildReplyWithExtra(const Bytes &query, uint16_t rcode, const std::vector<TestRecord> &answers,
                          const std::vector<TestRecord> &additional, uint16_t flags = 0);
// SRV record data (an empty target is the root name) and AAAA record data from text.
Bytes Srv(uint16_t priority, uint16_t weight, uint16_t port, const std::string &target);
Bytes Aaaa(const std::string &text);
std::string QuestionName(const Bytes &query);
uint16_t QuestionType(const Bytes &query);

class DnsTestResponder {
public:
    using Handler = std::function<Bytes(const Bytes &query)>;
    // Several datagrams to one query, sent back to back in order (empty ones are skipped).
    using BurstHandler = std::function<std::vector<Bytes>(const Bytes &query)>;
    DnsTestResponder(const std::string &ip, Handler handler);
    DnsTestResponder(const std::string &ip, BurstHandler handler);
    ~DnsTestResponder();
    int Queries() const { return queries_.load(); }
    Bytes LastQuery();

private:
    void Run();
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    BurstHandler handler_;
    std::atomic<int> queries_{0};
    std::mutex mu_;
    Bytes last_;
    std::thread thread_;
};

// A resolver file in a fresh temporary directory, removed with the object.
class TempResolverFile {
public:
    explicit TempResolverFile(const std::string &content);
    ~TempResolverFile();
    const std::string &Path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

#endif
