// nmstune report as an engineer meets it: the page of a tuning file, read as XML for its
// structure and opened in a real browser (headless Chromium) for its rendering. The pages and
// screenshots stay under the build directory as test artefacts.

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/tools/NmstuneRun.h"
#include "tests/tools/PngImage.h"

namespace {

using nmstune_test::kDataDir;
using nmstune_test::kSample;
using nmstune_test::nmstune;
using nmstune_test::ToolRun;
using nuvora::testing_support::readFile;
using nuvora::testing_support::writeFile;
using ::testing::HasSubstr;

const std::string kArtefacts = std::string(NMS_BINARY_DIR) + "/test-artefacts/nmstune";

// A parsed XML document with XPath counting; the namespaces of the page are "h" (XHTML) and
// "s" (SVG).
class XmlDocument {
  public:
    explicit XmlDocument(const std::string& text) {
        doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "page.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc != nullptr) {
            context = xmlXPathNewContext(doc);
            xmlXPathRegisterNs(context, BAD_CAST "h", BAD_CAST "http://www.w3.org/1999/xhtml");
            xmlXPathRegisterNs(context, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
        }
    }
    ~XmlDocument() {
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
    }
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool wellFormed() const { return doc != nullptr; }

    // The number an XPath expression such as count(...) evaluates to; -1 when it fails.
    long number(const std::string& xpath) const {
        if (context == nullptr) {
            return -1;
        }
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
        const long n = result != nullptr ? static_cast<long>(xmlXPathCastToNumber(result)) : -1;
        xmlXPathFreeObject(result);
        return n;
    }

    // The string values of the nodes an XPath expression selects.
    std::vector<std::string> strings(const std::string& xpath) const {
        std::vector<std::string> out;
        if (context == nullptr) {
            return out;
        }
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
        if (result != nullptr && result->nodesetval != nullptr) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlChar* text = xmlXPathCastNodeToString(result->nodesetval->nodeTab[i]);
                out.push_back(reinterpret_cast<const char*>(text));
                xmlFree(text);
            }
        }
        xmlXPathFreeObject(result);
        return out;
    }

  private:
    xmlDocPtr doc = nullptr;
    xmlXPathContextPtr context = nullptr;
};

// What the tuning file itself holds, counted straight from its XML.
struct FileCounts {
    long ieqPresets, profiles, tunings, devices;
    // Over all tunings, how many different gain lists their optimizer channels have.
    long distinctChannelCurves;
};

FileCounts countsOf(const std::string& tuningFile) {
    const XmlDocument file(readFile(tuningFile));
    EXPECT_TRUE(file.wellFormed()) << tuningFile;
    const char* const kChannels[] = {"gain_left",
                                     "gain_right",
                                     "gain_center",
                                     "gain_lfe",
                                     "gain_left_surround",
                                     "gain_right_surround",
                                     "gain_left_rear_surround",
                                     "gain_right_rear_surround",
                                     "gain_left_top_middle",
                                     "gain_right_top_middle"};
    const long tunings = file.number("count(/*/tuning)");
    long distinct = 0;
    for (long t = 1; t <= tunings; ++t) {
        std::set<std::vector<std::string>> lists;
        for (const char* channel : kChannels) {
            lists.insert(file.strings("(/*/tuning)[" + std::to_string(t) + "]//band_optimizer/@" +
                                      channel));
        }
        distinct += static_cast<long>(lists.size());
    }
    return {file.number("count(/*/preset[@type='ieq'])"), file.number("count(/*/profile)"), tunings,
            file.number("count(/*/tuning/device_id)"), distinct};
}

// Per device, every parameter's values, from the text form of render.
std::map<std::string, std::map<std::string, std::vector<long>>> renderedParams(
        const std::string& tuningFile) {
    const ToolRun render = nmstune({"render", tuningFile});
    EXPECT_EQ(render.status, 0) << render.err;
    std::map<std::string, std::map<std::string, std::vector<long>>> params;
    std::istringstream in(render.out);
    std::string device;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("device ", 0) == 0) {
            device = line.substr(7);
            params[device];
        } else if (line.rfind("  ", 0) == 0) {
            std::istringstream words(line);
            std::string code;
            words >> code;
            std::vector<long>& values = params[device][code];
            for (long v; words >> v;) {
                values.push_back(v);
            }
        }
    }
    return params;
}

