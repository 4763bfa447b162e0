#pragma once

#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace nmsfx_test {

// The sample tuning file of the source tree.
inline const std::string kSample = std::string(NMS_SOURCE_DIR) + "/etc/orb-default.xml";

using ::nuvora::testing_support::ToolRun;

inline ToolRun run(const std::string& program, const std::vector<std::string>& args) {
    return ::nuvora::testing_support::runProgram(program, args);
}

inline ToolRun runNmsfx(const std::vector<std::string>& args) {
    return run(NMSFX_PATH, args);
}

// Interleaved float audio.
struct Audio {
    int rate = 48000;
    int channels = 2;
    std::vector<float> samples;
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    float at(size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

inline bool writeAudio(const std::string& path, const Audio& audio,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(audio.frames());
    const bool ok = sf_writef_float(f, audio.samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

inline bool readAudio(const std::string& path, Audio& audio, SF_INFO* infoOut = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return false;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.assign(static_cast<size_t>(info.frames) * info.channels, 0.0f);
    const bool ok = sf_readf_float(f, audio.samples.data(), info.frames) == info.frames;
    sf_close(f);
    if (infoOut != nullptr) {
        *infoOut = info;
    }
    return ok;
}

// Whether two audio files hold the same samples in the same format. The files' bytes may differ
// where nothing is audio: libsndfile stamps the time of writing into a WAV file's PEAK chunk.
inline bool sameAudio(const std::string& a, const std::string& b) {
    Audio x, y;
    SF_INFO xi{}, yi{};
    return readAudio(a, x, &xi) && readAudio(b, y, &yi) && xi.format == yi.format &&
           x.rate == y.rate && x.channels == y.channels && !x.samples.empty() &&
           x.samples == y.samples;
}

// White noise with a period of `period` frames, `periods` times over, the same on every
// channel. Once the effect has settled on it, the last period of its output holds, bin by bin
// of that period's spectrum, exactly the effect's response.
inline Audio periodicNoise(int rate, int channels, size_t period, size_t periods) {
    Audio a;
    a.rate = rate;
    a.channels = channels;
    std::vector<float> one(period);
    uint32_t state = 12345;
    for (float& v : one) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(state) / 4294967296.0 - 0.5) * 0.5f;
    }
    for (size_t p = 0; p < periods; ++p) {
        for (size_t i = 0; i < period; ++i) {
            for (int c = 0; c < channels; ++c) {
                a.samples.push_back(one[i]);
            }
        }
    }
    return a;
}

// |DFT| of one channel of the last `period` frames at bin k (the Goertzel recursion).
inline double binMagnitude(const Audio& a, int channel, size_t period, size_t k) {
    const size_t start = a.frames() - period;
    const double w = 2 * M_PI * static_cast<double>(k) / static_cast<double>(period);
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t n = 0; n < period; ++n) {
        const double s = a.at(start + n, channel) + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// A measured response: at each bin of the noise's period nearest to a frequency asked for.
struct Measured {
    std::vector<double> hz;               // the bins' frequencies
    std::vector<std::vector<double>> db;  // per channel
};

inline Measured measure(const Audio& in, const Audio& out, size_t period,
                        const std::vector<double>& hz) {
    Measured m;
    m.db.resize(out.channels);
    for (double f : hz) {
        const size_t k = static_cast<size_t>(std::lround(f * period / in.rate));
        m.hz.push_back(static_cast<double>(k) * in.rate / period);
        const double x = binMagnitude(in, 0, period, k);
        for (int c = 0; c < out.channels; ++c) {
            m.db[c].push_back(20 * std::log10(binMagnitude(out, c, period, k) / x));
        }
    }
    return m;
}

// The text with every occurrence of `from` between the first `blockStart` and the `blockEnd`
// after it replaced by `to`; fails the test when there is none.
inline std::string replaceInBlock(std::string text, const std::string& blockStart,
                                  const std::string& blockEnd, const std::string& from,
                                  const std::string& to) {
    const size_t begin = text.find(blockStart);
    const size_t end = begin == std::string::npos ? begin : text.find(blockEnd, begin);
    EXPECT_NE(end, std::string::npos) << blockStart;
    if (end == std::string::npos) {
        return text;
    }
    size_t replaced = 0;
    std::string block = text.substr(begin, end - begin);
    for (size_t at = block.find(from); at != std::string::npos; at = block.find(from, at)) {
        block.replace(at, from.size(), to);
        at += to.size();
        ++replaced;
    }
    EXPECT_GT(replaced, 0u) << from << " in " << blockStart;
    return text.substr(0, begin) + block + text.substr(end);
}

// The sample's profile 0 ("Smart", the one selected after start-up) and its GEQ preset.
inline const std::string kProfile0 = "<profile id=\"0\"";
inline const std::string kGeqPreset0 = "<preset id=\"0\" type=\"geq\">";
inline const std::string kSpeakerTuning = "<tuning name=\"speaker_stereo\"";

}  // namespace nmsfx_test
