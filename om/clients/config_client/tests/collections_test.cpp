// Grouping indexed records into collections and flattening collections into instance items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_config_service.h"
#include "vyra_os_mem.h"

namespace {

using cfgtest::Indexed;

TEST(Collections, ConsecutiveEqualKeysFormOneItem)
{
    std::vector<ConfigIndexedRecord> records = {Indexed("A", "a0", 3), Indexed("A", "a1", 9), Indexed("B", "b", 255)};
    EXPECT_EQ(GetItemCnt(records.data(), 3), 2u);
    ConfigCollections *c = nullptr;
    ASSERT_EQ(Index2collections(records.data(), 3, &c), 0u);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->count, 2u);
    EXPECT_STREQ(c->item[0].key, "A");
    EXPECT_EQ(c->item[0].keyLen, 1);
    ASSERT_EQ(c->item[0].valueCount, 2);
    EXPECT_STREQ(c->item[0].vals[0].data, "a0");
    EXPECT_EQ(c->item[0].vals[0].len, 2u);
    EXPECT_EQ(c->item[0].vals[0].index, 3u);
    EXPECT_STREQ(c->item[0].vals[1].data, "a1");
    EXPECT_EQ(c->item[0].vals[1].index, 9u);
    ASSERT_EQ(c->item[1].valueCount, 1);
    EXPECT_STREQ(c->item[1].vals[0].data, "b");
    EXPECT_EQ(c->item[1].vals[0].index, 255u);
    VyraOmConfigFreeCollections(c);
}

TEST(Collections, KeysThatRecurLaterFormSeparateItems)
{
    std::vector<ConfigIndexedRecord> records = {Indexed("A", "1", 0), Indexed("B", "2", 0), Indexed("A", "3", 1)};
    ConfigCollections *c = nullptr;
    ASSERT_EQ(VyraOmConfigIndex2Collections(records.data(), 3, &c), 0u);
    EXPECT_EQ(c->count, 3u);
    VyraOmConfigFreeCollections(c);
}

TEST(Collections, GroupSizesAndCountsAtTheLimits)
{
    struct Case {
        uint32_t sameKey;  // records of key "K" first
        uint32_t other;    // then records of distinct keys
        uint32_t expect;
    } cases[] = {
        {255, 0, 0u}, {256, 0, VYRA_OM_CONFIG_ERR_BAD_REPLY}, {255, 245, 0u},
        {1, 499, 0u}, {1, 500, VYRA_OM_CONFIG_ERR_NULL},
    };
    for (const auto &cs : cases) {
        std::vector<ConfigIndexedRecord> records;
        for (uint32_t i = 0; i < cs.sameKey; ++i) {
            records.push_back(Indexed("K", std::to_string(i), static_cast<uint8_t>(i)));
        }
        for (uint32_t i = 0; i < cs.other; ++i) {
            records.push_back(Indexed("O" + std::to_string(i), "v", 255));
        }
        ConfigCollections *c = nullptr;
        EXPECT_EQ(Index2collections(records.data(), static_cast<uint32_t>(records.size()), &c), cs.expect)
            << cs.sameKey << "+" << cs.other;
        if (cs.expect == 0u) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->item[0].valueCount, static_cast<uint8_t>(cs.sameKey));
            EXPECT_EQ(c->count, 1u + cs.other);
        }
        VyraOmConfigFreeCollections(c);
    }
    ConfigCollections *c = nullptr;
    EXPECT_EQ(Index2collections(nullptr, 1, &c), VYRA_OM_CONFIG_ERR_NULL);
    ConfigIndexedRecord one = Indexed("A", "x", 0);
    EXPECT_EQ(Index2collections(&one, 0, &c), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(GetItemCnt(nullptr, 3), VYRA_OM_CONFIG_ERR_NULL);
}