// Chromium from PATH; empty when there is none.
std::string findChromium() {
    const char* path = getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = dir + "/" + name;
            if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return "";
}

// One headless Chromium run on a page with a fresh profile; extra arguments choose the output.
ToolRun chromium(const std::string& page, std::vector<std::string> extra) {
    const std::string program = findChromium();
    nuvora::testing_support::TempDir profile;
    // Chromium keeps a socket in TMPDIR, which the suite sets deep enough to exceed a socket
    // address; the browser gets the system's short one. timeout(1) keeps a browser that hangs
    // from hanging the test.
    std::vector<std::string> args = {"TMPDIR=/tmp",
                                     "timeout",
                                     "120",
                                     program,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.root(),
                                     "--enable-logging=stderr",
                                     "--v=0"};
    if (geteuid() == 0) {
        args.push_back("--no-sandbox");  // the sandbox refuses to run as root
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("file://" + std::filesystem::absolute(page).string());
    return nmstune_test::run("env", args);
}

// Console messages of the page, as Chromium logs them to standard error.
std::vector<std::string> consoleLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(":CONSOLE") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Measures the laid-out page in the browser: plots with a real size, curves with points that
// are drawn with a real extent. Only the copy used for this measurement carries the script.
const char kLayoutProbe[] = R"(<script>
(function () {
  var plots = document.querySelectorAll('svg.plot'), visible = 0;
  plots.forEach(function (p) {
    var r = p.getBoundingClientRect(), s = getComputedStyle(p);
    if (r.width > 300 && r.height > 150 && s.visibility === 'visible' && s.display !== 'none')
      visible++;
  });
  var curves = document.querySelectorAll('polyline.curve'), withPoints = 0, drawn = 0;
  curves.forEach(function (c) {
    if (c.points.length === 0) return;
    withPoints++;
    if (c.getBBox().width > 0 && c.getBoundingClientRect().width > 0) drawn++;
  });
  // Legend entries as laid out, in each plot's own units: none overlaps another, none runs
  // past the plot's edges.
  var entries = 0, overlaps = 0, outside = 0, report = [];
  plots.forEach(function (p) {
    var box = p.viewBox.baseVal, legend = [];
    p.querySelectorAll('g.legend-entry').forEach(function (e) {
      var b = e.getBBox();
      legend.push({x: b.x, y: b.y, r: b.x + b.width, b: b.y + b.height,
                   text: e.textContent});
    });
    entries += legend.length;
    legend.forEach(function (a, i) {
      if (a.x < 0 || a.y < 0 || a.r > box.width || a.b > box.height) {
        outside++;
        report.push('outside: ' + a.text);
      }
      for (var j = i + 1; j < legend.length; j++) {
        var b = legend[j];
        if (a.x < b.r && b.x < a.r && a.y < b.b && b.y < a.b) {
          overlaps++;
          report.push('overlap: ' + a.text + ' / ' + b.text);
        }
      }
    });
  });
  var out = document.createElement('pre');
  out.id = 'layout-probe';
  out.textContent = 'plots=' + plots.length + ' visible=' + visible + ' curves=' + withPoints +
      ' drawn=' + drawn + ' legend=' + entries + ' overlaps=' + overlaps + ' outside=' + outside +
      ' [' + report.join('; ') + ']';
  document.body.appendChild(out);
})();
</script>
)";

struct ReportCase {
    std::string name;
    std::string tuningFile;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class NmstuneReportTest : public ::testing::TestWithParam<ReportCase> {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(kArtefacts);
        // CTest runs the tests of a case in parallel: each gets artefacts of its own, named
        // after the case and the test.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = kArtefacts + "/" + GetParam().name + "-" + test.substr(0, test.find('/'));
        page = base + ".html";
        const ToolRun run = nmstune({"report", GetParam().tuningFile, "-o", page});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        html = readFile(page);
    }
    std::string base;
    std::string page;
    std::string html;
};

