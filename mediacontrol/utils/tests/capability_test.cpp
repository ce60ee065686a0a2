// The capability table: built-in values, the capability file and the AI configuration file
// under a configuration directory of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "log_capture.h"
#include "media_capability.h"
#include "media_capability_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

namespace {

// Each test gets its own temporary directory as the configuration path. The capability table is
// reset before and after, because it outlives the fixture and would carry values into the next
// test.
class CapabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCapabilityResetForTest();
        capture::Clear();
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(dir_.path().c_str(), static_cast<uint32_t>(dir_.path().size())), 0u);
    }
    void TearDown() override { MediaCapabilityResetForTest(); }
    // Makes the missing parent directories and replaces a file that is already there. The stream
    // is a temporary, so the file is closed before the function returns and the next init reads it
    // whole.
    void Write(const std::string &relative, const std::string &text)
    {
        const std::filesystem::path path = dir_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The body goes inside the root element: an element's name is the capability and its
    // "capability" attribute the value.
    void WriteCapabilities(const std::string &body)
    {
        Write("mediacontrol/capability/capability.xml", "<?xml version=\"1.0\"?>\n<caps>\n" + body + "</caps>\n");
    }
    void WriteAi(const std::string &deployments)
    {
        Write("ai/vyraui_aicfg.xml", "<cfg><aivision>" + deployments + "</aivision></cfg>");
    }
    bool Logged(const std::string &text) { return capture::Count("MediaCapability", text) > 0; }

    vyra::test::TempDir dir_{"mcutils_cap"};
};

