// Doubly linked circular list whose head is its own end marker.

#include "vos_list.h"

#include "vyra_os_mem.h"

namespace {

constexpr const char *kSourceFile = "vos_list_impl";

VosListNode *NewNode(const VosList *list, uintptr_t data)
{
    auto *node = static_cast<VosListNode *>(
        OSMemTypeMallocMon(sizeof(VosListNode), OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile));
    if (node == nullptr) {
        return nullptr;
    }
    if (DupUserData(list->dupFunc, node, data) != 0) {
        (void)OSMemTypeFreeMon(node, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile);
        return nullptr;
    }
    return node;
}

void LinkBefore(VosListNode *position, VosListNode *node)
{
    node->next = position;
    node->prev = position->prev;
    position->prev->next = node;
    position->prev = node;
}

// Unlinks a node (never the head), releases its data and frees it.
void DropNode(VosList *list, VosListNode *node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    list->count--;
    if (list->freeFunc != nullptr) {
        list->freeFunc(node->data);
    }
    (void)OSMemTypeFreeMon(node, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile);
}

int InsertBefore(VosList *list, VosListNode *position, uintptr_t data)
{
    if (list == nullptr || position == nullptr) {
        return 1;
    }
    VosListNode *node = NewNode(list, data);
    if (node == nullptr) {
        return 1;
    }
    LinkBefore(position, node);
    list->count++;
    return 0;
}

} // namespace

extern "C" {

int VOS_ListInit(VosList *list, const VosDupFreeFuncPair *ops)
{
    if (list == nullptr) {
        return 1;
    }
    list->head.next = &list->head;
    list->head.prev = &list->head;
    list->head.data = 0;
    list->count = 0;
    list->dupFunc = ops != nullptr ? ops->dupFunc : nullptr;
    list->freeFunc = ops != nullptr ? ops->freeFunc : nullptr;
    return 0;
}

void VOS_ListDeinit(VosList *list)
{
    if (list == nullptr) {
        return;
    }
    bool hadNodes = list->head.next != &list->head;
    while (list->head.next != &list->head) {
        DropNode(list, list->head.next);
    }
    list->count = 0;
    if (hadNodes) {
        list->dupFunc = nullptr;
        list->freeFunc = nullptr;
    }
}

int DupUserData(VosDupFunc dupFunc, VosListNode *node, uintptr_t data)
{
    if (node == nullptr) {
        return 1;
    }
    if (dupFunc == nullptr) {
        node->data = data;
        return 0;
    }
    uintptr_t copy = dupFunc(data);
    // A node must never hold a failed copy: its users read the data as a record.
    if (copy == 0) {
        return 1;
    }
    node->data = copy;
    return 0;
}

int VOS_ListPushFront(VosList *list, uintptr_t data)
{
    return list != nullptr ? InsertBefore(list, list->head.next, data) : 1;
}

int VOS_ListPushBack(VosList *list, uintptr_t data)
{
    return list != nullptr ? InsertBefore(list, &list->head, data) : 1;
}

int VOS_ListInsert(VosList *list, VosListIterator position, uintptr_t data)
{
    return InsertBefore(list, position, data);
}

void VOS_RawListInsert(VosList *list, VosListIterator position, VosListNode *node)
{
    if (list == nullptr || position == nullptr || node == nullptr) {
        return;
    }
    LinkBefore(position, node);
    list->count++;
}

uintptr_t VOS_ListFront(const VosList *list)
{
    if (list == nullptr || list->head.next == &list->head) {
        return 0;
    }
    return list->head.next->data;
}

uintptr_t VOS_ListBack(const VosList *list)
{
    if (list == nullptr || list->head.prev == &list->head) {
        return 0;
    }
    return list->head.prev->data;
}

void VOS_ListPopFront(VosList *list)
{
    if (list != nullptr && list->head.next != &list->head) {
        DropNode(list, list->head.next);
    }
}

void VOS_ListPopBack(VosList *list)
{
    if (list != nullptr && list->head.prev != &list->head) {
        DropNode(list, list->head.prev);
    }
}

VosListIterator VOS_ListIterBegin(VosList *list)
{
    return list != nullptr ? list->head.next : nullptr;
}

VosListIterator VOS_ListIterEnd(VosList *list)
{
    return list != nullptr ? &list->head : nullptr;
}

VosListIterator VOS_ListIterNext(VosList *list, VosListIterator it)
{
    if (list == nullptr) {
        return nullptr;
    }
    if (it == nullptr || it == &list->head) {
        return &list->head;
    }
    return it->next;
}

uintptr_t VOS_ListIterData(VosListIterator it)
{
    return it != nullptr ? it->data : 0;
}

VosListIterator VOS_ListIterErase(VosList *list, VosListIterator it)
{
    if (list == nullptr) {
        return nullptr;
    }
    if (it == nullptr || it == &list->head) {
        return &list->head;
    }
    VosListNode *next = it->next;
    DropNode(list, it);
    return next;
}

bool VOS_ListEmpty(const VosList *list)
{
    return VOS_ListSize(list) == 0;
}

uint32_t VOS_ListSize(const VosList *list)
{
    return list != nullptr ? list->count : 0;
}

} // extern "C"
