/* A tiny service library for the boot's tests. The test's CMake builds it several times with
 * a different behaviour each: it writes "enter <name>" and "report <name>" lines to the file
 * named by BOOT_TEST_TRACE so a test can see the order in which services start and report. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#define MODE_GOOD 0    /* reports through OsTaskRun and keeps running in it */
#define MODE_SILENT 1  /* never reports, keeps running */
#define MODE_TWICE 2   /* its own notice, then OsTaskRun's */
#define MODE_FAILED 3  /* reports a failed start, keeps running */
#define MODE_FOREIGN 4 /* sends a created notice under the name in BOOT_TEST_FOREIGN_NAME (may be
                          empty), never its own, keeps running */

static void Trace(const char *what, const char *name)
{
    const char *path = getenv("BOOT_TEST_TRACE");
    if (path == NULL) {
        return;
    }
    char line[64];
    int n = snprintf(line, sizeof line, "%s %s\n", what, name);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0 && n > 0) {
        (void)!write(fd, line, (size_t)n);
    }
    if (fd >= 0) {
        close(fd);
    }
}

static void StayForever(void)
{
    for (;;) {
        pause();
    }
}

/* A created notice as OsCreateServiceNotify sends it, but under any name, even an empty one. */
static void SendForeignNotice(void)
{
    const char *name = getenv("BOOT_TEST_FOREIGN_NAME");
    static OsServiceInfo info;
    static TagMsgBlock msg;
    memset(&info, 0, sizeof info);
    memset(&msg, 0, sizeof msg);
    if (name != NULL) {
        strncpy(info.instName, name, sizeof info.instName - 1);
        strncpy(info.serviceName, name, sizeof info.serviceName - 1);
    }
    info.pid = (uint32_t)getpid();
    info.flag = 1;
    (void)OsMsgGetProcName(msg.sendProcName, sizeof msg.sendProcName);
    strcpy(msg.sendTaskName, "foreign");
    strcpy(msg.recvProcName, OS_SYSCTRL_NAME);
    strcpy(msg.recvTaskName, OS_SYSCTRL_NAME);
    msg.msgId = OS_MSG_SERVICE_CREATED;
    msg.data = &info;
    msg.dataLen = sizeof info;
    (void)OsMsgAsynSend(&msg);
}

int BOOT_TEST_MAIN(OsTaskInfo *self)
{
    Trace("enter", self->name);
    usleep(BOOT_TEST_DELAY_MS * 1000u);
    switch (BOOT_TEST_MODE) {
    case MODE_SILENT:
        StayForever();
        break;
    case MODE_FOREIGN:
        Trace("report", "foreign");
        SendForeignNotice();
        StayForever();
        break;
    case MODE_FAILED:
        Trace("report", self->name);
        (void)OsCreateServiceNotify(self->name, 0);
        StayForever();
        break;
    case MODE_TWICE:
        Trace("report", self->name);
        (void)OsCreateServiceNotify(self->name, 1);
        usleep(100 * 1000u);
        (void)OsTaskRun(self->name, NULL, 0);
        break;
    default:
        Trace("report", self->name);
        (void)OsTaskRun(self->name, NULL, 0);
        break;
    }
    StayForever();
    return 0;
}
