// A decoder site's MSG_ADD_DECODER block as the tests send it: the given codec, site and payload
// type, the FEC and RED payload types of the far end, concealment on, one sub-frame.
#ifndef DEC_SITE_PARAM_H
#define DEC_SITE_PARAM_H

#include <cstdint>
#include <cstring>

#include "auds_dectask.h"

namespace audtest {

inline AudDecSiteParam DecSiteParam(uint32_t site, uint32_t protocol, uint32_t rate, uint32_t channels, float frameMs,
                                    uint32_t pt)
{
    AudDecSiteParam p;
    std::memset(&p, 0, sizeof(p));
    p.siteIndex = site;
    p.PTVal = pt;
    p.FecDecRtpPt = 99u;
    p.FecVer = 1u;
    p.RedPT = 127u;
    p.protocol = protocol;
    p.sampleRate = rate;
    p.chnNum = channels;
    p.decRate = protocol == 17u ? 32u : 64u;
    p.enablePLC = 1u;
    p.frameMs = frameMs;
    p.SubFrameNum = 1u;
    p.enWinType = 1u;
    return p;
}

}  // namespace audtest

#endif
