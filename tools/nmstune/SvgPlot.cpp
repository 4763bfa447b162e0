/*
 * Builds an SVG line plot as one string, with a logarithmic frequency axis, a dB axis that adapts
 * to the data and a legend that wraps. Callers add curves and then ask for svg(), which reads the
 * stored curves without changing them. It first finds the gain range, then lays out the legend,
 * whose number of rows fixes the image height, and only then writes grid, labels, curves and
 * legend in that order. A curve's position in the list decides its colour, its dash pattern and
 * its legend entry, so the order of adding matters.
 */
#include "tools/nmstune/SvgPlot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/nmstune/Html.h"

namespace nmstune {

namespace {

// Frequencies outside these limits are drawn at the edge of the plot, see xOf, and are not left
// out.
constexpr double kMinHz = 20.0;
constexpr double kMaxHz = 20000.0;
// With the margins below, the plot area runs from x 64 to 740 and from y 30 to 290.
constexpr int kWidth = 760;
constexpr int kPlotHeight = 260;
constexpr int kLeft = 64;
constexpr int kRight = 20;
constexpr int kTop = 30;
// Holds the frequency labels 16 below the plot and the axis title 34 below it; the legend starts
// after it.
constexpr int kBottom = 46;
constexpr int kLegendRow = 20;
// A legend entry: its line, the gap to its text, the text, the space to the next entry.
constexpr double kLegendSwatch = 24;
constexpr double kLegendTextGap = 6;
constexpr double kLegendSpacing = 18;
constexpr double kMarkerRadius = 2.5;

// Colours that stay apart on screen, with dash patterns that keep curves apart in grey print.
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#4d4d4d", "#bcbd22", "#17becf"};
// The empty first pattern means a solid line. svg() moves on to the next pattern when the colours
// have been used up.
constexpr const char* kDashes[] = {"", "7 3", "2 2", "9 3 2 3"};
constexpr const char* kDashed = "6 4";
// A curve drawn over an earlier equal one: short dashes, so both colours alternate.
constexpr const char* kOverEqual = "4 4";

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", v);
    return text;
}

// %g drops trailing zeros: 500 stays 500, 2000 becomes 2k and 12500 becomes 12.5k.
std::string hzLabel(double hz) {
    if (hz >= 1000) {
        char text[16];
        std::snprintf(text, sizeof(text), "%gk", hz / 1000);
        return text;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%g", hz);
    return text;
}

// Places a frequency by its share of the three decades from 20 Hz to 20 kHz. 200 Hz is one decade
// up, so its x is 64 + 676 / 3, about 289.3.
double xOf(double hz) {
    // Clamping comes before the logarithm, so a zero or negative frequency lands on the left edge
    // and does not reach log10.
    const double clamped = std::min(std::max(hz, kMinHz), kMaxHz);
    const double span = std::log10(kMaxHz) - std::log10(kMinHz);
    return kLeft + (std::log10(clamped) - std::log10(kMinHz)) / span * (kWidth - kLeft - kRight);
}

// A gain range of whole ticks that holds every value and at least -6 ... +6 dB.
struct Scale {
    double low;
    double high;
    double step;
};

Scale scaleFor(double low, double high) {
    // Half a dB of headroom keeps a curve off the frame.
    low = std::min(low - 0.5, -6.0);
    high = std::max(high + 0.5, 6.0);
    // Steps of whole dB multiples of 3 where the range allows, else 1-2-5 steps, so that any
    // range gets at most 8 ticks.
    const double raw = (high - low) / 8;
    // Stays zero when no step in the list is large enough, which happens once the span exceeds 384
    // dB.
    double step = 0;
    for (double s : {1.0, 2.0, 3.0, 6.0, 12.0, 24.0, 48.0}) {
        if (s >= raw) {
            step = s;
            break;
        }
    }
    if (step == 0) {
        // The power of ten at or below raw. For raw 60 it is 10; 10, 20 and 50 are too small, so
        // the step keeps its preset of 100.
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        step = magnitude * 10;
        for (double m : {1.0, 2.0, 5.0}) {
            if (magnitude * m >= raw) {
                step = magnitude * m;
                break;
            }
        }
    }
    // Both ends become multiples of the step, so 0 dB, which lies between them, falls on a tick.
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

}  // namespace

SvgPlot::SvgPlot(std::string title, std::string yLabel)
    : title(std::move(title)), yLabel(std::move(yLabel)) {}

void SvgPlot::addCurve(const std::string& name, const std::vector<int32_t>& frequencies,
                       const std::vector<int32_t>& values, const std::string& code) {
    Curve curve{name, code, {}, {}, false, {}};
    const size_t n = std::min(frequencies.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        curve.hz.push_back(frequencies[i]);
        // kUnitsPerDb is a double, so the division keeps fractions: at 16 units per dB, 24 becomes
        // 1.5 dB.
        curve.db.push_back(values[i] / kUnitsPerDb);
        curve.markers.push_back(i);
    }
    curves.push_back(std::move(curve));
}

void SvgPlot::addCurveDb(const std::string& name, const std::vector<double>& hz,
                         const std::vector<double>& db, bool dashed,
                         const std::vector<double>& markerHz) {
    Curve curve{name, "", {}, {}, dashed, {}};
    const size_t n = std::min(hz.size(), db.size());
    curve.hz.assign(hz.begin(), hz.begin() + n);
    curve.db.assign(db.begin(), db.begin() + n);
    for (size_t i = 0; i < n; ++i) {
        // Frequencies are compared exactly, so a value that differs from its marker by rounding
        // gets none.
        if (std::find(markerHz.begin(), markerHz.end(), curve.hz[i]) != markerHz.end()) {
            curve.markers.push_back(i);
        }
    }
    curves.push_back(std::move(curve));
}

double SvgPlot::legendTextWidth(const std::string& text) {
    // Per character, a little more than the widest common sans-serif faces take at 12 px:
    // capitals and wide letters more, narrow ones less. Bytes of a UTF-8 sequence after its
    // first count nothing.
    double width = 0;
    // As unsigned char, bytes from 0x80 up stay positive, which the comparisons below need. The
    // text "Hz (2)" adds up to 9 + 7.5 + 5 + 5 + 9 + 5 = 40.5.
    for (unsigned char c : text) {
        if ((c & 0xc0) == 0x80) {
            continue;
        }
        if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c >= 0x80) {
            width += 11.5;
        } else if (std::isupper(c) || std::isdigit(c) || c == '=') {
            width += 9;
        } else if (c == 'i' || c == 'l' || c == 'j' || c == 't' || c == 'f' || c == 'r' ||
                   c == ' ' || c == ',' || c == '.' || c == '(' || c == ')') {
            width += 5;
        } else {
            width += 7.5;
        }
    }
    return width;
}

// Takes the first match, so of three identical curves the second and the third both point to the
// first. Only the points count, compared exactly; name and code do not. A curve without points
// equals no other.
size_t SvgPlot::equalTo(size_t i) const {
    const Curve& c = curves[i];
    for (size_t j = 0; j < i; ++j) {
        if (!c.hz.empty() && curves[j].hz == c.hz && curves[j].db == c.db) {
            return j;
        }
    }
    return curves.size();
}

std::string SvgPlot::legendNote(size_t i) const {
    if (curves[i].hz.empty()) {
        return " (no values)";
    }
    // A curve drawn exactly over an earlier one is dashed; the legend says which one.
    const size_t j = equalTo(i);
    return j < curves.size() ? " (= " + curves[j].name + ")" : "";
}

std::string SvgPlot::svg() const {
    // Starting from 0 keeps 0 dB in the range and gives a plot without curves the default axis of
    // -6 to 6.
    double low = 0, high = 0;
    for (const Curve& c : curves) {
        for (double v : c.db) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    const Scale scale = scaleFor(low, high);
    const double plotBottom = kTop + kPlotHeight;
    // In SVG y grows downwards, so the lowest gain maps to 290 and the highest to 30. The scale
    // spans at least 12 dB, so the divisor is not zero.
    auto yOf = [&](double db) {
        return plotBottom - (db - scale.low) / (scale.high - scale.low) * kPlotHeight;
    };

    // The legend's entries in rows: an entry goes on the current row when it fits in the
    // plot's width, else it starts the next one; a text wider than a whole row is broken at
    // its spaces over as many rows as it needs.
    struct Entry {
        double x;
        int row;
        std::vector<std::string> lines;
    };
    std::vector<Entry> legend;
    const double legendLeft = kLeft;
    const double legendRight = kWidth - kRight;
    // 740 - 64 - 24 - 6 leaves 646 for the text of an entry that has a row to itself.
    const double textRoom = legendRight - legendLeft - kLegendSwatch - kLegendTextGap;
    double x = legendLeft;
    int row = 0;
    for (size_t i = 0; i < curves.size(); ++i) {
        // Widths are measured on this raw text and escaping waits until output, so an ampersand
        // counts as one character.
        const std::string text = curves[i].name + legendNote(i);
        std::vector<std::string> lines{""};
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(' ', start);
            end = end == std::string::npos ? text.size() : end;
            const std::string word = text.substr(start, end - start);
            const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
            // A word goes onto an empty line whatever its width, so a single word wider than the
            // room stays whole.
            if (!lines.back().empty() && legendTextWidth(joined) > textRoom) {
                lines.push_back(word);
            } else {
                lines.back() = joined;
            }
            // Skips the space. After the last word this passes the end of the text, which stops
            // the loop.
            start = end + 1;
        }
        double width = 0;
        for (const std::string& line : lines) {
            width = std::max(width, kLegendSwatch + kLegendTextGap + legendTextWidth(line));
        }
        // At the left edge the row is still empty, so even an entry that is too wide stays there;
        // moving it would leave a blank row. A broken entry gets rows of its own.
        if (x > legendLeft && (lines.size() > 1 || x + width > legendRight)) {
            x = legendLeft;
            ++row;
        }
        legend.push_back({x, row, lines});
        // An entry of three lines that starts at row 1 fills rows 1 to 3, and row becomes 4.
        if (lines.size() > 1) {
            // The next entry starts below the broken one.
            row += static_cast<int>(lines.size());
            x = legendLeft;
        } else {
            x += width + kLegendSpacing;
        }
    }
    // With x beyond the left edge the current row holds entries and must be counted. After a
    // broken entry x is back at the edge and row already equals the number of rows used.
    const int legendRows = curves.empty() ? 0 : (x > legendLeft ? row + 1 : row);
    // Without a legend this is 344; each legend row adds 20.
    const int height = kTop + kPlotHeight + kBottom + legendRows * kLegendRow + 8;

    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" role=\"img\" ";
    if (!kind.empty()) {
        out += "data-plot=\"" + escapeHtml(kind) + "\" ";
    }
    out += "viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) + "\" ";
    out += "width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" ";
    out += "font-family=\"sans-serif\" font-size=\"12\">\n";
    out += "<title>" + escapeHtml(title) + "</title>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
           std::to_string(height) + "\" fill=\"#ffffff\"/>\n";
    out += "<text x=\"" + std::to_string(kLeft) + "\" y=\"18\" font-size=\"14\" " +
           "font-weight=\"bold\">" + escapeHtml(title) + "</text>\n";

    // Grid and axes.
    out += "<g class=\"grid\" stroke=\"#d0d0d0\" stroke-width=\"1\">\n";
    const double decades[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    for (double hz : decades) {
        const std::string gx = number(xOf(hz));
        out += "<line x1=\"" + gx + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" + gx +
               "\" y2=\"" + number(plotBottom) + "\"/>\n";
    }
    // Rounded because the quotient may fall just short of a whole number. From -12 to 6 in steps
    // of 3 it is 6, and the loops draw 7 ticks, both ends included.
    const int ticks = static_cast<int>(std::lround((scale.high - scale.low) / scale.step));
    for (int t = 0; t <= ticks; ++t) {
        const double db = scale.low + t * scale.step;
        const std::string y = number(yOf(db));
        // The 0 dB line is darker; the tolerance allows for rounding in the computed tick.
        out += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + y + "\" x2=\"" +
               std::to_string(kWidth - kRight) + "\" y2=\"" + y + "\"" +
               (std::abs(db) < 1e-9 ? " stroke=\"#808080\"" : "") + "/>\n";
    }
    out += "</g>\n<g class=\"axes\" fill=\"#000000\">\n";
    for (double hz : decades) {
        out += "<text x=\"" + number(xOf(hz)) + "\" y=\"" + number(plotBottom + 16) +
               "\" text-anchor=\"middle\">" + hzLabel(hz) + "</text>\n";
    }
    for (int t = 0; t <= ticks; ++t) {
        const double db = scale.low + t * scale.step;
        out += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + number(yOf(db) + 4) +
               "\" text-anchor=\"end\">" + number(db) + "</text>\n";
    }
    out += "<text x=\"" + number((kLeft + kWidth - kRight) / 2.0) + "\" y=\"" +
           number(plotBottom + 34) +
           "\" text-anchor=\"middle\">frequency (Hz, logarithmic)</text>\n";
    out += "<text transform=\"translate(16 " + number(kTop + kPlotHeight / 2.0) +
           ") rotate(-90)\" text-anchor=\"middle\">" + escapeHtml(yLabel) + "</text>\n";
    out += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
           std::to_string(kWidth - kLeft - kRight) + "\" height=\"" + std::to_string(kPlotHeight) +
           "\" fill=\"none\" stroke=\"#000000\"/>\n</g>\n";

    // Curves with their markers, then the legend.
    auto dashOf = [&](size_t i) -> std::string {
        // Lying on an earlier curve outranks the dashed flag. Otherwise the pattern changes after
        // ten curves: 0 to 9 are solid and 10 to 19 use "7 3", so curve 12 shares its colour with
        // curve 2 but not its dashes. The legend calls this too, so its sample matches the curve.
        const char* dash = equalTo(i) < curves.size() ? kOverEqual
                           : curves[i].dashed
                                   ? kDashed
                                   : kDashes[(i / std::size(kColours)) % std::size(kDashes)];
        return *dash != '\0' ? std::string(" stroke-dasharray=\"") + dash + "\"" : "";
    };
    // Later curves are painted over earlier ones, which is why equalTo looks only at lower
    // indices.
    for (size_t i = 0; i < curves.size(); ++i) {
        const Curve& c = curves[i];
        const char* colour = kColours[i % std::size(kColours)];
        std::string points;
        for (size_t p = 0; p < c.hz.size(); ++p) {
            points += (p ? " " : "") + number(xOf(c.hz[p])) + "," + number(yOf(c.db[p]));
        }
        const std::string code = c.code.empty() ? "" : " data-code=\"" + escapeHtml(c.code) + "\"";
        out += "<polyline class=\"curve\" data-name=\"" + escapeHtml(c.name) + "\"" + code +
               " points=\"" + points + "\" fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"2\"" + dashOf(i) + "><title>" + escapeHtml(c.name) +
               "</title></polyline>\n";
        if (!c.markers.empty()) {
            out += "<g class=\"markers\" data-name=\"" + escapeHtml(c.name) + "\" fill=\"" +
                   colour + "\">\n";
            for (size_t m : c.markers) {
                out += "<circle cx=\"" + number(xOf(c.hz[m])) + "\" cy=\"" + number(yOf(c.db[m])) +
                       "\" r=\"" + number(kMarkerRadius) + "\"><title>" + escapeHtml(c.name) +
                       ": " + number(c.hz[m]) + " Hz, " + number(c.db[m]) +
                       " dB</title></circle>\n";
            }
            out += "</g>\n";
        }
    }
    out += "<g class=\"legend\">\n";
    // The layout loop added one entry per curve in this order, so entry i belongs to curve i.
    for (size_t i = 0; i < curves.size(); ++i) {
        const Entry& e = legend[i];
        // Row 0 sits at 290 + 46 + 6 = 342, and each further row is 20 lower.
        const double y = plotBottom + kBottom + e.row * kLegendRow + 6;
        out += "<g class=\"legend-entry\">";
        out += "<line x1=\"" + number(e.x) + "\" y1=\"" + number(y) + "\" x2=\"" +
               number(e.x + kLegendSwatch) + "\" y2=\"" + number(y) + "\" stroke=\"" +
               kColours[i % std::size(kColours)] + "\" stroke-width=\"2\"" + dashOf(i) + "/>";
        out += "<text x=\"" + number(e.x + kLegendSwatch + kLegendTextGap) + "\" y=\"" +
               number(y + 4) + "\">";
        // Lines after the first set x again and move down by one legend row, which matches the
        // rows the layout reserved.
        for (size_t l = 0; l < e.lines.size(); ++l) {
            out += l == 0 ? escapeHtml(e.lines[l])
                          : "<tspan x=\"" + number(e.x + kLegendSwatch + kLegendTextGap) +
                                    "\" dy=\"" + std::to_string(kLegendRow) + "\">" +
                                    escapeHtml(e.lines[l]) + "</tspan>";
        }
        out += "</text></g>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace nmstune
