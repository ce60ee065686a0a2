// Reads, writes and commands against the stand-in service on the real bus: payload shapes,
// reply checks, result codes and the release of every reply.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fake_config_service.h"
#include "vyra_os_mem.h"

namespace {

using namespace cfgtest;

class ReadWrite : public ConfigTest {};

std::vector<uint8_t> ItemBytes(const tagVyraOmConfigVal &item)
{
    // A record crosses the bus as its plain memory image, so a reply can be built by copying the
    // struct byte for byte.
    const auto *b = reinterpret_cast<const uint8_t *>(&item);
    return std::vector<uint8_t>(b, b + sizeof(item));
}

TEST_F(ReadWrite, StringGetFillsTheValueArea)
{
    // 1023 characters is the longest text the value field holds beside its NUL, so this read fills
    // it to the end.
    const std::string full(1023, 'f');
    SetValue("A.FULL", full);
    SetDefault("A.FULL", "dflt");
    tagVyraOmConfigVal item = Item("A.FULL");
    ASSERT_EQ(VyraOmConfigStringGet(&item), 0u);
    EXPECT_EQ(std::string(item.value.data), full);
    EXPECT_EQ(item.value.len, 1023u);
    // The same item is used again: the short default must replace both the long text and its
    // length, 1023 becoming 4.
    ASSERT_EQ(VyraOmConfigStringGetDefault(&item), 0u);
    EXPECT_STREQ(item.value.data, "dflt");
    EXPECT_EQ(item.value.len, 4u);
    auto reqs = Requests(VYRA_OM_CONFIG_STRINGGET);
    // The default read travels under its own message id, so one request is counted here although
    // two reads were made.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].payload.size(), sizeof(tagVyraOmConfigVal));
}

TEST_F(ReadWrite, StringGetReplyFaults)
{
    // This reply has the right size but names another key, so the size check alone would let it
    // through.
    tagVyraOmConfigVal other = Item("B.OTHER", "x");
    std::vector<uint8_t> shortReply(100, 0);
    struct Case {
        std::optional<std::vector<uint8_t>> reply;
        uint32_t expect;
        // Null where the case expects no particular log line.
        const char *log;
    } cases[] = {
        {std::vector<uint8_t>(), VYRA_OM_CONFIG_ERR_EMPTY, nullptr},
        {shortReply, VYRA_OM_CONFIG_ERR_BAD_REPLY, "bug : 100 != 1160"},
        {ItemBytes(other), VYRA_OM_CONFIG_ERR_TABLE, "bug : B.OTHER != A.KEY"},
    };
    for (const auto &c : cases) {
        SetRawReply(VYRA_OM_CONFIG_STRINGGET, c.reply);
        tagVyraOmConfigVal item = Item("A.KEY", "unchanged");
        EXPECT_EQ(VyraOmConfigStringGet(&item), c.expect);
        // The reply is checked before anything is copied, so the caller's value survives a fault.
        EXPECT_STREQ(item.value.data, "unchanged");
        if (c.log != nullptr) {
            EXPECT_TRUE(SawLog(c.log)) << c.log;
        }
    }
    // Every reply above was released: the next request of this thread gets its answer.
    SetRawReply(VYRA_OM_CONFIG_STRINGGET, ItemBytes(Item("A.KEY", "fresh")));
    tagVyraOmConfigVal item = Item("A.KEY");
    EXPECT_EQ(VyraOmConfigStringGet(&item), 0u);
    EXPECT_STREQ(item.value.data, "fresh");
}

TEST_F(ReadWrite, RecordsAreCheckedBeforeAnythingIsSent)
{
    tagVyraOmConfigVal bad = Item("A.B", "v");
    // keyLen must agree with the key text: "A.B" has 3 characters, so 2 is refused.
    bad.keyLen = 2;
    EXPECT_EQ(VyraOmConfigStringGet(&bad), VYRA_OM_CONFIG_ERR_INVALID);
    EXPECT_EQ(VyraOmConfigStringGet(nullptr), VYRA_OM_CONFIG_ERR_INVALID);
    tagVyraOmConfigVal set = Item("A.B", "v");
    set.value.len = 2; // one more than the text
    EXPECT_EQ(VyraOmConfigStringSet(set), VYRA_OM_CONFIG_ERR_INVALID);
    // The array really holds 501 valid records, so it is the count that gets refused and not a
    // record.
    std::vector<tagVyraOmConfigVal> many(501, Item("A.B", "v"));
    EXPECT_EQ(VyraOmConfigStringMset(many.data(), 501), VYRA_OM_CONFIG_ERR_INVALID);
    EXPECT_EQ(VyraOmConfigStringMget(many.data(), 501), VYRA_OM_CONFIG_ERR_INVALID);
    EXPECT_EQ(VyraOmConfigStringMget(many.data(), 0), VYRA_OM_CONFIG_ERR_INVALID);
    // The import length leaves out the NUL: "abc" counts 3, so 4 is refused, whereas "<x/>" with 4
    // is sent in a later test.
    EXPECT_EQ(VyraOmConfigImport("abc", 4), VYRA_OM_CONFIG_ERR_INVALID);
    EXPECT_EQ(VyraOmConfigImport(nullptr, 0), VYRA_OM_CONFIG_ERR_INVALID);
    // Covers all the calls above at once: a refusal that came back from the service would have
    // left a request here.
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ReadWrite, MgetCopiesAsManyValuesAsTheReplyCarries)
{
    SetValue("K.1", "one");
    SetValue("K.2", "two");
    SetValue("K.3", "three");
    tagVyraOmConfigVal items[3] = {Item("K.1"), Item("K.2"), Item("K.3", "keep")};
    ASSERT_EQ(VyraOmConfigStringMget(items, 3), 0u);
    EXPECT_STREQ(items[2].value.data, "three");
    auto reqs = Requests(VYRA_OM_CONFIG_STRINGMGET);
    ASSERT_EQ(reqs.size(), 1u);
    // A multi-read sends the keys alone; the values travel only in the reply.
    EXPECT_EQ(reqs[0].payload.size(), 3u * sizeof(ConfigKeyRecord));

    // Builds a reply with two values for a request of three keys. Values carry no key, so they are
    // matched to the items by position.
    std::vector<uint8_t> two;
    for (const char *text : {"x1", "x2"}) {
        ConfigValueRecord v{};
        std::strcpy(v.data, text);
        v.len = 2;
        const auto *b = reinterpret_cast<const uint8_t *>(&v);
        two.insert(two.end(), b, b + sizeof(v));
    }
    SetRawReply(VYRA_OM_CONFIG_STRINGMGETDEFAULT, two);
    tagVyraOmConfigVal again[3] = {Item("K.1"), Item("K.2"), Item("K.3", "keep")};
    // A shorter reply still counts as success: items 0 and 1 are overwritten and item 2 keeps
    // "keep". The result code does not tell the caller how many items were filled.
    ASSERT_EQ(VyraOmConfigStringMgetDefault(again, 3), 0u);
    EXPECT_STREQ(again[0].value.data, "x1");
    EXPECT_STREQ(again[1].value.data, "x2");
    EXPECT_STREQ(again[2].value.data, "keep");
    // A reply with no value at all is an error, unlike one with too few.
    SetRawReply(VYRA_OM_CONFIG_STRINGMGET, std::vector<uint8_t>());
    EXPECT_EQ(VyraOmConfigStringMget(again, 3), VYRA_OM_CONFIG_ERR_EMPTY);
}

TEST_F(ReadWrite, InstanceReadsAndWrites)
{
    // The empty third instance keeps its place, so the count is 4 and "dddd" is found at index 3.
    SetInstances("CAM.PRESET", {"ab", "c", "", "dddd"});
    tagVyraOmConfigVal key = Item("CAM.PRESET");
    ConfigValueRecord *values = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(VyraOmConfigStringInstGet(key.keyRec, &values, &count), 0u);
    ASSERT_EQ(count, 4u);
    MemRec rec{};
    ASSERT_GE(SysMemCheckUserAddr(values, &rec), 0);
    // The values come as one block of count records: 4 times 1028 bytes is 4112. A single
    // OsMemFree therefore releases them all.
    EXPECT_EQ(rec.size, 4112u);
    EXPECT_STREQ(values[0].data, "ab");
    EXPECT_EQ(values[0].len, 3u); // instance replies count the NUL
    EXPECT_STREQ(values[3].data, "dddd");
    OsMemFree(values);
    auto reqs = Requests(VYRA_OM_CONFIG_STRINGINSGET);
    ASSERT_EQ(reqs.size(), 1u);
    // An instance read sends the bare key text with its NUL, here 10 + 1 = 11 bytes, and not a key
    // record.
    EXPECT_EQ(reqs[0].payload.size(), strlen("CAM.PRESET") + 1u);
    EXPECT_EQ(VyraOmConfigStringInstGetDefault(Item("NONE").keyRec, &values, &count), VYRA_OM_CONFIG_ERR_EMPTY);
    EXPECT_EQ(VyraOmConfigStringInstGet(key.keyRec, nullptr, &count), VYRA_OM_CONFIG_ERR_INVALID);

    ConfigValueRecord newValues[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(VyraOmConfigsetUintValue(&newValues[i], static_cast<uint64_t>(10 + i)), 0);
    }
    // There is no message of its own for this write: it goes out as a multi-write, with each
    // value's position appended to the key. The value 12 at position 2 is stored under "A.B.2".
    ASSERT_EQ(VyraOmConfigStringInstSet(Item("A.B").keyRec, newValues, 3), 0u);
    auto sets = Requests(VYRA_OM_CONFIG_STRINGMSET);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].payload.size(), 3u * sizeof(tagVyraOmConfigVal));
    for (int i = 0; i < 3; ++i) {
        tagVyraOmConfigVal sent;
        // Copied out because the payload is a plain byte buffer, with no promise that a record
        // inside it is aligned.
        std::memcpy(&sent, sets[0].payload.data() + i * sizeof(sent), sizeof(sent));
        EXPECT_EQ(std::string(sent.key), "A.B." + std::to_string(i));
        EXPECT_EQ(sent.keyLen, 5);
        EXPECT_EQ(std::string(sent.value.data), std::to_string(10 + i));
    }
    EXPECT_EQ(CurrentValue("A.B.2"), "12");
    EXPECT_EQ(VyraOmConfigStringInstSet(Item("A.B").keyRec, nullptr, 3), VYRA_OM_CONFIG_ERR_INVALID);
    EXPECT_EQ(VyraOmConfigStringInstSet(Item(std::string(126, 'k')).keyRec, newValues, 1),
              VYRA_OM_CONFIG_ERR_INVALID); // no room for ".0"
}

