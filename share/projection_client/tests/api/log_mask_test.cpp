// The library's log: masking of addresses and codes, the module log function, the log set-up
// and the application's log settings.
#include <cstring>
#include <string>

#include "projection_env.h"

namespace projtest {
namespace {

// The expected class is 0 for four dotted decimal parts, 1 for eight colon-separated groups and 2
// for everything else. The expected text is the whole masked string, so a star too many fails as
// well as a star too few.
struct MaskCase {
    const char *in;
    uint32_t cls;
    const char *out;
};

TEST(AddressMasking, EachClassHidesItsOwnParts)
{
    const MaskCase cases[] = {
        {"192.168.1.10", 0u, "***.168.1.**"},
        {"10.0.0.1", 0u, "**.0.0.*"},
        {"0.0.0.0", 0u, "*.0.0.*"},
        {"255.255.255.255", 0u, "***.255.255.***"},
        {"01.2.3.4", 2u, "****.3.4"},
        {"256.1.1.1", 2u, "****1.1.1"},
        {"1.2.3", 2u, "**2.3"},
        {"1.2.3.4.5", 2u, "****3.4.5"},
        {"1.2.3.", 2u, "***.3."},
        {"1.2.a.4", 2u, "***.a.4"},
        {"fe80:1:2:3:4:5:6:7", 1u, "fe80:1:2:*:*:*:*:*"},
        {"2001:DB8:ABCD:12:0:0:0:1", 1u, "2001:DB8:ABCD:**:*:*:*:*"},
        {"fe80::1", 2u, "***0::1"},
        {"1:2:3:4:5:6:7:8:9", 2u, "********5:6:7:8:9"},
        {"12345:1:2:3:4:5:6:7", 2u, "*********:3:4:5:6:7"},
        {"host", 2u, "**st"},
        {"a", 2u, "*"},
        {"", 2u, ""},
    };
    for (const MaskCase &c : cases) {
        EXPECT_EQ(ProjectionClientClassifyAddress(c.in), c.cls) << c.in;
        char out[64];
        // The filler leaves no zero byte in the buffer, so the text compares equal only if the
        // function wrote its own terminator. The empty input depends on this most: an untouched
        // buffer would start with 'x'.
        std::memset(out, 'x', sizeof(out));
        ASSERT_EQ(ProjectionClientMaskAddressForLog(c.in, static_cast<uint32_t>(std::strlen(c.in)), out, sizeof(out)), 0u)
            << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

// The input may have at most 39 characters, the length of eight groups of four digits with seven
// colons.
TEST(AddressMasking, RefusesWhatItCannotMaskSafely)
{
    char out[64];
    const std::string forty(40, 'a');
    const std::string thirtyNine(39, 'a');
    EXPECT_EQ(ProjectionClientMaskAddressForLog(forty.c_str(), 40u, out, sizeof(out)), 1u);
    EXPECT_EQ(ProjectionClientMaskAddressForLog(thirtyNine.c_str(), 39u, out, sizeof(out)), 0u);
    EXPECT_EQ(ProjectionClientMaskAddressForLog("10.0.0.1", 7u, out, sizeof(out)), 1u);
    // The output needs room for the text and its terminator: 8 characters are refused with 8 bytes
    // and fit in 9.
    EXPECT_EQ(ProjectionClientMaskAddressForLog("10.0.0.1", 8u, out, 8u), 1u);
    EXPECT_EQ(ProjectionClientMaskAddressForLog("10.0.0.1", 8u, out, 9u), 0u);
    // A null input is refused even with length 0, while the empty string of the same length is
    // accepted in the table above.
    EXPECT_EQ(ProjectionClientMaskAddressForLog(nullptr, 0u, out, sizeof(out)), 1u);
    EXPECT_EQ(ProjectionClientMaskAddressForLog("1", 1u, nullptr, 8u), 1u);
}

// One star replaces each of the first four characters and the rest stays readable, so a code of
// four or fewer is hidden whole. Nine characters are refused even with 16 bytes of room. Eight
// need 9 bytes, so the same code fails with size 8 and passes with size 9.
TEST(CodeMasking, HidesTheFirstFourCharacters)
{
    const struct {
        const char *in;
        uint32_t size;
        uint32_t ret;
        const char *out;
    } cases[] = {
        {"12345678", 16u, 0u, "****5678"}, {"ABCDE", 16u, 0u, "****E"}, {"1234", 16u, 0u, "****"},
        {"12", 16u, 0u, "**"},             {"", 16u, 0u, ""},           {"123456789", 16u, 1u, nullptr},
        {"12345678", 8u, 1u, nullptr},     {"12345678", 9u, 0u, "****5678"},
    };
    for (const auto &c : cases) {
        char out[16];
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(ProjectionClientMaskCodeForLog(c.in, static_cast<uint32_t>(std::strlen(c.in)), out, c.size), c.ret)
            << c.in;
        // Refused cases carry no expected text: only the result is checked, not what the buffer
        // holds afterwards.
        if (c.out != nullptr) {
            EXPECT_STREQ(out, c.out) << c.in;
        }
    }
    char out[16];
    EXPECT_EQ(ProjectionClientMaskCodeForLog("1234", 3u, out, sizeof(out)), 1u);
    EXPECT_EQ(ProjectionClientMaskCodeForLog(nullptr, 0u, out, sizeof(out)), 1u);
}

TEST(ModuleLog, LinesAreCutLevelsFilteredAndFilesShortened)
{
    // The test counts lines exactly and picks them by index, so lines recorded earlier must go
    // first.
    ClearLines();
    const std::string longText(1500, 'q');
    ProjectionClientLogPrint(PROJECTION_LOG_INFO, "/a/b/src/long_line.cpp", 12u, "%s", longText.c_str());
    // Level 5 is filtered out. That makes three lines of four prints, and index 1 is the print
    // with backslashes.
    ProjectionClientLogPrint(5u, "x.cpp", 1u, "%s", "level five");
    ProjectionClientLogPrint(PROJECTION_LOG_DEBUG, "dir\\win\\file.cpp", 3u, "%s", "backslashes");
    ProjectionClientLogPrint(PROJECTION_LOG_ERROR, "plain.cpp", 4u, "%d-%s", 7, "x");
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, std::string(1023, 'q'));
    EXPECT_EQ(lines[0].file, "long_line.cpp");
    EXPECT_EQ(lines[0].level, PROJECTION_LOG_INFO);
    // Only '/' ends a folder name, so a path with backslashes is logged whole.
    EXPECT_EQ(lines[1].file, "dir\\win\\file.cpp");
    EXPECT_EQ(lines[2].text, "7-x");
    EXPECT_EQ(lines[2].file, "plain.cpp");
}

struct LogParamCase {
    uint32_t level;
    uint32_t enable;
    std::string path;
    uint32_t ret;
    uint32_t fileNum;   // the entry afterwards
    uint32_t fileSize;
};

TEST(LogSettings, ApplicationSettingsShapeTheNextLog)
{
    // The level is checked before the enable flag: level 7 is refused with 18 although logging is
    // off. An accepted call with enable 0 leaves the default entry of 6 files of 3 MiB. With
    // enable 1 the entry becomes 9 files, of 5 MiB each at level 4 and of 1 MiB at the lower
    // levels.
    const LogParamCase cases[] = {
        {5u, 1u, "/var/log", 18u, 6u, 3145728u},
        {7u, 0u, "/var/log", 18u, 6u, 3145728u},
        {3u, 0u, "/var/log", 0u, 6u, 3145728u},
        {4u, 1u, "/var/log", 0u, 9u, 5242880u},
        {3u, 1u, "/var/log", 0u, 9u, 1048576u},
        {0u, 1u, "/var/log", 0u, 9u, 1048576u},
        // The sizes are stored even when the path is refused.
        {2u, 1u, "", 0u, 9u, 1048576u},
        {2u, 1u, std::string(225, 'p'), 0u, 9u, 1048576u},
        {2u, 1u, std::string(226, 'p'), 0u, 9u, 1048576u},
    };
    for (const LogParamCase &c : cases) {
        // The entry outlives a call, so without the reset a row that expects the defaults would
        // read the sizes stored by the row before it.
        ProjectionClientLogSeamResetEntry();
        LogInfo info;
        std::memset(&info, 0, sizeof(info));
        // The copy brings no terminator; the path ends at the zeros set just above.
        std::memcpy(info.logPath, c.path.data(), c.path.size());
        info.level = c.level;
        info.enable = c.enable;
        EXPECT_EQ(CorvalinkSetLog(&info), c.ret) << c.level << "/" << c.enable << "/" << c.path.size();
        uint32_t num = 0;
        uint32_t size = 0;
        ProjectionClientLogSeamGetEntry(&num, &size);
        EXPECT_EQ(num, c.fileNum) << c.level << "/" << c.path.size();
        EXPECT_EQ(size, c.fileSize) << c.level << "/" << c.path.size();
    }
    ProjectionLogParam block;
    std::memset(&block, 0, sizeof(block));
    // The inner function answers 1 for an empty path, while CorvalinkSetLog returned 0 for one in
    // the table: a refused path is not reported to the application.
    EXPECT_EQ(SetProjectionClientLog(&block), 1u);
    std::memset(block.path, 'p', 225);
    EXPECT_EQ(SetProjectionClientLog(&block), 0u);
    ProjectionClientLogSeamResetEntry();
    EXPECT_EQ(CorvalinkSetLog(nullptr), 18u);
}

TEST(LogSettings, SettingsBeforeStartupReachTheCreatedLog)
{
    LogInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.logPath, "/tmp/projection");
    info.level = 4u;
    info.enable = 1u;
    ASSERT_EQ(CorvalinkSetLog(&info), 0u);
    // Other libraries the engine starts (the HTTP client) create logs of their own.
    auto projectionLogsSince = [](size_t from) {
        // Keeps the logs with the library's own name, starting at the given index.
        std::vector<CreateLogConfig> out;
        const std::vector<CreateLogConfig> all = CreatedLogs();
        for (size_t i = from; i < all.size(); ++i) {
            if (std::strcmp(all[i].name, PROJECTION_LOG_NAME) == 0) {
                out.push_back(all[i]);
            }
        }
        return out;
    };
    // The index is taken before the start, so that only logs created from here on are counted.
    const size_t before = CreatedLogs().size();
    CorvalinkAppInfo app;
    std::memset(&app, 0, sizeof(app));
    ASSERT_EQ(CorvalinkInitialize(&app, RecordEvent), 0u);
    const std::vector<CreateLogConfig> created = projectionLogsSince(before);
    ASSERT_EQ(created.size(), 1u);
    const CreateLogConfig &c = created.back();
    EXPECT_EQ(c.maxSize, 512u);
    EXPECT_EQ(c.fileNum, 9u);
    EXPECT_EQ(c.fileSize, 5242880u);
    EXPECT_STREQ(c.name, "DataProjectionClient.log");
    EXPECT_EQ(CorvalinkUninitialize(), 0u);

    // Default entry on a start-up without settings.
    ProjectionClientLogSeamResetEntry();
    const size_t again = CreatedLogs().size();
    ASSERT_EQ(CorvalinkInitialize(&app, RecordEvent), 0u);
    // With the entry reset, the second start has to create its log with 6 files of 3 MiB and keep
    // nothing of the first start's 9 files.
    const std::vector<CreateLogConfig> second = projectionLogsSince(again);
    ASSERT_EQ(second.size(), 1u);
    const CreateLogConfig d = second.back();
    EXPECT_EQ(d.fileNum, 6u);
    EXPECT_EQ(d.fileSize, 3145728u);
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
}

// With second argument 1 the adapter record is logged, or a line about the null record; with 0 the
// network loss is logged and no record is needed. The last call has another message id and must
// not add to the count of three.
TEST(NetworkChange, AdapterAddressIsLoggedMasked)
{
    ClearLines();
    VyraOmDevmNetworkAdapterInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.name, "eth0 adapter");
    std::strcpy(info.ipv4, "172.16.5.23");
    ProjectionClientDevmNotify(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, 1u, 6u, &info);
    ProjectionClientDevmNotify(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, 1u, 6u, nullptr);
    ProjectionClientDevmNotify(VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, 0u, 6u, nullptr);
    ProjectionClientDevmNotify(1u, 1u, 6u, &info);
    EXPECT_TRUE(SawLine("network changed, current network adapter[eth0 adapter], ip addr[***.16.5.**]"));
    // The full address may not show up beside the masked one either.
    EXPECT_FALSE(SawLine("172.16.5.23"));
    EXPECT_TRUE(SawLine("VyraOmDevmNetworkAdapterInfo is null."));
    EXPECT_TRUE(SawLine("network loss"));
    EXPECT_EQ(CountLines("receive VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE"), 3u);
}

}  // namespace
}  // namespace projtest
