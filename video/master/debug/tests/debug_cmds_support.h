// What the tests of the codec, main-control, device-manager and test commands share: the real
// configuration service and bus, the recording debug-shell client, and codec control with
// copies of the test plug-in opened by the real loader (encoder slots 1 and 2, decoder slot 3).
#ifndef JBXV_DEBUG_CMDS_SUPPORT_H
#define JBXV_DEBUG_CMDS_SUPPORT_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config_service_fixture.h"
#include "debug_test_support.h"
#include "jbxv_codec_enc_records.h"
#include "video_codec_open_dynamic.h"
#include "vyra_test_temp_dir.h"

namespace jbxv_debug_test {

// How many times part occurs in text.
inline size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) {
        ++n;
    }
    return n;
}

// Call kinds of the test plug-in.
enum PluginKind { kPluginUpdateEnc = 7, kPluginDebug = 16 };

class DebugCmdsTest : public video_master_test::ConfigServiceTest {
protected:
    static void SetUpTestSuite()
    {
        // The recorder is loaded before the service's start binds the debug-shell client by name,
        // so that the bind finds it and not the product's client.
        ASSERT_TRUE(Shell().Load(RECORDING_SSH_CLIENT));
        ConfigServiceTest::SetUpTestSuite();
        // Once per program: the copies stay mapped while the loader holds them.
        static bool loaded = false;
        if (loaded) {
            return;
        }
        loaded = true;
        static vyra::test::TempDir dir;
        const std::string plugin = std::string(CODEC_TEST_PLUGIN_DIR) + "/vcodec_test_full.so";
        std::string libs[3];
        const char *names[3] = {"enc_1.so", "enc_2.so", "dec_3.so"};
        for (int i = 0; i < 3; ++i) {
            libs[i] = dir.path() + "/" + names[i];
            std::filesystem::copy_file(plugin, libs[i], std::filesystem::copy_options::overwrite_existing);
        }
        const std::string list = dir.path() + "/" VYRA_VIDEO_CODEC_LIB_XML;
        video_master_test::WriteText(
            list, "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><enc><lib codecType=\"1\">" + libs[0] +
                      "</lib><lib codecType=\"2\">" + libs[1] + "</lib></enc><dec><lib codecType=\"3\">" + libs[2] +
                      "</lib></dec></cpu></codecLibs>\n");
        auto loader = std::make_unique<VyraVideoDlopen>(list.c_str());
        ASSERT_EQ(loader->InitDynamicFunction(), 0);
        SetDlHandle(loader);
    }
    void SetUp() override
    {
        ConfigServiceTest::SetUp();
        ASSERT_TRUE(Shell().Load(RECORDING_SSH_CLIENT));
        VyraVideoLogInitSshFuns();
        video_master_test::CaptureLines();
        Shell().Reset();
        JBXV_CodecInitAllEncInfo();
        for (int i = 0; i < 3; ++i) {
            (void)Plugin<int (*)(int)>(i, "VcodecTestCalls")(-1);
            Plugin<void (*)(int, int)>(i, "VcodecTestSetResult")(kPluginUpdateEnc, 0);
        }
    }
    void TearDown() override
    {
        JBXV_CodecInitAllEncInfo();
        ConfigServiceTest::TearDown();
    }

    // An export of plug-in copy i (0, 1: encoder slots 1 and 2; 2: decoder slot 3).
    template <typename F>
    static F Plugin(int i, const char *name)
    {
        const VyraVideoDlopen *dl = GetDlHandle();
        void *h = i < 2 ? dl->EncLibHandle(static_cast<uint32_t>(i + 1)) : dl->DecLibHandle(3u);
        return reinterpret_cast<F>(dlsym(h, name));
    }
    static int Calls(int i, int kind) { return Plugin<int (*)(int)>(i, "VcodecTestCalls")(kind); }

    // Everything sent to the shell, joined.
    static std::string Sent() { return Shell().Joined(); }
};

}  // namespace jbxv_debug_test

#endif
