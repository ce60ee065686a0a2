// The text of a line as written into type and custom log files: byte for byte what the printf
// formats of the line give for every kind of record, at every buffer size around the line's
// length (a line that does not fit is refused, or for custom logs cut, exactly as before).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plog_line.h"
#include "plog_test_env.h"

using namespace plogtest;

namespace {

// The type-log line as the printf format writes it.
uint32_t ReferenceTypeLine(const PlogCacheRecord *rec, char *line, uint32_t size, uint32_t *len)
{
    char date[64];
    PlogFormatDate(rec->seconds, date, sizeof(date), "get localtime failed!");
    char ms[16];
    // Three digits is a minimum, not a limit: 5000 microseconds give 005, while 1234567 give 1234
    // and make the line one character longer.
    std::snprintf(ms, sizeof(ms), "%03u", rec->microseconds / 1000u);
    const char *module = GetModuleNameById(rec->moduleId);
    if (module == nullptr) {
        module = "UNKNOW";
    }
    // The text is not a member of the record but lies behind it in the same slot, so rec has to
    // point into a full slot and not at a lone struct.
    const char *text = reinterpret_cast<const char *>(rec) + PLOG_RECORD_TEXT_OFFSET;
    const char *level = LogGetLevelName(rec->level);
    const char *type = LogGetTypeName(rec->logType);
    int n;
    // Types 0 and 1 are the ones that show the sequence number after the module, and the user if
    // one is set. For other types both are ignored, which the case debug_user_unused covers.
    if (rec->logType == 0u || rec->logType == 1u) {
        const char *user = LogGetCurrentUser();
        if (user[0] != '\0') {
            n = std::snprintf(line, size, "[%s.%s][%s][%s][%s %u][%u:%u][%s:%u][%s][%s]%s", date, ms, level, type,
                              module, rec->seqNo, rec->pid, rec->tid, rec->fileName, rec->line, user, text, "\n");
        } else {
            n = std::snprintf(line, size, "[%s.%s][%s][%s][%s %u][%u:%u][%s:%u][%s]%s", date, ms, level, type,
                              module, rec->seqNo, rec->pid, rec->tid, rec->fileName, rec->line, text, "\n");
        }
    } else {
        n = std::snprintf(line, size, "[%s.%s][%s][%s][%s][%u:%u][%s:%u][%s]%s", date, ms, level, type, module,
                          rec->pid, rec->tid, rec->fileName, rec->line, text, "\n");
    }
    // snprintf returns the length without the terminator, so n equal to size is already one byte
    // short. A refused line becomes an empty string and len keeps the caller's value; the test
    // relies on both.
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        line[0] = '\0';
        return PLOG_ERR_TOO_LONG;
    }
    *len = static_cast<uint32_t>(n);
    return PLOG_OK;
}

// The custom-log line as the printf format writes it, with its cut to 511 characters.
uint32_t ReferenceCustomLine(const PlogModuleRecord *rec, char *line, uint32_t size)
{
    char date[64];
    PlogFormatDate(rec->seconds, date, sizeof(date), "get localtime failed");
    const char *module = GetModuleNameById(rec->moduleId);
    if (module == nullptr) {
        module = "UNKNOW";
    }
    // The test passes 1024 bytes, so the limit that applies is PLOG_CUSTOM_LINE_LEN, which is 512.
    uint32_t limit = size < PLOG_CUSTOM_LINE_LEN ? size : PLOG_CUSTOM_LINE_LEN;
    // The line feed is not part of this format. It is added at the end, so that a cut line gets
    // one too.
    int n = std::snprintf(line, limit, "[%s.%03u][%s][%s][%u:%u][%s:%u][%s]", date, rec->microseconds / 1000u,
                          LogGetLevelName(rec->level), module, rec->pid, rec->tid, rec->fileName, rec->line,
                          rec->text);
    // Counts what was really stored; n is the length the line would have had without a cut.
    size_t len = strnlen(line, limit - 1u);
    // With n = 510 the line feed makes 511 and nothing is cut. From n = 511 on, the first 509
    // characters stay, and the bracket and line feed bring the line to 511 again, with the
    // terminator in the last byte.
    if (static_cast<uint32_t>(n) + 1u > PLOG_CUSTOM_LINE_LEN - 1u) {
        len = PLOG_CUSTOM_LINE_LEN - 3u;
        line[len++] = ']';
    }
    line[len++] = '\n';
    line[len] = '\0';
    return PLOG_OK;
}

