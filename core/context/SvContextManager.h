#pragma once

#include <memory>
#include <string>

#include <utils/Mutex.h>
#include <utils/Singleton.h>

#include "core/context/SvContext.h"
#include "core/context/SvContextChangeObservable.h"
#include "core/database/Provider.h"
#include "core/model/DeviceData.h"
#include "core/parser/TuningFileParser.h"
#include "platform/BuildConfig.h"

namespace nuvora {

// Brings the tuning context up, once per process: checks the device tuning file, rebuilds the
// settings database from it when its MD5 signature changed, initialises the provider and
// creates the change observable and the global context. With the signature unchanged the file
// is parsed only when the database lacks values of parameters this build knows (a database
// written by an older build): those values are then taken from the file and every other stored
// setting stays.
//
// The process-wide instance is the Singleton's, built with the fixed paths; its construction
// runs the whole start-up while the Singleton's lock is held, and it is never destroyed.
// Other instances (over other paths) are independent and own what they create.
class SvContextManager : public android::Singleton<SvContextManager> {
  public:
    // The largest tuning file start-up reads (a device's file is some hundred KiB); a larger one
    // counts as unreadable.
    static constexpr size_t kMaxTuningFileBytes = 64 * 1024 * 1024;

    // Runs init().
    explicit SvContextManager(std::string tuningFilePath = nms::config::kTuningFilePath,
                              std::string databaseDir = nms::config::kDatabaseDir);
    ~SvContextManager();
    SvContextManager(const SvContextManager&) = delete;
    SvContextManager& operator=(const SvContextManager&) = delete;

    // The start-up. Leaves no context when the tuning file is missing or the database holds
    // no profile; runs only once per instance.
    void init() EXCLUDES(mLock);
    // Null when start-up failed.
    SvContext* getSvContext() EXCLUDES(mLock);
    // Deletes the provider, the parser, the observable and the context.
    void release() EXCLUDES(mLock);

    // The rebuild step alone, for a given provider and tuning file, with the filling of missing
    // values when the signature is unchanged. Returns 0.
    int initDatabase(Provider* provider, const std::string& path) EXCLUDES(mLock);
    // The parsed data set when the file's signature changed and the file parsed, else null.
    // The data set belongs to this manager's parser and lives until the next parse or release.
    DeviceData* loadXmlIfChanged(const std::string& path, Provider* provider) EXCLUDES(mLock);
    // The file's signature when it differs from the stored one, else empty. A signature that
    // cannot be computed counts as unchanged.
    std::string getChangedSignature(const std::string& path, Provider* provider);
    // MD5 of the file's bytes as 32 lower-case hexadecimal digits; empty when the file cannot
    // be read (see readTuningFile).
    std::string getSignature(const std::string& path);
    // The whole file in bytes, read once without blocking on it: false, with an error log
    // naming the path and the reason, when it cannot be opened, is anything but a regular file
    // (a FIFO, a directory, a socket, a device), holds more than kMaxTuningFileBytes or cannot
    // be read.
    static bool readTuningFile(const std::string& path, std::string* bytes);
    // Replaces the whole database content with the data set in one exclusive transaction, so
    // that an interrupted rebuild leaves the previous content.
    void populateDatabase(DeviceData* data, Provider* provider);
    // Gives the cells the database lacks the values of the data set (Provider::
    // fillMissingValues), logging what it did.
    void fillMissingValues(const DeviceData& data, Provider* provider);

  private:
    // MD5 of bytes as getSignature gives it, with its debug log.
    static std::string signatureOf(const std::string& bytes);
    // signature when it is not empty and differs from the stored one, else empty.
    static std::string changedSignature(std::string signature, const std::string& stored);
    DeviceData* loadXmlIfChangedLocked(const std::string& path, Provider* provider) REQUIRES(mLock);
    // loadXmlIfChanged for bytes already read; without onlyIfChanged, parses whatever the
    // signature (and leaves the data set's signature empty).
    DeviceData* parseLocked(const std::string& path, const std::string& bytes, Provider* provider,
                            bool onlyIfChanged) REQUIRES(mLock);
    // The start-up's database step: a rebuild when the signature changed, else the filling of
    // missing values when the database has any.
    void refreshDatabaseLocked(const std::string& path, Provider* provider) REQUIRES(mLock);
    void releaseLocked() REQUIRES(mLock);

    const std::string mTuningFilePath;
    const std::string mDatabaseDir;

    android::Mutex mLock;
    // Guarded by mLock; all owned.
    bool mStarted GUARDED_BY(mLock) = false;
    std::unique_ptr<Provider> mProvider GUARDED_BY(mLock);
    std::unique_ptr<SvContextChangeObservable> mObservable GUARDED_BY(mLock);
    std::unique_ptr<SvContext> mContext GUARDED_BY(mLock);
    // The parser of the last reparse, owner of its data set; gone after a successful start-up.
    std::unique_ptr<TuningFileParser> mParser GUARDED_BY(mLock);
};

}  // namespace nuvora
