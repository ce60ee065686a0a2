/*
 * The system's XML library: a document tree of element, attribute and document-root nodes, a
 * parser from text or file, memory sessions that let a whole document be allocated and freed at
 * once, a name table for short names, typed values, path lookup, cloning and serialisation.
 *
 * The parser expands no external entity (a DOCTYPE is skipped whole) and bounds the nesting
 * depth of elements; freeing, cloning and writing walk the tree without recursion.
 * Results: 0 or one of the XML_E_* codes below.
 */
#ifndef VYRA_XML_H
#define VYRA_XML_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_xml_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The codes run without a gap from 0x1F000701 to 0x1F00070A and stay positive when read as a
   signed int. Test for failure with "not equal to 0"; a "less than 0" test misses them all. */
#define XML_E_PARAM 0x1F000701u       /* bad parameter, wrong kind, not standalone, path too long */
#define XML_E_DUPLICATE 0x1F000702u   /* an attribute with the same prefix and name exists */
#define XML_E_NOT_FOUND 0x1F000703u   /* attribute or path component not found, or not supported */
#define XML_E_NO_MEMORY 0x1F000704u
#define XML_E_SYNTAX 0x1F000705u      /* syntax error in the parsed text, or an empty file */
#define XML_E_BAD_INDEX 0x1F000706u   /* index 0 in a path, or an index without a preceding name */
#define XML_E_FILE_OPEN 0x1F000707u
#define XML_E_FILE_WRITE 0x1F000708u
#define XML_E_FILE_READ 0x1F000709u
#define XML_E_BUFFER_SMALL 0x1F00070Au

/* These numbers differ from the nodeType values of the W3C DOM, where an element is 1, an
   attribute 2 and a document 9, so the two sets must not be mixed. An element is 0 here, which
   means a zero-filled node already reads as an element. */
#define XML_NODE_ELEMENT 0u
#define XML_NODE_ATTRIBUTE 1u
#define XML_NODE_DOCUMENT 12u

/* Ten entries of 12 bytes put 120 bytes into every XmlNode, whatever its kind. An entry used as a
   C string has room for 11 characters and the NUL. */
#define XML_NAME_TABLE_ENTRIES 10
#define XML_NAME_TABLE_WIDTH 12
#define XML_SESSION_DOCUMENT_SIZE 8192u
#define XML_MAX_DEPTH 1024u /* elements nested deeper make the parse fail */

/* Typed values of the ...ValueEx functions. */
#define XML_TYPE_BOOL 0u
/* The type travels apart from a void pointer, so the compiler cannot check that the two agree. The
   caller must pass the constant that fits the object pointed to. */
#define XML_TYPE_INT32 1u
#define XML_TYPE_UINT32 2u
#define XML_TYPE_INT16 3u
#define XML_TYPE_UINT16 4u
#define XML_TYPE_INT8 5u
#define XML_TYPE_UINT8 6u

/* Header of one block in a singly linked chain. Its byte counts are 32 bits wide, so one block
   cannot describe 4 GiB or more. */
typedef struct XmlMemBlock {
    uint8_t *nextFree;
    uint32_t left;
    uint32_t size;
    struct XmlMemBlock *next;
} XmlMemBlock;

/* Holds only the head of the block chain, so a later block is reached by walking next. There is no
   lock in it: threads that share a session need their own ordering. */
typedef struct XmlMemSession {
    XmlMemBlock *first;
} XmlMemSession;

/* One struct serves elements, attributes and document roots, told apart by kind. Children form a
   doubly linked list with both ends stored in the parent, while attributes have a head pointer
   only. Code that relinks a child has to keep parent, both sibling links and the parent's two end
   pointers in step. */
