// The module loader when the plug-in directory cannot be determined: it loads nothing, not
// even a plug-in of that name in the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "media_log_capture.h"
#include "media_module.h"
#include "media_module_internal.h"
#include "vyra_test_paths.h"

namespace {

std::string NoDirectory()
{
    return std::string();
}

class PluginDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        cwd_ = here;
        media_test::CaptureLog();
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        Media *media = IMedia::GetMedia(kModuleManagerType);
        ASSERT_NE(media, nullptr);
        manager_ = static_cast<ModuleManager *>(media);
        loader_ = static_cast<IModuleLoader *>(media->Interfaces());
    }
    void TearDown() override
    {
        MediaModuleSetPluginDirectorySeamForTest(nullptr);
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }

    std::string cwd_;
    ModuleManager *manager_ = nullptr;
    IModuleLoader *loader_ = nullptr;
};

TEST_F(PluginDirectoryTest, UnknownDirectoryLoadsNothingFromTheWorkingDirectory)
{
    // A loadable plug-in of that name lies in the working directory.
    ASSERT_EQ(chdir(MEDIA_TEST_PLUGIN_DIR), 0);
    ASSERT_EQ(access("./media_test_plugin_ok.so", R_OK), 0);
    MediaModuleSetPluginDirectorySeamForTest(NoDirectory);
    media_test::Log().Clear();
    EXPECT_EQ(loader_->RegisterModule("media_test_plugin_ok.so"), -1);
    EXPECT_TRUE(manager_->ModuleTypes().empty());
    EXPECT_EQ(IMedia::GetMedia(0x3050000), nullptr);
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(
        MediaLogger::ERROR, "RegisterModule", "MediaModules", "plugin directory unknown, path[media_test_plugin_ok.so]")));
    EXPECT_EQ(media_test::Log().Count("|load|"), 0u);
}

} // namespace
