// The line count a type file gets in its name when it is closed for good: the count of lines
// that read back as log lines. While only the service writes the file the count is kept as the
// lines are written and the file is not read again; a file changed by anyone else, or holding a
// line that does not read back, is read as before, with the same count and the same diagnostics.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "plog_test_env.h"

using namespace plogtest;

namespace {

constexpr uint16_t kType = 6;

// Lines that read back from a file, the way the count reads them: pieces of at most size - 1
// bytes ending at a line end, each given to the line parser.
uint32_t CountByReading(const std::string &path, uint32_t size)
{
    const std::string data = ReadFile(path);
    uint32_t n = 0;
    size_t at = 0;
    while (at < data.size()) {
        size_t len = std::min<size_t>(data.size() - at, size - 1u);
        size_t nl = data.find('\n', at);
        if (nl != std::string::npos && nl - at + 1u < len) {
            len = nl - at + 1u;
        }
        const std::string piece = data.substr(at, len);
        char module[PLOG_MODULE_FIELD_LEN];
        if (LogParseStringEx(piece.c_str(), nullptr, nullptr, nullptr, module, sizeof(module)) == PLOG_OK) {
            ++n;
        }
        at += len;
    }
    return n;
}

std::string Stamp()
{
    return LocalStamp(1765791005u) + ".123";
}

class RotationCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
        ASSERT_EQ(CreateLogServerInit(), 0u);
        uint8_t id = 0;
        ASSERT_EQ(RegModuleName("config", 6, &id), 0u);
        SetClock(1765791005);
        cfg_ = MakeConfig(131072, 2048, 9);
        MakeTypeDirs(cfg_);
        ASSERT_EQ(VQSP_LOG_Config(&cfg_), 0u);
        ASSERT_EQ(LogBaseInit(1), 0u);
    }
    std::string Dir() const { return cfg_.astTypeCfg[kType].acFolder; }
    std::string Current() const { return g_plogMemBuff->astDir[kType].acPreFName; }
    static uint32_t PieceSize() { return g_plogMemBuff->ulMaxLogLen + 128u; }
    static void Save(const PLogInfo &r)
    {
        ASSERT_EQ(RecordLog(&r), 0u);
        ASSERT_EQ(VQSP_LOG_Flush(), 0u);
    }
    // Saves the first record, lets change() act on the file, then saves plain records until the
    // file is closed. Returns the closed file's name and how many records went into it (with the
    // one that opened it when an earlier file was closed).
    std::pair<std::string, uint32_t> RunUntilClosed(const PLogInfo &first, const std::function<void()> &change)
    {
        const uint32_t carried = Current().empty() ? 0u : static_cast<uint32_t>(ReadLines(Current()).size());
        Save(first);
        const std::string file = Current();
        change();
        uint32_t records = 1 + carried;
        for (int i = 0; i < 100 && Current() == file; ++i) {
            Save(MakeRecord(kType, std::string(60, 'p')));
            ++records;
        }
        const std::string closedPrefix = file.substr(file.rfind('/') + 1, file.rfind('.') - file.rfind('/') - 1);
        for (const std::string &f : ListDir(Dir())) {
            if (f.rfind(closedPrefix + "_", 0) == 0) {
                return {f, records - 1u};  // the record that did not fit went into the next file
            }
        }
        ADD_FAILURE() << "no closed file for " << file;
        return {"", 0};
    }
    static uint32_t CountInName(const std::string &name)
    {
        return static_cast<uint32_t>(std::stoul(name.substr(name.rfind('_') + 1, 6)));
    }
    PlogConfig cfg_;
};

TEST_F(RotationCountTest, FilesWrittenOnlyByTheServiceAreCountedWithoutReadingThem)
{
    for (int round = 0; round < 3; ++round) {
        auto [closed, records] = RunUntilClosed(MakeRecord(kType, "first"), [] {});
        ASSERT_FALSE(closed.empty());
        EXPECT_EQ(CountInName(closed), records) << closed;
        EXPECT_EQ(CountInName(closed), CountByReading(Dir() + "/" + closed, PieceSize()));
    }
    EXPECT_EQ(PlogCountReadsForTest(), 0u);
}

