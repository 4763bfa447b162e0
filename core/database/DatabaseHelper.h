#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/database/RowIndex.h"
#include "core/database/StatementCache.h"
#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "platform/BuildConfig.h"

namespace nuvora {

// Owns the SQLite file of the settings: the schema, every statement, and the conversion of
// entities to rows and back. It has no policy of its own; the caller names the rows ("default"
// or "custom") it reads and writes. Holds no lock: the connection is opened in serialized
// mode and callers wrap related statements in transactions.
//
// Every value reaches SQLite as a bound parameter; only the fixed table and column names are
// part of the statement text, and every statement names the columns it writes, so a table whose
// columns were added by an upgrade (at its end) reads and writes like a new one. Failures are
// logged and swallowed: readers leave their target unchanged or return empty results, writers
// write nothing.
class DatabaseHelper {
  public:
    // Numbering fixed; init creates the tables in this order.
    enum TableType {
        CONFIGURATION = 0,
        IEQ_PRESETS = 1,
        GEQ_PRESETS = 2,
        PROFILES = 3,
        PROFILE_ENDPOINTS = 4,
        TUNINGS = 5,
        DEVICE_TUNINGS = 6,
    };
    static constexpr int kTableCount = 7;

    // Opens (creating if needed) dbDir/dbName; a damaged file is first moved aside and an empty
    // database takes its place (DatabaseRecovery). When opening fails the object still exists
    // and every operation reports the missing connection. An existing table that lacks columns
    // of this build gets them (upgradeSchema).
    explicit DatabaseHelper(const std::string& dbName,
                            const std::string& dbDir = nms::config::kDatabaseDir);
    virtual ~DatabaseHelper();

    DatabaseHelper(const DatabaseHelper&) = delete;
    DatabaseHelper& operator=(const DatabaseHelper&) = delete;

    // Whether the connection is open.
    bool isOpen() const { return db != nullptr; }
    // Full path of the database file.
    std::string getPath() const { return dbDir + dbName; }
    // Name of a table.
    const std::string& getTableName(TableType t) const { return tableNames[t]; }

    // Creates the seven tables. On an existing database each CREATE fails quietly and the
    // existing tables and rows stay as they are.
    void init();
    // Adds to every existing table the columns of this build that it lacks (a database written
    // by a build that did not know a parameter yet), in one transaction; their cells are NULL
    // until fillMissingValues gives them values. Columns this build does not know stay as they
    // are. Returns the number of columns added (0 when nothing was needed or the change failed
    // and was rolled back).
    int upgradeSchema();
    // Names of the columns of table t as the database has them, in order; empty when the table
    // does not exist.
    std::vector<std::string> storedColumns(TableType t);
    // Names of the columns of table t as this build creates them, in order.
    std::vector<std::string> columnNames(TableType t) const;
    void createTable(TableType t);
    // " (" + "<column> <TYPE>" joined by ", " + ")".
    std::string buildColumnString(TableType t) const;
    // Drops all seven tables.
    void clear();
    void beginTransaction();
    // A deferred transaction around a series of reads, so that they share one lock of the file
    // instead of taking it once each. Silent: when it cannot begin (for example inside another
    // transaction) the reads simply run on their own, and it returns false; end it only when it
    // began.
    bool beginReadTransaction();
    void endReadTransaction();
    // Commits; if the commit fails, rolls the transaction back so that a repopulation is either
    // complete or absent.
    void commitTransaction();

    // 0 when the statement prepared and stepped to completion, 1 otherwise.
    int execSQL(const std::string& sql);
    // Number of rows of a table; -1 on any failure.
    int getRowCount(const std::string& table);

    // Writers. A new row takes the table's row count plus one as its _id; GEQ preset, profile
    // and profile endpoint rows take a caller-supplied id of 1 or more instead, and when they
    // are numbered by count the entity's id is set to the number.
    void insertValue(IeqPreset* p, const std::string& customName);
    void insertValue(GeqPreset* p, const std::string& customName, int64_t id);
    void insertValue(Profile* p, const std::string& customName, int64_t id);
    void insertValue(ProfileEndpoint* p, const std::string& customName, int64_t id);
    void insertValue(Tuning* t, const std::string& customName);
    void insertValue(DeviceTuning* d, const std::string& customName);
    // Adds a row; an existing row with the same key is not replaced.
    void insertConfigurationValue(const std::string& key, const std::string& value);

