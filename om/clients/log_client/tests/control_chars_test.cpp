// Control characters in record texts: general and storm texts lose every byte below 0x20 and
// 0x7F (eight bytes are looked at together where they are all text, so every byte value is
// tried at every place of such a group), module texts keep them; a NUL ends the text; the
// record that arrives holds the text and its length exactly as formatting "%s" of it gives.
#include <string>
#include <vector>

#include "fake_log_service.h"
#include "log_client_internal.h"

namespace logtest {
namespace {

// The rule byte by byte: stop at a NUL or when dst is full, skip 0x01..0x1F and 0x7F.
std::string StripByByte(const std::string &src, uint32_t dstMax)
{
    std::string out;
    for (char ch : src) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0u || out.size() + 1u >= dstMax) {
            break;
        }
        if (c < 0x20u || c == 0x7Fu) {
            continue;
        }
        out.push_back(ch);
    }
    return out;
}

void ExpectStrip(const std::string &src, uint32_t dstMax)
{
    const std::string want = StripByByte(src, dstMax);
    std::vector<char> got(dstMax + 8u, '#');
    const uint32_t n = PLogStripControlCharsN(src.data(), src.size(), got.data(), dstMax);
    ASSERT_EQ(n, want.size()) << "dstMax " << dstMax;
    ASSERT_EQ(std::string(got.data(), n), want);
    ASSERT_EQ(got[n], '\0');
    ASSERT_EQ(got[dstMax], '#') << "nothing written past dstMax";
    // The C-string form stops at the first NUL the same way.
    std::vector<char> viaC(dstMax + 8u, '#');
    PLogStripControlChars(src.c_str(), viaC.data(), dstMax);
    ASSERT_EQ(std::string(viaC.data()), StripByByte(src.c_str(), dstMax));
}

TEST(StripControlChars, EveryByteValueAtEveryPlaceOfAnEightByteGroup)
{
    for (int value = 0; value < 256; ++value) {
        for (size_t at = 0; at < 20; ++at) {
            std::string src(24, 'a');
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = static_cast<char>('A' + i % 26u);
            }
            src[at] = static_cast<char>(value);
            SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(at));
            for (uint32_t dstMax : {512u, 25u, 24u, 17u, 9u, 8u, 2u, 1u}) {
                ExpectStrip(src, dstMax);
            }
        }
    }
}

TEST(StripControlChars, RunsOfControlBytesTextAbove0x80AndEmptyInput)
{
    const std::vector<std::string> cases = {
        "",
        std::string(40, '\x01'),
        "\t\t\t\t\t\t\t\tabcdefgh\n\n\n\n\n\n\n\nijklmnop\x7f",
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x82\xac\xe2\x82\xac\xff\x80\x9f\xa0",
        std::string(399, 'x') + "\r\n",
        std::string("abcdefgh\0ijklmnop", 17),  // a NUL ends the text
        "1234567\x1f" "89abcdef\x20ghij",
    };
    for (const std::string &src : cases) {
        for (uint32_t dstMax : {512u, 400u, 10u, 1u}) {
            ExpectStrip(src, dstMax);
        }
    }
    char out[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(PLogStripControlCharsN(nullptr, 5, out, sizeof(out)), 0u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(PLogStripControlCharsN("abc", 3, out, 0), 0u);
    EXPECT_EQ(out[1], '#');
}

class RecordTextTest : public LogClientTest {};

TEST_F(RecordTextTest, ANulInTheFormattedTextEndsItInEveryRecordKind)
{
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "nul.c", 5, 1, "ab%ccd\tef", 0);
    VyraOmLogModuleLogRecord(3, 300, "nul.c", 5, 2, "a\tb%ccd", 0);
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "nul.c", 5, 3, "%s%c", "\x01\x02\x03", 0);
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    const std::vector<PLogInfo> ops = ArrivedRecords(VYRA_OM_LOG_TYPE_OPERATION);
    ASSERT_EQ(ops.size(), 3u);  // two and the barrier
    EXPECT_STREQ(ops[0].text, "ab");
    EXPECT_EQ(ops[0].textLength, 2u);
    EXPECT_STREQ(ops[1].text, "");
    EXPECT_EQ(ops[1].textLength, 0u);
    for (const PLogInfo &r : {ops[0], ops[1]}) {
        for (size_t i = r.textLength; i < sizeof(r.text); ++i) {
            ASSERT_EQ(r.text[i], '\0') << "the text's tail is zero at " << i;
        }
    }
    const std::vector<PLogInfo> mod = ArrivedRecords(300);
    ASSERT_EQ(mod.size(), 1u);
    EXPECT_STREQ(mod[0].text, "a\tb");
    EXPECT_EQ(mod[0].textLength, 3u);
}

TEST_F(RecordTextTest, LongTextsWithControlBytesKeepTheirTextAndLength)
{
    struct Case {
        std::string text;
        std::string sent;
    };
    std::string mixed;
    std::string mixedSent;
    for (int i = 0; i < 399; ++i) {
        const char c = i % 9 == 4 ? '\n' : static_cast<char>('a' + i % 26);
        mixed.push_back(c);
        if (c != '\n') {
            mixedSent.push_back(c);
        }
    }
    const Case cases[] = {
        {std::string(399, 'q'), std::string(399, 'q')},
        {mixed, mixedSent},
        {std::string(398, 'q') + "\x7f", std::string(398, 'q')},
    };
    for (const Case &c : cases) {
        VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_SYSTEM, "long.c", 6, 9, "%s", c.text.c_str());
    }
    Barrier(VYRA_OM_LOG_TYPE_SYSTEM);
    const std::vector<PLogInfo> recs = ArrivedRecords(VYRA_OM_LOG_TYPE_SYSTEM);
    ASSERT_EQ(recs.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(recs[i].text, strnlen(recs[i].text, sizeof(recs[i].text))), cases[i].sent) << i;
        EXPECT_EQ(recs[i].textLength, cases[i].sent.size()) << i;
        EXPECT_STREQ(recs[i].fileName, "long.c");
        EXPECT_EQ(recs[i].line, 9u);
    }
}

}  // namespace
}  // namespace logtest