// One record described without regard to its storage: the type test turns it into a cache slot,
// the custom test into a PlogModuleRecord. In the custom test the type becomes the log id, which
// the line does not show.
struct RecordCase {
    const char *name;
    uint16_t type;
    uint8_t level;
    uint8_t module;  // 1 is registered as "config", 2 as a 31-character name, 77 is unknown
    uint32_t seqNo;
    uint32_t micros;
    uint32_t pid;
    uint32_t tid;
    std::string file;
    uint32_t line;
    std::string text;
    const char *user;  // current user while the line is made
};

// The table is built at the first call and shared after that, so callers must not change it. Its
// values go to the edges: the largest 32-bit numbers, an unregistered module, a level out of
// range, an empty text, and a text with percent signs that must come out unchanged and not be read
// as a format.
const std::vector<RecordCase> &Cases()
{
    static const std::vector<RecordCase> cases = {
        {"security", 2, 3, 1, 0, 123456, 4120, 4388, "cfgmain.c", 42, "plain text", ""},
        {"operation", 0, 0, 1, 1, 0, 1, 2, "a.c", 1, "import done", ""},
        {"operation_user", 0, 1, 1, 17, 999999, 4120, 4388, "a.c", 7, "with user", "user1"},
        {"system_user", 1, 2, 2, 4294967295u, 4294967295u, 4294967295u, 4294967295u, "b.cpp", 4294967295u, "x",
         "admin"},
        {"debug_user_unused", 3, 4, 1, 5, 5000, 10, 20, "c.c", 100, "debug line", "user1"},
        {"unknown_module", 5, 3, 77, 0, 1000, 10, 20, "c.c", 3, "no module", ""},
        {"invalid_level", 6, 9, 1, 0, 42000, 10, 20, "c.c", 3, "odd level", ""},
        {"empty_text", 7, 3, 1, 0, 1, 0, 0, "c.c", 3, "", ""},
        {"long_file_and_text", 4, 3, 2, 0, 1234567, 65535, 65536, std::string(31, 'f'), 99999, std::string(399, 't'),
         ""},
        {"brackets_in_text", 3, 3, 1, 0, 12345, 1, 1, "x.c", 9, "[a][b] %s %u 100%", ""},
    };
    return cases;
}

class LineTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
        uint8_t id = 0;
        // The order of the two registrations matters, as the cases refer to the modules by the ids
        // 1 and 2 they get here.
        ASSERT_EQ(RegModuleName("config", 6, &id), 0u);
        ASSERT_EQ(RegModuleName("abcdefghijklmnopqrstuvwxyz01234", 31, &id), 0u);
    }
    // The current user belongs to the service and not to the fixture, so without this the last
    // name set would show up in later type 0 and 1 lines.
    void TearDown() override { (void)LogSetCurrentUser(""); }
    // Builds a cache slot by hand, the record first and its text behind it, without going through
    // RecordLog. That allows values such as level 9 or module 77 to be set directly.
    static std::vector<char> TypeSlot(const RecordCase &c)
    {
        // The zero fill also ends the text: the copy below brings no terminator, and the line code
        // reads the text as a C string.
        std::vector<char> slot(512 + 96, '\0');
        auto *rec = reinterpret_cast<PlogCacheRecord *>(slot.data());
        rec->moduleId = c.module;
        rec->seconds = 1765791005u;
        rec->microseconds = c.micros;
        rec->seqNo = c.seqNo;
        rec->pid = c.pid;
        rec->tid = c.tid;
        rec->level = c.level;
        rec->logType = c.type;
        snprintf(rec->fileName, sizeof(rec->fileName), "%s", c.file.c_str());
        rec->line = c.line;
        memcpy(PlogRecordText(rec), c.text.data(), c.text.size());
        rec->textLength = static_cast<uint16_t>(c.text.size());
        return slot;
    }
};

TEST_F(LineTextTest, TypeLinesAreByteForByteThePrintfLineAtEverySize)
{
    for (const RecordCase &c : Cases()) {
        // Set before either line is made, because both the reference and the service read the
        // current user while they format.
        SCOPED_TRACE(c.name);
        (void)LogSetCurrentUser(c.user);
        std::vector<char> slot = TypeSlot(c);
        const auto *rec = reinterpret_cast<const PlogCacheRecord *>(slot.data());
        char ref[1200];
        uint32_t refLen = 0;
        // This first run, with ample room, gives the true length that the sizes below are built
        // around. With refLen + 1 the line and its terminator just fit; with refLen the line is
        // refused.
        ASSERT_EQ(ReferenceTypeLine(rec, ref, sizeof(ref), &refLen), PLOG_OK);
        // Whole lines, a line that exactly fits, one byte short, and far too small buffers.
        for (uint32_t size : {1200u, refLen + 2u, refLen + 1u, refLen, refLen - 1u, 40u, 2u, 1u}) {
            SCOPED_TRACE(size);
            // Both buffers are larger than any size tried and filled with the same mark, so a byte
            // written beyond the given size would differ from the reference.
            std::vector<char> want(1300, '#');
            std::vector<char> got(1300, '#');
            // The 7 is a marker: after a refused line it must still be there in both variables.
            uint32_t wantLen = 7;
            uint32_t gotLen = 7;
            const uint32_t wantRet = ReferenceTypeLine(rec, want.data(), size, &wantLen);
            const uint32_t gotRet = LogRecordToLine(rec, got.data(), size, &gotLen);
            EXPECT_EQ(gotRet, wantRet);
            EXPECT_EQ(gotLen, wantLen);
            // Built from the whole buffers and not from C strings, so the comparison goes past the
            // first NUL. For a refused line it covers the partial text behind the emptied first
            // byte as well.
            EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
        }
    }
}

