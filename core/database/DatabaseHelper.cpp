// Stores the tuning entities (presets, profiles, endpoints, tunings, device tunings) and the
// configuration values as rows of seven SQLite tables and reads them back into the entities. The
// constructor opens the file and adds columns that older files lack; init creates the tables and
// clear drops them. Writes go through execBound, reads through the logging runQuery or the silent
// runQuiet, and these take a statement from prepareBound and give it back through finish. GEQ
// presets, profiles and endpoints are found by rowid through a row index, with a scanning
// statement as fallback. The index and the row counts mirror the file, so code that changes rows
// must update or drop them.
#define LOG_TAG "DatabaseHelper"

#include "core/database/DatabaseHelper.h"

#include <log/log.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

#include "core/database/DatabaseFiles.h"
#include "core/database/DatabaseRecovery.h"
#include "core/database/StringUtils.h"
#include "core/model/EntityOrder.h"

namespace nuvora {

namespace {

// FULLMUTEX makes SQLite serialise the single calls on the connection. It does not make a sequence
// of bind, step and column reads one unit, nor does it cover the row index, the row counts and the
// last failure kept beside the connection.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

// Rows of the tuning file; the update path never rewrites them.
constexpr char kDefaultRowName[] = "default";

// Fixed columns of each table after _id, in column order; the parameter columns follow.
const std::vector<const char*>& fixedColumns(DatabaseHelper::TableType t) {
    // Indexed by TableType, so the entries must stand in the enum's order, as those of tableNames
    // must. Within an entry the order is that of the cells which insertValue, writeRow and
    // insertConfigurationValue put after the id; a column added here needs its cell at the same
    // place there.
    static const std::vector<const char*> kColumns[DatabaseHelper::kTableCount] = {
            {"key", "value"},
            {"custom_name", "preset_type"},
            {"custom_name", "profile_id"},
            {"custom_name", "profile_id", "name", "selected_ieq_preset_type",
             "selected_geq_preset_id"},
            {"custom_name", "profile_id", "endpoint"},
            {"custom_name", "name", "endpoint", "is_mono", "is_readonly"},
            {"custom_name", "device", "port", "tuning_id"},
    };
    return kColumns[t];
}

// Parameters of the entity stored in each table (IEQ_ID is removed where the columns are built).
ParameterSet tableParameters(DatabaseHelper::TableType t) {
    switch (t) {
        case DatabaseHelper::IEQ_PRESETS:
            return IeqPreset::kValidParams;
        case DatabaseHelper::GEQ_PRESETS:
            return GeqPreset::kValidParams;
        case DatabaseHelper::PROFILES:
            return Profile::kValidParams;
        case DatabaseHelper::PROFILE_ENDPOINTS:
            return ProfileEndpoint::kValidParams;
        case DatabaseHelper::TUNINGS:
            return Tuning::kValidParams;
        // These two tables hold no parameters. The empty set leaves their parameterColumns empty,
        // so their rows end with the fixed columns and hasMissingValues passes over them.
        case DatabaseHelper::CONFIGURATION:
        case DatabaseHelper::DEVICE_TUNINGS:
            break;
    }
    return ParameterSet();
}

// Gives the comma separated decimal text that a parameter cell holds. The list {-3, 0, 12} gets a
// buffer of 36 characters, fills 7 of them with "-3,0,12" and is cut to that length. An empty list
// gives the empty text, which differs from NULL: readParameterCell turns it back into an empty
// list, while NULL marks a value the database lacks.
std::string joinValues(const ParameterValues::ValueList& list) {
    // At most 11 characters per value and a comma.
    std::string text(list.size() * 12, '\0');
    char* out = text.data();
    char* const end = out + text.size();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            *out++ = ',';
        }
        out = std::to_chars(out, end, list[i]).ptr;
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
}

// Text of a cell; NULL reads as the empty text. The length comes from SQLite, so cells with
// embedded NUL bytes are read within their size.
std::string columnText(sqlite3_stmt* stmt, int column) {
    // The text must be asked for before the size: SQLite may convert the cell to UTF-8 text in the
    // first call, and the second then gives the length of the converted form. The result is a copy
    // because SQLite's pointer ends with the next step or reset.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    if (text == nullptr || size <= 0) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

bool columnIs(const char* name, const char* expected) {
    return std::strcmp(name, expected) == 0;
}

// Preset type of a stored name; false for a text that names none.
bool presetTypeByName(const std::string& name, PresetType* type) {
    for (int32_t i = 0; i < kPresetTypeCount; ++i) {
        if (name == kPresetTypeNames[i]) {
            *type = static_cast<PresetType>(i);
            return true;
        }
    }
    // The output is left unwritten here. queryProfileValue passes an uninitialised variable, so it
    // may use it only after a true result.
    return false;
}

// An empty text stays empty, because adding a slash would turn it into the root directory. "/a/b"
// becomes "/a/b/", and "/a/b/" comes back as it is.
std::string withTrailingSlash(const std::string& dir) {
    if (dir.empty() || dir.back() == '/') {
        return dir;
    }
    return dir + "/";
}

// The site numbers that the database's error logs carry to tell the failing statement apart
// ("failed to prepare sql: ..., line N", "Unknow error... N", "the default value can't be
// updated, N"). They are part of the log texts: never renumber them.
struct QuerySite {
    // Logged by runQuery when the statement cannot be prepared or its arguments cannot be bound.
    int prepare;
    // Logged when reading the rows breaks off, by runQuery and by the indexed path of queryEntity,
    // so both paths report a failure under the same number.
    int step;
};
namespace sites {
constexpr QuerySite kIeqPreset{361, 399};
constexpr QuerySite kGeqPreset{424, 464};
constexpr QuerySite kProfileNames{487, 512};
constexpr QuerySite kProfile{535, 595};
constexpr QuerySite kEndpoint{621, 662};
constexpr QuerySite kNpeStatus{685, 708};
constexpr QuerySite kSelectedProfile{733, 751};
constexpr QuerySite kDeviceTunings{775, 814};
constexpr QuerySite kTuning{836, 883};
constexpr QuerySite kConfigurationValue{906, 924};
constexpr int kUpdateGeqPreset = 941;
constexpr int kUpdateProfile = 961;
constexpr int kUpdateEndpoint = 981;
}  // namespace sites

// Whether an entity's row may be rewritten: the entity must be given, and the tuning file's own
// rows are never rewritten. The site number tells the refusals apart in the log.
bool isUpdatable(const void* entity, const std::string& customName, int site) {
    // The update methods call this before they build the row key, since the key is made from the
    // entity and a null pointer would be dereferenced there.
    if (entity == nullptr) {
        ALOGE("invalid value");
        return false;
    }
    if (customName == kDefaultRowName) {
        ALOGE("the default value can't be updated, %d", site);
        return false;
    }
    return true;
}

// The columns named, so that the statement writes the same cells whatever order the table's
// columns have in the file.
std::string insertSql(const std::string& table, const std::vector<std::string>& columns,
                      size_t values) {
    // For the configuration table and three values the result is "INSERT INTO configuration (_id,
    // key, value) VALUES (?, ?, ?)". Table and column names go in as plain text, so they must come
    // from the fixed name tables; the cell values are bound later.
    std::string sql = "INSERT INTO " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + columns[i];
    }
    sql += ") VALUES (";
    // The placeholders follow the number of cells, not of columns. A row with too few or too many
    // cells thus gives a statement that SQLite refuses to prepare, instead of one that leaves a
    // column empty.
    for (size_t i = 0; i < values; ++i) {
        sql += i == 0 ? "?" : ", ?";
    }
    sql += ")";
    return sql;
}

}  // namespace

