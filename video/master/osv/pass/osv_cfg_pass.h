// The configuration pass: change detection over the frozen port records and the four steps that
// bring the graph to them (remove old links, open and update nodes, create and link the outputs,
// destroy nodes left without links). All run under the configuration lock.
#ifndef OSV_CFG_PASS_H
#define OSV_CFG_PASS_H

#include <cstdint>

// True when any input or output port changed since the last applied configuration; writes the
// ports' change flags and the sub-pictures' rebuild flags on the frozen and the applied records.
bool OsvIsInOutPortNewConfig();
int OsvDelOldLink();
int OsvCfgAllNode();
int OsvLinkAllNode();
int OsvDelUnSuccessLink();

// How many times the link step ran.
uint32_t OsvGetLinkAllNodeCount();

// Whether an electronic pan-tilt-zoom camera input is open, as the last pass found it.
bool OsvCheckEptzIsOpened();
void OSV_SetEptzIsOpened(bool opened);

// The keep-window list handed to the library for a display output: 40 entries of 15 words,
// then the number of entries used.
#define OSV_KEEP_WINDOW_ENTRY_WORDS 15u
#define OSV_KEEP_WINDOW_COUNT_WORD (OSV_KEEP_WINDOW_ENTRY_WORDS * 40u)

#endif
