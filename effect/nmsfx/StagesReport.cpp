/*
 * Reports, as text or JSON, what the stages of the effect do. catalog() prints the fixed list of
 * stages; forDevice() prints what one device's settings come to for a designed stream. For that,
 * linesFor() first merges settings, design and catalog into StageLine records in catalog order,
 * and forDevice() then renders these in either form, so that both agree on states and codes. The
 * settings must be the ones the design was made from, since a stage that is on in the settings is
 * described with the design's figures.
 */
#include "effect/nmsfx/StagesReport.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "effect/dsp/StageCatalog.h"
#include "effect/nmsfx/Json.h"

namespace nmsfx {

namespace {

using State = EffectSettings::State;

// Six significant digits without trailing zeros, for the text form: 21600.0 gives "21600". The
// JSON form uses Json::number(), which keeps ten.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

// The plus flag shows the sign of a boost too: 6 gives "+6 dB" and -1.5 gives "-1.5 dB".
std::string signedDb(double db) {
    char text[32];
    std::snprintf(text, sizeof(text), "%+g dB", db);
    return text;
}

std::string joined(const std::vector<std::string>& items, const char* separator = " ") {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? separator : "") + items[i];
    }
    return out;
}

const char* stateText(State s) {
    switch (s) {
        case State::ON:
            return "on";
        case State::OFF:
            return "off";
        case State::INVALID:
            return "invalid";
    }
    // Reached only by a value outside the three enumerators.
    return "off";
}

// What one stage comes to for the stream.
struct StageLine {
    // Borrowed from StageCatalog::entries(), not owned.
    const StageCatalog::Entry* entry;
    std::string state;  // "on", "off", "invalid", "passes through"
    std::string detail;
    std::vector<std::string> codes;  // the catalog's for applied stages, those present else
    std::vector<std::string> notes;
    // Frequencies that the design does not apply at this sample rate.
    std::vector<double> leftOutHz;
    int bands = -1;  // band stages that are on
    // Stays -1 together with bands when there is no band design to describe; the JSON form then
    // omits both.
    double maxMissDb = -1;
};

// Takes the first and the last band as the ends of the span, so it expects them in rising order:
// 100, 1000 and 10000 Hz give "3 bands from 100 to 10000 Hz", and 1000 Hz alone gives "1 band at
// 1000 Hz".
std::string bandSpan(const std::vector<Band>& bands) {
    if (bands.empty()) {
        return "no bands";
    }
    return std::to_string(bands.size()) + (bands.size() == 1 ? " band at " : " bands from ") +
           number(bands.front().hz) + (bands.size() == 1 ? "" : " to " + number(bands.back().hz)) +
           " Hz";
}

// The result is appended to a detail, hence the leading comma. A miss of 0.25 dB is reported,
// while one of 0.004 dB adds nothing.
std::string accuracy(double missDb) {
    return missDb < 0.005 ? "" : ", misses a band gain by up to " + number(missDb) + " dB";
}

std::vector<double> hzOf(const std::vector<Band>& bands) {
    std::vector<double> hz;
    for (const Band& b : bands) {
        hz.push_back(b.hz);
    }
    return hz;
}

