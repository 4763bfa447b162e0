#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/common/StoreText.h"

namespace nmstune {

using StoreContent = nms::StoreContent;

// What one start-up of the service on a tuning file produced.
struct StartUpResult {
    int32_t version = 0;
    StoreContent content;
    // The tuning file's signature as the service computes and stores it.
    std::string signature;
};

// Runs the service's start-up (context manager, provider, database, context, effect link and
// controller registration) on a fresh temporary device directory that holds a given tuning file,
// and renders what the parameter store then holds: every device with every parameter's values.
//
// The store is process-wide and keeps what earlier start-ups wrote, so one process starts up
// once; startUpInChildren runs start-ups in child processes for callers that need several.
class StoreRenderer {
  public:
    enum Format { TEXT, JSON };

    // False, with `error` saying why, when the file cannot be installed or the service does not
    // start on it.
    bool render(const std::string& tuningFile, Format format, std::string& out, std::string& error);

    // The start-up alone; false with `error` as for render.
    bool startUp(const std::string& tuningFile, StartUpResult& result, std::string& error);

    // The start-ups of several files at once, each in a child process whose store is its own.
    // results[i] and errors[i] belong to tuningFiles[i]; false when any start-up failed (its
    // error says why, as for render, or that the child failed).
    bool startUpInChildren(const std::vector<std::string>& tuningFiles,
                           std::vector<StartUpResult>& results, std::vector<std::string>& errors);

    static std::string hexDevice(uint32_t device);
};

}  // namespace nmstune
