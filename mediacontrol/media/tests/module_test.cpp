// The module manager with real plug-ins: small shared libraries built beside the media library
// (in its plug-in directory) and loaded through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_log_capture.h"
#include "media_module.h"
#include "media_stream.h"

namespace {

using media_test::Line;
using media_test::Log;

// The bare file name, since RegisterModule refuses names with a directory part.
const std::string kOk = "media_test_plugin_ok.so";

// Gives each test a freshly started manager and an empty log. manager_ and loader_ are two views
// of the same media object, found by its type in SetUp.
class ModuleManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        Media *media = IMedia::GetMedia(kModuleManagerType);
        ASSERT_NE(media, nullptr);
        manager_ = static_cast<ModuleManager *>(media);
        loader_ = static_cast<IModuleLoader *>(media->Interfaces());
        // Drops the lines written during start-up, so tests can compare the whole log with what
        // they caused themselves.
        Log().Clear();
    }
    void TearDown() override
    {
        // Stopping must succeed here, so a test that stops or releases the manager itself has to
        // start another one before it ends.
        EXPECT_EQ(MediaStartUnInitializer(), 0);
        EXPECT_EQ(IMedia::GetMedia(kModuleManagerType), nullptr);
        // Objects that no module unloads would stay registered and be seen by later tests; they
        // are released by type once the manager is gone.
        for (int type : leftovers_) {
            Media::ForceRelease(type);
        }
    }
    static std::string Info(const std::string &text) { return Line(MediaLogger::INFO, "RegisterModule", "MediaModules", text); }
    static std::string Error(const std::string &text) { return Line(MediaLogger::ERROR, "RegisterModule", "MediaModules", text); }
    // The module manager's own lines, in order.
    static std::vector<std::string> ManagerLines()
    {
        std::vector<std::string> lines;
        for (const std::string &l : Log().Lines()) {
            // Matches the file field. The plug-ins put their own short name there, as in
            // "3|load|ok|path ...", so their lines are left out.
            if (l.find("|MediaModules|") != std::string::npos) {
                lines.push_back(l);
            }
        }
        return lines;
    }
    // The plug-ins' unload lines, in order.
    static std::vector<std::string> UnloadLines()
    {
        std::vector<std::string> lines;
        for (const std::string &l : Log().Lines()) {
            if (l.find("|unload|") != std::string::npos) {
                // The marker is 8 characters long, so the rest starts at the file field:
                // "<level>|unload|ok|type=3050000" becomes "ok|type=3050000".
                lines.push_back(l.substr(l.find("|unload|") + 8));
            }
        }
        return lines;
    }

    ModuleManager *manager_ = nullptr;
    IModuleLoader *loader_ = nullptr;
    std::vector<int> leftovers_;
};

TEST_F(ModuleManagerTest, OneManagerPerProcessReachedThroughItsInterface)
{
    InitParameters again{"other", "other"};
    // A second start is refused and its names are dropped: the server name below is still the one
    // from SetUp.
    EXPECT_EQ(MediaStartInitializer(again), -1);
    EXPECT_EQ(IMedia::GetMedia(kModuleManagerType), static_cast<Media *>(manager_));
    EXPECT_EQ(loader_->GetServerName(), "MCQ");
    EXPECT_EQ(loader_->GetInterface(), loader_);
    EXPECT_EQ(manager_->Name(), "ModuleManager");
    EXPECT_EQ(manager_->Type(), 0x1800000);
}

TEST_F(ModuleManagerTest, LoadedModuleRegistersItsTypesAndUnloadsThemOneByOne)
{
    ASSERT_EQ(loader_->RegisterModule(kOk), 0);
    // The full list is compared, so a missing, extra or reordered manager line fails the test.
    EXPECT_EQ(ManagerLines(), (std::vector<std::string>{Info("open module [" + kOk + "] begin"), Info("dlopen finished"),
                                                        Info("module loading"), Info("open module [" + kOk + "] success")}));
    EXPECT_TRUE(Log().HasLine("3|query|ok|version media_core_api_1_0"));
    EXPECT_TRUE(Log().HasLine("3|load|ok|path " + kOk));
    Media *media = IMedia::GetMedia(0x3050000);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->Name(), "plugin ok");
    ASSERT_NE(MediaStreamGroup::GetGroup(0x4050000), nullptr);
    // One inner list per module, holding the types it registered: here a media object and a stream
    // group from a single plug-in.
    EXPECT_EQ(manager_->ModuleTypes(), (std::vector<std::vector<uint32_t>>{{0x3050000, 0x4050000}}));

    // Unregistering goes by type, not by module. The module keeps its record, with the remaining
    // type, until the last one is gone.
    loader_->UnregisterModule(0x3050000);
    EXPECT_EQ(IMedia::GetMedia(0x3050000), nullptr);
    EXPECT_EQ(manager_->ModuleTypes(), (std::vector<std::vector<uint32_t>>{{0x4050000}}));
    loader_->UnregisterModule(0x3050000); // no module holds it any more
    loader_->UnregisterModule(0x4050000);
    EXPECT_EQ(MediaStreamGroup::GetGroup(0x4050000), nullptr);
    EXPECT_TRUE(manager_->ModuleTypes().empty());
    // Two entries for three calls: the repeated 0x3050000 never reached the plug-in.
    EXPECT_EQ(UnloadLines(), (std::vector<std::string>{"ok|type=3050000", "ok|type=4050000"}));

    // Its record is gone, but the library stays mapped: threads it started may still run.
    std::string path = ModuleManager::PluginDirectory() + "/" + kOk;
    // RTLD_NOLOAD loads nothing; it returns a handle only if the library is already mapped, which
    // makes it a pure query.
    void *still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still != nullptr) {
        // A successful query also adds a reference, which is given back here.
        dlclose(still);
    }
    // And it loads again.
    EXPECT_EQ(loader_->RegisterModule(kOk), 0);
}

