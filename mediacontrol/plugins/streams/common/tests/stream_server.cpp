#include "stream_server.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "media.h"
#include "media_module.h"
#include "media_server.h"
#include "media_sync_callback.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_wait.h"

namespace strm_test {
namespace {
constexpr uint32_t kProbeStrmNo = 0xFFFFFF00u;
} // namespace

// The names a shared library's dynamic symbol table defines (global and weak).
std::set<std::string> DefinedDynamicSymbols(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) {
        return names;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (header.e_shoff + sections.size() * sizeof(Elf64_Shdr) > image.size()) {
        return names;
    }
    std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr &section : sections) {
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr &strings = sections[section.sh_link];
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + section.sh_offset + at, sizeof symbol);
            const int bind = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) && symbol.st_name != 0) {
                names.insert(image.data() + strings.sh_offset + symbol.st_name);
            }
        }
    }
    return names;
}

std::set<std::string> ExportsOfLoaded(const char *library, const char *function)
{
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return {};
    }
    void *symbol = dlsym(handle, function);
    Dl_info where{};
    const bool found = symbol != nullptr && dladdr(symbol, &where) != 0;
    dlclose(handle);
    return found ? DefinedDynamicSymbols(where.dli_fname) : std::set<std::string>{};
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

void StreamRecorder::Note(const std::string &text)
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(text);
}

std::vector<std::string> StreamRecorder::Events()
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

void StreamRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
}

void StreamRecorder::OnRunStatus(IMediaStream &stream, IMediaStream::State state)
{
    Note(Hex(stream.StreamId()) + " state " + IMediaStream::StateName(state));
}

void StreamRecorder::KeyFrameRequest(IMediaStream &stream)
{
    Note(Hex(stream.StreamId()) + " keyFrame");
}

void StreamRecorder::FlowRequest(IMediaStream &stream, std::vector<StreamFlowInfo> flows)
{
    Note(Hex(stream.StreamId()) + " flowRequest " + std::to_string(flows.size()) +
         (flows.empty() ? "" : " " + Hex(flows.back().ssrc) + "/" + std::to_string(flows.back().rate)));
}

void StreamRecorder::FlowIndication(IMediaStream &stream, std::vector<StreamFlowInfo> flows)
{
    Note(Hex(stream.StreamId()) + " flowIndication " + std::to_string(flows.size()));
}

void StreamRecorder::FirRequest(IMediaStream &stream)
{
    Note(Hex(stream.StreamId()) + " decoderFrameRequest");
}

void StreamRecorder::RateLimit(IMediaStream &stream, uint32_t bandwidth)
{
    Note(Hex(stream.StreamId()) + " bandwidth " + std::to_string(bandwidth));
}

void StreamRecorder::OnResolution(IMediaStream &stream, uint32_t updateType)
{
    Note(Hex(stream.StreamId()) + " resolution " + std::to_string(updateType));
}

void StreamRecorder::OnSourceUpdate(IMediaStream &stream, uint32_t sourceDevice, uint32_t targetDevice)
{
    Note(Hex(stream.StreamId()) + " source " + Hex(sourceDevice) + "->" + Hex(targetDevice));
}

void StreamRecorder::PreviewStatus(IMediaStream &stream, bool runStatus)
{
    Note(Hex(stream.StreamId()) + " preview " + (runStatus ? "1" : "0"));
}

void StreamRecorder::ApplicationNotify(IMediaStream &stream, const std::string &packageName,
                                       const std::string &className)
{
    Note(Hex(stream.StreamId()) + " application " + packageName + "/" + className);
}

void StreamRecorder::FrashFrameRequest(IMediaStream &stream)
{
    Note(Hex(stream.StreamId()) + " frashFrame");
}

StrmTestScript &StreamServerTest::Script()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kStrmTestScriptType));
    EXPECT_NE(media, nullptr);
    return *static_cast<StrmTestScript *>(media->Interfaces());
}

void StreamServerTest::SetUp()
{
    Peer().Clear();
    const std::string cfg = dir_.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::string list = "<r>";
    for (const std::string &library : Libraries()) {
        list += "<lib>" + library + "</lib>";
    }
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << list << "</r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(MediaInitialize("./"), 0);
    ASSERT_NE(IMedia::GetMedia(static_cast<int>(kMediaChannelRtp)), nullptr);
    ASSERT_NE(IMedia::GetMedia(static_cast<int>(kStrmTestScriptType)), nullptr);
    // The client subscribes to the media process's notifications from a thread of its own:
    // a notification for a stream nobody has is sent until one of them came through.
    int polls = 0;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            if (polls++ % 20 == 0) {
                Peer().Notify(MEDIAPROCESS_NOTIFY_FAST_UPDATE, kProbeStrmNo, nullptr, 0);
            }
            return server_test::HasLine("strmNo = 0xffffff00, eventId:2.");
        },
        30000));
    server_test::ClearLines();
}

void StreamServerTest::TearDown()
{
    server_test::UninitializeOnServerTask();
}

void StreamServerTest::OnServer(const std::function<void()> &work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

void StreamServerTest::Configure(uint32_t streamId, const std::string &json, size_t configurations)
{
    ASSERT_EQ(VyraMediaStreamSetParam(streamId, kMediaChannelRtp, json.c_str()), 0);
    ASSERT_TRUE(Peer().WaitCount(MEDIAPROCESS_MSG_CONFIG_PARAM, configurations));
}

uint32_t StreamServerTest::StrmNoOfLastBinding()
{
    rtp_test::Bytes body = Peer().Last(MEDIAPROCESS_MSG_BIND_QUEUE);
    uint32_t strmNo = 0;
    if (body.size() >= 4) {
        std::memcpy(&strmNo, body.data(), 4);
    }
    return strmNo;
}

int StreamServerTest::StartStream(uint32_t streamId)
{
    server_test::ClearLines();
    EXPECT_EQ(VyraMediaStartStream(streamId), 0);
    // The task handles its messages in order: the start has run when this has.
    OnServer([] {});
    return server_test::HasLine("MediaStreamStart|start failed:") ? -1 : 0;
}

void StreamServerTest::Record(uint32_t streamId)
{
    OnServer([&] {
        MediaStream *stream = Stream(streamId);
        ASSERT_NE(stream, nullptr);
        recorder_.Listen(*stream);
    });
}

std::vector<std::string> StreamServerTest::EventsOf(const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &e : Script().Events()) {
        if (e.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace strm_test
