// Points the client and the platform's IP helper, which reads the interface types for the
// client, at one fixture tree of the kernel (null restores the real ones).
#ifndef DEVM_ROOTS_H
#define DEVM_ROOTS_H

#include "devm_client_internal.h"
#include "iphlp_internal.h"

inline void SetTreeRoots(const char *sysRoot, const char *procRoot)
{
    DevmSeamSetRoots(sysRoot, procRoot);
    iphlp::SetSysRootSeam(sysRoot);
}

#endif
