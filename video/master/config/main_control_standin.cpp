// The main control as the configuration hooks reach it: the small-loss switch it takes and the
// names it holds for the input ports.
#include "video_neighbours.h"

int JBX_V_MC_EnableSecHP10Per(uint32_t on)
{
    if (on > 1u) {
        return 1;
    }
    NeighbourCall c = MakeNeighbourCall("JBX_V_MC_EnableSecHP10Per", on);
    return NeighbourAnswer(c, 0);
}

std::string VideoInPortName(uint32_t viPort)
{
    std::string name;
    NeighbourCall c = MakeNeighbourCall("VideoInPortName", viPort);
    c.out = &name;
    (void)NeighbourAnswer(c, 0);
    return name;
}

uint32_t VideoInPortStatus(uint32_t viPort)
{
    NeighbourCall c = MakeNeighbourCall("VideoInPortStatus", viPort);
    return static_cast<uint32_t>(NeighbourAnswer(c, 0));
}