// The table names and parameter columns are filled before the file is touched, because
// upgradeSchema compares the stored columns with them. Tables are not created here; that is left
// to init. When the open fails, db stays null and the object still exists: the statement runners
// test for that and return their failure value.
DatabaseHelper::DatabaseHelper(const std::string& dbName, const std::string& dbDir)
    : dbName(dbName), dbDir(withTrailingSlash(dbDir)) {
    tableNames = {"configuration",     "ieq_presets", "geq_presets",   "profiles",
                  "profile_endpoints", "tunings",     "device_tunings"};
    for (int t = 0; t < kTableCount; ++t) {
        ParameterSet params = tableParameters(static_cast<TableType>(t));
        for (Parameter p : params) {
            // IEQ_ID has no column of its own. appendParameterCells and matchesColumns leave it
            // out in the same way; if one of the three kept it, the cells would shift against the
            // columns and matchesColumns would refuse the rows of an entity that has it.
            if (p != IEQ_ID) {
                parameterColumns[t].push_back(p);
            }
        }
    }

    // A damaged file is moved aside and replaced by an empty one, which start-up then fills from
    // the tuning file; null when the file cannot be opened at all.
    DatabaseFiles::prepareDirectory(this->dbDir);
    db = DatabaseRecovery::open(getPath(), kOpenFlags);
    initParameterNameMap();
    upgradeSchema();
}

DatabaseHelper::~DatabaseHelper() {
    // The cached statements must be gone before the close: sqlite3_close answers SQLITE_BUSY and
    // leaves the connection open while one of its prepared statements is not finalised.
    statements.clear();
    if (db != nullptr) {
        sqlite3_close(db);
        db = nullptr;
    }
}

void DatabaseHelper::initParameterNameMap() {
    // The position in kParameterNames is the Parameter's value, so both must keep the same order.
    // readParameterCell uses the map to tell from a column's name which parameter its cell holds.
    for (int32_t i = 0; i < kParameterCount; ++i) {
        parameterNameMap.emplace(kParameterNames[i], static_cast<Parameter>(i));
    }
}

bool DatabaseHelper::isTableName(const std::string& table) const {
    for (const std::string& name : tableNames) {
        if (name == table) {
            return true;
        }
    }
    return false;
}

void DatabaseHelper::init() {
    for (int t = 0; t < kTableCount; ++t) {
        createTable(static_cast<TableType>(t));
    }
}

void DatabaseHelper::createTable(TableType t) {
    // There is no IF NOT EXISTS, so for a table that is already there the statement fails to
    // prepare. execBound logs that at debug level, the table keeps its rows, and init goes on with
    // the next one.
    execSQL("CREATE TABLE " + tableNames[t] + buildColumnString(t));
}

// Gives _id, then the fixed columns, then the parameter columns. Creating a table, looking for
// missing columns and inserting a row all use this one list, which keeps the cells of a row in
// step with the names in its INSERT.
std::vector<std::string> DatabaseHelper::columnNames(TableType t) const {
    std::vector<std::string> names{"_id"};
    for (const char* name : fixedColumns(t)) {
        names.emplace_back(name);
    }
    for (Parameter p : parameterColumns[t]) {
        names.emplace_back(kParameterNames[p]);
    }
    return names;
}

// For device_tunings the text is " (_id INTEGER, custom_name TEXT, device TEXT, port TEXT,
// tuning_id TEXT)". _id is a plain column and no primary key, so it is not SQLite's rowid and two
// rows may share a value; the row index therefore works with rowid.
std::string DatabaseHelper::buildColumnString(TableType t) const {
    std::string columns = " (";
    for (const std::string& name : columnNames(t)) {
        // The opening " (" is 2 characters long, so a greater length means that a column has been
        // written and a comma is due.
        columns += columns.size() > 2 ? ", " : "";
        columns += name + (name == "_id" ? " INTEGER" : " TEXT");
    }
    columns += ")";
    return columns;
}

std::vector<std::string> DatabaseHelper::storedColumns(TableType t) {
    std::vector<std::string> names;
    runQuiet("SELECT name FROM pragma_table_info(?) ORDER BY cid", {SqlValue::of(tableNames[t])},
             [&](sqlite3_stmt* stmt) { names.push_back(columnText(stmt, 0)); });
    return names;
}

// Returns how many columns were added, and 0 when nothing was missing or the upgrade failed.
// Columns of the file that this build does not know stay where they are. Added columns land at the
// end of the table whatever their place in columnNames, which is why the inserts name their
// columns.
int DatabaseHelper::upgradeSchema() {
    if (db == nullptr || !hasTables()) {
        return 0;
    }
    // What each table lacks, gathered before anything changes.
    std::vector<std::pair<TableType, std::string>> missing;
    for (int i = 0; i < kTableCount; ++i) {
        const TableType t = static_cast<TableType>(i);
        const std::vector<std::string> stored = storedColumns(t);
        if (stored.empty()) {
            // A missing table is created by init, with every column.
            continue;
        }
        for (const std::string& name : columnNames(t)) {
            if (std::find(stored.begin(), stored.end(), name) == stored.end()) {
                missing.emplace_back(t, name);
            }
        }
    }
    if (missing.empty()) {
        return 0;
    }
    // All columns or none: a table half upgraded would be upgraded again at the next open
    // anyway, but one transaction also keeps a failed upgrade from leaving the file changed.
    if (execControl("BEGIN IMMEDIATE") != 0) {
        // IMMEDIATE asks for the write lock at once, so a database that another connection is
        // writing is noticed here, before the first ALTER. The file is unchanged, and the next
        // open looks for the missing columns again.
        return 0;
    }
    bool ok = true;
    for (const auto& [t, name] : missing) {
        ALOGI("table %s lacks column %s: adding it", tableNames[t].c_str(), name.c_str());
        // The new column has no default, so existing rows read NULL in it. That NULL is what
        // hasMissingValues looks for and what fillCells replaces; a default value would hide the
        // gap.
        ok = execSQL("ALTER TABLE " + tableNames[t] + " ADD COLUMN " + name +
                     (name == "_id" ? " INTEGER" : " TEXT")) == 0;
        if (!ok) {
            break;
        }
    }
    if (!ok) {
        ALOGE("cannot add the missing columns; the database stays as it was");
        execSQL("ROLLBACK");
        return 0;
    }
    if (execControl("COMMIT") != 0) {
        ALOGE("cannot add the missing columns; the database stays as it was");
        // A failed COMMIT may leave the transaction open, as when the database is busy, or SQLite
        // may have rolled it back already. Autocommit is 0 only in the first case; in the second a
        // ROLLBACK would itself fail and add a misleading log.
        if (sqlite3_get_autocommit(db) == 0) {
            execSQL("ROLLBACK");
        }
        return 0;
    }
    // Statements prepared against the old columns are prepared again on their next use.
    statements.clear();
    return static_cast<int>(missing.size());
}

