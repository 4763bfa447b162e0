// Cost of the two start-up steps that run when the tuning file changed, each against a plain
// baseline measured in the same run:
// - repopulating the settings database from the parsed sample file through the Provider (one
//   transaction: clear, create the tables, every entity, the configuration rows) against the
//   same rows and cells written with one reused prepared statement per table; target at most
//   3 times the baseline;
// - parsing the sample file with TuningFileParser against xmlReadFile plus a walk over every
//   node and attribute; target at most 1.5 times the baseline.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/database/DatabaseHelper.h"
#include "core/database/Provider.h"
#include "core/model/DeviceData.h"
#include "core/parser/TuningFileParser.h"

namespace nuvora {
namespace {

using bench_support::kSampleTuningFile;
using bench_support::TempDir;

// Each start-up step is timed by a pair of benchmarks, the real code and a baseline, and main
// divides the two times. Both repopulation benchmarks parse their own copy of the sample outside
// the timed loop. Rows flattens the parsed data into text cells: the baseline builds its INSERT
// statements from them and writes them, while the Provider benchmark uses them only for its
// counters. The parsing pair needs no database and repeats the whole parse in each iteration.
constexpr Port kSupportedPorts[] = {Port::INTERNAL_SPEAKER, Port::HDMI,      Port::MIRACAST,
                                    Port::HEADPHONE_PORT,   Port::BLUETOOTH, Port::USB};

// An empty list gives an empty text; {10, -5, 0} gives "10,-5,0".
std::string join(const ParameterValues::ValueList& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(list[i]);
    }
    return text;
}

// A parameter with several values becomes one joined cell, so the cell count depends on the number
// of parameters, not of values. Cells follow the iteration order of the container, and IEQ_ID gets
// none.
void appendParameters(const ParameterValues& values, std::vector<std::string>& cells) {
    for (const auto& entry : values.values) {
        if (entry.first != IEQ_ID) {
            cells.push_back(join(entry.second));
        }
    }
}

// The rows the repopulation writes, per table, as the cells after _id.
struct Rows {
    // A table gets its entry together with its first row, so no list in here is empty. The
    // baseline relies on this when it calls front().
    std::map<DatabaseHelper::TableType, std::vector<std::vector<std::string>>> tables;
    size_t rowCount = 0;
    size_t cellCount = 0;

    void add(DatabaseHelper::TableType t, std::vector<std::string> cells) {
        ++rowCount;
        // The extra one is the _id, which is not among the cells: a device tuning with 4 cells
        // counts as 5.
        cellCount += cells.size() + 1;
        tables[t].push_back(std::move(cells));
    }

    // This has to mirror what the Provider writes, or the two benchmarks no longer do the same
    // work. Within a table, the cells of each row must stand in column order.
    explicit Rows(DeviceData& data) {
        for (IeqPreset* p : data.getIeqPresets()) {
            std::vector<std::string> cells{"default", kPresetTypeNames[p->getType()]};
            appendParameters(*p, cells);
            add(DatabaseHelper::IEQ_PRESETS, cells);
        }
        // GEQ presets, profiles and endpoints get a row under both names, so 3 profiles make 6
        // rows. The other entities have a "default" row only.
        for (const char* name : {"default", "custom"}) {
            for (GeqPreset* p : data.getGeqPresets()) {
                std::vector<std::string> cells{name, std::to_string(p->getProfileId())};
                appendParameters(*p, cells);
                add(DatabaseHelper::GEQ_PRESETS, cells);
            }
            for (Profile* p : data.getProfiles()) {
                std::vector<std::string> cells{name, std::to_string(p->getProfileId()),
                                               p->getName(),
                                               kPresetTypeNames[p->getSelectedIeqPreset()],
                                               std::to_string(p->getSelectedGeqPreset())};
                appendParameters(*p, cells);
                add(DatabaseHelper::PROFILES, cells);
            }
            for (ProfileEndpoint* p : data.getProfileEndpoints()) {
                std::vector<std::string> cells{name, std::to_string(p->getProfileId()),
                                               kEndpointNames[p->getEndpoint()]};
                appendParameters(*p, cells);
                add(DatabaseHelper::PROFILE_ENDPOINTS, cells);
            }
        }
        for (Tuning* t : data.getTunings()) {
            std::vector<std::string> cells{"default", t->getName(),
                                           kEndpointNames[t->getEndpoint()],
                                           t->isMono() ? "1" : "0", t->isReadonly() ? "1" : "0"};
            appendParameters(*t, cells);
            add(DatabaseHelper::TUNINGS, cells);
        }
        for (DeviceTuning* d : data.getDeviceTunings()) {
            add(DatabaseHelper::DEVICE_TUNINGS,
                {"default", d->getDevice(), d->getPort(), d->getTuning()});
        }
        // With the 6 ports and the 4 rows below, the configuration table gets 10 rows, counted as
        // 30 cells with their _id.
        for (Port port : kSupportedPorts) {
            add(DatabaseHelper::CONFIGURATION, {kPortNames[port], kPortNames[port]});
        }
        add(DatabaseHelper::CONFIGURATION, {"signature", "0123456789abcdef0123456789abcdef"});
        add(DatabaseHelper::CONFIGURATION, {"Profile", "0"});
        add(DatabaseHelper::CONFIGURATION, {"State", "true"});
        add(DatabaseHelper::CONFIGURATION, {"version", data.getFormatVersion()});
    }
};

// The sample file parsed, and a database directory.
struct ParsedSample {
    TuningFileParser parser{kSampleTuningFile};
    // Initialised from parser, so parser has to stay declared above it. It may be null, which is
    // why ready() comes before any use.
    DeviceData* data = parser.getDeviceData();
    TempDir dir;

