/*
 * Doubly linked circular list of machine words (integers or pointers).
 *
 * The list head is itself the end marker of its list: an empty list's first and last
 * links point at the head. Each node holds one word; an optional copy function makes
 * the stored word from the given one and an optional release function disposes of it
 * when the node goes. Nodes come from the monitored allocator (libvyra_os_mem).
 *
 * The list locks nothing; its user serialises every access.
 */
#ifndef VOS_LIST_H
#define VOS_LIST_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_os_msg_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the stored word from the given one; 0 means the copy could not be made. */
typedef uintptr_t (*VosDupFunc)(uintptr_t data);
/* Disposes of a stored word. */
typedef void (*VosFreeFunc)(uintptr_t data);

/* A {copy, release} pair; either member may be null. */
typedef struct VosDupFreeFuncPair {
    VosDupFunc dupFunc;
    VosFreeFunc freeFunc;
} VosDupFreeFuncPair;

typedef struct VosListNode {
    struct VosListNode *next;
    struct VosListNode *prev;
    uintptr_t data;
} VosListNode;

/* The head: head.next is the first node, head.prev the last (both &head when empty);
 * head.data is unused. &head is the list's end iterator. */
typedef struct VosList {
    VosListNode head;
    uint32_t count;
    VosDupFunc dupFunc;
    VosFreeFunc freeFunc;
} VosList;

typedef VosListNode *VosListIterator;

/* An empty list; ops may be null. 0, or 1 for a null list. */
VYRA_OS_MSG_API int VOS_ListInit(VosList *list, const VosDupFreeFuncPair *ops);
/* Removes every node, releasing its data; a list that had nodes also forgets its copy
 * and release functions. */
VYRA_OS_MSG_API void VOS_ListDeinit(VosList *list);

/* A new node holding copy(data) (data itself without a copy function). 1 when memory
 * runs out or a copy function yields nothing; the list is then unchanged. */
VYRA_OS_MSG_API int VOS_ListPushFront(VosList *list, uintptr_t data);
VYRA_OS_MSG_API int VOS_ListPushBack(VosList *list, uintptr_t data);
/* A new node before position (a node of the list or its end iterator). */
VYRA_OS_MSG_API int VOS_ListInsert(VosList *list, VosListIterator position, uintptr_t data);
/* Links a caller-made node (allocated through libvyra_os_mem, since the list frees it)
 * before position and counts it. */
VYRA_OS_MSG_API void VOS_RawListInsert(VosList *list, VosListIterator position, VosListNode *node);
/* Stores copy(data), or data without a copy function, into node. 0, or 1 when the copy
 * function yields nothing (the node is left untouched). */
VYRA_OS_MSG_API int DupUserData(VosDupFunc dupFunc, VosListNode *node, uintptr_t data);

/* Data of the first or last node; 0 for an empty list. */
VYRA_OS_MSG_API uintptr_t VOS_ListFront(const VosList *list);
VYRA_OS_MSG_API uintptr_t VOS_ListBack(const VosList *list);
/* Release the data and remove the node; nothing for an empty list. */
VYRA_OS_MSG_API void VOS_ListPopFront(VosList *list);
VYRA_OS_MSG_API void VOS_ListPopBack(VosList *list);

VYRA_OS_MSG_API VosListIterator VOS_ListIterBegin(VosList *list);
VYRA_OS_MSG_API VosListIterator VOS_ListIterEnd(VosList *list);
/* The next node; the end iterator stays the end iterator. */
VYRA_OS_MSG_API VosListIterator VOS_ListIterNext(VosList *list, VosListIterator it);
VYRA_OS_MSG_API uintptr_t VOS_ListIterData(VosListIterator it);
/* Releases the data, removes the node and returns the node after it. The end iterator
 * is not a node: erasing it changes nothing and returns it. */
VYRA_OS_MSG_API VosListIterator VOS_ListIterErase(VosList *list, VosListIterator it);

VYRA_OS_MSG_API bool VOS_ListEmpty(const VosList *list);
VYRA_OS_MSG_API uint32_t VOS_ListSize(const VosList *list);

#ifdef __cplusplus
}
#endif

#endif /* VOS_LIST_H */
