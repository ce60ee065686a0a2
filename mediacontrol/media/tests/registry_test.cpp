// The media registry: registration under class and kind, the announcements to other objects,
// control ids, deferred shutdown and broadcast events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_log_capture.h"
#include "media_test_objects.h"

namespace {

using media_test::Journal;
using media_test::TestMedia;

// The tests drive the process-wide media registry with objects that write their hook calls to a
// shared journal, so most expectations compare ordered lists of strings. The fixture empties the
// journal and starts the log capture before a test, and keeps the types registered through it so
// that they can be released afterwards. Ownership is the thread through the later tests: an object
// goes away by a forced release, or by a shutdown that completes when its last control closes.
// Tests clear the journal again just before the step whose calls they compare.
class MediaRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The release in the previous test's teardown writes to the journal too, so leftovers
        // would show up in the first comparison.
        Journal().clear();
        media_test::CaptureLog();
    }
    void TearDown() override
    {
        // Types are kept rather than pointers because a test may already have deleted its object.
        // Releasing a type with nothing registered does nothing.
        for (int type : registered_) {
            Media::ForceRelease(type);
        }
    }
    // The returned pointer is for looking at the object. A forced release or a completed shutdown
    // deletes it, so callers don't delete it unless its cell was overwritten.
    TestMedia *Register(int type, const std::string &name, const std::string &text = "")
    {
        TestMedia *media = new TestMedia(type, name);
        Media::RegisterMedia(*media, Parameters(text));
        registered_.push_back(type);
        return media;
    }

    std::vector<int> registered_;
};

// The search key is the class and kind, bits 16 to 27: 0x3401234 finds the object at 0x3400000,
// while 0x3410000 has another kind and 0x2400000 another class. The top four bits are ignored as
// well, which is why 0xF3400000 is found.
TEST_F(MediaRegistryTest, LookupsFindTheObjectOfClassAndKindWhateverTheLowerBits)
{
    EXPECT_EQ(IMedia::GetMedia(0x3400000), nullptr);
    TestMedia *media = Register(0x3400000, "channel");
    struct Case {
        unsigned id;
        bool found;
    };
    const Case cases[] = {
        {0x3400000, true},  {0x3401234, true},  {0x3400001, true}, {0x3410000, false},
        {0x2400000, false}, {0xF3400000, true}, {0x3FF0000, false}, {0xFFFFFFFF, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IMedia::GetMedia(static_cast<int>(c.id)), c.found ? media : nullptr) << std::hex << c.id;
        EXPECT_EQ(Media::GetRegisterMedia(static_cast<int>(c.id)), c.found ? media : nullptr) << std::hex << c.id;
    }
}

// The newcomer's own register hook runs first, then each object already present is told about it.
// The order follows class and kind, not age: the codec of class 2 hears of "early" before "first"
// of class 3 does, though it was registered later.
TEST_F(MediaRegistryTest, RegistrationAnnouncesTheNewcomerToEveryOtherObjectInClassKindOrder)
{
    Register(0x3420000, "first", "p1");
    EXPECT_EQ(Journal(), std::vector<std::string>{"register first p1"});
    Journal().clear();
    Register(0x2420000, "codec");
    Register(0x3410000, "early");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"register codec ", "load first sees codec", "register early ",
                                                   "load codec sees early", "load first sees early"}));
}

TEST_F(MediaRegistryTest, SameTypeOverwritesTheCellAndLeavesTheOldObjectAlive)
{
    TestMedia *old = Register(0x3430000, "old");
    TestMedia *replacement = Register(0x3430000, "new");
    EXPECT_EQ(IMedia::GetMedia(0x3430000), replacement);
    // The old object was not deleted by the overwrite; its owner still has it.
    EXPECT_EQ(old->Name(), "old");
    // The registry no longer knows the old object, so the test deletes it. The type was noted
    // twice; one entry is dropped here, and the other makes teardown release an empty cell.
    delete old;
    registered_.pop_back();
    Media::ForceRelease(0x3430000);
    EXPECT_EQ(IMedia::GetMedia(0x3430000), nullptr);
    EXPECT_EQ(Journal().back(), "~media new");
}