TEST_F(ModuleManagerTest, ModuleOfferingAHeldTypeIsRefused)
{
    ASSERT_EQ(loader_->RegisterModule(kOk), 0);
    Log().Clear();
    EXPECT_EQ(loader_->RegisterModule(kOk), -1);
    EXPECT_EQ(loader_->RegisterModule("media_test_plugin_dup.so"), -1);
    // The log was cleared after the good load, so the two lines belong to the two refusals, one
    // for the same file and one for another file offering the same type.
    EXPECT_EQ(Log().Count(Error("already exist type=3050000")), 2u);
    // The held type is noticed before the plug-in's load entry runs, so nothing has to be undone.
    EXPECT_EQ(Log().Count("|load|"), 0u);
    EXPECT_EQ(manager_->ModuleTypes().size(), 1u);
    EXPECT_EQ(IMedia::GetMedia(0x3050000)->Name(), "plugin ok");
}

TEST_F(ModuleManagerTest, EveryLoadFailureLeavesNoRecordAndNoRegistration)
{
    // lastLine is only the beginning of the manager's final line. Entries ending in "[" leave open
    // the error text that follows, which depends on the system.
    struct Case {
        std::string path;
        std::string lastLine;
    };
    const Case cases[] = {
        {"", Error("empty path ")},
        {"../lib/" + kOk, Error("module name is not plain, path[../lib/" + kOk + "]")},
        {"/tmp/" + kOk, Error("module name is not plain, path[/tmp/" + kOk + "]")},
        {"..", Error("module name is not plain, path[..]")},
        {"media_test_plugin_absent.so", Error("open module error[")},
        {"media_test_plugin_noquery.so", Error("unkown query error[")},
        {"media_test_plugin_noload.so", Error("unkown load")},
        {"media_test_plugin_loadfail.so", Error("undid 2 registrations of path[media_test_plugin_loadfail.so]")},
    };
    // All cases run against one manager, so anything a failed load left behind would also show up
    // in the cases after it.
    for (const Case &c : cases) {
        Log().Clear();
        EXPECT_EQ(loader_->RegisterModule(c.path), -1) << c.path;
        std::vector<std::string> lines = ManagerLines();
        ASSERT_FALSE(lines.empty()) << c.path;
        EXPECT_EQ(lines.back().substr(0, c.lastLine.size()), c.lastLine) << c.path;
        EXPECT_TRUE(manager_->ModuleTypes().empty()) << c.path;
    }
    // The failed load's media object and stream group are gone again.
    EXPECT_EQ(IMedia::GetMedia(0x3070000), nullptr);
    EXPECT_EQ(MediaStreamGroup::GetGroup(0x4070000), nullptr);
    // Relies on the load-failure case standing last in the table: each round clears the log, so
    // only that case's lines are still there. The 2 undone registrations are its media object and
    // its stream group.
    EXPECT_TRUE(Log().HasLine(Error("load return error")));
    Log().Clear();
    loader_->RegisterModule("media_test_plugin_noload.so");
    // The line before the last shows how far the load got: "module loading" comes before "unkown
    // load", and the query entry had already run.
    EXPECT_EQ(ManagerLines().at(ManagerLines().size() - 2), Info("module loading"));
    EXPECT_TRUE(Log().HasLine("3|query|noload|version media_core_api_1_0"));
}

TEST_F(ModuleManagerTest, ForeignTypeStaysWithTheModuleThatLoadedItFirst)
{
    ASSERT_EQ(loader_->RegisterModule(kOk), 0);
    // The load succeeds although the plug-in also brings up a type held by the first module. That
    // type is logged and left out of the new record, which keeps only 0x3080000.
    ASSERT_EQ(loader_->RegisterModule("media_test_plugin_foreign.so"), 0);
    EXPECT_TRUE(Log().HasLine(Error("Suspiciously loaded type=3050000")));
    EXPECT_EQ(manager_->ModuleTypes(),
              (std::vector<std::vector<uint32_t>>{{0x3050000, 0x4050000}, {0x3080000}}));
    Log().Clear();
    loader_->UnregisterModule(0x3050000);
    // The unload call goes to the module that holds the type in its record, so the second plug-in
    // is not asked.
    EXPECT_EQ(UnloadLines(), std::vector<std::string>{"ok|type=3050000"});
}