    // False, with the benchmark skipped, when either is missing.
    bool ready(benchmark::State& state) const {
        if (data == nullptr || dir.path().empty()) {
            state.SkipWithError("no data set or no directory");
            return false;
        }
        return true;
    }
};

void BM_RepopulateThroughProvider(benchmark::State& state) {
    ParsedSample sample;
    if (!sample.ready(state)) {
        return;
    }
    DeviceData* data = sample.data;
    const TempDir& dir = sample.dir;
    for (auto _ : state) {
        // Constructed inside the loop, so its set-up and tear-down are timed, as the baseline
        // times its open and close. The directory is shared by all iterations, so later ones meet
        // the tables of the one before.
        Provider provider(dir.path());
        provider.beginTransaction();
        provider.clear();
        provider.initDatabase();
        for (IeqPreset* p : data->getIeqPresets())
            provider.create(p);
        for (GeqPreset* p : data->getGeqPresets())
            provider.create(p);
        for (Profile* p : data->getProfiles())
            provider.create(p);
        for (ProfileEndpoint* p : data->getProfileEndpoints())
            provider.create(p);
        for (Tuning* t : data->getTunings())
            provider.create(t);
        for (DeviceTuning* d : data->getDeviceTunings())
            provider.create(d);
        for (Port port : kSupportedPorts) {
            provider.setDeviceTuning(kPortNames[port], kPortNames[port]);
        }
        provider.setDefaultXmlSignature("0123456789abcdef0123456789abcdef");
        provider.setDefaultXmlFormatVersion(data->getFormatVersion());
        provider.commitTransaction();
    }
    // Built after the loop to stay out of the measured time. The counters therefore come from the
    // parsed data and are not read back from the database.
    Rows rows(*data);
    state.counters["rows"] = static_cast<double>(rows.rowCount);
    state.counters["cells"] = static_cast<double>(rows.cellCount);
}
BENCHMARK(BM_RepopulateThroughProvider)->Unit(benchmark::kMicrosecond);

// The same rows and cells, prepared once per table, in one transaction on a fresh schema.
void BM_RepopulateBaseline(benchmark::State& state) {
    ParsedSample sample;
    if (!sample.ready(state)) {
        return;
    }
    DeviceData* data = sample.data;
    const TempDir& dir = sample.dir;
    // Must outlive the loop, since the statements bind pointers into these strings.
    const Rows rows(*data);
    std::vector<std::string> schema;
    std::map<DatabaseHelper::TableType, std::string> inserts;
    {
        // Supplies only table names and column texts. The block ends its life before the timing
        // starts, and its file is not the one measured.
        DatabaseHelper names("schema.db", dir.path());
        // All drops come before the first create. Tables without rows are dropped and created too,
        // but get no INSERT.
        for (int t = 0; t < DatabaseHelper::kTableCount; ++t) {
            const auto type = static_cast<DatabaseHelper::TableType>(t);
            schema.push_back("DROP TABLE IF EXISTS " + names.getTableName(type));
        }
        for (int t = 0; t < DatabaseHelper::kTableCount; ++t) {
            const auto type = static_cast<DatabaseHelper::TableType>(t);
            schema.push_back("CREATE TABLE " + names.getTableName(type) +
                             names.buildColumnString(type));
            auto it = rows.tables.find(type);
            if (it != rows.tables.end()) {
                // The first placeholder is the _id, so 4 cells give "VALUES (?, ?, ?, ?, ?)". No
                // columns are named, so the count must equal that of the table, and every row must
                // have as many cells as the first.
                std::string sql = "INSERT INTO " + names.getTableName(type) + " VALUES (?";
                for (size_t i = 0; i < it->second.front().size(); ++i) {
                    sql += ", ?";
                }
                inserts[type] = sql + ")";
            }
        }
    }
    // The name is appended without a separator, so path() has to end with one.
    const std::string path = dir.path() + "baseline.db";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr);
        // Without an enclosing transaction SQLite would commit each statement on its own, and
        // those commits would dominate the time.
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        // The file survives from one iteration to the next: the first finds no tables, which IF
        // EXISTS tolerates, and later ones drop full tables.
        for (const std::string& sql : schema) {
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        for (const auto& [type, tableRows] : rows.tables) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, inserts[type].c_str(), -1, &stmt, nullptr);
            // Numbering starts again at 1 for each table.
            int64_t id = 0;
            for (const std::vector<std::string>& cells : tableRows) {
                sqlite3_bind_int64(stmt, 1, ++id);
                for (size_t i = 0; i < cells.size(); ++i) {
                    // SQLite numbers parameters from 1 and the _id holds the first, so cell 0 goes
                    // to parameter 2. SQLITE_STATIC makes SQLite use the text in place without
                    // copying it.
                    sqlite3_bind_text(stmt, static_cast<int>(i) + 2, cells[i].data(),
                                      static_cast<int>(cells[i].size()), SQLITE_STATIC);
                }
                // An INSERT returns no rows, so SQLITE_DONE is its result on success.
                if (sqlite3_step(stmt) != SQLITE_DONE) {
                    state.SkipWithError(sqlite3_errmsg(db));
                }
                // A statement must be reset before it can be bound again. Reset keeps the old
                // bindings, and the next row overwrites them all because the cell counts match.
                sqlite3_reset(stmt);
            }
            // Has to precede sqlite3_close, which refuses to close a connection that still has
            // open statements.
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["rows"] = static_cast<double>(rows.rowCount);
    state.counters["cells"] = static_cast<double>(rows.cellCount);
}
// Keep the unit equal to that of the Provider benchmark, because printRatio divides the times
// without converting.
BENCHMARK(BM_RepopulateBaseline)->Unit(benchmark::kMicrosecond);

