/*
 * Writes errors, notes and warnings to standard error, as plain lines or as one JSON object each,
 * whichever setJsonMessages() chose last. Each message is put together in full and handed to
 * write() in one piece. printError() also asks the source set by setErrorDetails() for more lines,
 * under the mutex that guards that source.
 */
#include "tools/nmsctl/Messages.h"

#include <stdio.h>

#include <atomic>
#include <mutex>

#include "tools/nmsctl/Json.h"

namespace nmsctl {

namespace {

std::atomic<bool> gJson{false};

std::mutex& detailsMutex() {
    static std::mutex m;
    return m;
}

// Guarded by detailsMutex().
std::function<std::vector<std::string>()>& detailsSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

void write(const std::string& text) {
    // One write per message, so that messages of two threads do not interleave.
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

}  // namespace

void setJsonMessages(bool json) {
    gJson = json;
}

void printError(int status, const std::string& message, const std::vector<std::string>& details) {
    std::vector<std::string> all = details;
    {
        std::lock_guard<std::mutex> guard(detailsMutex());
        // The source runs with the mutex held, so it must not call printError() or
        // setErrorDetails() itself: the mutex is not recursive.
        if (detailsSource()) {
            for (const std::string& line : detailsSource()()) {
                all.push_back(line);
            }
        }
    }
    // Whatever went to standard output so far precedes the message.
    fflush(stdout);
    if (gJson) {
        std::vector<std::string> members = {jsonMember("error", jsonString(message)),
                                            jsonMember("status", std::to_string(status))};
        if (!all.empty()) {
            std::vector<std::string> items;
            for (const std::string& line : all) {
                items.push_back(jsonString(line));
            }
            members.push_back(jsonMember("details", jsonArray(items)));
        }
        write(jsonObject(members) + "\n");
        return;
    }
    std::string text = "nmsctl: " + message + "\n";
    for (const std::string& line : all) {
        text += "nmsctl: " + line + "\n";
    }
    write(text);
}

void printNote(const std::string& message) {
    write(gJson ? jsonObject({jsonMember("note", jsonString(message))}) + "\n"
                : "nmsctl: " + message + "\n");
}

void printWarning(const std::string& message) {
    write(gJson ? jsonObject({jsonMember("warning", jsonString(message))}) + "\n"
                : "nmsctl: warning: " + message + "\n");
}

void setErrorDetails(std::function<std::vector<std::string>()> details) {
    // The lock waits for a printError() that is running the source, so once this returns the old
    // source is no longer in use, and what it refers to may go.
    std::lock_guard<std::mutex> guard(detailsMutex());
    detailsSource() = std::move(details);
}

}  // namespace nmsctl