// After this the tables are gone, and init must run before rows can be written again. Each drop is
// a statement of its own whose failure does not stop the others, so a caller that wants all or
// nothing has to wrap clear and the refill in one transaction. execSQL also empties the row index
// on the way.
void DatabaseHelper::clear() {
    static constexpr TableType kDropOrder[] = {IEQ_PRESETS,       GEQ_PRESETS, PROFILES,
                                               PROFILE_ENDPOINTS, TUNINGS,     DEVICE_TUNINGS,
                                               CONFIGURATION};
    for (TableType t : kDropOrder) {
        execSQL("DROP TABLE IF EXISTS " + tableNames[t]);
    }
}

void DatabaseHelper::beginTransaction() {
    execControl("BEGIN EXCLUSIVE");
}

// False when there is no connection or a transaction is already open, since SQLite does not nest
// BEGIN. Call endReadTransaction only after true: its COMMIT would otherwise end the transaction
// of an outer caller. A plain BEGIN is deferred, so the consistent view of the data starts with
// the first read and not here.
bool DatabaseHelper::beginReadTransaction() {
    return db != nullptr && sqlite3_get_autocommit(db) != 0 &&
           runQuiet("BEGIN", {}, nullptr) == QueryResult::DONE;
}

void DatabaseHelper::endReadTransaction() {
    runQuiet("COMMIT", {}, nullptr);
}

void DatabaseHelper::commitTransaction() {
    // A COMMIT that fails as busy keeps the transaction and its lock. Rolling back frees the
    // connection for the next transaction, at the cost of the changes made in this one.
    if (execControl("COMMIT") != 0 && db != nullptr && sqlite3_get_autocommit(db) == 0) {
        ALOGE("commit failed, rolling the transaction back");
        execSQL("ROLLBACK");
    }
}

// Returns a statement with its values bound and ready to step, or null with a failure code in rc.
// After null there is nothing to clean up. A statement that was returned must go to finish with
// the same sql and the same cached flag, after the last column has been read.
sqlite3_stmt* DatabaseHelper::prepareBound(const std::string& sql,
                                           const std::vector<SqlValue>& values, bool cached,
                                           int* rc) {
    sqlite3_stmt* stmt = nullptr;
    if (cached) {
        stmt = statements.acquire(db, sql, rc);
    } else {
        *rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
        if (*rc != SQLITE_OK || stmt == nullptr) {
            sqlite3_finalize(stmt);
            // SQLite reports success without a statement for text that holds no SQL, such as an
            // empty string or a comment. The code is changed so that null always comes with a
            // failure code.
            if (*rc == SQLITE_OK) {
                *rc = SQLITE_MISUSE;
            }
            stmt = nullptr;
        }
    }
    if (stmt == nullptr) {
        return nullptr;
    }
    // SQLite itself would run a statement with unbound parameters and treat them as NULL: a
    // condition "key = ?" would then match no row, and an INSERT would write NULL. Two
    // placeholders with one value therefore end here with SQLITE_RANGE.
    if (static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) != values.size()) {
        *rc = SQLITE_RANGE;
        finish(sql, stmt, cached);
        return nullptr;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SqlValue& v = values[i];
        // The values outlive the statement's use: finish() resets it before the caller's
        // values go, so SQLite reads the text where it is instead of copying it.
        *rc = v.isInteger ? sqlite3_bind_int64(stmt, index, v.integer)
                          : sqlite3_bind_text64(stmt, index, v.text.data(), v.text.size(),
                                                SQLITE_STATIC, SQLITE_UTF8);
        if (*rc != SQLITE_OK) {
            finish(sql, stmt, cached);
            return nullptr;
        }
    }
    return stmt;
}