TEST_F(ReadWrite, CollectionsReadAndWritten)
{
    // Three records make two items, since records with the same key are gathered into one:
    // AUDIO.EQ gets two values and AUDIO.VOL one.
    SetIndexed("AUDIO", {Indexed("AUDIO.EQ", "1", 0), Indexed("AUDIO.EQ", "2", 1), Indexed("AUDIO.VOL", "9", 255)});
    ConfigCollections *c = nullptr;
    ASSERT_EQ(VyraOmConfigGet(Item("AUDIO").keyRec, &c), 0u);
    ASSERT_EQ(c->count, 2u);
    EXPECT_EQ(c->item[0].valueCount, 2);
    EXPECT_STREQ(c->item[1].vals[0].data, "9");
    auto reqs = Requests(VYRA_OM_CONFIG_GET);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].payload.size(), sizeof(ConfigKeyRecord));

    // Written back: one item per value with its instance key.
    ASSERT_EQ(VyraOmConfigSetCollections(c), 0u);
    // The write has returned by now, so the collections can be released before the captured
    // request is examined.
    VyraOmConfigFreeCollections(c);
    auto sets = Requests(VYRA_OM_CONFIG_SETCOLLECTIONS);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].payload.size(), 3u * sizeof(tagVyraOmConfigVal));
    EXPECT_EQ(CurrentValue("AUDIO.EQ.1"), "2");
    // Index 255 is written out as a key suffix like any other index.
    EXPECT_EQ(CurrentValue("AUDIO.VOL.255"), "9");

    // Drops the pointer to the released collections before the variable is handed to the next
    // call.
    c = nullptr;
    EXPECT_EQ(VyraOmConfigGetDefault(Item("UNKNOWN").keyRec, &c), VYRA_OM_CONFIG_ERR_EMPTY);
    EXPECT_EQ(VyraOmConfigGet(Item("AUDIO").keyRec, nullptr), VYRA_OM_CONFIG_ERR_INVALID);
    ConfigCollections none = {0, nullptr};
    EXPECT_EQ(VyraOmConfigSetCollections(&none), VYRA_OM_CONFIG_ERR_INVALID);
}