TEST_P(NmstuneReportTest, Page_IsWellFormedAndShowsEveryEntityOfTheFile) {
    const XmlDocument report(html);
    ASSERT_TRUE(report.wellFormed());
    const FileCounts file = countsOf(GetParam().tuningFile);
    ASSERT_GT(file.ieqPresets, 0);

    // Self-contained: nothing to run, nothing loaded from elsewhere; links only within the page,
    // each to an element that is there.
    EXPECT_EQ(report.number("count(//h:script | //h:link | //h:img | //h:iframe)"), 0);
    EXPECT_EQ(report.number("count(//@src | //s:*/@*[local-name()='href'])"), 0);
    EXPECT_EQ(report.number("count(//@href[not(starts-with(., '#'))])"), 0);
    for (const std::string& href : report.strings("//h:a/@href")) {
        EXPECT_EQ(report.number("count(//*[@id='" + href.substr(1) + "'])"), 1) << href;
    }
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);

    EXPECT_EQ(report.number("count(//h:h2[@id='ieq-presets']/following-sibling::s:svg[1]"
                            "/s:polyline[@class='curve'])"),
              file.ieqPresets);
    // Each profile: its GEQ curve over its IEQ preset, 15 endpoint settings by 3 endpoints.
    EXPECT_EQ(report.number("count(//h:article[@class='profile'])"), file.profiles);
    EXPECT_EQ(report.number("count(//h:article[@class='profile']//s:polyline[@class='curve'])"),
              2 * file.profiles);
    EXPECT_EQ(report.number("count(//h:table[@class='endpoints']/h:tr[h:td])"), 15 * file.profiles);
    EXPECT_EQ(report.number("count(//h:table[@class='endpoints']/h:tr[1]/h:th)"),
              4 * file.profiles);
    // Each tuning: its optimizer channels, those with equal gains as one curve, two regulator
    // thresholds, its bound devices.
    EXPECT_EQ(report.number("count(//h:article[@class='tuning'])"), file.tunings);
    EXPECT_EQ(report.number("count(//h:article[@class='tuning']//s:polyline[@class='curve'])"),
              file.distinctChannelCurves + 2 * file.tunings);
    EXPECT_EQ(report.number("count(//h:table[@class='bindings']/h:tr[h:td])"), file.devices);

    // A table of contents that links every section, profile, tuning and device.
    EXPECT_EQ(report.number("count(//h:nav[@class='contents']//h:a)"),
              5 + file.profiles + file.tunings +
                      report.number("count(//h:article[@class='device'])"));
    // One naming style in the settings tables: words, no element or column names.
    for (const std::string& name :
         report.strings("//h:table[@class='profile-values' or @class='endpoints' or "
                        "@class='tuning-values']/h:tr[h:td]/h:th")) {
        EXPECT_THAT(name, ::testing::MatchesRegex("[A-Za-z0-9 ]+")) << name;
    }
    // What the effect receives: one table per device, one row per parameter; and per output
    // device (not the default device, whose entries every other one merges) the effect's
    // intended and measured response.
    const std::map<std::string, std::map<std::string, std::vector<long>>> rendered =
            renderedParams(GetParam().tuningFile);
    const long outputDevices =
            static_cast<long>(rendered.size()) - static_cast<long>(rendered.count("0x40000000"));
    EXPECT_EQ(report.number("count(//s:svg[@class='plot'][not(@data-plot)])"),
              1 + file.profiles + 2 * file.tunings);
    EXPECT_EQ(report.number("count(//s:svg[@data-plot='effect'])"), outputDevices);
    EXPECT_EQ(report.number("count(//h:article[@class='device'])"),
              static_cast<long>(rendered.size()));
    for (const auto& [device, params] : rendered) {
        SCOPED_TRACE(device);
        const std::string article = "//h:article[@class='device'][@id='device-" + device + "']";
        // One row per parameter, each with the code's name.
        EXPECT_EQ(report.number("count(" + article + "//h:tr[h:td])"),
                  static_cast<long>(params.size()));
        EXPECT_EQ(report.number("count(" + article +
                                "//h:tr[h:td][h:td[1] = '' or "
                                "h:td[1] = 'unknown code'])"),
                  0);
        const long plots = device == "0x40000000" ? 0 : 1;
        EXPECT_EQ(report.number("count(" + article + "/s:svg[@data-plot='effect'])"), plots);
        EXPECT_EQ(report.number("count(" + article +
                                "/s:svg/s:polyline[starts-with(@data-name, 'intended')])"),
                  report.number("count(" + article +
                                "/s:svg/s:polyline[starts-with(@data-name, 'measured')])"));
        EXPECT_GE(report.number("count(" + article +
                                "/s:svg/s:polyline[starts-with(@data-name, 'measured')])"),
                  plots);
        // Band parameters are plotted, here or at the earlier device with the same bands, with
        // a marker per band, and not listed.
        for (const char* code : {"GEBS", "IEBS", "AOBS", "ARBS"}) {
            auto it = params.find(code);
            if (it == params.end()) {
                continue;
            }
            SCOPED_TRACE(code);
            const std::string row = article + "//h:tr[h:th = '" + code + "']";
            EXPECT_EQ(report.number("count(" + row + "/h:td[@class='plotted'])"), 1);
            std::string where = article;
            const std::vector<std::string> links = report.strings(row + "//h:a/@href");
            if (!links.empty()) {
                where = "//h:article[@id='" + links[0].substr(1) + "']";
            }
            const std::string curves =
                    where + "/s:svg[@data-plot='bands']/s:polyline[@data-code='" + code + "']";
            ASSERT_GE(report.number("count(" + curves + ")"), 1);
            const std::string bands = std::to_string(it->second.at(0));
            EXPECT_EQ(report.number("count(" + curves + "[count(following-sibling::s:g[1]" +
                                    "/s:circle) != " + bands + "])"),
                      0);
            // The first curve shows the first series after the count (and for AOBS the
            // channel count) and the frequencies, band by band, in dB.
            const std::vector<long>& v = it->second;
            const size_t n = static_cast<size_t>(v.at(0));
            const size_t first = std::string(code) == "AOBS" ? 2 : 1;
            ASSERT_GE(v.size(), first + 2 * n);
            const std::string name = report.strings("(" + curves + ")[1]/@data-name").at(0);
            std::vector<std::string> expected;
            for (size_t b = 0; b < n; ++b) {
                char text[96];
                std::snprintf(text, sizeof(text), "%s: %.1f Hz, %.1f dB", name.c_str(),
                              static_cast<double>(v[first + b]), v[first + n + b] / 16.0);
                expected.push_back(text);
            }
            EXPECT_EQ(report.strings("(" + curves +
                                     ")[1]/following-sibling::s:g[1]/s:circle/s:title"),
                      expected);
        }
    }

    // The findings of check, one item each, or that there are none.
    const ToolRun check = nmstune({"check", GetParam().tuningFile});
    const long findings = static_cast<long>(std::count(check.out.begin(), check.out.end(), '\n'));
    if (check.status == 0) {
        EXPECT_THAT(html, HasSubstr("no problems found"));
        EXPECT_EQ(report.number("count(//h:ul[@class='findings']/h:li)"), 0);
    } else {
        EXPECT_EQ(report.number("count(//h:ul[@class='findings']/h:li)"), findings - 1);
    }
    EXPECT_THAT(html, HasSubstr("units of 1/16 dB"));
}

