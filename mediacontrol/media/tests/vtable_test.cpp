// The fixed virtual orders that plug-ins compiled apart from this library rely on. A pointer to
// a virtual member function holds 1 + the byte offset of its slot; slot numbers here count from
// 1 at the first entry of the object's vtable, destructors included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media_device.h"
#include "media_module.h"
#include "media_stream.h"

namespace {

// The tests pin the vtable position of each listed virtual function, because a plug-in built
// separately calls by position and not by name. A member-function pointer is read as raw words and
// turned into a slot number counted from 1; a macro pairs it with its source text and the expected
// number, and one helper compares the whole list. Inserting, removing or reordering a virtual
// function ahead of a listed one shifts the numbers and fails the test. The method relies on the
// Itanium C++ ABI's layout.
struct SlotOf {
    // For a virtual function this is the slot's byte offset plus 1, so it is odd; for a
    // non-virtual one it is the function's address. ARM variants of the ABI keep the virtual flag
    // in the second word, so this reading does not fit them.
    uintptr_t ptr;
    // The amount added to the object pointer before the call. It is zero when the function is
    // reached through the start of the object.
    ptrdiff_t adjust;
};

// With 8-byte pointers, slot 5 lies at offset 32 and is stored as 33, so (33 - 1) / 8 + 1 gives 5
// again.
template <typename F> long Slot(F f)
{
    // An ABI with member pointers of another size is stopped at compile time instead of giving
    // wrong numbers.
    static_assert(sizeof(F) == sizeof(SlotOf), "Itanium member-function pointer");
    SlotOf raw;
    // C++ has no cast from a member pointer to a plain struct, so the bytes are copied.
    memcpy(&raw, &f, sizeof raw);
    // The expected slots start at 1, so -1 can't match any of them, and a function that stopped
    // being virtual fails under its own name.
    if ((raw.ptr & 1u) == 0 || raw.adjust != 0) {
        return -1; // not virtual, or reached through a secondary base
    }
    return static_cast<long>((raw.ptr - 1) / sizeof(void *)) + 1;
}

struct Case {
    const char *name;
    long slot;
    long expected;
};

// The member's source text becomes the failure message. A comma inside parentheses is fine in the
// argument, as in the parameter lists of the casts below, but one in template brackets outside
// parentheses would split it into two arguments.
#define SLOT(member, n) \
    Case { #member, Slot(member), n }

void Check(const std::vector<Case> &cases)
{
    // The expectation doesn't stop the loop, so one run lists all the slots that moved. After an
    // insertion that is the whole tail of the table.
    for (const Case &c : cases) {
        EXPECT_EQ(c.slot, c.expected) << c.name;
    }
}

// The interface's own slots run up to 13, and the media class adds 14 to 23 behind them. A
// function added to the interface would therefore move all of the class's slots too.
TEST(MediaVtableTest, MediaObjects)
{
    // An overloaded name has no single address, so a cast picks the version, as for the two
    // OnResourceUpdate functions in 18 and 19. The two subject entries at the end are counted in
    // the subject's own vtable and start again at 3, behind the two entries that a virtual
    // destructor takes.
    Check({
        SLOT(&MediaInterface::Interface::Interfaces, 1),
        SLOT(&MediaInterface::Interface::DeviceInterface, 2),
        SLOT(&IMedia::OpenControl, 5),
        SLOT(&IMedia::CloseControl, 6),
        SLOT(&IMedia::Type, 7),
        SLOT(&IMedia::Name, 8),
        SLOT(&IMedia::GetController, 9),
        SLOT(&IMedia::GetControllerById, 10),
        SLOT(&IMedia::GetControllerByDeviceId, 11),
        SLOT(&IMedia::PrintDeviceInfo, 12),
        SLOT(&IMedia::OnDeviceInitialized, 13),
        SLOT(&Media::OnRegisterMedia, 14),
        SLOT(&Media::onMediaLoad, 15),
        SLOT(&Media::onBootEvent, 16),
        SLOT(&Media::OnResourceEvent, 17),
        SLOT(static_cast<void (Media::*)()>(&Media::OnResourceUpdate), 18),
        SLOT(static_cast<void (Media::*)(MediaDeviceType)>(&Media::OnResourceUpdate), 19),
        SLOT(&Media::OnDeregisterMedia, 20),
        SLOT(&Media::CreateControl, 21),
        SLOT(&Media::DestoryControl, 22),
        SLOT(&Media::OnControlStatusUpdate, 23),
        SLOT(&Subject<IMedia>::GetObservers, 3),
        SLOT(&MediaSubject::GetObservers, 3),
    });
}

TEST(MediaVtableTest, Controls)
{
    // The control class continues at 15, right after the interface's last slot, 14. Overloads take
    // their slots in declaration order, so swapping two CreateQueue declarations would compile
    // everywhere and still send a plug-in's call to the wrong one.
    Check({
        SLOT(&IMediaControl::ControlledMedia, 5),
        SLOT(&IMediaControl::MediaType, 6),
        SLOT(&IMediaControl::Start, 7),
        SLOT(&IMediaControl::Stop, 8),
        SLOT(&IMediaControl::Suspend, 9),
        SLOT(&IMediaControl::GetControlId, 10),
        SLOT(&IMediaControl::GetDeviceId, 11),
        SLOT(&IMediaControl::Print, 12),
        SLOT(&IMediaControl::ControlStatus, 13),
        SLOT(&IMediaControl::MediaName, 14),
        SLOT(&MediaControl::OnStart, 15),
        SLOT(&MediaControl::OnStop, 16),
        SLOT(&MediaControl::OnSuspend, 17),
        SLOT(&MediaControl::OnCreate, 18),
        SLOT(&MediaControl::OnDestroy, 19),
        SLOT(&MediaControl::SetParam, 20),
        SLOT(&MediaControl::GetParam, 21),
        SLOT(static_cast<int (MediaControl::*)(unsigned &)>(&MediaControl::CreateQueue), 22),
        SLOT(static_cast<int (MediaControl::*)(unsigned, unsigned &)>(&MediaControl::CreateQueue), 23),
        SLOT(static_cast<int (MediaControl::*)(unsigned, unsigned, unsigned &)>(&MediaControl::CreateQueue), 24),
        SLOT(static_cast<int (MediaControl::*)(std::vector<std::pair<unsigned, unsigned>> &)>(&MediaControl::CreateQueue),
             25),
        SLOT(&MediaControl::DestoryQueue, 26),
        SLOT(&MediaControl::ActivateQueue, 27),
        SLOT(static_cast<void (MediaControl::*)(std::vector<unsigned> &, MediaControl &)>(&MediaControl::ConnectQueue), 28),
        SLOT(static_cast<void (MediaControl::*)(std::vector<std::pair<unsigned, unsigned>> &, MediaControl &)>(
                 &MediaControl::ConnectQueue),
             29),
        SLOT(&MediaControl::DisconnectQueue, 30),
        SLOT(&MediaControl::GetQueue, 31),
    });
}

TEST(MediaVtableTest, StreamsAndGroups)
{
    // Two separate tables are checked here. The stream interface fills 3 to 26 and the stream
    // class adds 27, while the group's creators start again at 3 because the group has its own
    // vtable.
    Check({
        SLOT(&IMediaStream::Start, 3),
        SLOT(&IMediaStream::Suspend, 4),
        SLOT(&IMediaStream::Stop, 5),
        SLOT(&IMediaStream::RunStatus, 6),
        SLOT(&IMediaStream::RunStatusString, 7),
        SLOT(&IMediaStream::Release, 8),
        SLOT(&IMediaStream::StreamId, 9),
        SLOT(&IMediaStream::StreamType, 10),
        SLOT(&IMediaStream::SourceControl, 11),
        SLOT(&IMediaStream::OutputControl, 12),
        SLOT(static_cast<std::vector<MediaControl *> (IMediaStream::*)()>(&IMediaStream::GetController), 13),
        SLOT(static_cast<MediaControl *(IMediaStream::*)(int) const>(&IMediaStream::GetController), 14),
        SLOT(&IMediaStream::SetParameters, 15),
        SLOT(static_cast<int (IMediaStream::*)(Parameters &)>(&IMediaStream::GetParameters), 16),
        SLOT(static_cast<std::unique_ptr<Parameters> (IMediaStream::*)()>(&IMediaStream::GetParameters), 17),
        SLOT(&IMediaStream::UpdateSource, 18),
        SLOT(&IMediaStream::UpdateSourceByStreamId, 19),
        SLOT(&IMediaStream::GetSourceHistory, 20),
        SLOT(&IMediaStream::StartPreview, 21),
        SLOT(&IMediaStream::SetDisplayParam, 22),
        SLOT(&IMediaStream::EraseDisplayParam, 23),
        SLOT(&IMediaStream::UpdatePreview, 24),
        SLOT(&IMediaStream::StopPreview, 25),
        SLOT(&IMediaStream::PrintStream, 26),
        SLOT(&MediaStream::OnMediaStreamEvent, 27),
        SLOT(static_cast<MediaStream *(MediaStreamGroup::*)()>(&MediaStreamGroup::CreateStream), 3),
        SLOT(static_cast<MediaStream *(MediaStreamGroup::*)(unsigned)>(&MediaStreamGroup::CreateStream), 4),
        SLOT(static_cast<MediaStream *(MediaStreamGroup::*)(int)>(&MediaStreamGroup::CreateStream), 5),
        SLOT(&MediaStreamGroup::CreateStreamFromSource, 6),
        SLOT(&MediaStreamGroup::ForkStreamFromStreamId, 7),
        SLOT(&MediaStreamGroup::DestoryStream, 8),
        SLOT(&MediaStreamGroup::FlushStreamsDisplay, 9),
    });
}

// The sixteen are two destructor entries plus the fourteen functions from slot 3 to 16. New
// functions belong behind them, where they move none of these slots.
TEST(MediaVtableTest, StreamObserverHasSixteenSlots)
{
    Check({
        SLOT(&StreamNotify::OnRunStatus, 3),
        SLOT(&StreamNotify::OnResolution, 4),
        SLOT(&StreamNotify::OnSourceUpdate, 5),
        SLOT(&StreamNotify::ApplicationNotify, 6),
        SLOT(&StreamNotify::FirRequest, 7),
        SLOT(&StreamNotify::FrashFrameRequest, 8),
        SLOT(&StreamNotify::FlowIndication, 9),
        SLOT(&StreamNotify::RateLimit, 10),
        SLOT(&StreamNotify::KeyFrameRequest, 11),
        SLOT(&StreamNotify::FlowRequest, 12),
        SLOT(&StreamNotify::ReservedRequest, 13),
        SLOT(&StreamNotify::ReservedValue, 14),
        SLOT(&StreamNotify::PreviewStatus, 15),
        SLOT(&StreamNotify::CaptureArea, 16),
        // The other names come after every specified slot.
        SLOT(&StreamNotify::RunStatusChange, 17),
        SLOT(&StreamNotify::SourceUpdate, 18),
        SLOT(&StreamNotify::DecoderFrameRequest, 19),
        SLOT(&StreamNotify::TotalBandwidthNotify, 20),
    });
}

TEST(MediaVtableTest, ParametersAndModuleLoader)
{
    // Parameters and the module loader are unrelated classes, so each list starts at 3, after its
    // destructor entries.
    Check({
        SLOT(&Parameters::Compare, 3),
        SLOT(&Parameters::CopyTo, 4),
        SLOT(&Parameters::ToString, 5),
        SLOT(&Parameters::ToJson, 6),
        SLOT(&Parameters::FromString, 7),
        SLOT(&Parameters::SetExtension, 8),
        SLOT(&Parameters::GetExtension, 9),
        SLOT(&Parameters::InitMembers, 10),
        SLOT(&Parameters::ToJsonString, 11),
        SLOT(&IModuleLoader::RegisterModule, 3),
        SLOT(&IModuleLoader::RegisterModuleByStaticLib, 4),
        SLOT(&IModuleLoader::UnregisterModule, 5),
        SLOT(&IModuleLoader::UnregisterAllModules, 6),
        SLOT(&IModuleLoader::GetServerName, 7),
        SLOT(&IModuleLoader::GetInterface, 8),
        SLOT(&IModuleLoader::Clear, 9),
    });
}

// The device functions have two sets of slots: 3 to 14 in the interface's table and 24 onwards in
// the device's main table. A caller holding an interface pointer uses the first, and one holding
// the device the second, so both orders must stay fixed.
TEST(MediaVtableTest, Devices)
{
    using Dev = MediaDevice;
    // The two orders are not the same. In the interface SerializeInfo without an argument comes
    // first, 10 before 11, while in the device the version with an argument does, 30 before 31.
    // OnRecvErrorEvent and OnChipInitialized are swapped too: 9 and 14 against 33 and 32. If the
    // device stopped declaring one of these functions, the pointer would name the interface's
    // member and show its low number, so the check would fail.
    Check({
        SLOT(static_cast<std::vector<PortInfo *> (IMediaDevice::*)() const>(&IMediaDevice::GetDevicePort), 3),
        SLOT(&IMediaDevice::GetDevicePortById, 4),
        SLOT(&IMediaDevice::GetDevicePortByVideo, 5),
        SLOT(&IMediaDevice::RefreshInfo, 6),
        SLOT(&IMediaDevice::RecvPluginEvent, 7),
        SLOT(&IMediaDevice::RecvResolutionEvent, 8),
        SLOT(&IMediaDevice::OnRecvErrorEvent, 9),
        SLOT(static_cast<std::string (IMediaDevice::*)()>(&IMediaDevice::SerializeInfo), 10),
        SLOT(static_cast<std::string (IMediaDevice::*)(unsigned)>(&IMediaDevice::SerializeInfo), 11),
        SLOT(&IMediaDevice::SerializePluginNotifyInfo, 12),
        SLOT(&IMediaDevice::SerializeResolutionNotifyInfo, 13),
        SLOT(&IMediaDevice::OnChipInitialized, 14),
        // The device's own order continues the media object's 23 slots.
        SLOT(static_cast<std::vector<PortInfo *> (Dev::*)() const>(&Dev::GetDevicePort), 24),
        SLOT(&Dev::GetDevicePortById, 25),
        SLOT(&Dev::GetDevicePortByVideo, 26),
        SLOT(&Dev::RefreshInfo, 27),
        SLOT(&Dev::RecvPluginEvent, 28),
        SLOT(&Dev::RecvResolutionEvent, 29),
        SLOT(static_cast<std::string (Dev::*)(unsigned)>(&Dev::SerializeInfo), 30),
        SLOT(static_cast<std::string (Dev::*)()>(&Dev::SerializeInfo), 31),
        SLOT(&Dev::OnChipInitialized, 32),
        SLOT(&Dev::OnRecvErrorEvent, 33),
        SLOT(&Dev::SerializeVideoInfo, 34),
        SLOT(&Dev::SerializePluginInfo, 35),
        SLOT(&Dev::SerializeResolutionInfo, 36),
        SLOT(&Dev::SerializePluginNotifyInfo, 37),
        SLOT(&Dev::SerializeResolutionNotifyInfo, 38),
        SLOT(&Dev::NotifyPluginEvent, 39),
        SLOT(&Dev::NotifyResolutionEvent, 40),
        SLOT(&Dev::OnConfigNotify, 41),
        SLOT(&Dev::OnPluginEvent, 42),
        SLOT(&Dev::OnResolutionEvent, 43),
        SLOT(&Dev::InitConfigKey, 44),
        SLOT(&Dev::OnValueChange, 45),
        SLOT(&Dev::OnMultiValueChange, 46),
        SLOT(&Dev::GetConfigVideoPort, 47),
        SLOT(&Dev::ParseConfigKey, 48),
        SLOT(&Dev::UpdateConfigValue, 49),
        SLOT(&Dev::InitDevice, 50),
        SLOT(&Dev::GenerateDeviceId, 51),
        SLOT(&Dev::IsVideoTypeMatch, 52),
    });
}

} // namespace