// A control id is the type, then the device in bits 8 to 15, then a sequence number in the low
// byte. 0x1440300 asks for device 3, and the first answer is 0x1440302 because the sequence is
// shared by the devices of one object and device 0 took 1.
TEST_F(MediaRegistryTest, ControlIdsCarryTheDeviceAndASequenceThatSkipsZeroAndIdsInUse)
{
    TestMedia *media = Register(0x1440000, "dev");
    MediaControl *first = media->OpenControlById(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDeviceId(), 0x1440000u);
    EXPECT_EQ(first->GetControlId(), 0x1440001u);
    // The type is checked before the factory is called, so the count of created controls stays at
    // 1.
    EXPECT_EQ(media->OpenControlById(0x1450100), nullptr) << "another type";
    EXPECT_EQ(media->created, 1);

    std::vector<MediaControl *> opened{first};
    for (int i = 2; i <= 255; ++i) {
        MediaControl *c = media->OpenControlById(0x1440300);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->GetControlId(), 0x1440300u | static_cast<unsigned>(i));
        opened.push_back(c);
    }
    // Device 3 owns sequence 2..255 and device 0 sequence 1: the next device-3 open finds 1.
    MediaControl *wrapped = media->OpenControlById(0x1440300);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->GetControlId(), 0x1440301u);
    // Every sequence number of device 3 is in use now: the search ends without a control.
    EXPECT_EQ(media->OpenControlById(0x1440300), nullptr);
    EXPECT_TRUE(media_test::Log().Contains("no free control id"));
    // Closing one frees its number for the next open after the last one handed out.
    media->CloseControl(*opened[10]);
    MediaControl *reused = media->OpenControlById(0x1440300);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->GetControlId(), 0x144030Bu);
    // 255 controls from the first run plus the wrapped one make 256; one was closed and one opened
    // since.
    EXPECT_EQ(media->GetController().size(), 256u);
    EXPECT_EQ(media->GetControllerByDeviceId(0x1440000).size(), 1u);
    EXPECT_EQ(media->GetControllerById(0x144030B), reused);
    media->ClearController();
    EXPECT_TRUE(media->GetController().empty());
}

// A nonzero create result comes after the factory has built the control, so the object has to
// destroy it again before it answers null.
TEST_F(MediaRegistryTest, FailedCreateHandsTheControlBackAndKeepsNothing)
{
    TestMedia *media = Register(0x1460000, "failing");
    media->createResult = 5;
    EXPECT_EQ(media->OpenControl(0), nullptr);
    EXPECT_TRUE(media->GetController().empty());
    EXPECT_EQ(Journal().back(), "~control failing");
}

TEST_F(MediaRegistryTest, ShutdownWaitsForTheLastControlAndThenDeletesTheObject)
{
    TestMedia *media = Register(0x1470000, "deferred");
    MediaControl *a = media->OpenControlById(0);
    MediaControl *b = media->OpenControlById(0);
    media->Shutdown();
    EXPECT_TRUE(media->IsShutdownPending());
    EXPECT_EQ(IMedia::GetMedia(0x1470000), media);
    media->CloseControl(*a);
    EXPECT_EQ(IMedia::GetMedia(0x1470000), media);
    Journal().clear();
    // This call deletes the media object as well, so the pointer must not be used after it.
    media->CloseControl(*b);
    EXPECT_EQ(IMedia::GetMedia(0x1470000), nullptr);
    // The number is the decimal id of the second control, 0x1470002. The control is gone before
    // the object deregisters, and deregistering comes before the destructor.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"destroy 21430274", "~control deferred", "deregister deferred",
                                                   "~media deferred"}));
}