TEST_P(NmstuneReportTest, Page_RendersInABrowserWithEveryPlotVisibleAndNoConsoleMessage) {
    ASSERT_NE(findChromium(), "") << "chromium is not on PATH (scripts/setup installs it)";

    // A control page shows that console messages are seen at all.
    const std::string control = base + "-console-control.html";
    writeFile(control,
              "<!DOCTYPE html><html><body><script>console.error('control');</script>"
              "</body></html>");
    const ToolRun controlRun = chromium(control, {"--dump-dom"});
    ASSERT_EQ(controlRun.status, 0) << controlRun.err;
    ASSERT_EQ(consoleLines(controlRun.err).size(), 1u) << controlRun.err;

    const std::string shot = base + ".png";
    std::filesystem::remove(shot);
    const ToolRun browser = chromium(
            page, {"--window-size=1280,2000", "--hide-scrollbars", "--screenshot=" + shot});
    ASSERT_EQ(browser.status, 0) << browser.err;
    EXPECT_THAT(consoleLines(browser.err), ::testing::IsEmpty());

    nmstune_test::PngImage image;
    std::string error;
    ASSERT_TRUE(image.decode(readFile(shot), error)) << error;
    EXPECT_EQ(image.width, 1280u);
    // Not blank: text, tables and plots cover a fair share of the first screen.
    EXPECT_GT(image.nonBackgroundShare(), 0.03);

    const std::string probed = base + "-probe.html";
    std::string copy = html;
    copy.insert(copy.rfind("</body>"), kLayoutProbe);
    writeFile(probed, copy);
    const ToolRun dom = chromium(probed, {"--window-size=1280,2000", "--dump-dom"});
    ASSERT_EQ(dom.status, 0) << dom.err;
    std::smatch m;
    const std::regex probe(
            "plots=(\\d+) visible=(\\d+) curves=(\\d+) drawn=(\\d+) legend=(\\d+) "
            "overlaps=(\\d+) outside=(\\d+) \\[([^\\]]*)\\]");
    ASSERT_TRUE(std::regex_search(dom.out, m, probe)) << dom.out.substr(0, 2000);
    const XmlDocument report(html);
    EXPECT_EQ(std::stol(m[1]), report.number("count(//s:svg[@class='plot'])"));
    EXPECT_EQ(m[2], m[1]) << "every plot has a visible size";
    EXPECT_EQ(std::stol(m[3]), report.number("count(//s:polyline[@class='curve'][@points!=''])"));
    EXPECT_EQ(m[4], m[3]) << "every curve with points is drawn";
    EXPECT_EQ(std::stol(m[5]), report.number("count(//s:g[@class='legend-entry'])"));
    EXPECT_EQ(m[6], "0") << "legend entries that overlap: " << m[8];
    EXPECT_EQ(m[7], "0") << "legend entries beyond their plot: " << m[8];
}