typedef struct XmlNode {
    XmlMemSession *session;
    char *name;
    char *value;
    char *prefix;
    /* One byte wide, while the create functions take the kind as uint32_t; a value above 255 would
       not fit. */
    uint8_t kind;
    uint8_t documentFlag;
    /* Name and value carry separate flags, so the state of one says nothing about the other. The
       prefix has no such flag. */
    uint8_t nameOwned;
    uint8_t valueOwned;
    struct XmlNode *parent;
    struct XmlNode *nextSibling;
    struct XmlNode *prevSibling;
    struct XmlNode *firstChild;
    struct XmlNode *lastChild;
    struct XmlNode *firstAttr;
    /* The table is part of the node itself, so a pointer into it is valid only as long as this
       node's memory is. */
    char nameTable[XML_NAME_TABLE_ENTRIES][XML_NAME_TABLE_WIDTH];
} XmlNode;

typedef struct XmlTextBuffer {
    char *data;
    uint32_t length;
    uint32_t capacity;
    uint32_t growStep;
} XmlTextBuffer;

/* These types have the shapes of the stdio calls but pass the handle as void pointer instead of
   FILE pointer. C and C++ do not define a call through a mismatched function type, so stdio
   functions need small wrappers rather than a cast. */
typedef void *(*XmlFileOpenFunc)(const char *path, const char *mode);
typedef int (*XmlFileSeekFunc)(void *file, long offset, int origin);
typedef int (*XmlFileCloseFunc)(void *file);
typedef size_t (*XmlFileReadFunc)(void *buffer, size_t size, size_t count, void *file);
/* The position is a long, which has 32 bits on some platforms and then cannot express offsets of 2
   GiB or more. */
typedef long (*XmlFileTellFunc)(void *file);
/* Receives one string and no further arguments. A receiver that prints it should use a fixed "%s"
   format, since a percent sign in the text would otherwise be read as a conversion. */
typedef void (*XmlLogFunc)(const char *text);

/* ---- Parsing ---- */
VYRA_XML_API uint32_t VQSP_XML_Parse(const char *text, XmlNode **root);
VYRA_XML_API uint32_t VQSP_XML_ParseEx(const char *text, XmlNode **root);
VYRA_XML_API uint32_t VQSP_XML_ParseFile(const char *path, XmlNode **root);
VYRA_XML_API uint32_t VQSP_XML_ParseFileEx(const char *path, XmlNode **root);

/* ---- Helpers ---- */
VYRA_XML_API XmlMemSession *XML_MemSessionBegin(uint32_t size);
/* Sizes are uint32_t here and in the other allocation helpers, so a larger size_t is cut down
   silently at the call. */
VYRA_XML_API void *XML_MemSpecialMalloc(XmlMemSession *session, uint32_t size);
VYRA_XML_API uint32_t XML_MemSessionEnd(XmlMemSession *session);
VYRA_XML_API void *XML_Malloc(XmlNode *node, uint32_t size);
VYRA_XML_API void XML_Free(XmlNode *node, void *memory);
VYRA_XML_API char *XML_Strdup(XmlNode *node, const char *text);
/* Takes neither a node nor a session, unlike XML_Malloc and XML_Strdup, so nothing in the call
   ties the memory to a document. */
VYRA_XML_API void *XML_Calloc(uint32_t count, uint32_t size);
VYRA_XML_API XmlNode *XML_NewNode(XmlMemSession *session, uint8_t kind);
VYRA_XML_API uint32_t XML_SetNode(XmlNode *treeNode, XmlNode *node, const char *prefix, const char *name,
                                  const char *value);
VYRA_XML_API void XML_FreeSingleNode(XmlNode *node);
VYRA_XML_API void XML_FreeSingleAttrNode(XmlNode *node);
VYRA_XML_API void XML_FreeNode(XmlNode *node);
/* The attribute comes first and the element second, the reverse of the parent-first order of
   VQSP_XML_AppendChildNode. Both are XmlNode pointers, so swapped arguments still compile. */
