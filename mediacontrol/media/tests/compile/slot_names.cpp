// Compiled by the build's tests, never linked: a derived class that writes one of the other
// names of an observer or parameter operation where it meant to override the operation must
// not compile (NAME picks the case); with NAME 0 it overrides the real operations and must.
#include <string>

#include "media_parameters.h"
#include "media_stream.h"

#ifndef NAME
#error "NAME picks the case"
#endif

class Listener : public StreamNotify {
public:
#if NAME == 0
    void OnRunStatus(IMediaStream &, IMediaStream::State) override {}
    void OnSourceUpdate(IMediaStream &, uint32_t, uint32_t) override {}
    void FirRequest(IMediaStream &) override {}
    void RateLimit(IMediaStream &, uint32_t) override {}
#elif NAME == 1
    void RunStatusChange(IMediaStream &, IMediaStream::State) {}
#elif NAME == 2
    void SourceUpdate(IMediaStream &, uint32_t, uint32_t) {}
#elif NAME == 3
    void DecoderFrameRequest(IMediaStream &) {}
#elif NAME == 4
    void TotalBandwidthNotify(IMediaStream &, uint32_t) {}
#endif
};

class Options : public Parameters {
public:
#if NAME == 0
    int FromString(const std::string &) override { return 1; }
    std::string ToString() override { return "{}"; }
#elif NAME == 5
    int InitMembers(const std::string &) { return 1; }
#elif NAME == 6
    std::string ToJsonString() { return "{}"; }
#endif
};

int main()
{
    Listener listener;
    Options options;
    return options.InitMembers("{}") + static_cast<int>(options.ToJsonString().size());
}