INSTANTIATE_TEST_SUITE_P(Files, NmstuneReportTest,
                         ::testing::Values(ReportCase{"sample", kSample},
                                           ReportCase{"small", kDataDir + "/report_small.xml"},
                                           ReportCase{"channels",
                                                      kDataDir + "/report_channels.xml"}),
                         [](const auto& info) { return info.param.name; });

// The (x, y) points of a polyline's points attribute.
std::vector<std::pair<double, double>> pointsOf(const std::string& attribute) {
    std::vector<std::pair<double, double>> points;
    std::istringstream in(attribute);
    for (std::string pair; in >> pair;) {
        const size_t comma = pair.find(',');
        points.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
    }
    return points;
}

TEST(NmstuneReportPageTest, EffectPlots_MeasuredCurveLiesOnTheIntendedOne) {
    const ToolRun run = nmstune({"report", kSample});
    ASSERT_EQ(run.status, 0) << run.err;
    const XmlDocument report(run.out);
    const long plots =
            report.number("count(//h:article[@class='device']/s:svg[@data-plot='effect'])");
    ASSERT_GT(plots, 0);
    for (long p = 1; p <= plots; ++p) {
        SCOPED_TRACE("plot " + std::to_string(p));
        const std::string svg = "(//h:article[@class='device']/s:svg[@data-plot='effect'])[" +
                                std::to_string(p) + "]";
        // The gain axis: its tick labels and where they sit.
        const std::vector<std::string> ticks =
                report.strings(svg + "/s:g[@class='axes']/s:text[@text-anchor='end']");
        const std::vector<std::string> tickY =
                report.strings(svg + "/s:g[@class='axes']/s:text[@text-anchor='end']/@y");
        ASSERT_GE(ticks.size(), 2u);
        const double pxPerDb = (std::stod(tickY.front()) - std::stod(tickY.back())) /
                               (std::stod(ticks.back()) - std::stod(ticks.front()));
        const std::vector<std::string> intended =
                report.strings(svg + "/s:polyline[starts-with(@data-name, 'intended')]/@points");
        const std::vector<std::string> measured =
                report.strings(svg + "/s:polyline[starts-with(@data-name, 'measured')]/@points");
        ASSERT_EQ(intended.size(), measured.size());
        for (size_t c = 0; c < intended.size(); ++c) {
            const auto line = pointsOf(intended[c]);
            ASSERT_GE(line.size(), 2u);
            size_t compared = 0;
            for (const auto& [x, y] : pointsOf(measured[c])) {
                if (x < line.front().first || x > line.back().first) {
                    continue;
                }
                size_t k = 1;
                while (line[k].first < x) {
                    ++k;
                }
                const auto& a = line[k - 1];
                const auto& b = line[k];
                const double t = b.first > a.first ? (x - a.first) / (b.first - a.first) : 0;
                const double lineY = a.second + t * (b.second - a.second);
                EXPECT_LE(std::abs(y - lineY) / pxPerDb, 1.0) << "at x " << x;
                ++compared;
            }
            EXPECT_GT(compared, 100u);
        }
    }
}