TEST_F(MediaRegistryTest, BusyControlIsNotClosed)
{
    TestMedia *media = Register(0x1480000, "busy");
    media_test::TestGroup group(0x4480000, 2);
    // The stream is declared after its group so that it is destroyed first.
    media_test::TestStream stream(group, group.GenerateId());
    MediaControl *control = media->OpenControlById(0);
    ASSERT_EQ(control->ConnectToStream(stream), 0);
    media->CloseControl(*control);
    EXPECT_EQ(media->GetController().size(), 1u);
    // 21495808 is 0x1480000 in decimal.
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(
        MediaLogger::ERROR, "CloseControl", "Media",
        "control is busy, mediaType[21495808], stream:" + std::to_string(stream.StreamId()) + " ")));
    control->DisconnectFromStream(stream);
    media->CloseControl(*control);
    EXPECT_TRUE(media->GetController().empty());
}

TEST_F(MediaRegistryTest, ForceReleaseDeletesWithOpenControlsAndWarns)
{
    TestMedia *media = Register(0x14a0000, "forced");
    MediaControl *left = media->OpenControlById(0);
    Journal().clear();
    // The type is released in the test itself, so teardown needs no entry for it.
    registered_.pop_back();
    Media::ForceRelease(0x14a0000);
    delete left; // its owner is gone: nobody else would
    EXPECT_EQ(IMedia::GetMedia(0x14a0000), nullptr);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"deregister forced", "~media forced", "~control forced"}));
    EXPECT_TRUE(media_test::Log().HasLine(
        media_test::Line(MediaLogger::WARN, "ForceRelease", "Media", "release forced with 1 open controls")));
    Media::ForceRelease(0x14a0000); // nothing registered: nothing happens
    Media::ForceRelease(static_cast<int>(0xFFFFFFFF));
}

// "b" is registered first but has the higher class, so "a" is called first. Event 3 carries a
// device type, 16842752 or 0x1010000, the value named DEVICE_CAMERA; values outside the known
// events call nothing.
TEST_F(MediaRegistryTest, BroadcastCallsOneHookPerEventOnEveryObject)
{
    Register(0x3490000, "b");
    Register(0x2490000, "a");
    struct Case {
        int event;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {"boot a", "boot b"}},
        {1, {"resource a 1", "resource b 1"}},
        {2, {"update a", "update b"}},
        {3, {"update a 16842752", "update b 16842752"}},
        {4, {}},
        {-1, {}},
    };
    for (const Case &c : cases) {
        Journal().clear();
        IMedia::BroadcastEvent(static_cast<IMedia::MediaBroadcastEvent>(c.event));
        // Other tests' objects may be registered too: only ours are compared.
        std::vector<std::string> ours;
        for (const std::string &e : Journal()) {
            // The name stands last in entries such as "boot a" and in the middle in "resource a
            // 1", so both places are checked.
            if (e.back() == 'a' || e.back() == 'b' || e.find(" a ") != std::string::npos ||
                e.find(" b ") != std::string::npos) {
                ours.push_back(e);
            }
        }
        EXPECT_EQ(ours, c.calls) << "event " << c.event;
    }
}

// The whole value has to match here, unlike in registry lookups: 0x1010000 is the camera, but
// 0x1010100 is unknown.
TEST_F(MediaRegistryTest, DeviceTypeNamesKeepTheirSpellings)
{
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "DEVICE_INVAILD"},           {0x1010000, "DEVICE_CAMERA"},    {0x1120000, "DEVICE_WIRLESS_IN"},
        {0x10c0000, "DEVICE_PRESENTATION_SOURCE"}, {0x1180000, "DEVICE_USB_IN"}, {0x1190000, "UNKNOWN_DEVICE_TYPE"},
        {0x1010100, "UNKNOWN_DEVICE_TYPE"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(MediaDeviceTypeName(c.first), c.second) << std::hex << c.first;
    }
}

TEST_F(MediaRegistryTest, BaseAnswersOfAMediaObject)
{
    // This object lives on the stack and is not registered, so nothing else may delete it.
    Media plain(0x3500000, "plain");
    EXPECT_EQ(plain.Interfaces(), nullptr);
    EXPECT_EQ(plain.DeviceInterface(), nullptr);
    EXPECT_EQ(plain.PrintDeviceInfo(), "media device info base class !\r\n");
    EXPECT_EQ(plain.OpenControl(0), nullptr); // no factory
    EXPECT_EQ(plain.Type(), 0x3500000);
}

} // namespace
