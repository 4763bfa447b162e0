#include "tools/nmstune/TuningReport.h"

#include <map>
#include <string>
#include <vector>

#include "core/context/SvContext.h"
#include "core/model/Vocabulary.h"
#include "core/pipeline/NpeContext.h"
#include "effect/dsp/EffectConstants.h"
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

constexpr char kGainAxis[] = "gain (dB)";

// The audio optimizer's channels in the order the effect receives them.
struct Channel {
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

const std::vector<int32_t>& valuesOf(const Values& values, Parameter p) {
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
    if (it == values.end()) {
        return "<td class=\"missing\">missing</td>";
    }
    return "<td>" + escapeHtml(listText(it->second)) + "</td>";
}

const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em auto; max-width: 62em; padding: 0 1em;
       color: #111; background: #fff; line-height: 1.4; }
h1 { font-size: 1.6em; } h2 { border-bottom: 2px solid #444; margin-top: 2em; }
h3 { margin-top: 1.6em; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.9em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.missing { color: #a00; font-style: italic; }
svg.plot { display: block; max-width: 100%; height: auto; margin: 0.6em 0; }
.findings li { color: #a00; } .clean { color: #060; }
.note { color: #444; font-size: 0.9em; }
@media print {
  body { max-width: none; margin: 0; font-size: 10pt; }
  article, figure, svg.plot, table { break-inside: avoid; }
  h2 { break-before: page; } h2.first { break-before: auto; }
}
)";

class Writer {
  public:
    Writer(const std::string& file, const TuningFileContents& contents,
           const std::vector<Finding>& findings, const StartUpResult& startUp)
        : file(file), contents(contents), findings(findings), startUp(startUp) {}

    std::string html() {
        out = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n";
        out += "<head>\n<meta charset=\"utf-8\"/>\n<title>Tuning report: " + escapeHtml(file) +
               "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
        header();
        ieqPresets();
        profiles();
        tunings();
        devices();
        out += "</body>\n</html>\n";
        return out;
    }

  private:
    void header() {
        out += "<h1>Tuning report</h1>\n<table class=\"summary\">\n";
        row("File", file);
        row("Format version", contents.formatVersion);
        row("Tool version", contents.toolVersion);
        row("Signature (MD5)", startUp.signature);
        out += "</table>\n";
        out += "<p class=\"note\">Gains, targets and thresholds are given in the file in units "
               "of 1/16 dB; the plots show them in dB over the same logarithmic frequency axis "
               "(20 Hz to 20 kHz).</p>\n";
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
        for (const auto& p : contents.profiles) {
            const std::string title = "Profile " + std::to_string(p.id) + ": " + p.name;
            out += "<article class=\"profile\">\n<h3>" + escapeHtml(title) + "</h3>\n";
            const char* ieqName = nuvora::kPresetTypeNames[p.ieqPreset];
            out += "<p>IEQ preset: " + escapeHtml(ieqName) + "; GEQ preset of profile " +
                   std::to_string(p.geqPreset) + "</p>\n";
            SvgPlot plot(title + ": GEQ over IEQ preset " + ieqName, kGainAxis);
            const auto* geq = contents.geqPreset(p.geqPreset);
            const Values none;
            plot.addCurve("GEQ", valuesOf(geq ? geq->values : none, nuvora::GEQ_FREQUENCY),
                          valuesOf(geq ? geq->values : none, nuvora::GEQ_GAIN));
            const auto* ieq = contents.ieqPreset(p.ieqPreset);
            plot.addCurve(std::string("IEQ ") + ieqName,
                          valuesOf(ieq ? ieq->values : none, nuvora::IEQ_FREQUENCY),
                          valuesOf(ieq ? ieq->values : none, nuvora::IEQ_TARGET));
            out += plot.svg();

            out += "<table class=\"profile-values\">\n<tr><th>profile setting</th>"
                   "<th>value</th></tr>\n";
            for (Parameter q : nuvora::Profile::kValidParams) {
                out += "<tr><th>" + escapeHtml(parameterName(q)) + "</th>" + cell(p.values, q) +
                       "</tr>\n";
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
                out += "<tr><th>" + escapeHtml(parameterName(q)) + "</th>";
                for (nuvora::Endpoint e : kinds) {
                    auto it = p.endpoints.find(e);
                    out += it == p.endpoints.end() ? "<td class=\"missing\">no endpoint</td>"
                                                   : cell(it->second, q);
                }
                out += "</tr>\n";
            }
            out += "</table>\n</article>\n";
        }
    }

    void tunings() {
        out += "<h2 id=\"tunings\">Tunings</h2>\n";
        for (const auto& t : contents.tunings) {
            out += "<article class=\"tuning\">\n<h3>Tuning " + escapeHtml(t.name) + "</h3>\n";
            out += std::string("<p>") + nuvora::kEndpointNames[t.endpoint] + ", " +
                   (t.mono ? "mono" : "stereo") + "</p>\n";
            SvgPlot optimizer(t.name + ": audio optimizer band gains", kGainAxis);
            for (const Channel& c : kOptimizerChannels) {
                optimizer.addCurve(c.name, valuesOf(t.values, nuvora::AUDIO_OPTIMIZER_FREQUENCY),
                                   valuesOf(t.values, c.parameter));
            }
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
                    out += "<tr><th>" + escapeHtml(parameterName(q)) + "</th>" + cell(t.values, q) +
                           "</tr>\n";
                }
            }
            out += "</table>\n";

            out += "<table class=\"bindings\">\n<tr><th>device</th><th>port</th></tr>\n";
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
        std::string ports;
        for (const auto& [port, value] : nuvora::NpeContext::kDeviceForPort) {
            if (static_cast<uint32_t>(value) == device) {
                ports += (ports.empty() ? "" : ", ") + std::string(nuvora::kPortNames[port]);
            }
        }
        return ports.empty() ? "default device" : ports;
    }

    void devices() {
        out += "<h2 id=\"devices\">What the effect receives</h2>\n";
        out += "<p>The parameter store after the service's start-up on this file (store version " +
               std::to_string(startUp.version) + ").</p>\n";
        out += "<p class=\"note\">Per output device, the plot shows what the reference effect "
               "(nmsfx) does with these parameters for a stereo stream at 48 kHz: the intended "
               "response (the GEQ over the IEQ scaled by its amount, the bass enhancer's shelf "
               "and the audio optimizer's channel gains, of the stages that are on; bands at or "
               "above 0.45 times the sample rate left out) and the response measured by running "
               "the effect on white noise. Each device's effect applies its own entries merged "
               "over those of the default device.</p>\n";
        EffectResponsePlot effect(startUp.content);
        for (const auto& [device, params] : startUp.content) {
            out += "<article class=\"device\">\n<h3>Device " + StoreRenderer::hexDevice(device) +
                   " (" + escapeHtml(portsOf(device)) + ")</h3>\n";
            if (device != nmsfx::kDefaultDevice) {
                out += effect.svg(device);
            }
            out += "<table class=\"device-params\">\n<tr><th>code</th><th>values</th></tr>\n";
            for (const auto& [code, values] : params) {
                out += "<tr><th>" + escapeHtml(code) + "</th><td>" + escapeHtml(listText(values)) +
                       "</td></tr>\n";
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

bool TuningReport::write(const std::string& tuningFile, std::string& html, std::string& error) {
    std::vector<Finding> findings;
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
    html = Writer(tuningFile, contents, findings, startUp).html();
    return true;
}

}  // namespace nmstune
