#pragma once

#include <string>

namespace nmstune {

// Runs the service's start-up (context manager, provider, database, context, effect link and
// controller registration) on a fresh temporary device directory that holds a given tuning file,
// and renders what the parameter store then holds: every device with every parameter's values.
class StoreRenderer {
  public:
    enum Format { TEXT, JSON };

    // False, with `error` saying why, when the file cannot be installed or the service does not
    // start on it.
    bool render(const std::string& tuningFile, Format format, std::string& out, std::string& error);
};

}  // namespace nmstune
