/*
 * Decodes a simple PNG into raw pixels and measures how much of the picture differs from its
 * background. decode() walks the chunks, joins the compressed data, inflates it with zlib and
 * undoes the row filters. nonBackgroundShare() then works on the stored size and pixels, so it is
 * meaningful after decode() has returned true.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace nmstune_test {

// A decoded PNG of 8-bit RGB or RGBA pixels, non-interlaced (what a browser's screenshot
// writes); enough to tell whether a page rendered.
struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // Bytes per pixel, 3 or 4 after a successful decode.
    int channels = 0;
    std::vector<uint8_t> pixels;  // rows of width * channels bytes

    // False, with `error`, for anything but 8-bit RGB/RGBA non-interlaced PNG data.
    bool decode(const std::string& file, std::string& error) {
        const std::string signature = "\x89PNG\r\n\x1a\n";
        // compare() copes with a file shorter than the signature: it compares what is there and
        // finds a difference.
        if (file.compare(0, signature.size(), signature) != 0) {
            error = "not a PNG file";
            return false;
        }
        std::string compressed;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes
        // besides the data. The checksum is skipped, not verified.
        for (size_t at = signature.size(); at + 12 <= file.size();) {
            const uint32_t length = be32(file, at);
            const std::string type = file.substr(at + 4, 4);
            // The length comes from the file, so it is tested before the data is touched. The sum
            // is done in size_t, as 32 bits could wrap.
            if (at + 12 + static_cast<size_t>(length) > file.size()) {
                error = "truncated chunk " + type;
                return false;
            }
            const size_t data = at + 8;
            if (type == "IHDR" && length >= 13) {
                width = be32(file, data);
                height = be32(file, data + 4);
                const int depth = static_cast<uint8_t>(file[data + 8]);
                const int colour = static_cast<uint8_t>(file[data + 9]);
                const int interlace = static_cast<uint8_t>(file[data + 12]);
                // Colour type 2 is RGB and 6 is RGBA. Others, such as grey or palette images,
                // become 0 and are refused below.
                channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
                if (depth != 8 || channels == 0 || interlace != 0) {
                    error = "unsupported PNG layout";
                    return false;
                }
            } else if (type == "IDAT") {
                // The IDAT chunks are pieces of one zlib stream, so they must be joined before
                // inflating.
                compressed.append(file, data, length);
            } else if (type == "IEND") {
                break;
            }
            at = data + length + 4;
        }
        // A new object still has size 0 here if no header came. The upper limits bound the buffers
        // allocated next.
        if (width == 0 || height == 0 || width > 20000 || height > 100000) {
            error = "no or implausible image header";
            return false;
        }
        const size_t stride = static_cast<size_t>(width) * channels;
        // A row has one filter byte before its pixels: a 2 x 3 RGB image has stride 6 and inflates
        // to 21 bytes.
        std::vector<uint8_t> raw((stride + 1) * height);
        uLongf rawSize = raw.size();
        // uncompress() fails when the data is larger than the buffer. Shorter data succeeds with a
        // smaller rawSize, hence the second test.
        if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                       compressed.size()) != Z_OK ||
            rawSize != raw.size()) {
            error = "image data does not inflate to its size";
            return false;
        }
        pixels.assign(stride * height, 0);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t filter = raw[y * (stride + 1)];
            const uint8_t* in = &raw[y * (stride + 1) + 1];
            uint8_t* row = &pixels[y * stride];
            const uint8_t* up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
            for (size_t i = 0; i < stride; ++i) {
                // The neighbours are a on the left, b above and c above left, one whole pixel
                // away, with 0 outside the image. They are read from finished output, so rows and
                // bytes must be handled in this order.
                const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
                const int b = up ? up[i] : 0;
                const int c = up && i >= static_cast<size_t>(channels) ? up[i - channels] : 0;
                int predictor = 0;
                switch (filter) {
                    case 0:
                        break;
                    case 1:
                        predictor = a;
                        break;
                    case 2:
                        predictor = b;
                        break;
                    case 3:
                        // Summed as int, so nothing wraps at 8 bits: 200 and 100 give 150.
                        predictor = (a + b) / 2;
                        break;
                    case 4: {
                        // The Paeth filter takes the neighbour nearest to a + b - c; ties prefer
                        // a, then b. With a=10, b=20, c=12, p is 18, the distances are 8, 2 and 6,
                        // and b is taken.
                        const int p = a + b - c;
                        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                        break;
                    }
                    default:
                        error = "unknown row filter";
                        return false;
                }
                // Filtering works modulo 256, so the cast is part of it: 200 + 100 gives 44.
                row[i] = static_cast<uint8_t>(in[i] + predictor);
            }
        }
        return true;
    }

    // The share of pixels that differ from the top-left pixel (the page background).
    double nonBackgroundShare() const {
        size_t differing = 0;
        const size_t count = static_cast<size_t>(width) * height;
        for (size_t p = 0; p < count; ++p) {
            // Compares the colour bytes and leaves alpha out. The break counts a pixel once,
            // however many of its channels differ.
            for (int ch = 0; ch < 3; ++ch) {
                if (pixels[p * channels + ch] != pixels[ch]) {
                    ++differing;
                    break;
                }
            }
        }
        // Gives 0 for an image without pixels instead of dividing by zero.
        return count == 0 ? 0 : static_cast<double>(differing) / count;
    }

  private:
    // Reads four bytes, highest first. The caller makes sure they exist. char may be signed, so
    // without the cast to uint8_t a byte such as 0x89 would spread its sign over the higher bits.
    static uint32_t be32(const std::string& s, size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
    }
};

}  // namespace nmstune_test