    // Delete-then-insert of the rows of the entity named customName, keeping the entity's id.
    // Rows named "default" are never rewritten.
    void updateGeqValue(GeqPreset* p, const std::string& customName);
    void updateProfileValue(Profile* p, const std::string& customName);
    void updateProfileEndpointValue(ProfileEndpoint* p, const std::string& customName);
    // Fill the parameter cells that are NULL (columns added by upgradeSchema) in every row of
    // the entity's identity, whatever its name ("default" and "custom" alike), with the
    // entity's values; cells that hold a value are not touched. Return the number of cells
    // written.
    int fillMissingValues(const IeqPreset& p);
    int fillMissingValues(const GeqPreset& p);
    int fillMissingValues(const Profile& p);
    int fillMissingValues(const ProfileEndpoint& p);
    int fillMissingValues(const Tuning& t);
    // Whether a row of a parameter table has a NULL parameter cell, which fillMissingValues is
    // for. False when it cannot tell (no connection, no tables).
    bool hasMissingValues();

    // Configuration updates change existing rows only.
    void updateNpeStatus(const std::string& key, bool on);
    void updateTuningDevice(const std::string& key, const std::string& value);
    void updateSelectedProfile(const std::string& key, const std::string& value);

    // Readers. Matching rows are visited in insertion order; later rows overwrite what earlier
    // rows set.
    void queryIeqValue(const std::string& presetTypeName, const std::string& customName,
                       IeqPreset* out);
    void queryGeqValue(const std::string& profileId, const std::string& customName, GeqPreset* out);
    void queryProfileNames(std::vector<std::string>& out, const std::string& customName);
    void queryProfileValue(const std::string& profileId, const std::string& customName,
                           Profile* out);
    void queryEndpointValue(const std::string& profileId, const std::string& endpointName,
                            const std::string& customName, ProfileEndpoint* out);
    void queryTuning(const std::string& name, const std::string& customName, Tuning* out);
    // New device tunings for every row of the port, whatever its name, in EntityOrder (by
    // device, then tuning name).
    std::vector<std::unique_ptr<DeviceTuning>> queryDeviceTunings(const std::string& portName);
    // True unless the last matching row says "false" (a missing row reads as true).
    bool queryNpeStatus(const std::string& key);
    // The value of the last matching configuration row; empty when there is none.
    std::string querySelectedProfile(const std::string& key);
    std::string queryConfigurationValue(const std::string& key);
    // Whether the database holds any table; false for a new, empty database and when it is not
    // connected.
    bool hasTables();

  private:
    // One bound statement value: _id columns are integers, everything else text.
    struct SqlValue {
        bool isInteger;
        int64_t integer;
        std::string text;
        static SqlValue of(int64_t v) { return SqlValue{true, v, std::string()}; }
        static SqlValue of(std::string v) { return SqlValue{false, 0, std::move(v)}; }
    };
    using Row = std::vector<SqlValue>;

    enum class QueryResult { NO_CONNECTION, PREPARE_FAILED, STEP_FAILED, DONE };

    // What SQLite said about the last statement that failed.
    struct Failure {
        int code = SQLITE_OK;
        std::string message;
        // errno of the system call that failed under it; 0 when none did.
        int systemErrno = 0;
    };