std::vector<uint8_t> RecordBytes(const std::vector<ConfigIndexedRecord> &records)
{
    // Records follow one another without a header or a count, so the receiver can tell their
    // number only from the reply's length.
    const auto *p = reinterpret_cast<const uint8_t *>(records.data());
    return std::vector<uint8_t>(p, p + records.size() * sizeof(ConfigIndexedRecord));
}

// One length the reply is cut to, with the result code the read must then give.
struct ShortGetReply {
    uint32_t len;
    uint32_t code;
};

// A reply that holds no whole list of records is a bad reply (15), whatever its length.
TEST_F(ReadWrite, AGetReplyOfPartRecordsIsABadReply)
{
    // One byte, one byte short of a record and one byte past it are all refused, so a whole record
    // at the front does not save a reply with a remainder. Zero bytes have a code of their own.
    const ShortGetReply cases[] = {{1u, 15u},
                                   {static_cast<uint32_t>(sizeof(ConfigIndexedRecord)) - 1u, 15u},
                                   {static_cast<uint32_t>(sizeof(ConfigIndexedRecord)) + 1u, 15u},
                                   {0u, VYRA_OM_CONFIG_ERR_EMPTY}};
    for (const ShortGetReply &c : cases) {
        // Starting from two real records means resize only cuts, so the bytes that remain are
        // genuine and the length is the one thing wrong.
        std::vector<uint8_t> reply = RecordBytes({Indexed("AUDIO.EQ", "1", 0), Indexed("AUDIO.EQ", "2", 1)});
        reply.resize(c.len);
        SetRawReply(VYRA_OM_CONFIG_GET, reply);
        ConfigCollections *got = nullptr;
        EXPECT_EQ(VyraOmConfigGet(Item("AUDIO").keyRec, &got), c.code) << c.len;
        VyraOmConfigFreeCollections(got);
    }
}