// Hand each statement back once. One that is left without a reset can keep its read lock on the
// database, and its bindings would point to texts the caller has already freed.
void DatabaseHelper::finish(const std::string& sql, sqlite3_stmt* stmt, bool cached) {
    if (cached) {
        statements.release(sql, stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

// Copies the failure while the connection still describes it. Call it right after the failing step
// and before finish or a ROLLBACK, because later calls on the connection replace its error code
// and message.
void DatabaseHelper::noteFailure(int rc) {
    if (rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
    }
    // The connection's message belongs to this failure only when its code is this one: a
    // failure found before SQLite ran anything (a bind count) has just the code's text.
    const bool connectionFailed = db != nullptr && sqlite3_errcode(db) == (rc & 0xff);
    // The low byte of an extended result code is the primary code: 266 (SQLITE_IOERR_READ) & 0xff
    // is 10 (SQLITE_IOERR). The more exact extended code is stored when the connection has it, so
    // the switch below masks it again.
    lastFailure.code = connectionFailed ? sqlite3_extended_errcode(db) : rc;
    lastFailure.message = connectionFailed ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The system's errno is kept from the last failed system call, however old: it belongs to
    // the failures that system calls cause.
    switch (lastFailure.code & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_FULL:
        case SQLITE_NOLFS:
        case SQLITE_PERM:
            lastFailure.systemErrno = connectionFailed ? sqlite3_system_errno(db) : 0;
            break;
        default:
            lastFailure.systemErrno = 0;
            break;
    }
}

// Works from the stored failure and not from the connection, so it can run after finish. With an
// errno the line ends like "errno 28 (No space left on device)"; with 0 the three last texts are
// empty and it ends with "errno 0".
void DatabaseHelper::logFailure(int priority) const {
    const int error = lastFailure.systemErrno;
    LOG_PRI(priority, LOG_TAG, "SQLite says: %s (code %d); errno %d%s%s%s",
            lastFailure.message.c_str(), lastFailure.code, error, error != 0 ? " (" : "",
            error != 0 ? strerror(error) : "", error != 0 ? ")" : "");
}

int DatabaseHelper::execSQL(const std::string& sql) {
    // Any statement may change rows behind the row index.
    rowIndex.dropAll();
    // Prepared afresh each time (schema and transaction control), not kept for reuse.
    return execBound(sql, {}, false);
}

// For statements that return no rows: even SQLITE_ROW counts as a failure. Returns 0 on success
// and 1 otherwise. On success the row index is left alone, so a caller that adds or removes rows
// of an indexed table must correct it, as insertRow and deleteRows do. Updates of parameter cells
// need no correction, since the key columns stay the same.
int DatabaseHelper::execBound(const std::string& sql, const std::vector<SqlValue>& values,
                              bool cached) {
    forgetRowCounts();
    if (db == nullptr) {
        ALOGE("the db is not open...");
        return 1;
    }
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = prepareBound(sql, values, cached, &rc);
    if (stmt == nullptr) {
        noteFailure(rc);
        ALOGD("failed to prepare SQL : %s", sql.c_str());
        logFailure(ANDROID_LOG_DEBUG);
        rowIndex.dropAll();
        return 1;
    }
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        ALOGE("failed to exec SQL: %s", sql.c_str());
        logFailure(ANDROID_LOG_ERROR);
        // A failed statement may have rolled the transaction back.
        rowIndex.dropAll();
    }
    finish(sql, stmt, cached);
    return rc == SQLITE_DONE ? 0 : 1;
}

// Logs nothing; the cause of a failure stays in lastFailure for a caller that wants to report it
// or has another way to go. Rows read before a failing step have already been handed to onRow, so
// what was collected is complete only with DONE. onRow may be empty for statements without rows.
DatabaseHelper::QueryResult DatabaseHelper::runQuiet(
        const std::string& sql, const std::vector<SqlValue>& args,
        const std::function<void(sqlite3_stmt*)>& onRow) {
    forgetRowCounts();
    if (db == nullptr) {
        return QueryResult::NO_CONNECTION;
    }
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = prepareBound(sql, args, true, &rc);
    if (stmt == nullptr) {
        noteFailure(rc);
        return QueryResult::PREPARE_FAILED;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (onRow) {
            onRow(stmt);
        }
    }
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
    }
    finish(sql, stmt, true);
    if (rc != SQLITE_DONE) {
        rowIndex.dropAll();
        return QueryResult::STEP_FAILED;
    }
    return QueryResult::DONE;
}

// The tables whose rows are looked up and rewritten by custom name and profile id, for endpoints
// also by endpoint name. A table added here also needs its key handled in keyOfRow, buildIndex,
// rowCondition and rowArgs.
bool DatabaseHelper::isIndexed(TableType t) {
    return t == GEQ_PRESETS || t == PROFILES || t == PROFILE_ENDPOINTS;
}

RowIndex::Key DatabaseHelper::keyOfRow(TableType t, const Row& row) {
    // Row cells: _id, custom_name, profile_id, then (endpoints) the endpoint name.
    RowIndex::Key key;
    if (row.size() > 2) {
        key[0] = row[1].text;
        key[1] = row[2].text;
    }
    // For the two tables without an endpoint the third part stays empty, which matches the "" that
    // their query and update methods put into the key.
    if (t == PROFILE_ENDPOINTS && row.size() > 3) {
        key[2] = row[3].text;
    }
    return key;
}

bool DatabaseHelper::buildIndex(TableType t) {
    const bool endpoints = t == PROFILE_ENDPOINTS;
    // The rowid comes first, so key part c is read from column c + 1. One pass over the table
    // enters all its rows, and later lookups of other keys need no further scan.
    const std::string sql = std::string("SELECT rowid, custom_name, profile_id") +
                            (endpoints ? ", endpoint" : "") + " FROM " + tableNames[t];
    rowIndex.startBuild(t);
    const QueryResult r = runQuiet(sql, {}, [&](sqlite3_stmt* stmt) {
        const int columns = endpoints ? 3 : 2;
        RowIndex::Key key;
        for (int c = 0; c < columns; ++c) {
            // Only a TEXT cell can equal the text values the helper binds.
            if (sqlite3_column_type(stmt, c + 1) != SQLITE_TEXT) {
                return;
            }
            key[static_cast<size_t>(c)] = columnText(stmt, c + 1);
        }
        rowIndex.add(t, key, sqlite3_column_int64(stmt, 0));
    });
    // An index from a scan that broke off would lack rows, and an update relying on it would leave
    // old versions of a row behind. It is dropped, and the caller falls back to its scanning
    // statement.
    if (r != QueryResult::DONE) {
        rowIndex.drop(t);
        return false;
    }
    return true;
}

// Fills rows with the rowids under the key, building the table's index first when needed. False
// means that the index cannot answer and the caller must run its scanning statement.
bool DatabaseHelper::indexedRows(TableType t, const RowIndex::Key& key, RowIndex::RowIds* rows) {
    if (db == nullptr || !isIndexed(t)) {
        return false;
    }
    // Another connection's commit changes the data version; its rows are not in the index.
    int64_t version = -1;
    if (runQuiet("PRAGMA data_version", {}, [&](sqlite3_stmt* stmt) {
            version = sqlite3_column_int64(stmt, 0);
        }) != QueryResult::DONE) {
        return false;
    }
    // SQLite changes this number when another connection commits, not for this connection's own
    // writes. Own inserts and deletes must therefore be entered in the index where they happen,
    // while a foreign commit discards the whole index.
    if (version != dataVersion) {
        rowIndex.dropAll();
        dataVersion = version;
    }
    if (rowIndex.find(t, key, rows)) {
        return true;
    }
    return buildIndex(t) && rowIndex.find(t, key, rows);
}

// The key columns are tested again beside the rowid. If the index were out of date and the rowid
// belonged to another row by now, the statement would match nothing instead of reading or deleting
// that row.
std::string DatabaseHelper::rowCondition(TableType t) const {
    return t == PROFILE_ENDPOINTS
                   ? " WHERE rowid = ? AND custom_name = ? AND profile_id = ? AND endpoint = ?"
                   : " WHERE rowid = ? AND custom_name = ? AND profile_id = ?";
}

std::vector<DatabaseHelper::SqlValue> DatabaseHelper::rowArgs(TableType t, int64_t rowId,
                                                              const RowIndex::Key& key) {
    // The order is that of the placeholders in rowCondition: rowid, custom name, profile id and,
    // for endpoints, the endpoint. The two must change together, because prepareBound checks the
    // number of values but not which is which.
    std::vector<SqlValue> args{SqlValue::of(rowId), SqlValue::of(key[0]), SqlValue::of(key[1])};
    if (t == PROFILE_ENDPOINTS) {
        args.push_back(SqlValue::of(key[2]));
    }
    return args;
}

// Returns -1 when the count cannot be had. It does not forget the known row counts as the other
// runners do, so counting one table for nextRowId keeps what is known about the others.
int DatabaseHelper::getRowCount(const std::string& table) {
    if (db == nullptr) {
        ALOGE("the db is not open...");
        return -1;
    }
    // Only the fixed table names may become statement text.
    if (!isTableName(table)) {
        ALOGE("unknown table %s", table.c_str());
        return -1;
    }
    const std::string sql = "SELECT COUNT(*) FROM " + table;
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = prepareBound(sql, {}, true, &rc);
    if (stmt == nullptr) {
        noteFailure(rc);
        ALOGE("failed to prepare SQL: %s", sql.c_str());
        logFailure(ANDROID_LOG_ERROR);
        return -1;
    }
    // Stays -1 when the step fails before giving a row, so a failed read is not taken for an empty
    // table.
    int64_t count = -1;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        count = sqlite3_column_int64(stmt, 0);
    }
    finish(sql, stmt, true);
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// The logging counterpart of runQuiet, for queries whose failure nobody else reports. onRow is
// called untested and must be given. logResultCode only adds the "ret = " part to the prepare
// message. As there, rows seen before a failure have already reached onRow.
DatabaseHelper::QueryResult DatabaseHelper::runQuery(
        const std::string& sql, const std::vector<SqlValue>& args, int prepareSite, int stepSite,
        bool logResultCode, const std::function<void(sqlite3_stmt*)>& onRow) {
    forgetRowCounts();
    if (db == nullptr) {
        ALOGE("the database is not connected");
        return QueryResult::NO_CONNECTION;
    }
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = prepareBound(sql, args, true, &rc);
    if (stmt == nullptr) {
        noteFailure(rc);
        if (logResultCode) {
            ALOGE("failed to prepare sql: %s, ret = %d, line %d", sql.c_str(), rc, prepareSite);
        } else {
            ALOGE("failed to prepare sql: %s, line %d", sql.c_str(), prepareSite);
        }
        logFailure(ANDROID_LOG_ERROR);
        return QueryResult::PREPARE_FAILED;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        onRow(stmt);
    }
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
    }
    finish(sql, stmt, true);
    if (rc != SQLITE_DONE) {
        ALOGE("Unknow error... %d", stepSite);
        logFailure(ANDROID_LOG_ERROR);
        rowIndex.dropAll();
        return QueryResult::STEP_FAILED;
    }
    return QueryResult::DONE;
}