TEST_F(ModuleManagerTest, ModuleWithoutUnloadLosesItsTypeWithoutACall)
{
    ASSERT_EQ(loader_->RegisterModule("media_test_plugin_nounload.so"), 0);
    // Noted before the unregistering, so TearDown releases the object even if a later check fails.
    leftovers_.push_back(0x3090000);
    loader_->UnregisterModule(0x3090000);
    EXPECT_TRUE(manager_->ModuleTypes().empty());
    // Without an unload entry the manager can only forget the type; the media object itself stays
    // registered.
    EXPECT_NE(IMedia::GetMedia(0x3090000), nullptr) << "nobody unloaded it";
}

TEST_F(ModuleManagerTest, StopUnloadsEveryModuleInLoadOrder)
{
    ASSERT_EQ(loader_->RegisterModule(kOk), 0);
    ASSERT_EQ(loader_->RegisterModule("media_test_plugin_second.so"), 0);
    Log().Clear();
    EXPECT_EQ(MediaStartUnInitializer(), 0);
    // Modules go in the order they were loaded, and within a module its types go in the order of
    // its record.
    EXPECT_EQ(UnloadLines(), (std::vector<std::string>{"ok|type=3050000", "ok|type=4050000", "second|type=30a0000"}));
    EXPECT_EQ(IMedia::GetMedia(0x3050000), nullptr);
    EXPECT_EQ(IMedia::GetMedia(0x30a0000), nullptr);
    EXPECT_EQ(MediaStreamGroup::GetGroup(0x4050000), nullptr);
    // A new manager starts from nothing.
    InitParameters params{"RedarOdeDivOra", "MCQ2"};
    // TearDown expects a running manager to stop. manager_ still points to the first one, so the
    // new manager is looked up by type below.
    ASSERT_EQ(MediaStartInitializer(params), 0);
    EXPECT_EQ(static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType))->ModuleTypes().size(), 0u);
}

int g_staticLoads = 0;

// Checks its input through its result: 0 only if both the module name and the server name from
// SetUp arrived, otherwise 9.
int StaticLoad(LoadInfo *info)
{
    ++g_staticLoads;
    return info->modulePath == "static one" && info->queueServerName == "MCQ" ? 0 : 9;
}

// Offers a type, so the empty ModuleTypes() in the test shows that static modules are not
// recorded, rather than that there was nothing to record.
void StaticQuery(const char *, std::vector<uint32_t> *types)
{
    types->push_back(0x30b0000);
}

TEST_F(ModuleManagerTest, StaticModulesRunTheirEntriesAndRecordNothing)
{
    EXPECT_EQ(loader_->RegisterModuleByStaticLib(""), -1);
    EXPECT_TRUE(Log().HasLine(Line(MediaLogger::ERROR, "RegisterModuleByStaticLib", "MediaModules", "err name")));
    EXPECT_EQ(loader_->RegisterModuleByStaticLib("unknown"), -1);
    // The entries are query, load and a null third one. The table is reached without a manager
    // object, so the test empties it at the end to keep this entry from later tests.
    ModuleManager::StaticModules()["static one"] = {&StaticQuery, &StaticLoad, nullptr};
    EXPECT_EQ(loader_->RegisterModuleByStaticLib("static one"), 0);
    EXPECT_EQ(g_staticLoads, 1);
    EXPECT_TRUE(manager_->ModuleTypes().empty());
    ModuleManager::StaticModules().clear();
}

TEST_F(ModuleManagerTest, ClearAndDeregistrationUnloadEverything)
{
    ASSERT_EQ(loader_->RegisterModule("media_test_plugin_second.so"), 0);
    // Clear unloads the modules but leaves the manager usable, as the second load of the same
    // plug-in shows.
    loader_->Clear();
    EXPECT_TRUE(manager_->ModuleTypes().empty());
    EXPECT_EQ(IMedia::GetMedia(0x30a0000), nullptr);
    ASSERT_EQ(loader_->RegisterModule("media_test_plugin_second.so"), 0);
    // This releases the manager itself, so loader_ and manager_ are not used again, and a new
    // start is needed for TearDown.
    Media::ForceRelease(kModuleManagerType); // deregistration unloads too
    EXPECT_EQ(IMedia::GetMedia(0x30a0000), nullptr);
    InitParameters params{"RedarOdeDivOra", "MCQ"};
    ASSERT_EQ(MediaStartInitializer(params), 0);
}

} // namespace