TEST(Collections, FlatteningFormatsInstanceKeys)
{
    ConfigIndexedValue aVals[2] = {};
    std::strcpy(aVals[0].data, "x");
    aVals[0].len = 1;
    aVals[0].index = 0;
    std::strcpy(aVals[1].data, "yy");
    aVals[1].len = 2;
    aVals[1].index = 4;
    ConfigCollectionItem items[3] = {};
    std::strcpy(items[0].key, "AUDIO.PARA");
    items[0].keyLen = 10;
    items[0].valueCount = 2;
    items[0].vals = aVals;
    std::strcpy(items[1].key, "EMPTY");
    items[1].keyLen = 5;
    items[1].valueCount = 0; // contributes nothing
    ConfigIndexedValue bVal = {};
    std::strcpy(bVal.data, "z");
    bVal.index = 255;
    std::strcpy(items[2].key, "B");
    items[2].keyLen = 1;
    items[2].valueCount = 1;
    items[2].vals = &bVal;
    ConfigCollections c = {3, items};
    tagVyraOmConfigVal out[3];
    std::memset(out, 0, sizeof(out));
    ASSERT_EQ(collections2Index(&c, out), 0u);
    EXPECT_STREQ(out[0].key, "AUDIO.PARA.0");
    EXPECT_EQ(out[0].keyLen, 12);
    EXPECT_STREQ(out[0].value.data, "x");
    EXPECT_STREQ(out[1].key, "AUDIO.PARA.4");
    EXPECT_STREQ(out[1].value.data, "yy");
    EXPECT_EQ(out[1].value.len, 2u);
    EXPECT_STREQ(out[2].key, "B.255");
    EXPECT_EQ(out[2].value.len, 1u);

    items[2].vals = nullptr;
    EXPECT_EQ(collections2Index(&c, out), VYRA_OM_CONFIG_ERR_BAD_REPLY);
    EXPECT_EQ(collections2Index(nullptr, out), VYRA_OM_CONFIG_ERR_NULL);
    // A base key that leaves no room for the suffix.
    std::memset(items[0].key, 'k', 127);
    items[0].key[127] = '\0';
    EXPECT_EQ(collections2Index(&c, out), VYRA_OM_CONFIG_ERR_BAD_REPLY);
}

TEST(Collections, CopyingCollections)
{
    ConfigIndexedValue srcVals[2] = {};
    std::strcpy(srcVals[0].data, "v0");
    srcVals[0].len = 2;
    srcVals[0].index = 1;
    std::strcpy(srcVals[1].data, "v1");
    srcVals[1].len = 2;
    srcVals[1].index = 2;
    ConfigCollectionItem src = {};
    std::strcpy(src.key, "KEY");
    src.keyLen = 3;
    src.valueCount = 2;
    src.vals = srcVals;
    ConfigIndexedValue dstVals[2] = {};
    ConfigCollectionItem dstItem = {};
    dstItem.vals = dstVals;
    ConfigCollections dst = {0, &dstItem};
    ASSERT_EQ(VyraOmConfigcopyCollections(&dst, 1, &src), 0);
    EXPECT_EQ(dst.count, 1u);
    EXPECT_STREQ(dstItem.key, "KEY");
    EXPECT_EQ(dstItem.valueCount, 2);
    EXPECT_STREQ(dstVals[1].data, "v1");
    EXPECT_EQ(dstVals[1].index, 2u);
    EXPECT_EQ(VyraOmConfigcopyCollections(&dst, 0, &src), -1);
    ConfigCollectionItem noVals = {};
    EXPECT_EQ(VyraOmConfigcopyCollection(&noVals, src), -1);
    EXPECT_TRUE(cfgtest::SawLog("VyraOmConfigcopyCollection param is null"));
}

TEST(Collections, FreeingRefusesACountAboveFiveHundred)
{
    std::vector<ConfigIndexedRecord> records = {Indexed("A", "1", 0)};
    ConfigCollections *c = nullptr;
    ASSERT_EQ(Index2collections(records.data(), 1, &c), 0u);
    c->count = 501;
    VyraOmConfigFreeCollections(c); // frees nothing: the blocks are still live
    EXPECT_GE(SysMemCheckUserAddr(c, nullptr), 0);
    EXPECT_GE(SysMemCheckUserAddr(c->item, nullptr), 0);
    c->count = 1;
    VyraOmConfigFreeCollections(c);
    VyraOmConfigFreeCollections(nullptr);
}

}  // namespace
