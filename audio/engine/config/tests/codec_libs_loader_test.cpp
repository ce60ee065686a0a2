// The codec loader against the engine's real codec libraries, opened by file name from the
// folder they are installed in beside the engine: each hands out a table with every slot the
// managers call, and a decoder made through it decodes; the codecs with no library here are
// absent through the loader's error path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audm_dynlib.h"
#include "vyra_test_paths.h"

namespace {

struct LibRow {
    const char *file;
    const char *key;
    bool encoder; // an encoder can be made
    bool pack;    // the pack slot is filled
};

class RealCodecLibs : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
};

TEST_F(RealCodecLibs, FiveLibrariesOpenByNameWithFilledTables)
{
    const LibRow rows[] = {
        {"libvyra_codec_g711.so", "G711", true, false}, {"libvyra_codec_g722.so", "G722", true, false},
        {"libvyra_codec_g729.so", "G729", true, false}, {"libvyra_codec_opus.so", "OPUS", true, true},
        {"libvyra_codec_aacld.so", "AACLD", true, false},
    };
    const std::string dir = std::string(CODEC_LIB_DIR) + "/";
    for (const LibRow &row : rows) {
        ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), row.file), 0) << row.file;
        AcmCodecOps *ops = nullptr;
        AudmDynLibGetCodecOps(&ops, row.key);
        ASSERT_NE(ops, nullptr) << row.key;
        for (void *slot : {reinterpret_cast<void *>(ops->pGetDefaultParam), reinterpret_cast<void *>(ops->pCreateEnc),
                           reinterpret_cast<void *>(ops->pDelEnc), reinterpret_cast<void *>(ops->pCreateDec),
                           reinterpret_cast<void *>(ops->pDelDec), reinterpret_cast<void *>(ops->pFuncEncCtrl),
                           reinterpret_cast<void *>(ops->pFucEncode), reinterpret_cast<void *>(ops->pFuncDecCtrl),
                           reinterpret_cast<void *>(ops->pFucDecode), reinterpret_cast<void *>(ops->pCreateEncEx),
                           reinterpret_cast<void *>(ops->pCreateDecEx)}) {
            EXPECT_NE(slot, nullptr) << row.key;
        }
        EXPECT_EQ(ops->pEncPack != nullptr, row.pack) << row.key;
        AcmCodecInfo info{};
        ASSERT_EQ(ops->pGetDefaultParam(&info), 0) << row.key;
        void *object[64] = {};
        ASSERT_EQ(ops->pCreateDec(object), 0) << row.key;
        ASSERT_NE(object[0], nullptr);
        EXPECT_EQ(ops->pFuncDecCtrl(object[0], ACM_CODEC_CTRL_SET_PARAM, &info), 0) << row.key;
        int16_t out[2048];
        AcmDecArgs args{};
        args.psOut = out;
        EXPECT_EQ(ops->pFucDecode(object[0], &args, 1), 0) << row.key << ": a lost frame";
        EXPECT_EQ(ops->pDelDec(object[0]), 0);
        void *encoder[64] = {};
        EXPECT_EQ(ops->pCreateEnc(encoder) == 0, row.encoder) << row.key;
        if (encoder[0] != nullptr) {
            EXPECT_EQ(ops->pDelEnc(encoder[0]), 0);
        }
    }
    EXPECT_EQ(AudmDynLibGetMgr()->count, 5u);
    // No library backs G.722.1C or G.719: absent, and the engine goes on without them.
    EXPECT_EQ(AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_g722x1c.so"), AUDM_DYNLIB_ERR_OPEN);
    EXPECT_EQ(AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_g719.so"), AUDM_DYNLIB_ERR_OPEN);
    for (const char *key : {"G722x1C", "G719"}) {
        AcmCodecOps *ops = nullptr;
        AudmDynLibGetCodecOps(&ops, key);
        EXPECT_EQ(ops, nullptr) << key;
    }
    EXPECT_EQ(AudmDynLibGetMgr()->count, 5u);
}

}  // namespace
