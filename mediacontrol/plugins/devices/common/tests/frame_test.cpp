// The module frame in plug-ins that the real module manager opens with dlopen from its plug-in
// directory: query order, the registry's cells, the reported types, an already registered
// type, and unloading with a control still open.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "media_control.h"
#include "media_log_capture.h"
#include "media_module.h"

namespace {

using media_test::Line;
using media_test::Log;

// A media object registered by the test itself, outside every module.
class OutsideMedia : public Media {
public:
    explicit OutsideMedia(int type) : Media(type, "outside") {}
};

struct Library {
    const char *file;
    std::vector<uint32_t> types;
};

const Library kLookup = {"frame_test_plugin_lookup.so", {0x1f10000, 0x1f20000, 0x1f30000}};
const Library kTexts = {"frame_test_plugin_texts.so", {0x1f40000}};
const Library kOpen = {"frame_test_plugin_open.so", {0x2f50000, 0x2f60000}};

std::string Hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "%#x", v);
    return b;
}

// The lines of one function, in order, without level and function.
std::vector<std::string> LinesOf(const std::string &function)
{
    std::vector<std::string> out;
    for (const std::string &l : Log().Lines()) {
        std::string key = "|" + function + "|";
        size_t at = l.find(key);
        if (at != std::string::npos) {
            out.push_back(l.substr(at + key.size()));
        }
    }
    return out;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        Media *media = IMedia::GetMedia(kModuleManagerType);
        ASSERT_NE(media, nullptr);
        manager_ = static_cast<ModuleManager *>(media);
        Log().Clear();
    }
    void TearDown() override
    {
        EXPECT_EQ(MediaStartUnInitializer(), 0);
        for (int type : outside_) {
            Media::ForceRelease(type);
        }
    }
    void RegisterOutside(uint32_t type)
    {
        Parameters params;
        Media::RegisterMedia(*new OutsideMedia(static_cast<int>(type)), params);
        outside_.push_back(static_cast<int>(type));
    }
    static std::string Path(const Library &library) { return ModuleManager::PluginDirectory() + "/" + library.file; }

    ModuleManager *manager_ = nullptr;
    std::vector<int> outside_;
};

TEST_F(FrameTest, EachLibraryRegistersItsTypesInTableOrderWithEmptyParameters)
{
    for (const Library *library : {&kLookup, &kTexts, &kOpen}) {
        SCOPED_TRACE(library->file);
        Log().Clear();
        ASSERT_EQ(manager_->RegisterModule(library->file), 0);
        // What the load reported is what the manager holds for the module.
        ASSERT_FALSE(manager_->ModuleTypes().empty());
        EXPECT_EQ(manager_->ModuleTypes().back(), library->types);
        std::vector<std::string> expected;
        for (uint32_t type : library->types) {
            Media *media = Media::GetRegisterMedia(static_cast<int>(type));
            ASSERT_NE(media, nullptr);
            EXPECT_EQ(static_cast<uint32_t>(media->Type()), type);
            EXPECT_EQ(media->Name(), "frame media");
            expected.push_back("FrameMedia|" + Hex(type) + " params[]");
        }
        EXPECT_EQ(LinesOf("OnRegisterMedia"), expected);
        EXPECT_EQ(LinesOf("vyra_mediacontrol_module_load"),
                  library == &kTexts ? std::vector<std::string>{"FrameTexts|probe register successful!"}
                                     : std::vector<std::string>{});
    }

    Log().Clear();
    manager_->UnregisterAllModules();
    for (const Library *library : {&kLookup, &kTexts, &kOpen}) {
        for (uint32_t type : library->types) {
            EXPECT_EQ(Media::GetRegisterMedia(static_cast<int>(type)), nullptr) << Hex(type);
        }
    }
    EXPECT_EQ(LinesOf("vyra_mediacontrol_module_unload"),
              std::vector<std::string>{"FrameTexts|ProbeManager deregister success.1f40000"});
    EXPECT_EQ(LinesOf("OnDeregisterMedia").size(), 6u);
}