// The id is the row count plus one: a table with 4 rows gives 5. It is a value for the _id column,
// and nothing checks that no other row has it. A count that failed (-1) gives 0, which lies below
// the ids that takeRowId accepts as given.
int64_t DatabaseHelper::nextRowId(TableType t) {
    // Inside a transaction no other connection adds rows between the count and the insert.
    const bool inTransaction = db != nullptr && sqlite3_get_autocommit(db) == 0;
    if (inTransaction && rowCounts[t] >= 0) {
        return rowCounts[t] + 1;
    }
    const int count = getRowCount(tableNames[t]);
    // A count of INT_MAX may have been cut down by getRowCount, so it is not kept as exact.
    if (inTransaction && count >= 0 && count < INT_MAX) {
        rowCounts[t] = count;
    }
    return static_cast<int64_t>(count) + 1;
}

void DatabaseHelper::appendParameterCells(const ParameterValues& values, Row& row) {
    for (const auto& entry : values.values) {
        if (entry.first != IEQ_ID) {
            row.push_back(SqlValue::of(joinValues(entry.second)));
        }
    }
}

// Walks the values and the table's columns side by side, which works because both come in
// Parameter order. With columns A, B, C the values A, C fail at the second place, and the values
// A, B pass the loop but fail the final test, since 2 is not 3.
bool DatabaseHelper::matchesColumns(const ParameterValues& values, TableType t) const {
    const std::vector<Parameter>& columns = parameterColumns[t];
    size_t i = 0;
    for (const auto& entry : values.values) {
        if (entry.first == IEQ_ID) {
            continue;
        }
        if (i >= columns.size() || columns[i] != entry.first) {
            return false;
        }
        ++i;
    }
    return i == columns.size();
}

bool DatabaseHelper::insertRow(TableType t, const Row& row, const ParameterValues* values) {
    // One for _id, then the fixed and the parameter columns: device_tunings has 1 + 4 + 0 = 5.
    const size_t columnCount = 1 + fixedColumns(t).size() + parameterColumns[t].size();
    // A row with the right number of cells but other parameters would put values under the
    // wrong columns. (A wrong number of cells is refused by SQLite when preparing.)
    if (values != nullptr && row.size() == columnCount && !matchesColumns(*values, t)) {
        ALOGE("the values do not match the columns of %s, row not written", tableNames[t].c_str());
        return false;
    }
    // The insert forgets every row count; the count of t stays known when the insert added
    // exactly its one row (and nothing else, such as a trigger, changed any table).
    const int64_t knownRows = rowCounts[t];
    const int changesBefore = db != nullptr ? sqlite3_total_changes(db) : 0;
    if (execBound(insertSql(tableNames[t], columnNames(t), row.size()), row) != 0) {
        return false;
    }
    // The saved count goes back, raised by one, only while a transaction is open; outside one
    // another connection may add rows at any time. Thus a rebuild inside a transaction counts each
    // table once and not before each insert.
    if (knownRows >= 0 && sqlite3_get_autocommit(db) == 0 &&
        sqlite3_total_changes(db) - changesBefore == 1) {
        rowCounts[t] = knownRows + 1;
    }
    // Entered only after the insert succeeded, and under SQLite's rowid instead of the _id cell,
    // because the indexed SELECT and DELETE search by rowid.
    if (isIndexed(t)) {
        rowIndex.add(t, keyOfRow(t, row), sqlite3_last_insert_rowid(db));
    }
    return true;
}

void DatabaseHelper::insertValue(IeqPreset* p, const std::string& customName) {
    if (p == nullptr) {
        ALOGE("invalide value");
        return;
    }
    // The id is taken from the row count and not stored in the preset, unlike the ids that
    // takeRowId gives out.
    Row row{SqlValue::of(nextRowId(IEQ_PRESETS)), SqlValue::of(customName),
            SqlValue::of(std::string(kPresetTypeNames[p->getType()]))};
    appendParameterCells(*p, row);
    insertRow(IEQ_PRESETS, row, p);
}

void DatabaseHelper::insertValue(GeqPreset* p, const std::string& customName, int64_t id) {
    if (p == nullptr) {
        ALOGE("invalid value");
        return;
    }
    // The result is dropped here, so a failed insert shows only in the log. The update methods
    // call writeRow directly because replaceRow needs the result to decide whether to undo the
    // delete.
    writeRow(*p, customName, id);
}

void DatabaseHelper::insertValue(Profile* p, const std::string& customName, int64_t id) {
    if (p == nullptr) {
        ALOGE("invalid value");
        return;
    }
    writeRow(*p, customName, id);
}

void DatabaseHelper::insertValue(ProfileEndpoint* p, const std::string& customName, int64_t id) {
    if (p == nullptr) {
        ALOGE("invalid value");
        return;
    }
    writeRow(*p, customName, id);
}

// An id from 1 up is used as it is, so a row rewritten by an update keeps its _id. Any other id is
// replaced by the next one, which is also stored in the entity: with 3 rows in the table, id 0
// becomes 4 and the entity carries 4 afterwards.
int64_t DatabaseHelper::takeRowId(ParameterValues& p, TableType t, int64_t id) {
    if (id >= 1) {
        return id;
    }
    p.id = nextRowId(t);
    return p.id;
}

bool DatabaseHelper::writeRow(GeqPreset& p, const std::string& customName, int64_t id) {
    // The profile id is written as text, because the columns are TEXT and the conditions bind
    // text. buildIndex also takes only TEXT cells into the index.
    Row row{SqlValue::of(takeRowId(p, GEQ_PRESETS, id)), SqlValue::of(customName),
            SqlValue::of(std::to_string(p.getProfileId()))};
    appendParameterCells(p, row);
    return insertRow(GEQ_PRESETS, row, &p);
}

bool DatabaseHelper::writeRow(Profile& p, const std::string& customName, int64_t id) {
    // The selected IEQ preset is stored by its name and the GEQ preset by its number.
    // queryProfileValue finds the type again through that name, so renaming an entry of
    // kPresetTypeNames would lose the selection in existing databases.
    Row row{SqlValue::of(takeRowId(p, PROFILES, id)),
            SqlValue::of(customName),
            SqlValue::of(std::to_string(p.getProfileId())),
            SqlValue::of(p.getName()),
            SqlValue::of(std::string(kPresetTypeNames[p.getSelectedIeqPreset()])),
            SqlValue::of(std::to_string(p.getSelectedGeqPreset()))};
    appendParameterCells(p, row);
    return insertRow(PROFILES, row, &p);
}

bool DatabaseHelper::writeRow(ProfileEndpoint& p, const std::string& customName, int64_t id) {
    Row row{SqlValue::of(takeRowId(p, PROFILE_ENDPOINTS, id)), SqlValue::of(customName),
            SqlValue::of(std::to_string(p.getProfileId())),
            SqlValue::of(std::string(kEndpointNames[p.getEndpoint()]))};
    appendParameterCells(p, row);
    return insertRow(PROFILE_ENDPOINTS, row, &p);
}

void DatabaseHelper::insertValue(Tuning* t, const std::string& customName) {
    if (t == nullptr) {
        ALOGE("invalid value");
        return;
    }
    // Flags are stored as the texts "1" and "0". queryTuning reads is_mono back but skips
    // is_readonly.
    Row row{SqlValue::of(nextRowId(TUNINGS)),
            SqlValue::of(customName),
            SqlValue::of(t->getName()),
            SqlValue::of(std::string(kEndpointNames[t->getEndpoint()])),
            SqlValue::of(std::string(t->isMono() ? "1" : "0")),
            SqlValue::of(std::string(t->isReadonly() ? "1" : "0"))};
    appendParameterCells(*t, row);
    insertRow(TUNINGS, row, t);
}

