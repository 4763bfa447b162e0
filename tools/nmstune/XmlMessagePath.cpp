/*
 * Swaps libxml2's generic error handler for its own while the object lives, and prints each piece
 * with the path replaced. Nested objects must be destroyed in reverse order, because each puts
 * back the handler it found.
 */
#include "tools/nmstune/XmlMessagePath.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace nmstune {

XmlMessagePath::XmlMessagePath(std::string copy, std::string original)
    : copy(std::move(copy)),
      original(std::move(original)),
      previousContext(xmlGenericErrorContext),
      previousHandler(xmlGenericError) {
    // The initialisers above must save the old handler before this replaces it.
    xmlSetGenericErrorFunc(this, &XmlMessagePath::message);
}

XmlMessagePath::~XmlMessagePath() {
    xmlSetGenericErrorFunc(previousContext, previousHandler);
}

void XmlMessagePath::message(void* context, const char* format, ...) {
    const XmlMessagePath& self = *static_cast<const XmlMessagePath*>(context);
    va_list args;
    va_start(args, format);
    // Measuring uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);

    // libxml2 hands over a message in pieces; the file name comes whole in one of them.
    std::string text(buffer.data(), static_cast<size_t>(length));
    // An empty path matches everywhere, so the loop would never end.
    if (!self.copy.empty()) {
        // Resuming after the inserted text keeps an original that contains copy from being
        // replaced again.
        for (size_t at = text.find(self.copy); at != std::string::npos;
             at = text.find(self.copy, at + self.original.size())) {
            text.replace(at, self.copy.size(), self.original);
        }
    }
    std::fputs(text.c_str(), stderr);
}

}  // namespace nmstune