// An unknown name reads 0, which a caller cannot tell from a capability that is switched off.
TEST_F(CapabilityTest, WithoutFilesTheBuiltInsHold)
{
    MediaCapabilityInit(300);
    struct Case {
        const char *name;
        int value;
    } cases[] = {{"is_support_ai", 1},
                 {"is_support_main_source_auto", 1},
                 {"is_support_videocallback", 0},
                 {"is_support_computing", 1},
                 {"normal_exit_is_need_uninitialize", 0},
                 {"ssh_switch_videosource", 0},
                 {"triple_camera_is_not_support_uvc", 0},
                 {"is_support_triple_terminal", 0},
                 {"is_slave_chip_ready", 1},
                 {"no_such_capability", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(MediaGetCapability(c.name), c.value) << c.name;
    }
    EXPECT_FALSE(Logged("Media xml parser succeed."));
}

// The file turns one built-in from 1 to 0, another from 0 to 1, and adds a name the built-ins
// lack. An element without the attribute reads 0 even though its text is 5, and so does a value
// that is no number.
TEST_F(CapabilityTest, FileValuesOverrideAndAdd)
{
    WriteCapabilities("<is_support_ai capability=\"0\"/>\n<is_support_triple_terminal capability=\"1\"/>\n"
                      "<new_feature capability=\"42\"/>\n<no_attribute>5</no_attribute>\n"
                      "<bad_number capability=\"abc\"/>\n");
    MediaCapabilityInit(300);
    EXPECT_EQ(MediaGetCapability("is_support_ai"), 0);
    EXPECT_EQ(MediaGetCapability("is_support_triple_terminal"), 1);
    EXPECT_EQ(MediaGetCapability("new_feature"), 42);
    EXPECT_EQ(MediaGetCapability("no_attribute"), 0);
    EXPECT_EQ(MediaGetCapability("bad_number"), 0);
    EXPECT_TRUE(Logged("load succeed, cfgType:0"));
    EXPECT_TRUE(Logged("new_feature : 42"));
    EXPECT_TRUE(Logged("Media xml parser succeed."));
}

// Readiness is 1 when the file says exactly 1; both 2 and 0 turn the built-in 1 into 0.
TEST_F(CapabilityTest, InnerCameraDecidesSlaveChipReadiness)
{
    struct Case {
        const char *value;
        int ready;
    } cases[] = {{"1", 1}, {"2", 0}, {"0", 0}};
    for (const Case &c : cases) {
        // Without this reset the second and third files would not be read, since a parsed file is
        // not parsed again.
        MediaCapabilityResetForTest();
        WriteCapabilities(std::string("<is_external_import_inner_camera capability=\"") + c.value + "\"/>\n");
        MediaCapabilityInit(300);
        EXPECT_EQ(MediaGetCapability("is_slave_chip_ready"), c.ready) << c.value;
    }
}

// Runs without an init, so the built-ins already answer before any file is read. Setting another
// built-in is ignored, and setting an unknown name does not create it.
TEST_F(CapabilityTest, OnlyTheRunTimeCapabilityIsSettable)
{
    MediaSetCapability("is_support_ai", 0);
    EXPECT_EQ(MediaGetCapability("is_support_ai"), 1);
    MediaSetCapability("is_slave_chip_ready", 0);
    EXPECT_EQ(MediaGetCapability("is_slave_chip_ready"), 0);
    MediaSetCapability("not_there", 3);
    EXPECT_EQ(MediaGetCapability("not_there"), 0);
}

// The element "a" is never closed, so the parser rejects the document. Nothing of it is taken
// over: "a" reads 0 although it stands before the error.
TEST_F(CapabilityTest, BrokenFileIsLoggedAndRetried)
{
    Write("mediacontrol/capability/capability.xml", "<caps><a capability=\"1\"></caps>");
    MediaCapabilityInit(300);
    const std::string path = dir_.path() + "/mediacontrol/capability/capability.xml";
    size_t failures = 0;
    for (const auto &line : capture::Lines()) {
        // Compares the start of the line, because the error code that follows is left open by the
        // test.
        failures += line.text.rfind("load " + path + " failed, ret:0x", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(failures, 2u); // type 0, then type 1
    EXPECT_EQ(MediaGetCapability("a"), 0);
}

// The second init keeps 1 although the file now says 2.
TEST_F(CapabilityTest, FileIsParsedOnce)
{
    WriteCapabilities("<x capability=\"1\"/>\n");
    MediaCapabilityInit(300);
    WriteCapabilities("<x capability=\"2\"/>\n");
    MediaCapabilityInit(300);
    EXPECT_EQ(MediaGetCapability("x"), 1);
}

// Deployments are taken in file order. The one for 0x2 is skipped, so its 7 never shows; the one
// without a cpuid is logged and passed over. The first for 0x1 sets 1 and 2, the next has no
// director and is logged, and the last replaces the 2 with 3 and adds 4.
TEST_F(CapabilityTest, AiValuesComeFromTheMatchingDeployments)
{
    WriteAi("<deployment cpuid=\"0x2\"><director><enableAutoframe>7</enableAutoframe></director></deployment>"
            "<deployment><director/></deployment>"
            "<deployment cpuid=\"0x1\"><director><enableAutoframe>1</enableAutoframe>"
            "<enableSpeakTrack>2</enableSpeakTrack></director></deployment>"
            "<deployment cpuid=\"0x1\"/>"
            "<deployment cpuid=\"0x1\"><director><enableSpeakTrack>3</enableSpeakTrack>"
            "<enableSplitScreen>4</enableSplitScreen></director></deployment>");
    MediaCapabilityInit(300);
    EXPECT_EQ(MediaGetCapability("enableAutoframe"), 1);
    EXPECT_EQ(MediaGetCapability("enableSpeakTrack"), 3);
    EXPECT_EQ(MediaGetCapability("enableSplitScreen"), 4);
    EXPECT_TRUE(Logged("load ai xml succeed"));
    EXPECT_TRUE(Logged("get cpuid failed"));
    EXPECT_TRUE(Logged("get director node failed"));
}

// Unlike a parsed capability file, an AI file is read again by a later init here, which is why the
// two rewritten files each produce their own message.
TEST_F(CapabilityTest, AiFileOfAnotherCpuSetsNothing)
{
    WriteAi("<deployment cpuid=\"0x2\"><director><enableAutoframe>1</enableAutoframe></director></deployment>");
    MediaCapabilityInit(300);
    EXPECT_EQ(MediaGetCapability("enableAutoframe"), 0);
    Write("ai/vyraui_aicfg.xml", "<cfg><other/></cfg>");
    MediaCapabilityInit(300);
    EXPECT_TRUE(Logged("get aivision node failed"));
    Write("ai/vyraui_aicfg.xml", "<cfg><aivision/></cfg>");
    MediaCapabilityInit(300);
    EXPECT_TRUE(Logged("get deployment node failed"));
}

} // namespace
