#pragma once

#include <libxml/tree.h>

#include <cstring>
#include <string>

namespace nuvora {
namespace xml {

// Node helpers shared by the tuning file parser and the tools that check tuning files, so that
// both find elements by the same position rule.

inline bool isElement(xmlNodePtr node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE;
}

inline bool nameIs(const xmlChar* name, const char* expected) {
    return name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

inline bool nameIs(xmlNodePtr node, const char* expected) {
    return node != nullptr && nameIs(node->name, expected);
}

// Node k of an element (counting every kind of child node from 1), or null.
inline xmlNodePtr childAt(xmlNodePtr element, int k) {
    xmlNodePtr node = element != nullptr ? element->children : nullptr;
    for (int i = 1; node != nullptr && i < k; ++i) {
        node = node->next;
    }
    return node;
}

// Node k of an element when it is an element (a wrapper found by position), or null.
inline xmlNodePtr elementAt(xmlNodePtr element, int k) {
    xmlNodePtr node = childAt(element, k);
    return isElement(node) ? node : nullptr;
}

// Text of the named attribute; *present tells whether the element has it.
inline std::string attribute(xmlNodePtr node, const char* name, bool* present = nullptr) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (present != nullptr) {
        *present = value != nullptr;
    }
    if (value == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(value), static_cast<size_t>(xmlStrlen(value)));
    xmlFree(value);
    return text;
}

}  // namespace xml
}  // namespace nuvora
