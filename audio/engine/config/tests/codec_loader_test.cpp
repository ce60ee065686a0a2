// The codec library loader against the engine's Opus library and codec libraries built beside
// this test for the cases no real library shows: keys and entry names from file names, the
// result codes, replacement of a registered key, the registry's bound and lookups after the
// libraries are closed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audm_dynlib.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

std::string Dir(const char *path)
{
    return std::string(path) + "/";
}

class CodecLoader : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    static AcmCodecOps *Lookup(const char *key)
    {
        AcmCodecOps *ops = nullptr;
        AudmDynLibGetCodecOps(&ops, key);
        return ops;
    }
};

struct LoadRow {
    const char *fileName;
    int32_t result;
    const char *key; // registered key, or null when nothing is registered
};

TEST_F(CodecLoader, FileNamesGiveKeysAndResults)
{
    const LoadRow rows[] = {
        {"libvyra_codec_opus.so", 0, "OPUS"},
        {"libvyra_codec_g722x1c.so", 0, "G722x1C"},
        {"libvyra_codec_noentry.so", 1, nullptr},   // no JBX_NOENTRY_GetAddr
        {"libvyra_codec_nulltab.so", 1, nullptr},   // entry gives no table
        {"libcodec_a.so", 7, nullptr},              // 14 characters or fewer: JBX__GetAddr exists
        {"libcodec_b.so", 1, nullptr},              // 14 characters or fewer: no JBX__GetAddr
        {"libvyra_codec_missing.so", 2, nullptr},
    };
    const std::string dir = Dir(CODEC_TEST_DIR_A);
    for (const LoadRow &row : rows) {
        uint32_t before = AudmDynLibGetMgr()->count;
        EXPECT_EQ(AudmDynLibLoadCodec(dir.c_str(), row.fileName), row.result) << row.fileName;
        if (row.key != nullptr) {
            EXPECT_NE(Lookup(row.key), nullptr) << row.key;
            EXPECT_EQ(AudmDynLibGetMgr()->count, before + 1u) << row.fileName;
        } else {
            EXPECT_EQ(AudmDynLibGetMgr()->count, before) << row.fileName;
            // A refused library is closed again.
            std::string path = dir + row.fileName;
            EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << row.fileName;
        }
    }
    const AudmDynLibMgr *mgr = AudmDynLibGetMgr();
    EXPECT_STREQ(mgr->entries[0].name, "OPUS");
    EXPECT_STREQ(mgr->entries[1].name, "G722x1C");
    AcmCodecInfo info{};
    EXPECT_EQ(mgr->entries[0].ops->pGetDefaultParam(&info), 0);
    EXPECT_EQ(info.usSamplingFreq, 48000) << "the Opus library's defaults";
    // Keys are case-sensitive.
    EXPECT_EQ(Lookup("opus"), nullptr);
    EXPECT_EQ(Lookup("G722X1C"), nullptr);
}

TEST_F(CodecLoader, ArgumentsAndNames)
{
    EXPECT_EQ(AudmDynLibLoadCodec(nullptr, "libvyra_codec_opus.so"), 8);
    EXPECT_EQ(AudmDynLibLoadCodec("", nullptr), 8);
    EXPECT_EQ(AudmDynLibLoadCodecLib(nullptr, "libvyra_codec_opus.so"), 1);
    EXPECT_EQ(AudmDynLibLoadCodecLib("", nullptr), 1);
    std::string longName(300, 'a');
    EXPECT_EQ(AudmDynLibLoadCodec("", longName.c_str()), 8);
    // Directory and name fit alone but not together: no path can be formed.
    std::string dir(200, 'd');
    std::string name = "libvyra_codec_" + std::string(100, 'k') + ".so";
    EXPECT_EQ(AudmDynLibLoadCodecLib(dir.c_str(), name.c_str()), -1);
    EXPECT_EQ(AudmDynLibGetMgr()->count, 0u);
}

