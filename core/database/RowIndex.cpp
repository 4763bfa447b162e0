/*
 * Keeps one key-to-rowids map per table together with a flag telling whether that map may answer
 * lookups. A table's entries start with startBuild, grow through add and end with drop or dropAll;
 * each method takes the same lock.
 */
#include "core/database/RowIndex.h"

namespace nuvora {

namespace {

bool inRange(int t) {
    return t >= 0 && t < RowIndex::kTableCount;
}

}  // namespace

bool RowIndex::isBuilt(int t) const {
    android::Mutex::Autolock guard(lock);
    return inRange(t) && built[t];
}

void RowIndex::startBuild(int t) {
    if (!inRange(t)) {
        return;
    }
    android::Mutex::Autolock guard(lock);
    rows[t].clear();
    // Set before any row arrives, because add discards rows of a table whose flag is down.
    built[t] = true;
}

void RowIndex::add(int t, const Key& key, int64_t rowId) {
    android::Mutex::Autolock guard(lock);
    if (inRange(t) && built[t]) {
        rows[t][key].push_back(rowId);
    }
}

bool RowIndex::find(int t, const Key& key, RowIds* found) const {
    android::Mutex::Autolock guard(lock);
    found->clear();
    if (!inRange(t) || !built[t]) {
        return false;
    }
    auto it = rows[t].find(key);
    // An unknown key leaves found empty yet still returns true: the table is indexed and holds no
    // such row.
    if (it != rows[t].end()) {
        *found = it->second;
    }
    return true;
}

void RowIndex::erase(int t, const Key& key) {
    android::Mutex::Autolock guard(lock);
    if (inRange(t)) {
        rows[t].erase(key);
    }
}

void RowIndex::drop(int t) {
    android::Mutex::Autolock guard(lock);
    if (inRange(t)) {
        rows[t].clear();
        built[t] = false;
    }
}

void RowIndex::dropAll() {
    android::Mutex::Autolock guard(lock);
    for (int t = 0; t < kTableCount; ++t) {
        rows[t].clear();
        built[t] = false;
    }
}

}  // namespace nuvora
