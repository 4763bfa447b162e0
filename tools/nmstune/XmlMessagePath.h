#pragma once

#include <string>

namespace nmstune {

// While it lives, libxml2's messages on this thread (parse errors with their file, line and
// context) go to standard error with one path replaced by another: the service parses a copy of
// the user's tuning file in a temporary device directory, and its messages name the user's file.
class XmlMessagePath {
  public:
    XmlMessagePath(std::string copy, std::string original);
    ~XmlMessagePath();
    XmlMessagePath(const XmlMessagePath&) = delete;
    XmlMessagePath& operator=(const XmlMessagePath&) = delete;

  private:
    static void message(void* context, const char* format, ...);

    std::string copy;
    std::string original;
    void* previousContext;
    void (*previousHandler)(void*, const char*, ...);
};

}  // namespace nmstune
