/*
 * Reverse control's parts inside the library: the presentation check its timer runs, the
 * annotation pen detector it feeds, and the seams of its tests.
 */
#ifndef PROJECTION_CLIENT_REVERSE_CTRL_H
#define PROJECTION_CLIENT_REVERSE_CTRL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "reverse_ctrl_event.h"

/* Whether a presentation fills the chosen display screen: the application type goes to the
 * presentation-state callback (0 none, 1 a presentation program, 2 a slide show the pen can
 * annotate). Runs every second while reverse control is started. */
void ReverseCtrlPresentationCheck(void);

/* ---- the annotation pen detector (one per process, from Init to Uninit) ---- */
void ReverseCtrlPenCreate(void);
void ReverseCtrlPenDestroy(void);
/* The pen type of a check of the cursor now: 0 a pen, 1 a wide mark, 3 none, 4 a medium mark
 * (1 without a detector). */
int32_t ReverseCtrlPenCheck(void);
/* A touch handled by reverse control (down, move, up of one point). */
void ReverseCtrlPenTrack(const ReverseCtrlEvent &ev);
/* The presentation check's findings: view mode (0 slide show, 1 presenter view, 2 none) and
 * whether the window is a PowerPoint one. */
void ReverseCtrlPenSetPresentation(int32_t viewMode, bool powerPoint);
/* The application type of a full-screen window named as PowerPoint's or WPS's; for PowerPoint's
 * the slide panes of the window's accessibility tree tell the view mode first. */
uint32_t ReverseCtrlPenAppType(uint64_t window, bool powerPoint, bool wps);
/* The installed presentation suite's year, read again (every three seconds while started). */
void ReverseCtrlOfficeCheck(void);

/* An installed program as the system lists it. */
struct ReverseCtrlInstalledProgram {
    std::string name;
    std::string version;
};
/* The year of the last program that is an Office or PowerPoint of 2013, 2016, 2019, 2021 or
 * 2024 with a version of four numbers, the first 15 or 16 and the second 0; 0 when none is. */
int32_t ReverseCtrlOfficeYearOf(const std::vector<ReverseCtrlInstalledProgram> &programs);

/* ---- seams for the tests ---- */
/* The mouse-hide timer is not armed but its interval kept; fire it by hand. */
void ReverseCtrlSeamHoldMouseHideTimer(bool hold);
uint32_t ReverseCtrlHeldMouseHideMsForTest(void);
bool ReverseCtrlMouseHideRunningForTest(void);
void ReverseCtrlFireMouseHideForTest(void);

/* The detector's clock (milliseconds), its waits (the picture's settling, the cursor's second
 * read) and the sender of its notices; null puts the real one back. */
typedef uint64_t (*ReverseCtrlPenClock)(void);
typedef void (*ReverseCtrlPenSleep)(uint32_t ms);
typedef uint32_t (*ReverseCtrlPenNoticeSender)(const char *text, uint32_t length);
void ReverseCtrlPenSeamSetClock(ReverseCtrlPenClock clock);
void ReverseCtrlPenSeamSetSleep(ReverseCtrlPenSleep sleep);
void ReverseCtrlPenSeamSetNoticeSender(ReverseCtrlPenNoticeSender sender);
/* The lists the installed programs are read from: a package status file (empty: none) and
 * folders of application entries; both null: the system's. */
void ReverseCtrlPenSeamSetSoftwareSources(const char *dpkgStatus, const std::vector<std::string> *dirs);
/* The focus changes the detector's handler has counted. */
uint32_t ReverseCtrlPenFocusEventsForTest(void);

#endif /* PROJECTION_CLIENT_REVERSE_CTRL_H */