std::vector<StageLine> linesFor(const EffectSettings& s, const EffectDesign& d) {
    std::vector<StageLine> lines;
    // The pass-through codes grouped by stage id, so that a stage the effect does not apply can be
    // listed with the codes that are present. A code of no stage goes under "other".
    std::map<std::string, std::vector<std::string>> passing;
    for (const std::string& code : s.passThrough) {
        const StageCatalog::Entry* e = StageCatalog::stageOf(code);
        passing[e != nullptr ? e->id : "other"].push_back(code);
    }
    for (const StageCatalog::Entry& e : StageCatalog::entries()) {
        // An empty state means undecided: a branch below sets it only in a special case, and
        // otherwise the stage's own state fills it in afterwards. The codes start as the catalog's
        // full list.
        StageLine line{&e, "", "", e.codes, {}, {}, -1, -1};
        const std::string id = e.id;
        const EffectSettings::Stage* stage = nullptr;
        // Each branch reads the design only when its stage is on; otherwise the numbers keep their
        // defaults and the detail stays empty.
        if (id == "geq") {
            stage = &s.geq;
            if (s.geq.state == State::ON) {
                line.bands = static_cast<int>(d.geq().bands.size());
                line.maxMissDb = d.geq().maxMissDb;
                line.leftOutHz = hzOf(d.geqLeftOut());
                line.detail = bandSpan(d.geq().bands) + accuracy(d.geq().maxMissDb);
            }
        } else if (id == "ieq") {
            stage = &s.ieq;
            if (s.ieq.state == State::ON) {
                line.bands = static_cast<int>(d.ieq().bands.size());
                line.maxMissDb = d.ieq().maxMissDb;
                line.leftOutHz = hzOf(d.ieqLeftOut());
                line.detail = bandSpan(d.ieq().bands) + ", amount " + std::to_string(s.ieq.amount) +
                              " of " + std::to_string(kIeqAmountFull) + accuracy(d.ieq().maxMissDb);
            }
        } else if (id == "bass_enhancer") {
            stage = &s.bass;
            if (s.bass.state == State::ON && d.shelfApplied()) {
                line.detail = "low shelf " + signedDb(s.bass.boostDb) + ", half of it at " +
                              number(s.bass.cutoffHz) + " Hz, slope " + number(s.bass.slope);
            } else if (s.bass.state == State::ON) {
                // The settings have the stage on but the design applied no shelf, so the line must
                // not say "on". With a fraction of 0.45, a stream at 48000 Hz has its limit at
                // 21600 Hz.
                line.state = "passes through";
                line.leftOutHz = {s.bass.cutoffHz};
                line.detail = "its cutoff " + number(s.bass.cutoffHz) + " Hz is at or above " +
                              number(kBandLimitFraction * d.sampleRate()) + " Hz";
            }
        } else if (id == "audio_optimizer") {
            stage = &s.optimizer;
            if (s.optimizer.state == State::ON) {
                std::vector<std::string> channels;
                double miss = 0;
                size_t bands = 0;
                for (size_t c = 0; c < d.layout().channels(); ++c) {
                    const int o = d.layout().optimizerChannel(c);
                    channels.push_back(d.layout().position(c) + ": " +
                                       ChannelLayout::optimizerChannelName(o));
                    // One figure stands for the whole stage: the largest miss and the largest band
                    // count among the channels that map to an optimizer channel. Channels with 20
                    // and 18 bands report 20. A channel without a mapping is still named in the
                    // detail but is not looked up in the design.
                    if (o != ChannelLayout::kNoOptimizerChannel) {
                        miss = std::max(miss, d.optimizer(o).maxMissDb);
                        bands = std::max(bands, d.optimizer(o).bands.size());
                    }
                }
                line.bands = static_cast<int>(bands);
                line.maxMissDb = miss;
                line.leftOutHz = d.optimizerLeftOut();
                line.detail = std::to_string(bands) + " bands; channels " + joined(channels, ", ") +
                              accuracy(miss);
            }
        }
        // The stages handled above are listed in every state, even off. The others appear only
        // when the settings carry codes of theirs.
        if (stage != nullptr) {
            if (line.state.empty()) {
                line.state = stateText(stage->state);
            }
            line.notes = stage->notes;
            // The text form then reads "invalid, passes through", followed by the stage's notes.
            if (stage->state == State::INVALID) {
                line.detail = "passes through";
            }
            lines.push_back(line);
        } else if (passing.count(id) > 0) {
            line.state = "passes through";
            // Narrows the catalog's full list to the codes that are present.
            line.codes = passing[id];
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace

std::string StagesReport::catalog(bool json) {
    std::string text;
    std::vector<std::string> items;
    for (const StageCatalog::Entry& e : StageCatalog::entries()) {
        if (json) {
            items.push_back(Json::object({Json::member("id", Json::string(e.id)),
                                          Json::member("name", Json::string(e.name)),
                                          Json::member("applied", Json::boolean(e.applied)),
                                          Json::member("codes", Json::strings(e.codes))}));
        } else {
            char row[160];
            // Padding the name to 20 columns and the state to 16 lines the codes up below each
            // other.
            std::snprintf(row, sizeof(row), "%-20s %-16s %s\n", e.name,
                          e.applied ? "applied" : "passes through", joined(e.codes).c_str());
            text += row;
        }
    }
    // Depending on json, the loop has filled either items or text; the other one is still empty.
    if (json) {
        return Json::object({Json::member("stages", Json::array(items))}) + "\n";
    }
    return text + "Codes of no stage pass through as well.\n";
}

std::string StagesReport::forDevice(uint32_t device, const EffectSettings& settings,
                                    const EffectDesign& design, bool json) {
    const std::vector<StageLine> lines = linesFor(settings, design);
    const ChannelLayout& layout = design.layout();
    // The same limit the JSON form gives as band_limit_hz, rounded here for reading.
    const std::string limit = number(kBandLimitFraction * design.sampleRate());
    if (json) {
        std::vector<std::string> stages;
        for (const StageLine& l : lines) {
            std::vector<std::string> members = {
                    Json::member("id", Json::string(l.entry->id)),
                    Json::member("name", Json::string(l.entry->name)),
                    Json::member("applied", Json::boolean(l.entry->applied)),
                    Json::member("state", Json::string(l.state)),
                    Json::member("codes", Json::strings(l.codes))};
            // Keeps the -1 defaults out of the output: a stage that is off has no bands or
            // max_miss_db key at all, rather than a zero.
            if (l.bands >= 0) {
                members.push_back(Json::member("bands", std::to_string(l.bands)));
                members.push_back(Json::member("max_miss_db", Json::number(l.maxMissDb)));
            }
            // An applied stage gets both keys in every state, as empty arrays when there is
            // nothing to tell. A stage that is not applied gets neither.
            if (l.entry->applied) {
                std::vector<std::string> hz;
                for (double f : l.leftOutHz) {
                    hz.push_back(Json::number(f));
                }
                members.push_back(Json::member("left_out_hz", Json::array(hz)));
                members.push_back(Json::member("notes", Json::strings(l.notes)));
            }
            stages.push_back(Json::object(members));
        }
        return Json::object({Json::member("device", Json::string(ParameterSet::deviceText(device))),
                             Json::member("rate", Json::number(design.sampleRate())),
                             Json::member("band_limit_hz",
                                          Json::number(kBandLimitFraction * design.sampleRate())),
                             Json::member("channels", Json::strings(layout.positions())),
                             Json::member("stages", Json::array(stages))}) +
               "\n";
    }
    std::string out = "device " + ParameterSet::deviceText(device) + ", " +
                      number(design.sampleRate()) + " Hz, " + std::to_string(layout.channels()) +
                      " channel" + (layout.channels() == 1 ? "" : "s") + " (" +
                      joined(layout.positions()) + ")\n";
    for (const StageLine& l : lines) {
        std::string row = std::string(l.entry->name) + ": " + l.state;
        // A stage that is not applied has no detail from linesFor(), so the codes found for it are
        // shown instead.
        if (!l.entry->applied) {
            row += " (" + joined(l.codes) + ")";
        } else if (!l.detail.empty()) {
            row += ", " + l.detail;
        }
        out += row + "\n";
        // Only for a stage that is on: a bass shelf that passes through has already named its
        // cutoff and the limit in its detail. At 44100 Hz the line gives the limit as 0.45 x 44100
        // Hz = 19845 Hz.
        if (l.entry->applied && !l.leftOutHz.empty() && l.state == "on") {
            std::vector<std::string> hz;
            for (double f : l.leftOutHz) {
                hz.push_back(number(f) + " Hz");
            }
            out += "  left out, at or above 0.45 x " + number(design.sampleRate()) +
                   " Hz = " + limit + " Hz: " + joined(hz, ", ") + "\n";
        }
        // Notes are printed whatever the state, so those of an invalid stage are shown as well.
        for (const std::string& n : l.notes) {
            out += "  " + n + "\n";
        }
    }
    return out;
}

}  // namespace nmsfx
