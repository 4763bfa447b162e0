#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/model/ParameterSet.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// Abstract base of every object carrying tuning parameter values: a map from Parameter to a
// list of integers, the object's settings-database row id and an unsaved-changes flag.
// Holds no lock; owners serialise access.
class ParameterValues {
  public:
    using ValueList = std::vector<int32_t>;
    using ValueMap = std::map<Parameter, ValueList>;

    ParameterValues() = default;

    virtual int64_t getId() const = 0;
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool d) { dirty = d; }
    virtual ~ParameterValues() = default;
    // Parameters this kind of object accepts through checkAndUpdate.
    virtual const ParameterSet& getValidParams() const = 0;

    // Stores a copy of v as the value of p and marks the object dirty, even when v equals the
    // stored list. Does not consult getValidParams().
    void set(Parameter p, const ValueList& v);

    // Stores v only if p is valid for this object and v differs from the stored list; returns
    // whether it stored. An absent parameter counts as an empty list and gets an empty entry
    // here, without touching the dirty flag.
    bool checkAndUpdate(Parameter p, const ValueList& v);

    // Same entries with equal lists; id and dirty are not compared.
    bool equals(const ParameterValues& other) const;

    // One line per entry in ascending Parameter order, IEQ_ID left out:
    // "<column>=" then "<n>," per value, then a line feed.
    std::string valuesToString() const;

    // Row id; -1 for an object never stored or loaded. Set by constructors and database reads.
    int64_t id = -1;
    bool dirty = false;
    // Readable by everyone; written only through set and checkAndUpdate.
    ValueMap values;
};

}  // namespace nuvora
