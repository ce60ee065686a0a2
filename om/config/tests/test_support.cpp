/*
 * Collects the service's log lines in one process-wide list and prepares the directories a test
 * works in. The sink appends under a lock, and the search helpers work on a copy taken under that
 * lock. The fixtures build on each other: the base makes a temporary directory, empties the list
 * and installs the sink, and the derived one adds configuration and storage directories and sets
 * them as the service's paths.
 */
#include "test_support.h"

#include "config_log.h"
#include "vyra_om_cust_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {
// Never destroyed: service threads still log while the process exits.
std::mutex &g_logLock = *new std::mutex;
std::vector<CapturedLine> &g_lines = *new std::vector<CapturedLine>;

void Capture(int kind, uint8_t level, uint16_t logType, const char *source, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    // Null texts become empty strings, since a std::string must not be built from null.
    g_lines.push_back({kind, level, logType, source != nullptr ? source : "", text != nullptr ? text : ""});
}
} // namespace

void CaptureForTests(int kind, uint8_t level, uint16_t logType, const char *source, const char *text)
{
    Capture(kind, level, logType, source, text);
}

// Returns a copy, so callers can walk it while other threads go on logging.
std::vector<CapturedLine> LoggedLines()
{
    std::lock_guard<std::mutex> lock(g_logLock);
    return g_lines;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_lines.clear();
}

bool Logged(const std::string &text)
{
    for (const auto &l : LoggedLines()) {
        if (l.text == text) {
            return true;
        }
    }
    return false;
}

size_t LoggedContaining(const std::string &fragment)
{
    size_t n = 0;
    for (const auto &l : LoggedLines()) {
        if (l.text.find(fragment) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void TempDirTest::SetUp()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "cfgsrv_test_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    ClearLog();
    ConfigLogSeamSetSink(Capture);
}

void TempDirTest::TearDown()
{
    // The sink is removed first; the error code then keeps a failed deletion from throwing.
    ConfigLogSeamSetSink(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void ServiceDirsTest::SetUp()
{
    TempDirTest::SetUp();
    cfg_ = Path("cfg");
    store_ = Path("store");
    std::filesystem::create_directories(cfg_);
    std::filesystem::create_directories(store_);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg_.c_str(), static_cast<uint32_t>(cfg_.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store_.c_str(), static_cast<uint32_t>(store_.size())), 0u);
}