TEST_F(FrameTest, QueryAppendsEveryCallAndUnloadWithoutMediaOnlyLogs)
{
    void *handle = dlopen(Path(kTexts).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto query = reinterpret_cast<MediaModuleQuery>(dlsym(handle, "vyra_mediacontrol_module_query"));
    auto unload = reinterpret_cast<MediaModuleUnload>(dlsym(handle, "vyra_mediacontrol_module_unload"));
    ASSERT_NE(query, nullptr);
    ASSERT_NE(unload, nullptr);
    std::vector<uint32_t> types = {7};
    query("media_core_api_1_0", &types);
    query("media_core_api_1_0", &types);
    EXPECT_EQ(types, (std::vector<uint32_t>{7, 0x1f40000, 0x1f40000}));

    unload(0x1f40000);
    EXPECT_EQ(Log().Lines(), std::vector<std::string>{Line(MediaLogger::INFO, "vyra_mediacontrol_module_unload",
                                                           "FrameTexts", "ProbeManager deregister success.1f40000")});
    dlclose(handle);
}

// A type registered before the load, outside the loader: the library's row decides.
TEST_F(FrameTest, AnAlreadyRegisteredTypeTakesTheRowsPath)
{
    struct Case {
        const Library *library;
        uint32_t outside;
        int result;
        std::vector<uint32_t> registeredAfter;  // the library's types whose media is its own
        std::vector<std::string> created;       // OnRegisterMedia lines of the library's objects
        std::string line;                       // a line the load must have written
    };
    const Case cases[] = {
        // Looked up: the load ends at the existing type, the loader takes back what it registered.
        {&kLookup, 0x1f20000, -1, {}, {"FrameMedia|0x1f10000 params[]"}, "undid 1 registrations of path[" +
                                                                               std::string(kLookup.file) + "]"},
        {&kTexts, 0x1f40000, -1, {}, {}, "probe has been registed!"},
        // Not looked up: the library's object takes the cell.
        {&kOpen, 0x2f50000, 0, {0x2f50000, 0x2f60000},
         {"FrameMedia|0x2f50000 params[]", "FrameMedia|0x2f60000 params[]"}, "module loading"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.library->file);
        RegisterOutside(c.outside);
        Media *outside = Media::GetRegisterMedia(static_cast<int>(c.outside));
        Log().Clear();
        EXPECT_EQ(manager_->RegisterModule(c.library->file), c.result);
        EXPECT_EQ(LinesOf("OnRegisterMedia"), c.created);
        bool found = false;
        for (const std::string &l : Log().Lines()) {
            found = found || l.find(c.line) != std::string::npos;
        }
        EXPECT_TRUE(found) << c.line;
        for (uint32_t type : c.library->types) {
            Media *media = Media::GetRegisterMedia(static_cast<int>(type));
            bool own = std::find(c.registeredAfter.begin(), c.registeredAfter.end(), type) != c.registeredAfter.end();
            if (own) {
                ASSERT_NE(media, nullptr);
                EXPECT_EQ(media->Name(), "frame media");
            } else if (type == c.outside) {
                EXPECT_EQ(media, outside);
            } else {
                EXPECT_EQ(media, nullptr) << Hex(type);
            }
        }
        if (c.result == 0) {
            manager_->UnregisterAllModules();
            // The displaced object is still the test's own.
            delete outside;
            outside_.erase(std::find(outside_.begin(), outside_.end(), static_cast<int>(c.outside)));
        } else {
            EXPECT_TRUE(manager_->ModuleTypes().empty());
        }
    }
}

// The unload defers the shutdown until the last control closes; the library's code that runs
// then is still mapped.
TEST_F(FrameTest, UnloadWithAnOpenControlShutsDownWhenTheControlCloses)
{
    ASSERT_EQ(manager_->RegisterModule(kTexts.file), 0);
    Media *media = Media::GetRegisterMedia(0x1f40000);
    ASSERT_NE(media, nullptr);
    MediaControl *control = media->OpenControl(0x1f40000);
    ASSERT_NE(control, nullptr);

    Log().Clear();
    manager_->UnregisterModule(0x1f40000);
    EXPECT_TRUE(manager_->ModuleTypes().empty());
    EXPECT_EQ(Media::GetRegisterMedia(0x1f40000), media);
    EXPECT_TRUE(media->IsShutdownPending());
    EXPECT_TRUE(LinesOf("OnDeregisterMedia").empty());
    void *mapped = dlopen(Path(kTexts).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(mapped, nullptr);

    media->CloseControl(*control);
    EXPECT_EQ(Media::GetRegisterMedia(0x1f40000), nullptr);
    EXPECT_EQ(LinesOf("OnDeregisterMedia"), std::vector<std::string>{"FrameMedia|0x1f40000"});
    if (mapped != nullptr) {
        dlclose(mapped);
    }
}

} // namespace
