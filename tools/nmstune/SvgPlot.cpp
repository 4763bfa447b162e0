#include "tools/nmstune/SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/nmstune/Html.h"

namespace nmstune {

namespace {

constexpr double kMinHz = 20.0;
constexpr double kMaxHz = 20000.0;
constexpr int kWidth = 760;
constexpr int kPlotHeight = 260;
constexpr int kLeft = 64;
constexpr int kRight = 20;
constexpr int kTop = 30;
constexpr int kBottom = 46;
constexpr int kLegendRow = 20;
constexpr int kLegendColumns = 4;

// Colours that stay apart on screen, with dash patterns that keep curves apart in grey print.
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#4d4d4d", "#bcbd22", "#17becf"};
constexpr const char* kDashes[] = {"", "7 3", "2 2", "9 3 2 3"};
constexpr const char* kDashed = "6 4";

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", v);
    return text;
}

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

double xOf(double hz) {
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
    double step = 0;
    for (double s : {1.0, 2.0, 3.0, 6.0, 12.0, 24.0, 48.0}) {
        if (s >= raw) {
            step = s;
            break;
        }
    }
    if (step == 0) {
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        step = magnitude * 10;
        for (double m : {1.0, 2.0, 5.0}) {
            if (magnitude * m >= raw) {
                step = magnitude * m;
                break;
            }
        }
    }
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

}  // namespace

SvgPlot::SvgPlot(std::string title, std::string yLabel)
    : title(std::move(title)), yLabel(std::move(yLabel)) {}

void SvgPlot::addCurve(const std::string& name, const std::vector<int32_t>& frequencies,
                       const std::vector<int32_t>& values) {
    Curve curve{name, {}, {}, false};
    const size_t n = std::min(frequencies.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        curve.hz.push_back(frequencies[i]);
        curve.db.push_back(values[i] / kUnitsPerDb);
    }
    curves.push_back(std::move(curve));
}

void SvgPlot::addCurveDb(const std::string& name, const std::vector<double>& hz,
                         const std::vector<double>& db, bool dashed) {
    Curve curve{name, {}, {}, dashed};
    const size_t n = std::min(hz.size(), db.size());
    curve.hz.assign(hz.begin(), hz.begin() + n);
    curve.db.assign(db.begin(), db.begin() + n);
    curves.push_back(std::move(curve));
}

std::string SvgPlot::legendNote(size_t i) const {
    const Curve& c = curves[i];
    if (c.hz.empty()) {
        return " (no values)";
    }
    // A curve drawn exactly over an earlier one is hidden by it; the legend says so.
    for (size_t j = 0; j < i; ++j) {
        if (curves[j].hz == c.hz && curves[j].db == c.db) {
            return " (= " + curves[j].name + ")";
        }
    }
    return "";
}

std::string SvgPlot::svg() const {
    double low = 0, high = 0;
    for (const Curve& c : curves) {
        for (double v : c.db) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    const Scale scale = scaleFor(low, high);
    const int legendRows = static_cast<int>((curves.size() + kLegendColumns - 1) / kLegendColumns);
    const int height = kTop + kPlotHeight + kBottom + legendRows * kLegendRow + 8;
    const double plotBottom = kTop + kPlotHeight;
    auto yOf = [&](double db) {
        return plotBottom - (db - scale.low) / (scale.high - scale.low) * kPlotHeight;
    };

    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" role=\"img\" ";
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
        const std::string x = number(xOf(hz));
        out += "<line x1=\"" + x + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" + x + "\" y2=\"" +
               number(plotBottom) + "\"/>\n";
    }
    const int ticks = static_cast<int>(std::lround((scale.high - scale.low) / scale.step));
    for (int t = 0; t <= ticks; ++t) {
        const double db = scale.low + t * scale.step;
        const std::string y = number(yOf(db));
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

    // Curves, then the legend.
    for (size_t i = 0; i < curves.size(); ++i) {
        const Curve& c = curves[i];
        std::string points;
        for (size_t p = 0; p < c.hz.size(); ++p) {
            points += (p ? " " : "") + number(xOf(c.hz[p])) + "," + number(yOf(c.db[p]));
        }
        const char* dash =
                c.dashed ? kDashed : kDashes[(i / std::size(kColours)) % std::size(kDashes)];
        out += "<polyline class=\"curve\" data-name=\"" + escapeHtml(c.name) + "\" points=\"" +
               points + "\" fill=\"none\" stroke=\"" + kColours[i % std::size(kColours)] +
               "\" stroke-width=\"2\"" +
               (*dash != '\0' ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
               "><title>" + escapeHtml(c.name) + "</title></polyline>\n";
    }
    out += "<g class=\"legend\">\n";
    const double columnWidth = (kWidth - kLeft - kRight) / static_cast<double>(kLegendColumns);
    for (size_t i = 0; i < curves.size(); ++i) {
        const double x = kLeft + (i % kLegendColumns) * columnWidth;
        const double y = plotBottom + kBottom + (i / kLegendColumns) * kLegendRow + 6;
        const char* dash = curves[i].dashed
                                   ? kDashed
                                   : kDashes[(i / std::size(kColours)) % std::size(kDashes)];
        out += "<line x1=\"" + number(x) + "\" y1=\"" + number(y) + "\" x2=\"" + number(x + 24) +
               "\" y2=\"" + number(y) + "\" stroke=\"" + kColours[i % std::size(kColours)] +
               "\" stroke-width=\"2\"" +
               (*dash != '\0' ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + "/>\n";
        out += "<text x=\"" + number(x + 30) + "\" y=\"" + number(y + 4) + "\">" +
               escapeHtml(curves[i].name + legendNote(i)) + "</text>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace nmstune