void DatabaseHelper::insertValue(DeviceTuning* d, const std::string& customName) {
    if (d == nullptr) {
        ALOGE("invalid value");
        return;
    }
    Row row{SqlValue::of(nextRowId(DEVICE_TUNINGS)), SqlValue::of(customName),
            SqlValue::of(d->getDevice()), SqlValue::of(d->getPort()), SqlValue::of(d->getTuning())};
    insertRow(DEVICE_TUNINGS, row, nullptr);
}

void DatabaseHelper::insertConfigurationValue(const std::string& key, const std::string& value) {
    if (db == nullptr) {
        ALOGE("db is not connected");
        return;
    }
    // No check is made for a row with the same key. A second insert adds a second row, and
    // lastConfigurationValue then returns the one read last; to change an existing value, use
    // updateTuningDevice.
    Row row{SqlValue::of(nextRowId(CONFIGURATION)), SqlValue::of(key), SqlValue::of(value)};
    insertRow(CONFIGURATION, row, nullptr);
}

void DatabaseHelper::replaceRow(TableType t, const RowIndex::Key& key, const std::string& deleteSql,
                                const std::vector<SqlValue>& deleteArgs,
                                const std::function<bool()>& insert) {
    // The user's row must not be lost when its new version cannot be written: the delete is
    // undone unless the insert succeeds. A savepoint nests inside the caller's transaction.
    const bool guarded = execControl("SAVEPOINT replace_row") == 0;
    // Cleared so that a cause found below belongs to this rewrite and not to an earlier statement.
    lastFailure = Failure();
    const bool written = deleteRows(t, key, deleteSql, deleteArgs) && insert();
    if (!guarded) {
        return;
    }
    if (!written) {
        ALOGE("failed to rewrite the row, keeping the previous one");
        // The cause, when SQLite refused a statement (a row whose values do not fit the
        // columns has been logged as such).
        if (lastFailure.code != SQLITE_OK) {
            logFailure(ANDROID_LOG_ERROR);
        }
        // ROLLBACK TO brings the old row back but leaves the savepoint in place, so the RELEASE
        // below is needed on both paths. Going through execSQL matters too: it drops the row
        // index, from which deleteRows has already removed the row that is now restored.
        execSQL("ROLLBACK TO replace_row");
    }
    // Inside a caller's transaction this merely merges the rewrite into it; without one, the
    // savepoint was the transaction and this commits it.
    execControl("RELEASE replace_row");
}

// Removes all rows with the key, duplicates included. key and deleteSql must describe the same
// rows, as either may be used. Finding no row counts as success, so updating an entity that has no
// row yet inserts it.
bool DatabaseHelper::deleteRows(TableType t, const RowIndex::Key& key, const std::string& deleteSql,
                                const std::vector<SqlValue>& deleteArgs) {
    RowIndex::RowIds rows;
    if (indexedRows(t, key, &rows)) {
        const std::string sql = "DELETE FROM " + tableNames[t] + rowCondition(t);
        bool deleted = true;
        for (int64_t rowId : rows) {
            // After the first failure the && skips the remaining rowids, and the scanning
            // statement below takes over.
            deleted =
                    deleted && runQuiet(sql, rowArgs(t, rowId, key), nullptr) == QueryResult::DONE;
        }
        if (deleted) {
            rowIndex.erase(t, key);
            return true;
        }
        // The scanning statement deletes what is left and reports a failure as it always did.
        rowIndex.drop(t);
    }
    return execBound(deleteSql, deleteArgs) == 0;
}

void DatabaseHelper::updateGeqValue(GeqPreset* p, const std::string& customName) {
    if (!isUpdatable(p, customName, sites::kUpdateGeqPreset)) {
        return;
    }
    // The key and the conditions of the DELETE hold the same custom name and profile id. Passing
    // the entity's own id lets the new row keep the _id of the old one.
    replaceRow(
            GEQ_PRESETS, {customName, std::to_string(p->getProfileId()), ""},
            "DELETE FROM " + tableNames[GEQ_PRESETS] + " WHERE custom_name = ? AND profile_id = ?",
            {SqlValue::of(customName), SqlValue::of(std::to_string(p->getProfileId()))},
            [&]() { return writeRow(*p, customName, p->getId()); });
}

void DatabaseHelper::updateProfileValue(Profile* p, const std::string& customName) {
    if (!isUpdatable(p, customName, sites::kUpdateProfile)) {
        return;
    }
    replaceRow(PROFILES, {customName, std::to_string(p->getProfileId()), ""},
               "DELETE FROM " + tableNames[PROFILES] + " WHERE custom_name = ? AND profile_id = ?",
               {SqlValue::of(customName), SqlValue::of(std::to_string(p->getProfileId()))},
               [&]() { return writeRow(*p, customName, p->getId()); });
}

void DatabaseHelper::updateProfileEndpointValue(ProfileEndpoint* p, const std::string& customName) {
    if (!isUpdatable(p, customName, sites::kUpdateEndpoint)) {
        return;
    }
    // The endpoint is part of the key here, so rewriting one endpoint of a profile leaves the
    // profile's other endpoints alone.
    replaceRow(PROFILE_ENDPOINTS,
               {customName, std::to_string(p->getProfileId()),
                std::string(kEndpointNames[p->getEndpoint()])},
               "DELETE FROM " + tableNames[PROFILE_ENDPOINTS] +
                       " WHERE custom_name = ? AND profile_id = ? AND endpoint = ?",
               {SqlValue::of(customName), SqlValue::of(std::to_string(p->getProfileId())),
                SqlValue::of(std::string(kEndpointNames[p->getEndpoint()]))},
               [&]() { return writeRow(*p, customName, p->getId()); });
}

void DatabaseHelper::updateNpeStatus(const std::string& key, bool on) {
    // The words are the ones queryNpeStatus recognises; both places must use the same spelling.
    updateTuningDevice(key, on ? "true" : "false");
}

void DatabaseHelper::updateTuningDevice(const std::string& key, const std::string& value) {
    // Changes existing rows only. A key without a row is left without one and nothing is logged,
    // so the row must have been made by insertConfigurationValue.
    execBound("UPDATE " + tableNames[CONFIGURATION] + " SET value = ? WHERE key = ?",
              {SqlValue::of(value), SqlValue::of(key)});
}

void DatabaseHelper::updateSelectedProfile(const std::string& key, const std::string& value) {
    updateTuningDevice(key, value);
}