// Whether a library file is open in this process (without opening it).
bool IsOpen(const std::string &path)
{
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return false;
    }
    dlclose(h);
    return true;
}

TEST_F(CodecLoader, SameKeyAgainReplacesAndClosesTheFirstLibrary)
{
    const std::string dirA = Dir(CODEC_TEST_DIR_A);
    const std::string dirB = Dir(CODEC_TEST_DIR_B);
    const std::string fileA = dirA + "libvyra_codec_opus.so";
    const std::string fileB = dirB + "libvyra_codec_opus.so";
    ASSERT_EQ(AudmDynLibLoadCodec(dirA.c_str(), "libvyra_codec_opus.so"), 0);
    void *first = AudmDynLibGetMgr()->entries[0].handle;

    // The same file again: one entry; the loader's reference to the first open is dropped.
    ASSERT_EQ(AudmDynLibLoadCodec(dirA.c_str(), "libvyra_codec_opus.so"), 0);
    EXPECT_EQ(AudmDynLibGetMgr()->count, 1u);
    EXPECT_TRUE(IsOpen(fileA));

    // Another file of the same key: its table replaces the first, whose library is closed.
    ASSERT_EQ(AudmDynLibLoadCodec(dirB.c_str(), "libvyra_codec_opus.so"), 0);
    EXPECT_EQ(AudmDynLibGetMgr()->count, 1u);
    EXPECT_FALSE(IsOpen(fileA));
    EXPECT_TRUE(IsOpen(fileB));
    AcmCodecOps *ops = Lookup("OPUS");
    ASSERT_NE(ops, nullptr);
    AcmCodecInfo info{};
    EXPECT_EQ(ops->pGetDefaultParam(&info), 0);
    EXPECT_NE(AudmDynLibGetMgr()->entries[0].handle, first);
}

TEST_F(CodecLoader, ThirtyLibrariesAtMost)
{
    // One library with the entries of 40 keys, linked under as many file names.
    const vyra::test::TempDir scratch("codec_loader");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    const std::string dir = std::string(tmpl) + "/";
    const std::string many = std::string(CODEC_TEST_DIR_A) + "/libvyra_codec_many.so";
    for (int i = 0; i < 31; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "libvyra_codec_k%02d.so", i);
        ASSERT_EQ(symlink(many.c_str(), (dir + name).c_str()), 0);
        int32_t expected = i < 30 ? 0 : 8;
        EXPECT_EQ(AudmDynLibLoadCodec(dir.c_str(), name), expected) << name;
    }
    EXPECT_EQ(AudmDynLibGetMgr()->count, 30u);
    EXPECT_NE(Lookup("K29"), nullptr);
    EXPECT_EQ(Lookup("K30"), nullptr);
    for (int i = 0; i < 31; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "libvyra_codec_k%02d.so", i);
        unlink((dir + name).c_str());
    }
    rmdir(tmpl);
}

TEST_F(CodecLoader, UnloadClosesEveryLibraryAndLeavesNothingToCall)
{
    const std::string dir = Dir(CODEC_TEST_DIR_A);
    ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_opus.so"), 0);
    ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_g722x1c.so"), 0);
    int unloads = 0;
    auto setCounter = reinterpret_cast<void (*)(int *)>(
        dlsym(AudmDynLibGetMgr()->entries[1].handle, "TestCodecSetUnloadCounter"));
    ASSERT_NE(setCounter, nullptr);
    setCounter(&unloads);
    AudmDynLibUnloadAll();
    EXPECT_EQ(unloads, 1);
    // The entries stay listed; a late lookup finds the codec not available.
    EXPECT_EQ(AudmDynLibGetMgr()->count, 2u);
    EXPECT_STREQ(AudmDynLibGetMgr()->entries[0].name, "OPUS");
    EXPECT_EQ(Lookup("OPUS"), nullptr);
    EXPECT_EQ(Lookup("G722x1C"), nullptr);
    AudmDynLibUnloadAll(); // twice is harmless
}

}  // namespace
