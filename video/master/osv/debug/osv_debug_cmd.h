// The layer's debug-shell commands of the group "osv": print the debug log ring and set the
// trace level. Output is collected in a 3700-byte text and sent to the shell in pieces.
#ifndef OSV_DEBUG_CMD_H
#define OSV_DEBUG_CMD_H

#include <cstdint>

#define OSV_DBG_OUT_LEN 3700
#define OSV_DBG_FLUSH_AT 3189
#define OSV_CHAR2UINT_FAIL 268435455

struct OsvDbgOut {
    uint32_t handle1;
    uint32_t handle2;
    char buffer[OSV_DBG_OUT_LEN];
    int32_t used;
};

int OSV_DbgPrintHelp(OsvDbgOut *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void OSV_DebugSendToClient(uint32_t handle1, uint32_t handle2, const char *text, int32_t length);
int OSV_Char2Uint(const char *text);

void OSV_RecTest(uint32_t index);
void OSV_RecSet(uint32_t index, uint32_t value);
uint32_t OSV_RecGet(uint32_t index);
uint32_t OsvGetDebugTraceLevel();

// The link drawing below a node: 1 when a table was written into dest (or "Over lenght.").
int OSV_MakeLinkTable(uint32_t node, char *dest, uint32_t maxLength);
struct OsvStackEntry {
    uint32_t depth;
    uint32_t node;
};
int OSV_InitStack();
void OSV_DelStack();
void OSV_Push(uint32_t depth, uint32_t node);
int OSV_Pop(OsvStackEntry *entry);
int OSV_StrInsert(char *dest, uint32_t destSize, const char *text);
int OSV_MakeLineHead(char *dest, uint32_t size, uint32_t depth);

int OSV_DbgLinkLogPrint(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2);
int OSV_DbgDump(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2);
int OSV_DbgShow(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2);
int OSV_SetTraceLevel(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2);
// Registers the group "osv" with the debug shell (OSV_RegDebugFun of the service's start-up).
void OsvRegDebugCommands();

#endif
