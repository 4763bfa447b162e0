/*
 * Opens an audio file, works out its channel layout and streams it through an EffectProcessor into
 * a temporary file that takes the target's name at the end. write() relies on the handle, format
 * and channel map that a successful open() leaves in the object. It reads from the current
 * position to the end without rewinding, so one open() serves one write().
 */
#include "effect/nmsfx/FileProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "effect/dsp/EffectConstants.h"
#include "effect/dsp/EffectProcessor.h"

namespace nmsfx {

namespace {

// Frames handled per turn, which bounds the memory used whatever the length of the file.
constexpr sf_count_t kBlockFrames = 4096;

// The audio server's name of a libsndfile channel position; null for one without.
const char* positionName(int position) {
    // The plain and the front variants of left, right and center share one name.
    switch (position) {
        case SF_CHANNEL_MAP_MONO:
            return "MONO";
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return "FL";
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return "FR";
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            return "FC";
        case SF_CHANNEL_MAP_REAR_CENTER:
            return "RC";
        case SF_CHANNEL_MAP_REAR_LEFT:
            return "RL";
        case SF_CHANNEL_MAP_REAR_RIGHT:
            return "RR";
        case SF_CHANNEL_MAP_LFE:
            return "LFE";
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            return "FLC";
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            return "FRC";
        case SF_CHANNEL_MAP_SIDE_LEFT:
            return "SL";
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            return "SR";
        case SF_CHANNEL_MAP_TOP_CENTER:
            return "TC";
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            return "TFL";
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            return "TFR";
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
            return "TFC";
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return "TRL";
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return "TRR";
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            return "TRC";
        default:
            return nullptr;
    }
}

// Reads errno, so it has to run before another call can overwrite it.
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

FileProcessor::~FileProcessor() {
    if (mIn != nullptr) {
        sf_close(mIn);
    }
}

bool FileProcessor::open(const std::string& path, std::string& error) {
    std::error_code ec;
    // With `ec` a failed query returns false instead of throwing, and sf_open then reports the
    // problem.
    if (std::filesystem::is_directory(path, ec)) {
        error = "a directory, not an audio file";
        return false;
    }
    mInfo = {};
    mIn = sf_open(path.c_str(), SFM_READ, &mInfo);
    if (mIn == nullptr) {
        // No handle exists after a failed open, so null asks libsndfile for the error of that
        // open.
        error = std::string("cannot read it as audio: ") + sf_strerror(nullptr);
        return false;
    }
    // Comes before the channel map is read, since mChannelMap has room for 8 entries only.
    if (mInfo.channels < 1 || static_cast<size_t>(mInfo.channels) > kMaxChannels) {
        error = "unsupported: " + std::to_string(mInfo.channels) +
                " channels (the effect takes 1 ... " + std::to_string(kMaxChannels) + ")";
        return false;
    }
    if (mInfo.samplerate < kMinSampleRate || mInfo.samplerate > kMaxSampleRate) {
        error = "unsupported: a sample rate of " + std::to_string(mInfo.samplerate) +
                " Hz (the effect takes 22050 ... 192000 Hz)";
        return false;
    }
    mHasChannelMap = sf_command(mIn, SFC_GET_CHANNEL_MAP_INFO, mChannelMap,
                                static_cast<int>(sizeof(int) * mInfo.channels)) == SF_TRUE;
    std::vector<std::string> positions;
    for (int c = 0; mHasChannelMap && c < mInfo.channels; ++c) {
        const char* name = positionName(mChannelMap[c]);
        if (name == nullptr) {
            // One position without a name drops the whole map: this ends the loop, selects the
            // standard layout and keeps write() from copying the map.
            mHasChannelMap = false;
        } else {
            positions.push_back(name);
        }
    }
    std::string ignored;
    // When fromPositions refuses the names, only the layout falls back; mHasChannelMap stays set
    // and write() still copies the map.
    if (!mHasChannelMap || !ChannelLayout::fromPositions(positions, mLayout, ignored)) {
        mLayout = ChannelLayout::standard(channels());
    }
    return true;
}

bool FileProcessor::write(const std::string& path, const FilterPlan& plan, std::string& error) {
    const std::filesystem::path target(path);
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // "out/a.wav" gives "out/.a.wav.nmsfx-XXXXXX", and mkstemp replaces the X's in place, so
    // `pattern` then holds the real name.
    std::string pattern =
            (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
            ("." + target.filename().string() + ".nmsfx-XXXXXX");
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = systemError(("cannot create a file beside " + path).c_str());
        return false;
    }
    // The new file gets the permissions a plainly created one would.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old one is put back at once.
    umask(mask);
    // mkstemp creates the file with mode 0600; a mask of 022 makes it 0644 here.
    fchmod(fd, 0666 & ~mask);

    SF_INFO outInfo = mInfo;
    outInfo.frames = 0;
    SNDFILE* out = sf_open_fd(fd, SFM_WRITE, &outInfo, SF_TRUE);
    if (out == nullptr) {
        error = std::string("cannot write the input's format: ") + sf_strerror(nullptr);
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    // Integer formats clip what the effect lifts above full scale instead of wrapping it.
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A float file's PEAK chunk records the time of writing: without it, the same input and
    // parameters always give the same bytes.
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (mHasChannelMap) {
        sf_command(out, SFC_SET_CHANNEL_MAP_INFO, mChannelMap,
                   static_cast<int>(sizeof(int) * mInfo.channels));
    }

    EffectProcessor processor(channels());
    processor.prime(plan);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels());
    bool ok = true;
    for (;;) {
        // The last block may be short: 10000 frames arrive as 4096, 4096 and 1808.
        const sf_count_t n = sf_readf_float(mIn, block.data(), kBlockFrames);
        // No frames can mean the end of the input or a read error, and only sf_error tells them
        // apart.
        if (n <= 0) {
            if (sf_error(mIn) != SF_ERR_NO_ERROR) {
                error = std::string("cannot read the input: ") + sf_strerror(mIn);
                ok = false;
            }
            break;
        }
        processor.processInterleaved(block.data(), block.data(), static_cast<size_t>(n));
        if (sf_writef_float(out, block.data(), n) != n) {
            error = std::string("cannot write ") + path + ": " + sf_strerror(out);
            ok = false;
            break;
        }
    }
    sf_write_sync(out);
    // The close comes first in the condition so that it runs after a failure too; testing `ok`
    // keeps the earlier, more precise error.
    if (sf_close(out) != 0 && ok) {
        error = std::string("cannot write ") + path;
        ok = false;
    }
    // rename replaces an existing target in one step. The target may even be the input itself, as
    // mIn keeps the old file open.
    if (ok && std::rename(pattern.c_str(), path.c_str()) != 0) {
        error = systemError(("cannot write " + path).c_str());
        ok = false;
    }
    if (!ok) {
        unlink(pattern.c_str());
    }
    return ok;
}

}  // namespace nmsfx
