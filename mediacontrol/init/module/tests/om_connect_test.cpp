// The O&M connections of the initialiser plug-in, without the services behind them.
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "media_init_module.h"
#include "media_init_module_internal.h"
#include "media_logger.h"

namespace {
std::mutex g_lock;
// Guarded by g_lock and not cleared between tests, so HasLine also finds lines from earlier tests
// in the same process.
std::vector<std::string> g_lines;

void Sink(MediaLogger::Level level, const char *function, const char *file, int, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.push_back(std::to_string(level) + "|" + function + "|" + file + "|" + text);
}

bool HasLine(const std::string &part)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto &line : g_lines) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}
} // namespace

TEST(OmConnect, LogFileDescriptionIsTheServicesOwn)
{
    CreateLogConfig description = MediaLogFileDescription();
    const auto *bytes = reinterpret_cast<const uint8_t *>(&description);
    uint32_t words[3];
    // Copies the bytes out to check the layout itself: three 32-bit words fill offsets 0 to 11,
    // and the name takes the 32 bytes from 12 to 43.
    std::memcpy(words, bytes, sizeof(words));
    EXPECT_EQ(words[0], 512u);
    EXPECT_EQ(words[1], 6u);
    EXPECT_EQ(words[2], 3145728u);
    char name[32];
    std::memcpy(name, bytes + 12, sizeof(name));
    EXPECT_STREQ(name, "MediaControl.log");
    // sizeof counts the terminator, so the name covers 16 + 1 bytes and the loop checks offsets 29
    // to 43 for zero padding.
    for (size_t i = 12 + sizeof("MediaControl.log"); i < 44; ++i) {
        EXPECT_EQ(bytes[i], 0u) << i;
    }
}

TEST(OmConnect, WithoutTheLogServiceTheLoggerKeepsItsSinkAndTheModuleIdStaysZero)
{
    MediaLogger::LogInit(Sink);
    MediaOmLogServerInit("MC");
    // A null name must be survived too, and must leave the sink in place.
    MediaOmLogServerInit(nullptr);
    MediaLogger::LogPrint(MediaLogger::INFO, "X", "InitModule", 1, "still here");
    EXPECT_TRUE(HasLine("3|X|InitModule|still here"));
    EXPECT_EQ(MediaLogModuleId(), 0u);
}

TEST(OmConnect, ConfigurationWithoutItsServiceIsLoggedAsFailure)
{
    MediaLogger::LogInit(Sink);
    MediaOmConfigServerInit();
    // The expected text stops at the colon, so the test doesn't depend on what follows it.
    EXPECT_TRUE(HasLine("1|MediaOmConfigServerInit|InitModule|Media config init failed:"));
    EXPECT_FALSE(HasLine("Media config init succeed!"));
    // The capability file is read whatever the services do.
    MediaLoadCapability();
}
