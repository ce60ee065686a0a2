// Shared internals of the XML library.
#ifndef VYRA_XML_INTERNAL_H
#define VYRA_XML_INTERNAL_H

#include "vyra_xml.h"

// The root of a node's tree (attributes follow their element).
XmlNode *XmlRootOf(XmlNode *node);
// A tree is standalone when its root has no siblings.
bool XmlStandalone(const XmlNode *root);
// The session that serves a node's tree, or null for the process heap.
XmlMemSession *XmlTreeSession(XmlNode *node);
// True when memory lies inside one of the session's blocks.
bool XmlInSession(const XmlMemSession *session, const void *memory);
// Allocation from a session or the heap; zero-filled.
void *XmlAlloc(XmlMemSession *session, size_t size);
// Room for a text its writer fills up to and with its NUL: not zero-filled on the heap.
void *XmlAllocText(XmlMemSession *session, size_t size);
char *XmlCopyText(XmlMemSession *session, const char *text, size_t length);
// Frees memory unless it belongs to the session.
void XmlRelease(XmlMemSession *session, void *memory);
// Puts an owned name of a node into the name table of a document root.
void XmlInternName(XmlNode *root, XmlNode *node);
// Splits a raw name at its first ':'; false when a side is empty.
bool XmlSplitName(XmlMemSession *session, XmlNode *node, const char *raw);
// Entity decoding of length bytes into out (room for length + 1); the decoded length or -1.
long XmlDecode(const char *text, size_t length, char *out);
// The whole-file read through the hooks: 0 and a NUL-terminated heap text, or a code.
uint32_t XmlReadFile(const char *path, char **text);

#endif