VYRA_XML_API uint32_t XML_AddAttrNode(XmlNode *attribute, XmlNode *element);
VYRA_XML_API void *XML_Fopen(const char *path, const char *mode);
VYRA_XML_API int XML_Fseek(void *file, long offset, int origin);
VYRA_XML_API int XML_Fclose(void *file);
VYRA_XML_API size_t XML_Fread(void *buffer, size_t size, size_t count, void *file);
VYRA_XML_API long XML_Ftell(void *file);
/* The attribute makes GCC and Clang check the arguments from the second on against the format in
   the first. */
VYRA_XML_API void XmlBlankPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ---- Nodes ---- */
VYRA_XML_API uint32_t VQSP_XML_CreateNode(uint32_t kind, const char *prefix, const char *name, const char *value,
                                          XmlNode **node);
/* Differs from VQSP_XML_CreateNode by the explicit session. The plain form has no way to be told
   of one. */
VYRA_XML_API uint32_t VQSP_XML_CreateNodeEx(XmlMemSession *session, uint32_t kind, const char *prefix,
                                            const char *name, const char *value, XmlNode **node);
VYRA_XML_API uint32_t VQSP_XML_SetNode(XmlNode *node, const char *prefix, const char *name, const char *value);
VYRA_XML_API uint32_t VQSP_XML_RemoveNode(XmlNode *node);
VYRA_XML_API uint32_t VQSP_XML_FreeNode(XmlNode *node);
VYRA_XML_API uint32_t VQSP_XML_AddFirstChildNode(XmlNode *parent, XmlNode *child);
VYRA_XML_API uint32_t VQSP_XML_AppendChildNode(XmlNode *parent, XmlNode *child);
VYRA_XML_API uint32_t VQSP_XML_AddNextSiblingNode(XmlNode *node, XmlNode *sibling);
VYRA_XML_API uint32_t VQSP_XML_AddPrevSiblingNode(XmlNode *node, XmlNode *sibling);
VYRA_XML_API uint32_t VQSP_XML_CloneNodeSelf(XmlNode *node, XmlNode **copy);
VYRA_XML_API uint32_t VQSP_XML_CloneNode(XmlNode *node, XmlNode **copy);

/* ---- Reading the tree ---- */
VYRA_XML_API XmlNode *VQSP_XML_GetNodeParent(const XmlNode *node);
VYRA_XML_API XmlNode *VQSP_XML_GetNodeFirstChild(const XmlNode *node);
VYRA_XML_API XmlNode *VQSP_XML_GetNodeLastChild(const XmlNode *node);
VYRA_XML_API XmlNode *VQSP_XML_GetNodeNextSibling(const XmlNode *node);
VYRA_XML_API XmlNode *VQSP_XML_GetNodePrevSibling(const XmlNode *node);
VYRA_XML_API uint32_t VQSP_XML_GetNodeChildNum(const XmlNode *node, uint32_t *count);
VYRA_XML_API uint32_t VQSP_XML_GetNodeValue(const XmlNode *node, uint32_t *kind, const char **prefix,
                                            const char **name, const char **value);
/* The node passed in is the only state of the walk. A loop that frees nodes must fetch the next
   one first, because a freed node cannot be passed back in. */
VYRA_XML_API XmlNode *VQSP_XML_Iterator(const XmlNode *node);
/* Indexes in a path count from 1 and must follow a name; XML_E_BAD_INDEX reports a breach of
   either rule. */
VYRA_XML_API uint32_t VQSP_XML_GetNodeByUrl(XmlNode *root, const char *path, XmlNode **node);

/* ---- Attributes ---- */
VYRA_XML_API uint32_t VQSP_XML_AddAttr(XmlNode *element, const char *prefix, const char *name, const char *value);
VYRA_XML_API uint32_t VQSP_XML_SetAttr(XmlNode *element, const char *prefix, const char *name, const char *value);
VYRA_XML_API uint32_t VQSP_XML_RemoveAttr(XmlNode *element, const char *prefix, const char *name);
VYRA_XML_API uint32_t VQSP_XML_GetAttr(XmlNode *element, const char *prefix, const char *name, const char **value);
VYRA_XML_API uint32_t VQSP_XML_GetFirstAttr(XmlNode *element, const char **prefix, const char **name,
                                            const char **value);