// More than 500 records of a prefix come back whole while they form at most 500 items; more
// items than one collections record holds fail with 15 and a line that says so.
TEST_F(ReadWrite, AGetOfMoreThanFiveHundredRecordsIsWholeOrRefusedWithAReason)
{
    std::vector<ConfigIndexedRecord> records;
    // Three keys with 255 instances each give 765 records but only 3 items, which shows that the
    // limit of 500 applies to items and not to records.
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 255; ++i) {
            // Each value encodes its place: item 2, index 7 holds "2007", so a value that lands in
            // the wrong item or slot is noticed.
            records.push_back(Indexed("BIG.L" + std::to_string(k), std::to_string(k * 1000 + i),
                                      static_cast<uint8_t>(i)));
        }
    }
    SetRawReply(VYRA_OM_CONFIG_GET, RecordBytes(records));
    ConfigCollections *got = nullptr;
    ASSERT_EQ(VyraOmConfigGet(Item("BIG").keyRec, &got), 0u);
    ASSERT_EQ(got->count, 3u);
    for (uint32_t k = 0; k < 3u; ++k) {
        ASSERT_EQ(got->item[k].valueCount, 255u);
        for (uint32_t i = 0; i < 255u; ++i) {
            EXPECT_EQ(got->item[k].vals[i].index, i);
            EXPECT_EQ(std::string(got->item[k].vals[i].data), std::to_string(k * 1000u + i));
        }
    }
    VyraOmConfigFreeCollections(got);

    records.clear();
    // Every record has a key of its own, so 501 records form 501 items, one above the limit.
    for (int i = 0; i < 501; ++i) {
        records.push_back(Indexed("BIG.K" + std::to_string(i), "v", VYRA_OM_CONFIG_NO_INSTANCE));
    }
    SetRawReply(VYRA_OM_CONFIG_GET, RecordBytes(records));
    got = nullptr;
    EXPECT_EQ(VyraOmConfigGet(Item("BIG").keyRec, &got), VYRA_OM_CONFIG_ERR_BAD_REPLY);
    // A refused read hands out nothing, so the caller has nothing to release.
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(SawLog("Index2collections: 501 items, at most 500"));
}

