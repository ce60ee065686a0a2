// Shared fixture of the local-log tests: every test logs into its own temporary directory.
#ifndef OS_LOG_TEST_UTIL_H
#define OS_LOG_TEST_UTIL_H

#include "os_local_logger.h"
#include "vyra_os_log.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace logtest {

using vyra::test::TempDir;

using vyra::test::Mode;
using vyra::test::ReadFile;

inline bool Exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The names in dir but hidden ones (starting with '.'), in the order the directory gives.
inline std::vector<std::string> ListDir(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

// Lines of a log file, each with its newline (a line cut at the length limit has none and
// runs into the next).
inline std::vector<std::string> SplitLines(const std::string &content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        size_t end = nl == std::string::npos ? content.size() : nl + 1;
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The text after the prefix "... [pid:%d/tid:%d] ", or empty when the line has no prefix.
inline std::string TextOf(const std::string &line)
{
    size_t tid = line.find("/tid:");
    size_t end = tid == std::string::npos ? std::string::npos : line.find("] ", tid);
    return end == std::string::npos ? std::string() : line.substr(end + 2);
}

// The value of "[g_logCount:%llu]", or 0 when the line has none.
inline unsigned long long CountOf(const std::string &line)
{
    size_t at = line.find("[g_logCount:");
    return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + 12, nullptr, 10);
}

// One parsed line: "YYYY/MM/DD-hh:mm:ss.<usec> [g_logCount:N] [level][module][pid:P/tid:T] text".
struct ParsedLine {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long micros = 0;
    unsigned long long count = 0;
    std::string level, module;
    long pid = 0, tid = 0;
    std::string text;
};

inline bool ParseLine(const std::string &line, ParsedLine *out)
{
    size_t pos = 0;
    auto digits = [&](size_t min, size_t max, long long *value) {
        size_t start = pos;
        while (pos < line.size() && pos - start < max && line[pos] >= '0' && line[pos] <= '9') {
            ++pos;
        }
        if (pos - start < min) {
            return false;
        }
        *value = std::stoll(line.substr(start, pos - start));
        return true;
    };
    auto literal = [&](const char *text) {
        size_t n = std::char_traits<char>::length(text);
        if (line.compare(pos, n, text) != 0) {
            return false;
        }
        pos += n;
        return true;
    };
    auto until = [&](char end, std::string *value) {
        size_t at = line.find(end, pos);
        if (at == std::string::npos) {
            return false;
        }
        *value = line.substr(pos, at - pos);
        pos = at + 1;
        return true;
    };
    long long v[10] = {};
    bool ok = digits(4, 4, &v[0]) && literal("/") && digits(2, 2, &v[1]) && literal("/") &&
              digits(2, 2, &v[2]) && literal("-") && digits(2, 2, &v[3]) && literal(":") &&
              digits(2, 2, &v[4]) && literal(":") && digits(2, 2, &v[5]) && literal(".") &&
              digits(3, 6, &v[6]) && literal(" [g_logCount:") &&
              digits(1, 20, &v[7]) && literal("] [") && until(']', &out->level) && literal("[") &&
              until(']', &out->module) && literal("[pid:") && digits(1, 10, &v[8]) &&
              literal("/tid:") && digits(1, 10, &v[9]) && literal("] ");
    if (!ok) {
        return false;
    }
    out->year = static_cast<int>(v[0]);
    out->month = static_cast<int>(v[1]);
    out->day = static_cast<int>(v[2]);
    out->hour = static_cast<int>(v[3]);
    out->minute = static_cast<int>(v[4]);
    out->second = static_cast<int>(v[5]);
    out->micros = static_cast<long>(v[6]);
    out->count = static_cast<unsigned long long>(v[7]);
    out->pid = static_cast<long>(v[8]);
    out->tid = static_cast<long>(v[9]);
    out->text = line.substr(pos);
    return true;
}

// Lines of a file that carry the given text.
inline std::vector<std::string> LinesWith(const std::string &file, const std::string &text)
{
    std::vector<std::string> found;
    for (const std::string &line : SplitLines(ReadFile(file))) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// Puts the process-wide logger into a known state: recording on, writing to
// <temp>/os_log.txt, the given minimum level, real limits.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        logger_ = OsLocalLogger::GetInstance();
        ASSERT_NE(logger_, nullptr);
        OsLogRecordSwitch(0); // closes any file a previous test left open
        logger_->SetRotateLimitForTest(0);
        logger_->SetPendingLimitForTest(0);
        logger_->HoldWriterForTest(false);
        ASSERT_EQ(OsSetLogPath(dir_.path().c_str(), static_cast<uint32_t>(dir_.path().size())), 0);
        OsLogRecordSwitch(1);
        ASSERT_EQ(OsSetLogLevel(OS_LOG_DEFAULT_LEVEL), 0);
    }
    void TearDown() override
    {
        logger_->HoldWriterForTest(false);
        EXPECT_TRUE(logger_->WaitIdleForTest(20000));
        OsLogRecordSwitch(0);
        OsLogRecordSwitch(1);
        logger_->SetRotateLimitForTest(0);
        logger_->SetPendingLimitForTest(0);
        OsSetLogLevel(OS_LOG_DEFAULT_LEVEL);
    }
    void Drain() { ASSERT_TRUE(logger_->WaitIdleForTest(20000)); }
    std::string LogFile() const { return dir_.path() + "/os_log.txt"; }
    const std::string &Dir() const { return dir_.path(); }

    TempDir dir_;
    OsLocalLogger *logger_ = nullptr;
};

} // namespace logtest

#endif // OS_LOG_TEST_UTIL_H