void BM_ParseThroughParser(benchmark::State& state) {
    for (auto _ : state) {
        // A new parser each time, so nothing is carried over from the previous parse and its
        // destruction is timed too, like xmlFreeDoc in the baseline.
        TuningFileParser parser;
        if (parser.setTuningFile(kSampleTuningFile) != 0) {
            state.SkipWithError("cannot parse the sample file");
            break;
        }
        benchmark::DoNotOptimize(parser.getDeviceData());
    }
}
BENCHMARK(BM_ParseThroughParser)->Unit(benchmark::kMicrosecond);

// Loops over siblings and recurses into children, so the stack depth follows the nesting of the
// document. An element with one attribute and one empty child counts 3; a null node counts 0.
size_t walk(xmlNodePtr node) {
    size_t visited = 0;
    for (; node != nullptr; node = node->next) {
        ++visited;
        // Only element nodes have an attribute list; libxml2 uses other structures for some node
        // types, where this field must not be read.
        for (xmlAttrPtr attr = node->type == XML_ELEMENT_NODE ? node->properties : nullptr;
             attr != nullptr; attr = attr->next) {
            ++visited;
            benchmark::DoNotOptimize(attr->name);
        }
        visited += walk(node->children);
    }
    return visited;
}

void BM_ParseBaseline(benchmark::State& state) {
    size_t nodes = 0;
    for (auto _ : state) {
        // No options are set, so whitespace between elements stays in the tree as text nodes and
        // is counted by walk.
        xmlDocPtr doc = xmlReadFile(kSampleTuningFile, nullptr, 0);
        if (doc == nullptr) {
            state.SkipWithError("cannot read the sample file");
            break;
        }
        // Assigned, not added up, so the counter shows the nodes and attributes of a single
        // document whatever the number of iterations.
        nodes = walk(xmlDocGetRootElement(doc));
        xmlFreeDoc(doc);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ParseBaseline)->Unit(benchmark::kMicrosecond);

// Times of 600 and 240 print as 2.50. Nothing is printed when either benchmark has no recorded
// time, for example when a filter left it out, or when the baseline time is zero.
void printRatio(const std::map<std::string, double>& times, const char* what, const char* subject,
                const char* baseline, double target) {
    const auto s = times.find(subject);
    const auto b = times.find(baseline);
    if (s != times.end() && b != times.end() && b->second > 0) {
        std::printf("%s: %.2f times the baseline (target at most %.1f)\n", what,
                    s->second / b->second, target);
    }
}

}  // namespace
}  // namespace nuvora

// The exit code tells only whether the benchmarks ran; a ratio above its target is printed but
// does not fail the program.
int main(int argc, char** argv) {
    nuvora::bench_support::RatioReporter reporter;
    if (!nuvora::bench_support::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    // The names must match the registered functions exactly, otherwise the lookup finds nothing
    // and the line is silently missing.
    nuvora::printRatio(reporter.times(), "repopulation", "BM_RepopulateThroughProvider",
                       "BM_RepopulateBaseline", 3.0);
    nuvora::printRatio(reporter.times(), "parsing", "BM_ParseThroughParser", "BM_ParseBaseline",
                       1.5);
    return 0;
}
