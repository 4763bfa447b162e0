/*
 * Turns one tuning file into a single HTML page of tables and plots. TuningReport::write gathers
 * three views of the file, the checker's findings, the parameter store after the start-up and the
 * parsed contents, and hands them to a Writer, which appends section after section to one string.
 * The parsed contents feed the preset, profile and tuning sections, the start-up result the device
 * section. The table of contents and the sections have to agree on their anchors, so both build
 * them with the same helpers or literals. The functions outside the class shape cells and merge
 * equal curves.
 */
#include "tools/nmstune/TuningReport.h"

#include <map>
#include <string>
#include <vector>

#include "core/context/SvContext.h"
#include "core/model/Vocabulary.h"
#include "core/pipeline/NpeContext.h"
#include "effect/dsp/EffectConstants.h"
#include "tools/nmstune/BandParameter.h"
#include "tools/nmstune/EffectParameterTable.h"
#include "tools/nmstune/EffectResponsePlot.h"
#include "tools/nmstune/Html.h"
#include "tools/nmstune/StoreRenderer.h"
#include "tools/nmstune/SvgPlot.h"
#include "tools/nmstune/TuningChecker.h"
#include "tools/nmstune/TuningFileContents.h"

namespace nmstune {

namespace {

using nuvora::Parameter;
using Values = TuningFileContents::Values;

// The lists go to the plots in the file's units of 1/16 dB, so a stored 48 stands for 3 dB on this
// axis.
constexpr char kGainAxis[] = "gain (dB)";

// The audio optimizer's channels in the order the effect receives them.
struct Channel {
    // The text for the curve; groupEqual joins these names when channels share one.
    const char* name;
    Parameter parameter;
};
constexpr Channel kOptimizerChannels[] = {
        {"left", nuvora::AUDIO_OPTIMIZER_GAIN_L},
        {"right", nuvora::AUDIO_OPTIMIZER_GAIN_R},
        {"center", nuvora::AUDIO_OPTIMIZER_GAIN_C},
        {"LFE", nuvora::AUDIO_OPTIMIZER_GAIN_LFE},
        {"left surround", nuvora::AUDIO_OPTIMIZER_GAIN_LS},
        {"left rear surround", nuvora::AUDIO_OPTIMIZER_GAIN_LRS},
        {"right surround", nuvora::AUDIO_OPTIMIZER_GAIN_RS},
        {"right rear surround", nuvora::AUDIO_OPTIMIZER_GAIN_RRS},
        {"left top middle", nuvora::AUDIO_OPTIMIZER_GAIN_LTM},
        {"right top middle", nuvora::AUDIO_OPTIMIZER_GAIN_RTM},
};

// Parameters of a tuning that its plots show; the rest go into its table.
bool plottedInTuning(Parameter p) {
    // The frequencies are the horizontal axis and the thresholds the regulator's curves. tunings()
    // leaves out of its table whatever is accepted here, so a parameter that gets plotted there
    // has to be accepted here too, or it shows up twice.
    if (p == nuvora::AUDIO_OPTIMIZER_FREQUENCY || p == nuvora::REGULATOR_FREQUENCY ||
        p == nuvora::REGULATOR_THRESHOLD_LOW || p == nuvora::REGULATOR_THRESHOLD_HIGH) {
        return true;
    }
    for (const Channel& c : kOptimizerChannels) {
        if (c.parameter == p) {
            return true;
        }
    }
    return false;
}

// Reads a list without copying it and gives an empty one for a parameter the file does not set, so
// callers that plot need no test of their own. The reference leads into `values`, and tunings()
// keeps its address, so the map has to stay alive and unchanged while such pointers are in use.
const std::vector<int32_t>& valuesOf(const Values& values, Parameter p) {
    // Static because a reference to it is returned and has to outlive the call.
    static const std::vector<int32_t> kNone;
    auto it = values.find(p);
    return it == values.end() ? kNone : it->second;
}

std::string listText(const std::vector<int32_t>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(values[i]);
    }
    return out;
}

// A value cell: the list, or a marked dash when the file gives none.
std::string cell(const Values& values, Parameter p) {
    auto it = values.find(p);
    // An absent parameter is told apart from one present with an empty list, which gives an empty
    // cell.
    if (it == values.end()) {
        return "<td class=\"missing\">missing</td>";
    }
    return "<td>" + escapeHtml(listText(it->second)) + "</td>";
}

// A row header naming a tuning parameter; the file's own name for it on hover.
std::string parameterHeader(Parameter p) {
    return "<th title=\"" + escapeHtml(parameterName(p)) + "\">" + escapeHtml(displayName(p)) +
           "</th>";
}

// Band series with the same values make one curve, named for the channels it stands for: all
// of them, those few ("left = right"), or the largest group of the rest as the other channels,
// drawn last.
struct SeriesGroup {
    std::string name;
    // Borrowed from the series given to groupEqual, which have to outlive the group.
    const std::vector<int32_t>* values;
};

// Collects the distinct lists in order of first appearance, each with the names that share it. Of
// ten channels where left and right hold one list and the remaining eight another, it returns
// "left = right" and then "the other 8 channels, equal". An empty input gives no groups.
std::vector<SeriesGroup> groupEqual(
        const std::vector<std::pair<std::string, const std::vector<int32_t>*>>& series) {
    // Only the largest group is ever shortened to a count, and only from four members on; other
    // groups spell out their names however many there are.
    constexpr size_t kNamedMembers = 3;
    std::vector<const std::vector<int32_t>*> values;
    std::vector<std::vector<std::string>> members;
    for (const auto& [name, list] : series) {
        size_t g = 0;
        // Compares the lists themselves and not the pointers, so equal lists stored in different
        // places fall together.
        while (g < values.size() && *values[g] != *list) {
            ++g;
        }
        if (g == values.size()) {
            values.push_back(list);
            members.emplace_back();
        }
        members[g].push_back(name);
    }
    // The test for more than one member lets a lone series keep its own name.
    if (values.size() == 1 && members[0].size() > 1) {
        return {{"all channels equal", values[0]}};
    }
    size_t largest = 0;
    for (size_t g = 1; g < members.size(); ++g) {
        // Strictly greater, so among groups of equal size the one that appeared first counts as
        // the largest.
        if (members[g].size() > members[largest].size()) {
            largest = g;
        }
    }
    std::vector<SeriesGroup> groups;
    for (size_t g = 0; g < values.size(); ++g) {
        if (g == largest && members[g].size() > kNamedMembers) {
            continue;
        }
        std::string name;
        for (size_t m = 0; m < members[g].size(); ++m) {
            name += (m ? " = " : "") + members[g][m];
        }
        groups.push_back({name, values[g]});
    }
    // Fewer groups than lists means that the loop set the largest one aside. The test also keeps
    // an empty input away from members[largest], which would not exist.
    if (groups.size() < values.size()) {
        groups.push_back(
                {"the other " + std::to_string(members[largest].size()) + " channels, equal",
                 values[largest]});
    }
    return groups;
}

// Embedded in the page's head, so the report needs no separate stylesheet. The class names have to
// match those the Writer puts on its elements. In print an h2 starts a new page unless it is
// marked first, as Contents and Check are.
const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em auto; max-width: 62em; padding: 0 1em;
       color: #111; background: #fff; line-height: 1.4; }
h1 { font-size: 1.6em; } h2 { border-bottom: 2px solid #444; margin-top: 2em; }
h3 { margin-top: 1.6em; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.9em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.missing { color: #a00; font-style: italic; }
td.unit { white-space: nowrap; }
svg.plot { display: block; max-width: 100%; height: auto; margin: 0.6em 0; }
.findings li { color: #a00; } .clean { color: #060; }
.note { color: #444; font-size: 0.9em; }
nav.contents ol { margin: 0.2em 0; } nav.contents li { margin: 0.1em 0; }
nav.contents ol ol { columns: 3; font-size: 0.9em; }
a { color: #1f4f9f; }
@media print {
  body { max-width: none; margin: 0; font-size: 10pt; }
  article, figure, svg.plot, table { break-inside: avoid; }
  h2 { break-before: page; } h2.first { break-before: auto; }
}
)";

// The band parameters of one device that one plot shows, and the device that first had the
// same ones.
struct BandPlot {
    std::string key;  // which plot: "eq", "AOBS", "ARBS"
    // Has at least one entry, as bandPlotsOf creates a plot only together with its first band
    // parameter; bandPlotSvg relies on this when it takes bands[0].
    std::vector<BandParameter> bands;
};

// Builds the page by appending to `out`. The section methods return nothing, so their call order
// in html() is the order of the page. Text from the file is escaped where it is written as markup:
// row() and link() do so for their callers, who hand them raw text, while plot titles and curve
// names go to SvgPlot unescaped.
class Writer {
  public:
    // Keeps references only, so all four arguments have to outlive the object.
    Writer(const std::string& file, const TuningFileContents& contents,
           const std::vector<Finding>& findings, const StartUpResult& startUp)
        : file(file), contents(contents), findings(findings), startUp(startUp) {}

    std::string html() {
        // Assigns where all later steps append, so a repeated call starts a new page.
        out = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n";
        out += "<head>\n<meta charset=\"utf-8\"/>\n<title>Tuning report: " + escapeHtml(file) +
               "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
        header();
        tableOfContents();
        check();
        ieqPresets();
        profiles();
        tunings();
        devices();
        out += "</body>\n</html>\n";
        return out;
    }

  private:
    // Anchors of profiles and tunings count positions, as ids and names can repeat and a name
    // could hold characters that do not belong in an attribute. The table of contents and the
    // sections walk the same vectors, so an index means the same entry in both.
    static std::string profileId(size_t index) { return "profile-" + std::to_string(index); }
    static std::string tuningId(size_t index) { return "tuning-" + std::to_string(index); }
    // Made from the device number and not from a position, because devices() also links back to an
    // earlier device of which it has only the number.
    static std::string deviceId(uint32_t device) {
        return "device-" + StoreRenderer::hexDevice(device);
    }
    // Escapes the text but not the id, which therefore has to come from the helpers above or from
    // a literal. The result is markup and must not be escaped again.
    static std::string link(const std::string& id, const std::string& text) {
        return "<a href=\"#" + id + "\">" + escapeHtml(text) + "</a>";
    }
    static std::string profileTitle(const TuningFileContents::Profile& p) {
        return "Profile " + std::to_string(p.id) + ": " + p.name;
    }
    static std::string deviceTitle(uint32_t device) {
        return "Device " + StoreRenderer::hexDevice(device) + " (" + portsOf(device) + ")";
    }

    void header() {
        out += "<h1>Tuning report</h1>\n<table class=\"summary\">\n";
        row("File", file);
        row("Format version", contents.formatVersion);
        row("Tool version", contents.toolVersion);
        row("Signature (MD5)", startUp.signature);
        out += "</table>\n";
        out += "<p class=\"note\">Gains, targets and thresholds are given in the file in units "
               "of 1/16 dB; the plots show them in dB over the same logarithmic frequency axis "
               "(20 Hz to 20 kHz), with a marker at every band frequency.</p>\n";
    }

    // Lists the sections in the order html() writes them. A new section needs an entry here and an
    // element with the same id in its own method.
    void tableOfContents() {
        out += "<nav class=\"contents\">\n<h2 class=\"first\" "
               "id=\"contents\">Contents</h2>\n<ol>\n";
        out += "<li>" + link("check", "Check") + "</li>\n";
        out += "<li>" + link("ieq-presets", "IEQ presets") + "</li>\n";
        out += "<li>" + link("profiles", "Profiles") + "\n<ol>\n";
        for (size_t i = 0; i < contents.profiles.size(); ++i) {
            out += "<li>" + link(profileId(i), profileTitle(contents.profiles[i])) + "</li>\n";
        }
        out += "</ol></li>\n<li>" + link("tunings", "Tunings") + "\n<ol>\n";
        for (size_t i = 0; i < contents.tunings.size(); ++i) {
            out += "<li>" + link(tuningId(i), "Tuning " + contents.tunings[i].name) + "</li>\n";
        }
        out += "</ol></li>\n<li>" + link("devices", "What the effect receives") + "\n<ol>\n";
        // Taken from the start-up result and not from the file's bindings, so a device is listed
        // when the store has an entry for it, whether or not a binding names it.
        for (const auto& entry : startUp.content) {
            out += "<li>" + link(deviceId(entry.first), deviceTitle(entry.first)) + "</li>\n";
        }
        out += "</ol></li>\n</ol>\n</nav>\n";
    }

    void check() {
        out += "<h2 class=\"first\" id=\"check\">Check</h2>\n";
        if (findings.empty()) {
            out += "<p class=\"clean\">no problems found</p>\n";
        } else {
            out += "<ul class=\"findings\">\n";
            for (const Finding& f : findings) {
                out += "<li>line " + std::to_string(f.line) + ": " + escapeHtml(f.message) +
                       "</li>\n";
            }
            out += "</ul>\n";
        }
    }

    void row(const std::string& name, const std::string& value) {
        out += "<tr><th>" + escapeHtml(name) + "</th><td>" + escapeHtml(value) + "</td></tr>\n";
    }

    void ieqPresets() {
        out += "<h2 id=\"ieq-presets\">IEQ presets</h2>\n";
        // One plot takes all presets, so their target curves can be compared directly.
        SvgPlot plot("IEQ presets: target curves", kGainAxis);
        for (const auto& p : contents.ieqPresets) {
            plot.addCurve(nuvora::kPresetTypeNames[p.type],
                          valuesOf(p.values, nuvora::IEQ_FREQUENCY),
                          valuesOf(p.values, nuvora::IEQ_TARGET));
        }
        out += plot.svg();
    }

    void profiles() {
        out += "<h2 id=\"profiles\">Profiles</h2>\n";
        for (size_t i = 0; i < contents.profiles.size(); ++i) {
            const auto& p = contents.profiles[i];
            const std::string title = profileTitle(p);
            out += "<article class=\"profile\" id=\"" + profileId(i) + "\">\n<h3>" +
                   escapeHtml(title) + "</h3>\n";
            const char* ieqName = nuvora::kPresetTypeNames[p.ieqPreset];
            out += "<p>IEQ preset: " + escapeHtml(ieqName) + "; GEQ preset of profile " +
                   std::to_string(p.geqPreset) + "</p>\n";
            SvgPlot plot(title + ": GEQ gains over IEQ preset " + ieqName, kGainAxis);
            // Null when the file holds no GEQ preset for the selected profile id; the curve then
            // gets the empty lists that valuesOf gives for `none`. The IEQ preset below is treated
            // the same way.
            const auto* geq = contents.geqPreset(p.geqPreset);
            const Values none;
            plot.addCurve("GEQ gains", valuesOf(geq ? geq->values : none, nuvora::GEQ_FREQUENCY),
                          valuesOf(geq ? geq->values : none, nuvora::GEQ_GAIN));
            const auto* ieq = contents.ieqPreset(p.ieqPreset);
            plot.addCurve(std::string("IEQ targets (") + ieqName + ")",
                          valuesOf(ieq ? ieq->values : none, nuvora::IEQ_FREQUENCY),
                          valuesOf(ieq ? ieq->values : none, nuvora::IEQ_TARGET));
            out += plot.svg();

            out += "<table class=\"profile-values\">\n<tr><th>profile setting</th>"
                   "<th>value</th></tr>\n";
            // Walks the model's list of valid parameters and not the profile's own values, so a
            // setting the file leaves out still gets a row, marked missing.
            for (Parameter q : nuvora::Profile::kValidParams) {
                out += "<tr>" + parameterHeader(q) + cell(p.values, q) + "</tr>\n";
            }
            out += "</table>\n";

            const nuvora::Endpoint kinds[] = {nuvora::Endpoint::SPEAKER,
                                              nuvora::Endpoint::HEADPHONE, nuvora::Endpoint::OTHER};
            out += "<table class=\"endpoints\">\n<tr><th>endpoint setting</th>";
            for (nuvora::Endpoint e : kinds) {
                out += std::string("<th>") + nuvora::kEndpointNames[e] + "</th>";
            }
            out += "</tr>\n";
            for (Parameter q : nuvora::ProfileEndpoint::kValidParams) {
                out += "<tr>" + parameterHeader(q);
                for (nuvora::Endpoint e : kinds) {
                    auto it = p.endpoints.find(e);
                    // Keeps two gaps apart: "no endpoint" when the profile has no element of this
                    // kind, "missing" when it has one that lacks this parameter.
                    out += it == p.endpoints.end() ? "<td class=\"missing\">no endpoint</td>"
                                                   : cell(it->second, q);
                }
                out += "</tr>\n";
            }
            out += "</table>\n</article>\n";
        }
    }

    // The optimizer's channels as curves of a plot, channels with equal gains as one.
    static void addChannels(
            SvgPlot& plot, const std::vector<int32_t>& hz,
            const std::vector<std::pair<std::string, const std::vector<int32_t>*>>& channels,
            const std::string& code) {
        // The groups point into the lists behind `channels`, which the caller keeps alive. `code`
        // names the effect parameter the curves come from and is empty for curves taken straight
        // from the file.
        for (const SeriesGroup& g : groupEqual(channels)) {
            plot.addCurve(g.name, hz, *g.values, code);
        }
    }

    void tunings() {
        out += "<h2 id=\"tunings\">Tunings</h2>\n";
        for (size_t i = 0; i < contents.tunings.size(); ++i) {
            const auto& t = contents.tunings[i];
            out += "<article class=\"tuning\" id=\"" + tuningId(i) + "\">\n<h3>Tuning " +
                   escapeHtml(t.name) + "</h3>\n";
            out += std::string("<p>") + nuvora::kEndpointNames[t.endpoint] + ", " +
                   (t.mono ? "mono" : "stereo") + "</p>\n";
            SvgPlot optimizer(t.name + ": audio optimizer band gains", kGainAxis);
            std::vector<std::pair<std::string, const std::vector<int32_t>*>> channels;
            for (const Channel& c : kOptimizerChannels) {
                // Taking the address works because valuesOf returns a reference into t.values or
                // to its static empty list, never a temporary.
                channels.push_back({c.name, &valuesOf(t.values, c.parameter)});
            }
            addChannels(optimizer, valuesOf(t.values, nuvora::AUDIO_OPTIMIZER_FREQUENCY), channels,
                        "");
            out += optimizer.svg();
            SvgPlot regulator(t.name + ": regulator thresholds", "threshold (dB)");
            regulator.addCurve("threshold low", valuesOf(t.values, nuvora::REGULATOR_FREQUENCY),
                               valuesOf(t.values, nuvora::REGULATOR_THRESHOLD_LOW));
            regulator.addCurve("threshold high", valuesOf(t.values, nuvora::REGULATOR_FREQUENCY),
                               valuesOf(t.values, nuvora::REGULATOR_THRESHOLD_HIGH));
            out += regulator.svg();

            out += "<table class=\"tuning-values\">\n<tr><th>tuning setting</th>"
                   "<th>value</th></tr>\n";
            for (Parameter q : nuvora::Tuning::kValidParams) {
                if (!plottedInTuning(q)) {
                    out += "<tr>" + parameterHeader(q) + cell(t.values, q) + "</tr>\n";
                }
            }
            out += "</table>\n";

            out += "<table class=\"bindings\">\n<tr><th>device</th><th>port</th></tr>\n";
            // Bindings refer to their tuning by name, so all of them are scanned for each tuning.
            // A tuning without a binding gets a table with the header row alone.
            for (const auto& b : contents.bindings) {
                if (b.tuning == t.name) {
                    out += "<tr><td>" + escapeHtml(b.device) + "</td><td>" + escapeHtml(b.port) +
                           "</td></tr>\n";
                }
            }
            out += "</table>\n</article>\n";
        }
    }

    // The ports whose output device is the given one.
    static std::string portsOf(uint32_t device) {
        // Searches the port map backwards, from device to port, and joins the names when several
        // ports lead to one device. A device that no port leads to is labelled as the default
        // device.
        std::string ports;
        for (const auto& [port, value] : nuvora::NpeContext::kDeviceForPort) {
            if (static_cast<uint32_t>(value) == device) {
                ports += (ports.empty() ? "" : ", ") + std::string(nuvora::kPortNames[port]);
            }
        }
        return ports.empty() ? "default device" : ports;
    }

    // The band parameters of a device, by plot: the equalizers together, the optimizer, the
    // regulator.
    static std::vector<BandPlot> bandPlotsOf(
            const std::map<std::string, std::vector<int32_t>>& params) {
        std::vector<BandPlot> plots;
        // Adds a code to the plot of its key, or skips it when the device has no such entry or its
        // values cannot be read as bands. Only the last plot's key is compared, so codes that
        // share a plot have to be added one after the other, as GEBS and IEBS are. A device with
        // IEBS alone still gets an "eq" plot.
        auto add = [&](const std::string& key, const std::string& code) {
            auto it = params.find(code);
            BandParameter band;
            if (it == params.end() || !BandParameter::read(code, it->second, band)) {
                return;
            }
            if (plots.empty() || plots.back().key != key) {
                plots.push_back({key, {}});
            }
            plots.back().bands.push_back(band);
        };
        add("eq", "GEBS");
        add("eq", "IEBS");
        add("AOBS", "AOBS");
        add("ARBS", "ARBS");
        return plots;
    }

    static bool sameBands(const BandPlot& a, const BandPlot& b) {
        return a.key == b.key && a.bands == b.bands;
    }

    // Draws one of three layouts, chosen by key. A key other than "eq" and "AOBS" is drawn as the
    // regulator, so a new key in bandPlotsOf needs its own branch here.
    std::string bandPlotSvg(uint32_t device, const BandPlot& plot) {
        const std::string prefix = "Device " + StoreRenderer::hexDevice(device) + ": ";
        if (plot.key == "eq") {
            std::string codes;
            // The title names just the codes this device has, as either equalizer can be absent.
            for (const BandParameter& b : plot.bands) {
                codes += (codes.empty() ? "" : ", ") + b.code;
            }
            SvgPlot svg(prefix + "equalizer bands (" + codes + ")", kGainAxis);
            svg.setKind("bands");
            for (const BandParameter& b : plot.bands) {
                svg.addCurve(
                        b.code == "GEBS" ? "graphic equalizer gains (GEBS)" : "IEQ targets (IEBS)",
                        b.hz, b.series[0].values, b.code);
            }
            return svg.svg();
        }
        // The remaining keys are each added with a single code, so their plots hold exactly one
        // band parameter.
        const BandParameter& b = plot.bands[0];
        if (plot.key == "AOBS") {
            SvgPlot svg(prefix + "audio optimizer band gains (AOBS)", kGainAxis);
            svg.setKind("bands");
            std::vector<std::pair<std::string, const std::vector<int32_t>*>> channels;
            // The names come from the band parameter itself; kOptimizerChannels serves only the
            // tunings read from the file. The pointers lead into `plot`, which outlives this call.
            for (const BandParameter::Series& s : b.series) {
                channels.push_back({s.name, &s.values});
            }
            addChannels(svg, b.hz, channels, b.code);
            return svg.svg();
        }
        SvgPlot svg(prefix + "regulator thresholds (ARBS)", "threshold (dB)");
        svg.setKind("bands");
        // The third series, the isolated flags, is no level: the table gives it.
        for (size_t s = 0; s < 2; ++s) {
            svg.addCurve(b.series[s].name, b.hz, b.series[s].values, b.code);
        }
        return svg.svg();
    }

    // The values of a band parameter the plots show, as markup: how many bands, where they are
    // plotted (markup already) and, for the regulator, the bands it isolates.
    static std::string bandCell(const BandParameter& b, const std::string& whereHtml) {
        // With bands at 100, 200 and 400 Hz, flags 0, 1, 0 and the place "plotted above", an ARBS
        // cell reads "3 bands, plotted above; isolated: 200 Hz". The place is appended unescaped
        // because it may hold a link.
        std::string html = escapeHtml(std::to_string(b.hz.size()) + " band" +
                                      (b.hz.size() == 1 ? "" : "s") + ", ") +
                           whereHtml;
        if (b.code == "ARBS") {
            std::string isolated;
            for (size_t i = 0; i < b.hz.size(); ++i) {
                // Flags and frequencies run in parallel, so index i is the same band in both; any
                // value but zero counts as isolated.
                if (b.series[2].values[i] != 0) {
                    isolated += (isolated.empty() ? "" : ", ") + std::to_string(b.hz[i]);
                }
            }
            html += escapeHtml(isolated.empty() ? "; no band isolated"
                                                : "; isolated: " + isolated + " Hz");
        }
        return html;
    }

    void devices() {
        out += "<h2 id=\"devices\">What the effect receives</h2>\n";
        out += "<p>The parameter store after the service's start-up on this file (store version " +
               std::to_string(startUp.version) + "): per output device each effect parameter " +
               "with its name and the unit of its values; the band parameters are plotted.</p>\n";
        out += "<p class=\"note\">Per output device, the first plot shows what the reference "
               "effect (nmsfx) does with these parameters for a stereo stream at 48 kHz: the "
               "intended response (the GEQ over the IEQ scaled by its amount, the bass "
               "enhancer's shelf and the audio optimizer's channel gains, of the stages that are "
               "on; bands at or above 0.45 times the sample rate left out) and the response "
               "measured by running the effect on white noise. Each device's effect applies its "
               "own entries merged over those of the default device.</p>\n";
        // Gets the whole store and not one device at a time, because a device's response also
        // depends on the entries of the default device.
        EffectResponsePlot effect(startUp.content);
        // Band plots already drawn, with their device, so that a device with the same bands
        // points to them instead of drawing them again.
        std::vector<std::pair<uint32_t, BandPlot>> drawn;
        for (const auto& [device, params] : startUp.content) {
            out += "<article class=\"device\" id=\"" + deviceId(device) + "\">\n<h3>" +
                   escapeHtml(deviceTitle(device)) + "</h3>\n";
            // The default device's entries are the base the others are merged over, so it gets
            // band plots and a table but no response plot of its own.
            if (device != nmsfx::kDefaultDevice) {
                out += effect.svg(device);
            }
            // Where each band code of this device is plotted.
            std::map<std::string, std::string> plottedAt;
            for (const BandPlot& plot : bandPlotsOf(params)) {
                std::string where = "plotted above";
                // Looks for the first device drawn with the same bands. Since only plots really
                // drawn are recorded, with three equal devices the second and the third both point
                // to the first.
                for (const auto& [earlier, known] : drawn) {
                    if (sameBands(known, plot)) {
                        where = "the same as " +
                                link(deviceId(earlier),
                                     "device " + StoreRenderer::hexDevice(earlier)) +
                                ", plotted there";
                        break;
                    }
                }
                // The unchanged text is the sign that no earlier match was found, so its wording
                // here has to stay equal to the initial value above.
                if (where == "plotted above") {
                    out += bandPlotSvg(device, plot);
                    // Stores a copy, as `plot` lives only as long as this device's list of plots.
                    drawn.push_back({device, plot});
                }
                for (const BandParameter& b : plot.bands) {
                    // The table below has one row per code, so the two equalizer codes that share
                    // a plot each get the same reference.
                    plottedAt[b.code] = where;
                }
            }
            out += "<table class=\"device-params\">\n<tr><th>code</th><th>parameter</th>"
                   "<th>unit</th><th>values</th></tr>\n";
            for (const auto& [code, values] : params) {
                // Null for a code the table does not know; the row is still written, with "unknown
                // code", an empty unit and its values.
                const EffectParameterTable::Entry* entry = EffectParameterTable::find(code);
                out += "<tr><th>" + escapeHtml(code) + "</th><td>" +
                       escapeHtml(entry != nullptr ? entry->name : "unknown code") +
                       "</td><td class=\"unit\">" +
                       escapeHtml(entry != nullptr ? entry->unit : "") + "</td>";
                BandParameter band;
                auto at = plottedAt.find(code);
                // A code with a plot gets the short cell, for which the values are read as bands
                // once more to have their count and flags. The others, including band codes that
                // could not be read, show their plain numbers.
                if (at != plottedAt.end() && BandParameter::read(code, values, band)) {
                    out += "<td class=\"plotted\">" + bandCell(band, at->second) + "</td>";
                } else {
                    out += "<td>" + escapeHtml(listText(values)) + "</td>";
                }
                out += "</tr>\n";
            }
            out += "</table>\n</article>\n";
        }
    }

    const std::string& file;
    const TuningFileContents& contents;
    const std::vector<Finding>& findings;
    const StartUpResult& startUp;
    std::string out;
};

}  // namespace

// Runs the check, the start-up and the parsing in turn and stops at the first that fails, with the
// reason in `error`. `html` is assigned only after all three have succeeded, so on failure the
// caller's string stays as it was.
bool TuningReport::write(const std::string& tuningFile, std::string& html, std::string& error) {
    std::vector<Finding> findings;
    // Findings alone do not stop the report, as they make up its Check section; only an unreadable
    // file does.
    if (TuningChecker().check(tuningFile, findings, error) == TuningChecker::UNREADABLE) {
        return false;
    }
    StartUpResult startUp;
    if (!StoreRenderer().startUp(tuningFile, startUp, error)) {
        return false;
    }
    TuningFileContents contents;
    if (!contents.read(tuningFile, error)) {
        return false;
    }
    // The temporary Writer refers to the locals above, and html() returns the page by value before
    // they go out of scope.
    html = Writer(tuningFile, contents, findings, startUp).html();
    return true;
}

}  // namespace nmstune
