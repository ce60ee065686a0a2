/*
 * What the desktop tells about its programs beyond their windows: the accessibility tree of the
 * running applications (AT-SPI over the accessibility bus that the session bus names) and the
 * list of installed programs (the package database and the desktop's application entries).
 *
 * An application window is found in the tree by its X window: among the top-level elements of
 * the applications whose bus connection belongs to the window's process (_NET_WM_PID), the one
 * named as the window is (the process's only one when none is named so). An
 * element is a bus name and an object path; it stays valid while its application runs.
 *
 * A handle serialises its calls: any thread may use it, one call at a time is on the bus. Each
 * call waits at most VYRA_A11Y_CALL_TIMEOUT_MS for an application's answer, so one program that
 * hangs delays a search but never stops it.
 */
#ifndef VYRA_A11Y_H
#define VYRA_A11Y_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_a11y_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define VYRA_A11Y_OK 0
#define VYRA_A11Y_ERR_PARAM (-1)     /* null or out-of-range argument */
#define VYRA_A11Y_ERR_BUS (-2)       /* no session bus, or no accessibility bus on it */
#define VYRA_A11Y_ERR_NOT_FOUND (-3) /* no such window, application or element */
#define VYRA_A11Y_ERR_REPLY (-4)     /* an application answered with an error or a malformed answer */
#define VYRA_A11Y_ERR_RESOURCE (-5)  /* memory, thread or descriptor could not be had */
#define VYRA_A11Y_ERR_DISPLAY (-6)   /* no X server */
#define VYRA_A11Y_ERR_FILE (-7)      /* a list of installed programs could not be read */

#define VYRA_A11Y_CALL_TIMEOUT_MS 1000
#define VYRA_A11Y_BUS_NAME_MAX 256
#define VYRA_A11Y_PATH_MAX 256
/* Texts handed out (names, versions) are cut to this many bytes, the NUL included. */
#define VYRA_A11Y_TEXT_MAX 256

typedef struct VyraA11y VyraA11y;

typedef struct VyraA11yElement {
    char bus[VYRA_A11Y_BUS_NAME_MAX];
    char path[VYRA_A11Y_PATH_MAX];
} VyraA11yElement;

/* Connects to the accessibility bus of the session: the session bus is DBUS_SESSION_BUS_ADDRESS,
 * else $XDG_RUNTIME_DIR/bus; none is ever started (VYRA_A11Y_ERR_BUS without one). */
VYRA_A11Y_API int VyraA11yOpen(VyraA11y **a11y);
/* Stops the focus watch if one runs and disconnects. Null is ignored. */
VYRA_A11Y_API void VyraA11yClose(VyraA11y *a11y);

/* The top-level element of an application window (an X window id). */
VYRA_A11Y_API int VyraA11yElementFromWindow(VyraA11y *a11y, uint64_t window, VyraA11yElement *element);
/* The element's accessible name, cut to size bytes with its NUL. */
VYRA_A11Y_API int VyraA11yGetName(VyraA11y *a11y, const VyraA11yElement *element, char *name, size_t size);
/* The first direct child of parent whose accessible id is id; VYRA_A11Y_ERR_NOT_FOUND when none
 * is (children that do not answer are passed over). */
VYRA_A11Y_API int VyraA11yFindChild(VyraA11y *a11y, const VyraA11yElement *parent, const char *id,
                                    VyraA11yElement *child);

/* Focus changes of any application: callback(ctx) once for each element that gains the focus,
 * on a thread of the handle's own, until VyraA11yFocusWatchStop or VyraA11yClose returns (no
 * call after that). One watch per handle. */
typedef void (*VyraA11yFocusCallback)(void *ctx);
VYRA_A11Y_API int VyraA11yFocusWatchStart(VyraA11y *a11y, VyraA11yFocusCallback callback, void *ctx);
VYRA_A11Y_API int VyraA11yFocusWatchStop(VyraA11y *a11y);

/* ---- Installed programs ---- */

/* Where installed programs are listed: the package database's status file and folders of
 * application entries (*.desktop, read in the order of their file names). Null members take the
 * system's: "/var/lib/dpkg/status", and "applications" below $XDG_DATA_HOME (~/.local/share) and
 * below each folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share). An empty status path reads
 * no database; dirCount 0 with dirs set reads no folder. */
typedef struct VyraA11ySoftwareSources {
    const char *dpkgStatus;
    const char *const *dirs;
    size_t dirCount;
} VyraA11ySoftwareSources;

/* One installed program: its display name and version (empty when the list gives none). For a
 * package, the name is its description's first line (the package's name when it has none) and
 * the version is the upstream version, without epoch or revision. For an application entry,
 * the name is its untranslated Name; entries carry no version. */
typedef int (*VyraA11yProgramVisitor)(void *ctx, const char *name, const char *version);

/* Calls visit for every installed package (those whose status ends in "installed"), then every
 * application entry that is shown (not Hidden); a non-zero return from visit stops. A list
 * that is missing is skipped; one larger than VYRA_A11Y_LIST_MAX bytes, or unreadable, gives
 * VYRA_A11Y_ERR_FILE after the others were visited. sources null: the system's. */
#define VYRA_A11Y_LIST_MAX (64u * 1024u * 1024u)
VYRA_A11Y_API int VyraA11yInstalledPrograms(const VyraA11ySoftwareSources *sources, VyraA11yProgramVisitor visit,
                                            void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_A11Y_H */