// Runs one UPDATE per parameter, such as "UPDATE profiles SET X = ? WHERE X IS NULL AND profile_id
// = ?" for a column X. NULL cells are filled and others kept, including the empty text of an empty
// list. keyConditions must begin with " AND " and does not name custom_name, so the tuning file's
// rows and the user's rows are both filled.
int DatabaseHelper::fillCells(TableType t, const ParameterValues& values,
                              const std::string& keyConditions,
                              const std::vector<SqlValue>& keyArgs) {
    if (db == nullptr) {
        ALOGE("the db is not open...");
        return 0;
    }
    int filled = 0;
    for (Parameter p : parameterColumns[t]) {
        auto it = values.values.find(p);
        if (it == values.values.end()) {
            continue;
        }
        const std::string column = kParameterNames[p];
        // The new value comes first because its placeholder stands in SET, ahead of those of the
        // key conditions.
        std::vector<SqlValue> args{SqlValue::of(joinValues(it->second))};
        args.insert(args.end(), keyArgs.begin(), keyArgs.end());
        if (execBound("UPDATE " + tableNames[t] + " SET " + column + " = ? WHERE " + column +
                              " IS NULL" + keyConditions,
                      args) == 0) {
            // Counts cells, not rows: two missing parameters in three matching rows add up to 6.
            filled += sqlite3_changes(db);
        }
    }
    return filled;
}

int DatabaseHelper::fillMissingValues(const IeqPreset& p) {
    return fillCells(IEQ_PRESETS, p, " AND preset_type = ?",
                     {SqlValue::of(std::string(kPresetTypeNames[p.getType()]))});
}

int DatabaseHelper::fillMissingValues(const GeqPreset& p) {
    return fillCells(GEQ_PRESETS, p, " AND profile_id = ?",
                     {SqlValue::of(std::to_string(p.getProfileId()))});
}

int DatabaseHelper::fillMissingValues(const Profile& p) {
    return fillCells(PROFILES, p, " AND profile_id = ?",
                     {SqlValue::of(std::to_string(p.getProfileId()))});
}

int DatabaseHelper::fillMissingValues(const ProfileEndpoint& p) {
    return fillCells(PROFILE_ENDPOINTS, p, " AND profile_id = ? AND endpoint = ?",
                     {SqlValue::of(std::to_string(p.getProfileId())),
                      SqlValue::of(std::string(kEndpointNames[p.getEndpoint()]))});
}

int DatabaseHelper::fillMissingValues(const Tuning& t) {
    return fillCells(TUNINGS, t, " AND name = ?", {SqlValue::of(t.getName())});
}

// Asks each table for one row with a NULL in any parameter column and stops at the first table
// that has one. A query that fails counts as nothing missing, as does a table that does not exist.
bool DatabaseHelper::hasMissingValues() {
    if (db == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < kTableCount && !found; ++i) {
        const TableType t = static_cast<TableType>(i);
        if (parameterColumns[t].empty() || storedColumns(t).empty()) {
            continue;
        }
        std::string condition;
        for (Parameter p : parameterColumns[t]) {
            condition += (condition.empty() ? "" : " OR ") + std::string(kParameterNames[p]) +
                         " IS NULL";
        }
        runQuiet("SELECT 1 FROM " + tableNames[t] + " WHERE " + condition + " LIMIT 1", {},
                 [&](sqlite3_stmt*) { found = true; });
    }
    return found;
}

void DatabaseHelper::readParameterCell(sqlite3_stmt* stmt, int column, const char* name,
                                       ParameterValues& target) const {
    auto it = parameterNameMap.find(name);
    // A column this build has no parameter for, such as one left by another build, is ignored and
    // not treated as an error.
    if (it == parameterNameMap.end()) {
        return;
    }
    ParameterValues::ValueList list;
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_TEXT: {
            // An empty cell is an empty list, so that empty lists survive a save and a load.
            // The text is read where SQLite holds it; its length comes from SQLite, so cells
            // with embedded NUL bytes are read within their size.
            const unsigned char* text = sqlite3_column_text(stmt, column);
            const int size = sqlite3_column_bytes(stmt, column);
            if (text != nullptr && size > 0) {
                appendIntList(reinterpret_cast<const char*>(text), static_cast<size_t>(size), list);
            }
            break;
        }
        case SQLITE_INTEGER: {
            // A number cell becomes a list of one value, held within the 32-bit range: 3000000000
            // is read as 2147483647 and not wrapped to a negative number.
            const int64_t v = sqlite3_column_int64(stmt, column);
            list.push_back(v > INT32_MAX   ? INT32_MAX
                           : v < INT32_MIN ? INT32_MIN
                                           : static_cast<int32_t>(v));
            break;
        }
        default:
            // NULL, REAL and BLOB cells are never written by this system.
            return;
    }
    // An empty text gets here with an empty list and overwrites the target's value. A NULL cell
    // has returned above, so the target keeps what it had before.
    target.set(it->second, list);
}

// Reads matching rows into out, by rowid when t names an indexed table and key is given, else with
// sql. Both must describe the same rows. When no row matches, out stays unchanged and nothing is
// logged; when several match, cells read later overwrite earlier ones.
void DatabaseHelper::queryEntity(const std::string& sql, const std::vector<SqlValue>& args,
                                 int prepareSite, int stepSite, bool logResultCode,
                                 ParameterValues* out, std::initializer_list<const char*> skipped,
                                 const ColumnReader& special, int t, const RowIndex::Key& key) {
    if (out == nullptr || db == nullptr) {
        ALOGE("the database is not connected");
        return;
    }
    const auto onRow = [&](sqlite3_stmt* stmt) {
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            if (name == nullptr || std::any_of(skipped.begin(), skipped.end(),
                                               [&](const char* s) { return columnIs(name, s); })) {
                continue;
            }
            // Entities that list "_id" among the skipped columns never get here, so their id is
            // not loaded. For the others a column goes to special first, and only when that
            // returns false is it read as a parameter.
            if (columnIs(name, "_id")) {
                out->id = sqlite3_column_int64(stmt, i);
            } else if (!special || !special(stmt, i, name)) {
                readParameterCell(stmt, i, name, *out);
            }
        }
    };
    const TableType table = static_cast<TableType>(t);
    RowIndex::RowIds rows;
    if (t >= 0 && indexedRows(table, key, &rows)) {
        const std::string rowSql = "SELECT * FROM " + tableNames[t] + rowCondition(table);
        QueryResult r = QueryResult::DONE;
        for (size_t i = 0; i < rows.size() && r == QueryResult::DONE; ++i) {
            r = runQuiet(rowSql, rowArgs(table, rows[i], key), onRow);
        }
        if (r == QueryResult::STEP_FAILED) {
            ALOGE("Unknow error... %d", stepSite);
            logFailure(ANDROID_LOG_ERROR);
        }
        // A failed step ends the read here with its log, while a failed prepare goes on to the
        // scanning statement. The two cases differ because rows may already have been read into
        // out before a step fails.
        if (r != QueryResult::PREPARE_FAILED) {
            return;
        }
        // Read again by the scanning statement, which reports its own failure.
        rowIndex.drop(table);
    }
    runQuery(sql, args, prepareSite, stepSite, logResultCode, onRow);
}

void DatabaseHelper::queryIeqValue(const std::string& presetTypeName, const std::string& customName,
                                   IeqPreset* out) {
    queryEntity("SELECT * FROM " + tableNames[IEQ_PRESETS] +
                        " WHERE preset_type = ? AND custom_name = ?",
                {SqlValue::of(presetTypeName), SqlValue::of(customName)}, sites::kIeqPreset.prepare,
                sites::kIeqPreset.step, true, out, {"_id", "custom_name", "preset_type"});
}

void DatabaseHelper::queryGeqValue(const std::string& profileId, const std::string& customName,
                                   GeqPreset* out) {
    queryEntity("SELECT * FROM " + tableNames[GEQ_PRESETS] +
                        " WHERE profile_id = ? AND custom_name = ?",
                {SqlValue::of(profileId), SqlValue::of(customName)}, sites::kGeqPreset.prepare,
                sites::kGeqPreset.step, false, out, {"custom_name", "profile_id"}, nullptr,
                GEQ_PRESETS, {customName, profileId, ""});
}

