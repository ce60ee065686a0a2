// Filling, copying and checking item records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_config_service.h"

// Checks the byte layout of the item records and the helpers that fill, copy and verify them. The
// two C functions declared here return sums of sizes taken by a C compiler, which the first test
// compares with fixed numbers. The remaining tests call the library directly on local records,
// mostly with lengths on either side of a field's limit. They use no fixture, so a searched log
// text has to be distinctive enough to belong to the call just made.
extern "C" size_t ConfigHeaderCItemSize(void);
extern "C" size_t ConfigHeaderCCollectionSizes(void);

namespace {

using cfgtest::Item;

TEST(ItemRecord, PlainCSeesTheSameLayout)
{
    // The item is a 132-byte key part followed by the 1028-byte value record, 1160 in all. The C
    // side adds the offset of value, so a moved field fails here even when the total size stays
    // the same.
    EXPECT_EQ(ConfigHeaderCItemSize(), 1160u + 132u);
    EXPECT_EQ(ConfigHeaderCCollectionSizes(), 1032u + 144u + 16u);
}

TEST(ItemRecord, KeyTextLengthsAcceptedAndRefused)
{
    // The key field holds 128 bytes with its NUL, so 127 characters fit and 128 do not. An empty
    // key is refused, while an empty value is accepted in the next test.
    struct Case {
        size_t len;
        int expect;
    } cases[] = {{1, 0}, {127, 0}, {128, -1}, {0, -1}, {300, -1}};
    for (const auto &c : cases) {
        tagVyraOmConfigVal item;
        // Filling the record with a non-zero pattern first means a missing NUL or an unset length
        // shows up in the checks below, which a zeroed record would hide.
        std::memset(&item, 0x5A, sizeof(item));
        const std::string text(c.len, 'k');
        EXPECT_EQ(VyraOmConfigcopyStr2Key(&item, text.c_str()), c.expect) << c.len;
        if (c.expect == 0) {
            EXPECT_EQ(item.keyLen, c.len);
            EXPECT_EQ(std::string(item.key), text);
        }
    }
    EXPECT_EQ(VyraOmConfigcopyStr2Key(nullptr, "a"), -1);
    tagVyraOmConfigVal item{};
    EXPECT_EQ(VyraOmConfigcopyStr2Key(&item, nullptr), -1);
}

TEST(ItemRecord, ValueTextLengthsAcceptedAndRefused)
{
    // The value field holds 1024 bytes: 1023 characters plus the NUL fill it exactly, and 1024
    // characters leave no room for the NUL.
    struct Case {
        size_t len;
        int expect;
    } cases[] = {{0, 0}, {1023, 0}, {1024, -1}};
    for (const auto &c : cases) {
        ConfigValueRecord value;
        std::memset(&value, 0x5A, sizeof(value));
        const std::string text(c.len, 'v');
        EXPECT_EQ(VyraOmConfigcopyStr2Val(&value, text.c_str()), c.expect) << c.len;
        if (c.expect == 0) {
            EXPECT_EQ(value.len, c.len);
            EXPECT_EQ(std::string(value.data), text);
        }
    }
}

TEST(ItemRecord, NumbersWrittenAsText)
{
    ConfigValueRecord value{};
    // The largest 64-bit unsigned number has 20 digits, so this shows that the conversion neither
    // narrows the number nor treats it as signed.
    ASSERT_EQ(VyraOmConfigsetUintValue(&value, 18446744073709551615ull), 0);
    EXPECT_STREQ(value.data, "18446744073709551615");
    EXPECT_EQ(value.len, 20u);
    ASSERT_EQ(VyraOmConfigsetIntValue(&value, -1), 0);
    EXPECT_STREQ(value.data, "-1");
    EXPECT_EQ(value.len, 2u);
    EXPECT_EQ(VyraOmConfigsetIntValue(nullptr, 1), -1);
    EXPECT_TRUE(cfgtest::SawLog("VyraOmConfigsetIntValue param is null"));
}

TEST(ItemRecord, CopyKeyCopiesLengthPlusOneBytesAndRefusesOverlongLength)
{
    // The key has 5 characters, so 6 bytes are copied, key[0] to key[5] with the NUL. key[6] must
    // still hold the fill pattern.
    tagVyraOmConfigVal src = Item("AB.CD");
    tagVyraOmConfigVal dst;
    std::memset(&dst, 0x5A, sizeof(dst));
    ASSERT_EQ(VyraOmConfigcopyKey(&dst, src.keyRec), 0);
    EXPECT_STREQ(dst.key, "AB.CD");
    EXPECT_EQ(dst.keyLen, 5);
    EXPECT_EQ(static_cast<uint8_t>(dst.key[6]), 0x5A); // nothing beyond length + 1

    VyraOmConfigKey longKey;
    std::memset(&longKey, 'x', sizeof(longKey));
    // A length of 128 would need 129 bytes with the NUL, one more than the field has.
    longKey.keyLen = 128;
    EXPECT_NE(VyraOmConfigcopyKey(&dst, longKey), 0);
    EXPECT_EQ(dst.keyLen, 128); // stored before the copy, as an item copy relies on
}

TEST(ItemRecord, CopyValueStopsAtTheLengthOrTheNul)
{
    ConfigValueRecord src{};
    std::strcpy(src.data, "abcdef");
    // The length is shorter than the text, so the copy ends after "abc" and adds its own NUL.
    src.len = 3;
    ConfigValueRecord dst{};
    ASSERT_EQ(VyraOmConfigcopyVal(&dst, src), 0);
    EXPECT_STREQ(dst.data, "abc");
    EXPECT_EQ(dst.len, 3u);

    // A text that fills the whole field without a NUL cannot be copied.
    std::memset(src.data, 'a', sizeof(src.data));
    // Neither limit helps here: the length lies beyond the 1024-byte field and the field holds no
    // NUL, so the copy has to fail.
    src.len = 2000;
    EXPECT_EQ(VyraOmConfigcopyVal(&dst, src), -1);
    EXPECT_TRUE(cfgtest::SawLog("ConfigcopyVal strncpy_s failed"));
}

TEST(ItemRecord, CopyValueWithIndexKeepsTheIndexEvenWhenTheTextFails)
{
    ConfigIndexedValue src{};
    std::memset(src.data, 'a', sizeof(src.data));
    src.len = 5000;
    src.index = 7;
    ConfigIndexedValue dst{};
    EXPECT_EQ(VyraOmConfigcopyValWithIndex(&dst, src), -1);
    EXPECT_EQ(dst.index, 7u);
}

TEST(ItemRecord, CheckKeyAndValueForceTheNulIntoTheCallersRecord)
{
    tagVyraOmConfigVal item = Item("A.B", "xy");
    EXPECT_EQ(CheckKey(&item), 0u);
    EXPECT_EQ(CheckVal(&item.value), 0u);

    // The stated length must equal the measured one. "A.B" measures 3, so 4 is refused, and below
    // it a value length of 3 is refused for "xy".
    item.keyLen = 4;
    EXPECT_EQ(CheckKey(&item), VYRA_OM_CONFIG_CHECK_LEN);
    EXPECT_TRUE(cfgtest::SawLog("key: A.B-4, len: 3"));
    item.value.len = 3;
    EXPECT_EQ(CheckVal(&item.value), VYRA_OM_CONFIG_CHECK_LEN);

    // An overlong key is measured as 127 characters.
    std::memset(item.key, 'k', sizeof(item.key));
    item.keyLen = 127;
    EXPECT_EQ(CheckKey(&item), 0u);
    EXPECT_EQ(item.key[127], '\0');
    std::memset(item.value.data, 'v', sizeof(item.value.data));
    // With the NUL forced into the last byte the value measures 1023, so a stated length of 1024
    // does not match, although the field is full.
    item.value.len = 1024;
    EXPECT_EQ(CheckVal(&item.value), VYRA_OM_CONFIG_CHECK_LEN);
    EXPECT_EQ(item.value.data[1023], '\0');

    EXPECT_EQ(CheckKey(nullptr), VYRA_OM_CONFIG_CHECK_NULL);
    EXPECT_EQ(CheckVal(nullptr), VYRA_OM_CONFIG_CHECK_NULL);
}

TEST(ItemRecord, OtherNamesShareTheOneDefinition)
{
    static_assert(sizeof(tagVyraOmConfigItem) == 1028, "value record");
    static_assert(sizeof(VyraOmConfigCollectionVal) == 1032, "collection value");
    static_assert(sizeof(VyraOmConfigCollection) == sizeof(VyraOmConfigItemCollection), "collection item");
    static_assert(offsetof(VyraOmConfigCollectionList, item) == 8, "list");
    // The index is a u32 whose upper bytes stay zero, so its first byte reads as the index.
    VyraOmConfigCollectionVal v{};
    v.index = 200;
    uint8_t first = 0;
    // Reading the first byte as the index works on a little-endian machine, where 200 is stored as
    // 200, 0, 0, 0.
    std::memcpy(&first, reinterpret_cast<uint8_t *>(&v) + offsetof(ConfigIndexedValue, index), 1);
    EXPECT_EQ(first, 200);
    // An item's value area and key record are views of the same bytes.
    tagVyraOmConfigVal item = Item("K", "V");
    EXPECT_EQ(static_cast<void *>(&item.keyRec), static_cast<void *>(item.key));
    EXPECT_EQ(item.keyRec.keyLen, 1);
}

}  // namespace