TEST_F(ReadWrite, AttributesImportErrorsExportAndVersion)
{
    ConfigAttribute attr{};
    attr.multi = 1;
    attr.lastDiff = 3;
    std::strcpy(attr.group, "audio");
    SetAttribute("A.X", attr);
    ConfigKeyRecord key = KeyRecord("A.X");
    ConfigAttribute got{};
    ASSERT_EQ(VyraOmConfigGetAttribute(&key, &got), 0u);
    EXPECT_EQ(got.multi, 1u);
    EXPECT_EQ(got.lastDiff, 3u);
    EXPECT_STREQ(got.group, "audio");
    // A reply of the wrong size gives the table error here, whereas the string read reports a
    // wrong size as a bad reply.
    SetRawReply(VYRA_OM_CONFIG_ATTRIBUTE, std::vector<uint8_t>(77, 1));
    EXPECT_EQ(VyraOmConfigGetAttribute(&key, &got), VYRA_OM_CONFIG_ERR_TABLE);

    char buf[200];
    // The stated length is what gets checked, not the array behind it: 127 is refused although buf
    // has 200 bytes, and the real size is accepted below.
    ConfigImportErrInfo err = {buf, 127};
    EXPECT_EQ(VyraOmConfigGetImportErr(&err), VYRA_OM_CONFIG_ERR_BAD_REPLY);
    EXPECT_EQ(VyraOmConfigGetImportErr(nullptr), VYRA_OM_CONFIG_ERR_NULL);
    err.bufLen = sizeof(buf);
    EXPECT_EQ(VyraOmConfigGetImportErr(&err), VYRA_OM_CONFIG_ERR_EMPTY);
    SetImportErr("line 3: bad tag");
    ASSERT_EQ(VyraOmConfigGetImportErr(&err), 0u);
    EXPECT_STREQ(buf, "line 3: bad tag");
    // The text must run to the end of the reply. Here it stops at the first NUL, after one
    // character, while the reply is 4 bytes long.
    SetRawReply(VYRA_OM_CONFIG_IMPORTERR, std::vector<uint8_t>{'a', 0, 'b', 0});
    EXPECT_EQ(VyraOmConfigGetImportErr(&err), VYRA_OM_CONFIG_ERR_BAD_REPLY);

    SetExportText("<config/>");
    char *data = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(VyraOmConfigExport(&data, &len), 0u);
    EXPECT_STREQ(data, "<config/>");
    // The export length counts the NUL: 9 characters + 1 = 10.
    EXPECT_EQ(len, 10u);
    OsMemFree(data);
    SetExportText("");
    EXPECT_EQ(VyraOmConfigExport(&data, &len), VYRA_OM_CONFIG_ERR_EMPTY);

    char version[64];
    EXPECT_EQ(VyraOmConfigGetVersion(version, 63), VYRA_OM_CONFIG_ERR_BAD_REPLY);
    ASSERT_EQ(VyraOmConfigGetVersion(version, 64), 0u);
    EXPECT_STREQ(version, "4.1.0.1");
}