    void initParameterNameMap();
    // Keeps SQLite's account of a failure with result code rc; taken before the statement is
    // reset, which may replace the connection's message.
    void noteFailure(int rc);
    // The line that follows a failure's own log line, at the same priority: SQLite's message,
    // its result code and the system's errno.
    void logFailure(int priority) const;
    // Prepares sql (from the statement cache when cached is true) and binds values; null on
    // failure with the result code in *rc.
    sqlite3_stmt* prepareBound(const std::string& sql, const std::vector<SqlValue>& values,
                               bool cached, int* rc);
    void finish(const std::string& sql, sqlite3_stmt* stmt, bool cached);
    // execSQL with bound values, same result and messages; the statement is kept for reuse
    // when cached is true. A failure drops the row index: it may have undone changes.
    int execBound(const std::string& sql, const std::vector<SqlValue>& values, bool cached = true);
    // A statement that changes no rows (transaction control), so the row index stays.
    int execControl(const std::string& sql) { return execBound(sql, {}, false); }
    // Runs a statement (a SELECT when onRow is given) without logging anything: the row index's
    // own statements, whose failure sends the caller to the scanning statement that reports as
    // it always did.
    QueryResult runQuiet(const std::string& sql, const std::vector<SqlValue>& args,
                         const std::function<void(sqlite3_stmt*)>& onRow);
    // Runs a SELECT and hands every result row to onRow. Logs the missing connection, a prepare
    // failure (with the site number, and the result code when logResultCode) and unfinished
    // stepping.
    QueryResult runQuery(const std::string& sql, const std::vector<SqlValue>& args, int prepareSite,
                         int stepSite, bool logResultCode,
                         const std::function<void(sqlite3_stmt*)>& onRow);
    // INSERT of a whole row into the columns of t in this build's order, one placeholder per
    // value; values, when given, are the entity's parameters, which must be exactly the table's
    // parameter columns. Returns whether the row was written.
    bool insertRow(TableType t, const Row& row, const ParameterValues* values);
    // Delete-then-insert of one entity's row, undone as a whole when the insert fails. The rows
    // of key in t are found through the row index; deleteSql is the scanning statement, used
    // when the index is unavailable.
    void replaceRow(TableType t, const RowIndex::Key& key, const std::string& deleteSql,
                    const std::vector<SqlValue>& deleteArgs, const std::function<bool()>& insert);
    bool deleteRows(TableType t, const RowIndex::Key& key, const std::string& deleteSql,
                    const std::vector<SqlValue>& deleteArgs);
    // The tables whose rows are one per profile (and endpoint): GEQ presets, profiles, profile
    // endpoints.
    static bool isIndexed(TableType t);
    // The row index key of a row about to be written to an indexed table.
    static RowIndex::Key keyOfRow(TableType t, const Row& row);
    // The rows of key in t, building the table's index in one pass when needed; false when the
    // index cannot be built.
    bool indexedRows(TableType t, const RowIndex::Key& key, RowIndex::RowIds* rows);
    bool buildIndex(TableType t);
    // " WHERE rowid = ?" and the key's columns, with its arguments: one row, checked against
    // the key so that an out-of-date index can never select another entity's row.
    std::string rowCondition(TableType t) const;
    static std::vector<SqlValue> rowArgs(TableType t, int64_t rowId, const RowIndex::Key& key);
    // Row writers of the editable entities: the caller's id when it is 1 or more, else the
    // table's row count + 1, which also becomes the entity's id.
    bool writeRow(GeqPreset& p, const std::string& customName, int64_t id);
    bool writeRow(Profile& p, const std::string& customName, int64_t id);
    bool writeRow(ProfileEndpoint& p, const std::string& customName, int64_t id);
    int64_t takeRowId(ParameterValues& p, TableType t, int64_t id);
    // Row number for a new row of t: row count + 1 (0 when the count fails).
    int64_t nextRowId(TableType t);
    void forgetRowCounts() { rowCounts.fill(-1); }
    // Appends one text cell per stored parameter list (IEQ_ID left out), in column order.
    static void appendParameterCells(const ParameterValues& values, Row& row);
    // Whether the stored parameters (IEQ_ID aside) are exactly the parameter columns of t.
    bool matchesColumns(const ParameterValues& values, TableType t) const;
    // Stores a parameter column's cell into target; unknown columns are ignored.
    void readParameterCell(sqlite3_stmt* stmt, int column, const char* name,
                           ParameterValues& target) const;
    // Takes one column of a result row that is not a parameter; true when it did.
    using ColumnReader = std::function<bool(sqlite3_stmt* stmt, int column, const char* name)>;
    // runQuery into one entity; a missing entity is logged as a missing connection. In every
    // row a column named in skipped is passed over, "_id" sets out->id, special may take a
    // column, and every other column is read as a parameter cell.
    // With an indexed table t, the rows of key are read one by one through the row index
    // instead; sql is the scanning statement, used when the index is unavailable.
    void queryEntity(const std::string& sql, const std::vector<SqlValue>& args, int prepareSite,
                     int stepSite, bool logResultCode, ParameterValues* out,
                     std::initializer_list<const char*> skipped,
                     const ColumnReader& special = nullptr, int t = -1,
                     const RowIndex::Key& key = RowIndex::Key());
    // The value of the last configuration row of key; empty when there is none. The site
    // numbers are runQuery's.
    std::string lastConfigurationValue(const std::string& key, int prepareSite, int stepSite);
    bool isTableName(const std::string& table) const;
    // fillMissingValues for the rows of t matching the key conditions (" AND column = ?" each)
    // and their arguments.
    int fillCells(TableType t, const ParameterValues& values, const std::string& keyConditions,
                  const std::vector<SqlValue>& keyArgs);

    std::string dbName;
    std::string dbDir;
    std::array<std::string, kTableCount> tableNames;
    // Parameter columns of each table, in column order (IEQ_ID has none).
    std::array<std::vector<Parameter>, kTableCount> parameterColumns;
    // Column name -> parameter; looked up by the column names SQLite hands out, without copying
    // them.
    std::map<std::string, Parameter, std::less<>> parameterNameMap;
    sqlite3* db = nullptr;
    Failure lastFailure;
    StatementCache statements;
    RowIndex rowIndex;
    // PRAGMA data_version when the row index was last checked against it.
    int64_t dataVersion = -1;
    // Row counts of the tables, -1 when not known: kept only inside a transaction and only
    // while nothing but the helper's own inserts ran since the count, so that a repopulation
    // does not count the table again for every row it numbers.
    std::array<int64_t, kTableCount> rowCounts{-1, -1, -1, -1, -1, -1, -1};
};

}  // namespace nuvora
