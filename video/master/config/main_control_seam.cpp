// The main control as the configuration hooks reach it: the names and link states it holds for
// the input ports, through the neighbour seam (a test's recorder may answer in its place).
#include "main_ctrl_internal.h"
#include "video_neighbours.h"

std::string VideoInPortName(uint32_t viPort)
{
    std::string name;
    NeighbourCall c = MakeNeighbourCall("VideoInPortName", viPort);
    c.out = &name;
    (void)NeighbourAnswer(c, 0);
    return name.empty() ? JbxvMcInPortName(viPort) : name;
}

uint32_t VideoInPortStatus(uint32_t viPort)
{
    NeighbourCall c = MakeNeighbourCall("VideoInPortStatus", viPort);
    return static_cast<uint32_t>(NeighbourAnswer(c, static_cast<int>(JbxvMcInPortStatus(viPort))));
}
