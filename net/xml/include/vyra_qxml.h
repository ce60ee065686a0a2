/*
 * The simple XML tree: elements with raw names (prefix included), raw attribute values and raw
 * element texts (no entity decoding), built by a parser of its own. An element holds either
 * child elements or one text. Nodes, attributes and texts come from the OS layer's monitored
 * allocator. Results: 0 or one of the QXML_* numbers below.
 */
#ifndef VYRA_QXML_H
#define VYRA_QXML_H

#include <stdint.h>

#include "libvyra_xml_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QXML_OK 0u
#define QXML_NOT_FOUND 8u
#define QXML_PROLOG_ERROR 12u  /* before the first element; a file that cannot be positioned or is empty */
#define QXML_FILE_OPEN 101u
#define QXML_NO_MEMORY 102u
#define QXML_NO_ELEMENT 104u
#define QXML_BAD_PARAM 105u
#define QXML_BODY_ERROR 106u   /* any error after the first element began */

typedef struct QxmlAttribute QxmlAttribute;

typedef struct QxmlNode {
    char *name;
    char *value;
    struct QxmlNode *parent;
    struct QxmlNode *next;
    struct QxmlNode *prev;
    struct QxmlNode *firstChild;
    QxmlAttribute *firstAttr;
} QxmlNode;

struct QxmlAttribute {
    char *name;
    char *value;
    QxmlNode *owner;
    QxmlAttribute *next;
};

VYRA_XML_API uint32_t qxmlLoadDocumentEx(const char *path, QxmlNode **root);
VYRA_XML_API QxmlNode *qxmlLoadDocument(const char *path);
VYRA_XML_API uint32_t qxmlParseBufferEx(const char *text, QxmlNode **root);
VYRA_XML_API QxmlNode *qxmlParseBuffer(const char *text);
VYRA_XML_API QxmlNode *qxmlParseBufferWithNoCopy(char *text);
VYRA_XML_API uint32_t Parser_LoadDocument(QxmlNode **root, const char *pathOrText, uint32_t fromFile);
VYRA_XML_API uint32_t Parser_LoadBuffer(QxmlNode **root, char *text);

VYRA_XML_API uint32_t qxmlNode_createNode(QxmlNode **node);
VYRA_XML_API uint32_t qxmlAttribute_CreateAttr(QxmlAttribute **attribute);
VYRA_XML_API uint32_t qxmlNode_SetName(QxmlNode *node, const char *name);
VYRA_XML_API uint32_t qxmlAttribute_SetName(QxmlAttribute *attribute, const char *name);
VYRA_XML_API uint32_t qxmlNode_initValue(QxmlNode *node, const char *value);
VYRA_XML_API uint32_t qxmlNode_changeValue(QxmlNode *node, const char *value);
VYRA_XML_API uint32_t qxmlNode_hasChild(const QxmlNode *node);
VYRA_XML_API QxmlNode *qxmlNode_getChild(const QxmlNode *node);
VYRA_XML_API char *qxmlNode_getValue(const QxmlNode *node);
VYRA_XML_API uint32_t qxmlNode_matchByName(const QxmlNode *node, const char *name);
VYRA_XML_API uint32_t qxmlNode_GetNumOfChildNode(const QxmlNode *node);
VYRA_XML_API uint32_t qxmlNode_GetChildNodeByName(const QxmlNode *node, const char *name, QxmlNode **child);
VYRA_XML_API uint32_t qxmlNode_GetAttributeByName(const QxmlNode *node, const char *name, QxmlAttribute **attribute);
VYRA_XML_API uint32_t qxmlNode_AppendFirstChild(QxmlNode *child, QxmlNode *parent);
VYRA_XML_API uint32_t qxmlNode_AppendNextSibling(QxmlNode *node, QxmlNode *sibling);
VYRA_XML_API uint32_t qxmlNode_AppendAttr(QxmlAttribute *attribute, QxmlNode *node);
VYRA_XML_API uint32_t qxmlNode_removeChild(QxmlNode *parent, QxmlNode *child, QxmlNode **removed);
VYRA_XML_API uint32_t qxmlNode_removeSingleNode(QxmlNode *node);
VYRA_XML_API void qxmlNode_removeSingleAttr(QxmlAttribute *attribute);
VYRA_XML_API void qxmlNode_FreeSingleNode(QxmlNode *node);
VYRA_XML_API void qxmlAttribute_FreeSingleAttr(QxmlAttribute *attribute);
VYRA_XML_API void qxmlNode_free(QxmlNode *node);
VYRA_XML_API void qxmlAttribute_free(QxmlAttribute *attribute);
VYRA_XML_API char *qxmlCloneDOMString(const char *text);
VYRA_XML_API void qxmlFreeDOMString(char *text);
VYRA_XML_API QxmlNode *node_iterator(const QxmlNode *node);

#ifdef __cplusplus
}
#endif

#endif