void DatabaseHelper::queryProfileNames(std::vector<std::string>& out,
                                       const std::string& customName) {
    // Names from an earlier call do not survive even a failed query. Without an ORDER BY the names
    // come in whatever order SQLite reads the rows.
    out.clear();
    runQuery("SELECT name FROM " + tableNames[PROFILES] + " WHERE custom_name = ?",
             {SqlValue::of(customName)}, sites::kProfileNames.prepare, sites::kProfileNames.step,
             false, [&](sqlite3_stmt* stmt) {
                 out.push_back(columnText(stmt, 0));
                 // The method's name is spelled out because __func__ inside the lambda would give
                 // "operator()".
                 ALOGD("%s(): Profile %s found", "queryProfileNames", out.back().c_str());
             });
}

void DatabaseHelper::queryProfileValue(const std::string& profileId, const std::string& customName,
                                       Profile* out) {
    queryEntity(
            "SELECT * FROM " + tableNames[PROFILES] + " WHERE profile_id = ? AND custom_name = ?",
            {SqlValue::of(profileId), SqlValue::of(customName)}, sites::kProfile.prepare,
            sites::kProfile.step, false, out, {"custom_name", "profile_id"},
            [&](sqlite3_stmt* stmt, int i, const char* name) {
                if (columnIs(name, "name")) {
                    out->setName(columnText(stmt, i));
                } else if (columnIs(name, "selected_ieq_preset_type")) {
                    PresetType type;
                    // A stored name that is no preset type leaves the selection that the profile
                    // already has.
                    if (presetTypeByName(columnText(stmt, i), &type)) {
                        out->setSelectedIeqPreset(type);
                    }
                } else if (columnIs(name, "selected_geq_preset_id")) {
                    out->setSelectedGeqPreset(string2int(columnText(stmt, i)));
                } else {
                    return false;
                }
                return true;
            },
            PROFILES, {customName, profileId, ""});
}

void DatabaseHelper::queryEndpointValue(const std::string& profileId,
                                        const std::string& endpointName,
                                        const std::string& customName, ProfileEndpoint* out) {
    queryEntity("SELECT * FROM " + tableNames[PROFILE_ENDPOINTS] +
                        " WHERE profile_id = ? AND endpoint = ? AND custom_name = ?",
                {SqlValue::of(profileId), SqlValue::of(endpointName), SqlValue::of(customName)},
                sites::kEndpoint.prepare, sites::kEndpoint.step, false, out,
                {"custom_name", "profile_id", "endpoint"}, nullptr, PROFILE_ENDPOINTS,
                {customName, profileId, endpointName});
}

void DatabaseHelper::queryTuning(const std::string& name, const std::string& customName,
                                 Tuning* out) {
    queryEntity("SELECT * FROM " + tableNames[TUNINGS] + " WHERE name = ? AND custom_name = ?",
                {SqlValue::of(name), SqlValue::of(customName)}, sites::kTuning.prepare,
                sites::kTuning.step, false, out, {"_id", "custom_name", "name", "is_readonly"},
                [&](sqlite3_stmt* stmt, int i, const char* column) {
                    if (columnIs(column, "is_mono")) {
                        const std::string text = columnText(stmt, i);
                        out->setMono(!text.empty() && string_2_int_vector(text)[0] != 0);
                    } else if (columnIs(column, "endpoint")) {
                        out->setEndpoint(columnText(stmt, i));
                    } else {
                        return false;
                    }
                    return true;
                });
}

std::vector<std::unique_ptr<DeviceTuning>> DatabaseHelper::queryDeviceTunings(
        const std::string& portName) {
    std::vector<std::unique_ptr<DeviceTuning>> result;
    const QueryResult r =
            runQuery("SELECT * FROM " + tableNames[DEVICE_TUNINGS] + " WHERE port = ?",
                     {SqlValue::of(portName)}, sites::kDeviceTunings.prepare,
                     sites::kDeviceTunings.step, false, [&](sqlite3_stmt* stmt) {
                         // Declared for each row, so a NULL cell or a missing column gives an
                         // empty text and not the value of the previous row. Matching by column
                         // name keeps this independent of the column order in the file.
                         std::string device, port, tuning;
                         const int n = sqlite3_column_count(stmt);
                         for (int i = 0; i < n; ++i) {
                             const char* name = sqlite3_column_name(stmt, i);
                             if (name == nullptr) {
                                 continue;
                             }
                             if (columnIs(name, "device")) {
                                 device = columnText(stmt, i);
                             } else if (columnIs(name, "port")) {
                                 port = columnText(stmt, i);
                             } else if (columnIs(name, "tuning_id")) {
                                 tuning = columnText(stmt, i);
                             }
                         }
                         result.push_back(std::make_unique<DeviceTuning>(device, port, tuning));
                     });
    if (r != QueryResult::DONE) {
        // A partial read is no result: the caller caches what it gets.
        result.clear();
    }
    // The query has no ORDER BY, so the order comes from this sort and not from where the rows lie
    // in the file.
    EntityOrder::sort(result);
    return result;
}

bool DatabaseHelper::queryNpeStatus(const std::string& key) {
    // Stays true when the key has no row or its value is neither "true" nor "false". Without a
    // connection or a statement the method answers false instead. A failed step returns what was
    // read up to then.
    bool on = true;
    const QueryResult r =
            runQuery("SELECT value FROM " + tableNames[CONFIGURATION] + " WHERE key = ?",
                     {SqlValue::of(key)}, sites::kNpeStatus.prepare, sites::kNpeStatus.step, false,
                     [&](sqlite3_stmt* stmt) {
                         const std::string value = columnText(stmt, 0);
                         if (value == "false") {
                             on = false;
                         } else if (value == "true") {
                             on = true;
                         }
                     });
    if (r == QueryResult::NO_CONNECTION || r == QueryResult::PREPARE_FAILED) {
        return false;
    }
    return on;
}

// With several rows for the key, the one read last wins. The empty text stands for a missing key,
// an empty value and a failed query alike, so callers cannot tell these apart.
std::string DatabaseHelper::lastConfigurationValue(const std::string& key, int prepareSite,
                                                   int stepSite) {
    std::string value;
    runQuery("SELECT value FROM " + tableNames[CONFIGURATION] + " WHERE key = ?",
             {SqlValue::of(key)}, prepareSite, stepSite, false,
             [&](sqlite3_stmt* stmt) { value = columnText(stmt, 0); });
    return value;
}

std::string DatabaseHelper::querySelectedProfile(const std::string& key) {
    return lastConfigurationValue(key, sites::kSelectedProfile.prepare,
                                  sites::kSelectedProfile.step);
}

std::string DatabaseHelper::queryConfigurationValue(const std::string& key) {
    return lastConfigurationValue(key, sites::kConfigurationValue.prepare,
                                  sites::kConfigurationValue.step);
}

bool DatabaseHelper::hasTables() {
    if (db == nullptr) {
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' LIMIT 1", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    // Runs on both paths, as finalising a null statement does nothing. A failed query counts as a
    // database without tables, and upgradeSchema then leaves the file alone.
    sqlite3_finalize(stmt);
    return found;
}

}  // namespace nuvora