TEST_F(LineTextTest, CustomLinesAreByteForByteThePrintfLineAndLongOnesAreCutAlike)
{
    // A copy, so that the long texts added here do not end up in the shared table.
    std::vector<RecordCase> cases = Cases();
    // Texts around the 511-character limit of a custom line.
    for (size_t n : {300u, 330u, 340u, 399u}) {
        // Apart from the level name these lines have 129 characters around the text: 469 in all
        // for a text of 340, and 528 for 399, which therefore has to be cut.
        cases.push_back({"long", 300, 3, 2, 0, 999, 4294967295u, 4294967295u, std::string(31, 'g'), 4294967295u,
                         std::string(n, 'u'), ""});
    }
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.text.size()));
        PlogModuleRecord rec;
        // Clears the fields and the padding, so nothing in the record depends on what was on the
        // stack.
        memset(&rec, 0, sizeof(rec));
        rec.seconds = 1765791005u;
        rec.microseconds = c.micros;
        rec.level = c.level;
        rec.logId = c.type;
        rec.moduleId = c.module;
        rec.pid = c.pid;
        rec.tid = c.tid;
        snprintf(rec.fileName, sizeof(rec.fileName), "%s", c.file.c_str());
        rec.line = c.line;
        snprintf(rec.text, sizeof(rec.text), "%s", c.text.c_str());
        std::vector<char> want(1024, '#');
        std::vector<char> got(1024, '#');
        ASSERT_EQ(ReferenceCustomLine(&rec, want.data(), 1024), PLOG_OK);
        ASSERT_EQ(StructLogToString(&rec, got.data(), 1024), PLOG_OK);
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
        // Holds independently of the reference: even if both made the same mistake, a line longer
        // than 511 characters would fail.
        EXPECT_LE(strlen(got.data()), PLOG_CUSTOM_LINE_LEN - 1u);
    }
}

TEST(LineTextBuilderTest, NumbersAndCutsFollowPrintf)
{
    struct Case {
        uint32_t value;
        int minDigits;
    } cases[] = {{0, 1}, {0, 3}, {7, 3}, {42, 3}, {999, 3}, {1000, 3}, {4294967295u, 1}, {4294967295u, 3}, {10, 1}};
    for (const Case &c : cases) {
        char want[32];
        // The star takes the width from the argument before the value. Short numbers are padded, 7
        // with width 3 to 007, and longer ones such as 1000 stay whole.
        std::snprintf(want, sizeof(want), "%0*u", c.minDigits, c.value);
        char got[32];
        PlogLineText out(got, sizeof(got));
        out.AddU32(c.value, c.minDigits);
        // Finish has to come before the text is read: the test takes the length from it and then
        // expects a terminated string.
        EXPECT_EQ(out.Finish(), strlen(want));
        EXPECT_STREQ(got, want);
    }
    // Cut like snprintf: the whole length is reported, the buffer holds size - 1 characters.
    for (size_t size : {0u, 1u, 2u, 5u, 6u, 7u}) {
        char want[8];
        char got[8];
        memset(want, '#', sizeof(want));
        memset(got, '#', sizeof(got));
        const int n = std::snprintf(want, size, "%s:%u", "abc", 42u);
        PlogLineText out(got, size);
        out.Add("abc");
        out.AddChar(':');
        out.AddU32(42u);
        // The result is 6 at each size, also where less was stored, so a caller can tell a cut by
        // comparing it with the size.
        EXPECT_EQ(out.Finish(), static_cast<size_t>(n)) << size;
        // Compares all 8 bytes, so the marks behind the terminator must be left as they were.
        EXPECT_EQ(std::string(got, sizeof(got)), std::string(want, sizeof(want))) << size;
    }
}

}  // namespace
