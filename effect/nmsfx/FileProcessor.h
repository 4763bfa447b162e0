#pragma once

#include <sndfile.h>

#include <string>

#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/FilterPlan.h"

namespace nmsfx {

// `nmsfx process`: reads an audio file with libsndfile, runs the effect on it and writes the
// result in the input's format. The output is written to a temporary file beside OUT and
// renamed to OUT only when complete, so a failure leaves nothing behind and OUT as it was.
class FileProcessor {
  public:
    FileProcessor() = default;
    ~FileProcessor();
    FileProcessor(const FileProcessor&) = delete;
    FileProcessor& operator=(const FileProcessor&) = delete;

    // Opens the input; false, with `error`, when it is not audio the effect processes (not
    // readable, not audio, a sample rate outside 22050 ... 192000 Hz, more than 8 channels).
    bool open(const std::string& path, std::string& error);

    double sampleRate() const { return mInfo.samplerate; }
    size_t channels() const { return static_cast<size_t>(mInfo.channels); }
    // The file's channel positions when it names them, else the usual layout of its count.
    const ChannelLayout& layout() const { return mLayout; }

    // Processes the whole input with the plan into `path`.
    bool write(const std::string& path, const FilterPlan& plan, std::string& error);

  private:
    SNDFILE* mIn = nullptr;
    SF_INFO mInfo = {};
    ChannelLayout mLayout;
    bool mHasChannelMap = false;
    int mChannelMap[8] = {};
};

}  // namespace nmsfx
