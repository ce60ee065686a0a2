// The main control as the configuration hooks reach it: the names it holds for the input ports.
#include "video_neighbours.h"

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