TEST_F(ReadWrite, WritesPassTheServicesStatusOn)
{
    // These four commands take no arguments, so one function pointer type covers them.
    struct Case {
        uint32_t msgId;
        uint32_t (*call)();
    } cases[] = {
        {VYRA_OM_CONFIG_RESET, VyraOmConfigReset},
        {VYRA_OM_CONFIG_BACKUP, VyraOmConfigBackup},
        {VYRA_OM_CONFIG_RESTORE, VyraOmConfigRestore},
        {VYRA_OM_CONFIG_RECOVERABLE, VyraOmConfigRecoverable},
    };
    for (const auto &c : cases) {
        // The expected status is derived from the message id, so an id ending in hex 5 must return
        // 0x35. The call has to hand on the service's own number and not merely success or
        // failure.
        SetStatus(c.msgId, 0x30 + (c.msgId & 0xF));
        EXPECT_EQ(c.call(), 0x30 + (c.msgId & 0xF)) << std::hex << c.msgId;
        // A reply without bytes holds no status to pass on, so the client reports a bad reply.
        SetRawReply(c.msgId, std::vector<uint8_t>());
        EXPECT_EQ(c.call(), VYRA_OM_CONFIG_ERR_BAD_REPLY) << std::hex << c.msgId;
        auto reqs = Requests(c.msgId);
        // Two calls were made for this id, one per kind of reply, and both must have reached the
        // service with no body.
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(reqs[0].rawLen, 0u);
    }
    SetStatus(VYRA_OM_CONFIG_STRINGSET, CONFIG_INVALID_VALUE);
    EXPECT_EQ(VyraOmConfigStringSet(Item("S.K", "v")), CONFIG_INVALID_VALUE);
    SetStatus(VYRA_OM_CONFIG_IMPORT, 0x21);
    EXPECT_EQ(VyraOmConfigImport("<x/>", 4), 0x21u);
    auto imports = Requests(VYRA_OM_CONFIG_IMPORT);
    ASSERT_EQ(imports.size(), 1u);
    // The client adds the NUL itself: a length of 4 goes out as 5 bytes.
    EXPECT_EQ(imports[0].payload, (std::vector<uint8_t>{'<', 'x', '/', '>', 0}));
    tagVyraOmConfigVal items[2] = {Item("M.A", "1"), Item("M.B", "2")};
    EXPECT_EQ(VyraOmConfigStringMset(items, 2), 0u);
    EXPECT_EQ(CurrentValue("M.B"), "2");
}

TEST_F(ReadWrite, AnAbsentServiceEndsAfterTheTimeOut)
{
    // The first figure is the wait of ordinary requests, the second that of an import, both in
    // milliseconds.
    ConfigClientSeamSetTimeouts(200, 300);
    SetRawReply(VYRA_OM_CONFIG_STRINGGET, std::nullopt);
    SetRawReply(VYRA_OM_CONFIG_IMPORT, std::nullopt);
    SetRawReply(VYRA_OM_CONFIG_STRINGSET, std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    tagVyraOmConfigVal item = Item("A.B");
    EXPECT_EQ(VyraOmConfigStringGet(&item), VYRA_OM_CONFIG_ERR_SEND);
    EXPECT_EQ(VyraOmConfigStringSet(Item("A.B", "x")), VYRA_OM_CONFIG_ERR_SEND);
    EXPECT_EQ(VyraOmConfigImport("<x/>", 4), VYRA_OM_CONFIG_ERR_SEND);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The calls run one after another, so their waits add up to 700 ms; 30 ms are taken off for
    // timer tolerance. There is no upper bound, so a busy machine does not fail the test.
    EXPECT_GE(ms.count(), 200 + 200 + 300 - 30);
    EXPECT_TRUE(SawLog("OsMsgSynSend failed"));
}

// The built-in wait of a request is 5 s (20 s for an import): the request path takes its wait
// from ConfigRequestTimeout, so the figures are read there and the request itself runs against
// an absent service with the wait shortened through the seam.
TEST_F(ReadWrite, TheRealTimeOutIsFiveSeconds)
{
    // The built-in figures are read before the seam changes them.
    EXPECT_EQ(ConfigRequestTimeout(VYRA_OM_CONFIG_STRINGGETDEFAULT), 5000u);
    EXPECT_EQ(ConfigRequestTimeout(VYRA_OM_CONFIG_STRINGGET), 5000u);
    EXPECT_EQ(ConfigRequestTimeout(VYRA_OM_CONFIG_IMPORT), 20000u);
    // A zero leaves that wait at its built-in value: ordinary requests drop to 50 ms while the
    // import stays at 20000.
    ConfigClientSeamSetTimeouts(50, 0);
    EXPECT_EQ(ConfigRequestTimeout(VYRA_OM_CONFIG_STRINGGETDEFAULT), 50u);
    EXPECT_EQ(ConfigRequestTimeout(VYRA_OM_CONFIG_IMPORT), 20000u);
    SetRawReply(VYRA_OM_CONFIG_STRINGGETDEFAULT, std::nullopt);
    tagVyraOmConfigVal item = Item("A.B");
    EXPECT_EQ(VyraOmConfigStringGetDefault(&item), VYRA_OM_CONFIG_ERR_SEND);
    EXPECT_TRUE(SawLog("OsMsgSynSend failed"));
}

}  // namespace
