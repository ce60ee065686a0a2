/*
 * The annotation pen detector as reverse control sees it without one: no pen is ever checked
 * (type 1), a presentation program is told as such, and no suite is looked for.
 */
#include "reverse_ctrl.h"

void ReverseCtrlPenCreate(void)
{
}

void ReverseCtrlPenDestroy(void)
{
}

int32_t ReverseCtrlPenCheck(void)
{
    return 1;
}

void ReverseCtrlPenTrack(const ReverseCtrlEvent &)
{
}

void ReverseCtrlPenSetPresentation(int32_t, bool)
{
}

uint32_t ReverseCtrlPenAppType(bool powerPoint, bool wps)
{
    return powerPoint || wps ? 1u : 0u;
}

void ReverseCtrlOfficeCheck(void)
{
}