TEST(NmstuneReportPageTest, ExtremeGain_KeepsAFewTicksAndAPageOfUsualSize) {
    // A gain of 2^31 - 1 units spans more than 10^8 dB.
    std::string text = readFile(kSample);
    const std::string band = "<band_ieq frequency=\"22\" target=\"48\"/>";
    ASSERT_NE(text.find(band), std::string::npos);
    text.replace(text.find(band), band.size(),
                 "<band_ieq frequency=\"22\" target=\"2147483647\"/>");
    nuvora::testing_support::TempDir dir;
    writeFile(dir.file("extreme.xml"), text);
    const ToolRun extreme = nmstune({"report", dir.file("extreme.xml")});
    ASSERT_EQ(extreme.status, 0) << extreme.err;
    const XmlDocument report(extreme.out);
    ASSERT_TRUE(report.wellFormed());
    EXPECT_LE(report.number("count(//h:h2[@id='ieq-presets']/following-sibling::s:svg[1]"
                            "/s:g[@class='axes']/s:text)"),
              10 + 12 + 2);
    EXPECT_LT(extreme.out.size(), 2 * nmstune({"report", kSample}).out.size());
}

TEST(NmstuneReportArgumentsTest, Report_WritesStandardOutputOrFailsWithTwo) {
    const ToolRun toStdout = nmstune({"report", kSample});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_THAT(toStdout.out, ::testing::StartsWith("<!DOCTYPE html>"));
    EXPECT_EQ(toStdout.err, "");
    // "-o -" is standard output too, not a file named "-".
    nuvora::testing_support::TempDir dir;
    const ToolRun dash = nmstune_test::run(
            "sh",
            {"-c", "cd '" + dir.root() + "' && '" NMSTUNE_PATH "' report '" + kSample + "' -o -"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, toStdout.out);
    EXPECT_FALSE(std::filesystem::exists(dir.file("-")));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case kCases[] = {
            {{"report", dir.file("missing.xml")}, "missing.xml: not a readable file"},
            {{"report", kSample, "-o", dir.file("no/such/dir/out.html")}, "cannot write it"},
            {{"report", kSample, "-o"}, "report: -o expects a file name"},
            {{"report"}, "report expects exactly one FILE"},
            {{"report", kSample, "--pdf"}, "report: unknown option '--pdf'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = nmstune(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

}  // namespace