TEST_F(RotationCountTest, ChangedFilesAndLinesThatDoNotReadBackAreCountedByReading)
{
    const std::string valid = "[" + Stamp() + "][info][Except][config][1:1][f.c:1][written by another]\n";
    struct Case {
        const char *name;
        PLogInfo first;
        std::function<void(const std::string &file)> change;
        int extra;             // lines counted besides the service's records
        uint32_t reads;        // file reads the count needed
        const char *printed;   // diagnostic of the count, if any
    };
    PLogInfo badLevel = MakeRecord(kType, "odd level");
    badLevel.level = 9;
    const Case cases[] = {
        {"line_appended_by_another", MakeRecord(kType, "first"),
         [&](const std::string &f) {
             FILE *fp = fopen(f.c_str(), "a");
             fputs(valid.c_str(), fp);
             fclose(fp);
         },
         1, 1, nullptr},
        {"garbage_appended", MakeRecord(kType, "first"),
         [](const std::string &f) {
             FILE *fp = fopen(f.c_str(), "a");
             fputs("not a log line\n", fp);
             fclose(fp);
         },
         0, 1, nullptr},
        {"replaced_by_a_file_of_the_same_size", MakeRecord(kType, "first"),
         [](const std::string &f) {
             std::string data = ReadFile(f);
             const size_t at = data.find("[info]");
             ASSERT_NE(at, std::string::npos);
             data[at + 1] = 'I';  // no level starts with a capital: the line no longer reads back
             WriteFile(f + ".new", data);
             ASSERT_EQ(rename((f + ".new").c_str(), f.c_str()), 0);
         },
         -1, 1, "logParseStringLevel err!"},
        {"record_with_an_invalid_level", badLevel, [](const std::string &) {}, -1, 1, "logParseStringLevel err!"},
        {"text_holding_a_second_log_line", MakeRecord(kType, "x\n" + valid.substr(0, valid.size() - 2)),
         [](const std::string &) {}, 1, 0, nullptr},
        {"text_holding_a_line_end", MakeRecord(kType, "x\ntail"), [](const std::string &) {}, 0, 1, nullptr},
        // Lines of the same second as accepted ones: one the check refuses, and accepted ones
        // of another module and another level (written besides the counted records).
        {"invalid_level_after_lines_of_the_same_second", MakeRecord(kType, "first"),
         [&](const std::string &) {
             Save(MakeRecord(kType, "same second"));
             Save(badLevel);
         },
         1, 1, "logParseStringLevel err!"},
        {"other_module_and_level_in_the_same_second", MakeRecord(kType, "first"),
         [&](const std::string &) {
             Save(MakeRecord(kType, "unknown module", 77));
             PLogInfo err = MakeRecord(kType, "error level");
             err.level = 1;
             Save(err);
             PLogInfo later = MakeRecord(kType, "next second", 1, 1765791006u);
             Save(later);
         },
         3, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const size_t printedBefore = Lines().size();
        auto [closed, records] = RunUntilClosed(c.first, [&] { c.change(Current()); });
        ASSERT_FALSE(closed.empty());
        EXPECT_EQ(CountInName(closed), static_cast<uint32_t>(static_cast<int>(records) + c.extra)) << closed;
        EXPECT_EQ(CountInName(closed), CountByReading(Dir() + "/" + closed, PieceSize()));
        EXPECT_EQ(PlogCountReadsForTest(), c.reads);
        if (c.printed != nullptr) {
            const auto lines = Lines();
            bool seen = false;
            for (size_t i = printedBefore; i < lines.size(); ++i) {
                seen = seen || lines[i].find(c.printed) != std::string::npos;
            }
            EXPECT_TRUE(seen) << "the count reports " << c.printed;
        }
    }
}

}  // namespace
