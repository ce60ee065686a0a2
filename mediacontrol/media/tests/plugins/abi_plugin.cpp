// A plug-in built on its own that calls the framework's virtual operations by their slots, as
// later plug-ins compiled apart from the framework do, and offers objects of its own whose
// slots the framework side calls.
#include <memory>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_module.h"
#include "media_stream.h"

namespace {

std::string Join(const std::vector<uint32_t> &values)
{
    std::string text;
    for (uint32_t v : values) {
        text += (text.empty() ? "" : ",") + std::to_string(v);
    }
    return text;
}

// Records each operation the framework side calls on it.
class PluginNotify : public StreamNotify {
public:
    explicit PluginNotify(std::vector<std::string> *calls) : calls_(calls) {}
    void OnRunStatus(IMediaStream &, IMediaStream::State s) override { Add("OnRunStatus " + std::to_string(s)); }
    void OnResolution(IMediaStream &, uint32_t t) override { Add("OnResolution " + std::to_string(t)); }
    void OnSourceUpdate(IMediaStream &, uint32_t a, uint32_t b) override
    {
        Add("OnSourceUpdate " + std::to_string(a) + " " + std::to_string(b));
    }
    void ApplicationNotify(IMediaStream &, const std::string &p, const std::string &c) override
    {
        Add("ApplicationNotify " + p + " " + c);
    }
    void FirRequest(IMediaStream &) override { Add("FirRequest"); }
    void FrashFrameRequest(IMediaStream &) override { Add("FrashFrameRequest"); }
    void FlowIndication(IMediaStream &, std::vector<StreamFlowInfo> f) override
    {
        Add("FlowIndication " + f.at(0).remoteIp);
    }
    void RateLimit(IMediaStream &, uint32_t b) override { Add("RateLimit " + std::to_string(b)); }
    void KeyFrameRequest(IMediaStream &) override { Add("KeyFrameRequest"); }
    void FlowRequest(IMediaStream &, std::vector<StreamFlowInfo> f) override
    {
        Add("FlowRequest " + std::to_string(f.at(0).ssrc));
    }
    void ReservedRequest(IMediaStream &) override { Add("ReservedRequest"); }
    void ReservedValue(IMediaStream &, uint32_t v) override { Add("ReservedValue " + std::to_string(v)); }
    void PreviewStatus(IMediaStream &, bool on) override { Add(std::string("PreviewStatus ") + (on ? "on" : "off")); }
    void CaptureArea(IMediaStream &, StreamRect r) override
    {
        Add("CaptureArea " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
            std::to_string(r.height));
    }

private:
    void Add(const std::string &call) { calls_->push_back(call); }
    std::vector<std::string> *calls_;
};

} // namespace

// Calls every stream observer operation, in slot order, on an observer of the framework side.
MEDIA_MODULE_ENTRY void media_abi_drive_notify(StreamNotify *notify, IMediaStream *stream)
{
    notify->OnRunStatus(*stream, IMediaStream::RUNNING);
    notify->OnResolution(*stream, 11);
    notify->OnSourceUpdate(*stream, 12, 13);
    notify->ApplicationNotify(*stream, "pkg", "cls");
    notify->FirRequest(*stream);
    notify->FrashFrameRequest(*stream);
    notify->FlowIndication(*stream, {{1, 2, "10.0.0.1"}});
    notify->RateLimit(*stream, 14);
    notify->KeyFrameRequest(*stream);
    notify->FlowRequest(*stream, {{15, 16, "x"}});
    notify->ReservedRequest(*stream);
    notify->ReservedValue(*stream, 17);
    notify->PreviewStatus(*stream, true);
    notify->CaptureArea(*stream, {1, 2, 3, 4});
    notify->TotalBandwidthNotify(*stream, 18);
    notify->DecoderFrameRequest(*stream);
}

// An observer of the plug-in side, for the framework side to call.
MEDIA_MODULE_ENTRY StreamNotify *media_abi_make_notify(std::vector<std::string> *calls)
{
    return new PluginNotify(calls);
}

// Calls every parameter-set operation and reports what came back, one text per slot.
MEDIA_MODULE_ENTRY void media_abi_drive_parameters(Parameters *params, std::vector<std::string> *out)
{
    Parameters other;
    MediaBitSet bits = params->Compare(other);
    out->push_back("Compare " + std::to_string(bits.Count()));
    params->CopyTo(other);
    out->push_back("CopyTo " + other.GetOctValue());
    out->push_back("ToString " + params->ToString());
    MediaJson json;
    int written = params->ToJson(json);
    out->push_back("ToJson " + std::to_string(written) + " " + json["k"].AsString());
    out->push_back("FromString " + std::to_string(params->FromString("{\"a\":1}")));
    params->SetExtension(21);
    out->push_back("GetExtension " + std::to_string(params->GetExtension(22)));
    out->push_back("InitMembers " + std::to_string(params->InitMembers("{}")));
    out->push_back("ToJsonString " + params->ToJsonString());
}

// Calls the stream operations a plug-in reads most, by slot.
MEDIA_MODULE_ENTRY std::string media_abi_drive_stream(IMediaStream *stream)
{
    Parameters p;
    return std::to_string(stream->StreamId()) + " " + stream->RunStatusString() + " " + stream->PrintStream() + " " +
           std::to_string(stream->SetParameters(p)) + " " + std::to_string(stream->StreamType()) + " " +
           Join(stream->GetSourceHistory());
}