VYRA_XML_API uint32_t VQSP_XML_GetFirstAttrEx(XmlNode *element, const char **prefix, const char **name,
                                              const char **value, XmlNode **attribute);
/* The current attribute is identified by prefix and name. That pair can serve as a position
   because XML_E_DUPLICATE keeps it unique within an element. */
VYRA_XML_API uint32_t VQSP_XML_GetNextSiblingAttr(XmlNode *element, const char *prefix, const char *name,
                                                  const char **nextPrefix, const char **nextName,
                                                  const char **nextValue);
/* Here the position is a node pointer passed by address, so no name has to be supplied to go on. */
VYRA_XML_API uint32_t VQSP_XML_GetNextSiblingAttrEx(XmlNode *element, const char **prefix, const char **name,
                                                    const char **value, XmlNode **cursor);

/* ---- Typed values ---- */
VYRA_XML_API uint32_t VQSP_XML_SetNodeValueEx(XmlNode *node, uint32_t type, const void *value);
VYRA_XML_API uint32_t VQSP_XML_GetNodeValueEx(const XmlNode *node, uint32_t type, void *value);
VYRA_XML_API uint32_t VQSP_XML_SetAttrValueEx(XmlNode *element, const char *prefix, const char *name, uint32_t type,
                                              const void *value);
VYRA_XML_API uint32_t VQSP_XML_GetAttrValueEx(XmlNode *element, const char *prefix, const char *name, uint32_t type,
                                              void *value);

/* ---- Library ---- */
VYRA_XML_API uint32_t VQSP_XML_GetVersion(char *buffer, uint32_t size);
/* All five functions work on the same opaque handle, so they must come from one file layer: a
   handle from one open function means nothing to another layer's read. No write function is among
   them. */
VYRA_XML_API uint32_t VQSP_XML_RegFileFunc(XmlFileOpenFunc open, XmlFileSeekFunc seek, XmlFileCloseFunc close,
                                           XmlFileReadFunc read, XmlFileTellFunc tell);
/* Takes no arguments, so a caller cannot hand over an allocator of its own here. */
VYRA_XML_API uint32_t VQSP_XML_RegMemFunc(void);
VYRA_XML_API uint32_t VQSP_XML_RegDebugFunc(void);
VYRA_XML_API void VQSP_XML_FreeMem(void *memory);
VYRA_XML_API void VYRA_XmlRegisterLog(XmlLogFunc func);

/* ---- Serialisation ---- */
VYRA_XML_API uint32_t VQSP_XML_Transform(XmlNode *node, char **text);
VYRA_XML_API uint32_t VQSP_XML_TransformHead(XmlNode *node, char **text);
VYRA_XML_API uint32_t VQSP_XML_TransformTail(XmlNode *node, char **text);
VYRA_XML_API uint32_t VQSP_XML_TransformFile(XmlNode *node, const char *path);

/* ---- Text buffer ---- */
VYRA_XML_API void XML_MembufInit(XmlTextBuffer *buffer);
VYRA_XML_API void XML_MembufDestroy(XmlTextBuffer *buffer);
/* The length is explicit, so the bytes need no NUL at the end; the Str form gets no length and
   depends on one. */
VYRA_XML_API uint32_t XML_MemBufAssign(XmlTextBuffer *buffer, const char *bytes, uint32_t n);
VYRA_XML_API uint32_t XML_MemBufAssignStr(XmlTextBuffer *buffer, const char *text);
/* Gets an address but no length. A whole string goes through XML_MemBufAppendStr. */
VYRA_XML_API uint32_t XML_MemBufAppend(XmlTextBuffer *buffer, const char *byte);
VYRA_XML_API uint32_t XML_MemBufAppendStr(XmlTextBuffer *buffer, const char *text);
VYRA_XML_API uint32_t XML_MemBufInsert(XmlTextBuffer *buffer, const char *bytes, uint32_t n, uint32_t position);

#ifdef __cplusplus
}
#endif

#endif
