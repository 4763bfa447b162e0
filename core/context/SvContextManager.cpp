#define LOG_TAG "SvContextManager"

#include "core/context/SvContextManager.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include <log/log.h>
#include <openssl/md5.h>

#include "core/database/FileKind.h"

ANDROID_SINGLETON_STATIC_INSTANCE(nuvora::SvContextManager)

namespace nuvora {

using android::Mutex;

namespace {

// The whole content of the open file fd into bytes: false (logged) when fd is not a regular
// file, holds more than SvContextManager::kMaxTuningFileBytes or cannot be read. The size is
// checked again while reading, as the file may grow after fstat.
bool readRegularFile(int fd, const std::string& path, std::string* bytes) {
    constexpr size_t kMax = SvContextManager::kMaxTuningFileBytes;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ALOGE("cannot read the tuning file %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ALOGE("the tuning file %s is a %s, not a regular file: it is not read", path.c_str(),
              fileKindName(st.st_mode));
        return false;
    }
    const auto tooLarge = [&](long long size) {
        ALOGE("the tuning file %s holds %lld bytes, more than the %zu a tuning file may hold: "
              "it is not read",
              path.c_str(), size, kMax);
        return false;
    };
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMax) {
        return tooLarge(static_cast<long long>(st.st_size));
    }
    bytes->resize(static_cast<size_t>(st.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            if (bytes->size() > kMax) {
                return tooLarge(static_cast<long long>(filled));
            }
            bytes->resize(std::min(kMax + 1, bytes->size() * 2));
        }
        const ssize_t n = ::read(fd, bytes->data() + filled, bytes->size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ALOGE("cannot read the tuning file %s: %s", path.c_str(), strerror(errno));
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    bytes->resize(filled);
    return true;
}

// The provider appends the database file name to the directory.
std::string asDirectory(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir.push_back('/');
    }
    return dir;
}

}  // namespace

SvContextManager::SvContextManager(std::string tuningFilePath, std::string databaseDir)
    : mTuningFilePath(std::move(tuningFilePath)),
      mDatabaseDir(asDirectory(std::move(databaseDir))) {
    init();
}

SvContextManager::~SvContextManager() {
    release();
}

void SvContextManager::init() {
    Mutex::Autolock lock(mLock);
    if (mStarted) {
        return;
    }
    mStarted = true;

    struct stat st;
    if (stat(mTuningFilePath.c_str(), &st) != 0) {
        ALOGE("XML Tuning file doesn't exist!!");
        return;
    }
    mProvider = std::make_unique<Provider>(mDatabaseDir);
    refreshDatabaseLocked(mTuningFilePath, mProvider.get());

    if (mProvider->init() != 0) {
        // No profile in the database: there is nothing to build a context from.
        return;
    }
    mObservable = std::make_unique<SvContextChangeObservable>();
    mContext = std::make_unique<SvContext>(mProvider.get(), mObservable.get());
    mContext->load();
    mParser.reset();
}

SvContext* SvContextManager::getSvContext() {
    Mutex::Autolock lock(mLock);
    return mContext.get();
}

void SvContextManager::release() {
    Mutex::Autolock lock(mLock);
    releaseLocked();
}

void SvContextManager::releaseLocked() {
    mProvider.reset();
    mParser.reset();
    mObservable.reset();
    mContext.reset();
}

int SvContextManager::initDatabase(Provider* provider, const std::string& path) {
    Mutex::Autolock lock(mLock);
    refreshDatabaseLocked(path, provider);
    return 0;
}

void SvContextManager::refreshDatabaseLocked(const std::string& path, Provider* provider) {
    // Read once: the signature and the parser both take these bytes, so the file is opened
    // only here, without blocking, whatever is found at its path.
    std::string bytes;
    if (provider == nullptr || !readTuningFile(path, &bytes)) {
        return;
    }
    if (DeviceData* data = parseLocked(path, bytes, provider, true)) {
        data->validateData();
        populateDatabase(data, provider);
        return;
    }
    // The file is the one the database was built from (or could not be parsed, and the
    // database stays as it was). A database written by a build that knew fewer parameters has
    // their columns, added at open, still empty: they get the file's values, the one case
    // where an unchanged file is parsed.
    if (!provider->hasMissingValues()) {
        return;
    }
    ALOGI("the database lacks values of parameters it did not know; reading them from %s",
          path.c_str());
    if (DeviceData* data = parseLocked(path, bytes, provider, false)) {
        fillMissingValues(*data, provider);
    }
}

void SvContextManager::fillMissingValues(const DeviceData& data, Provider* provider) {
    const int filled = provider->fillMissingValues(data);
    ALOGI("filled %d cells from the tuning file", filled);
    if (provider->hasMissingValues()) {
        // Saves of such a row are refused, as for any entity without all its values.
        ALOGW("the tuning file does not give every parameter the database lacks");
    }
}

DeviceData* SvContextManager::loadXmlIfChanged(const std::string& path, Provider* provider) {
    Mutex::Autolock lock(mLock);
    return loadXmlIfChangedLocked(path, provider);
}

DeviceData* SvContextManager::loadXmlIfChangedLocked(const std::string& path, Provider* provider) {
    std::string bytes;
    if (!readTuningFile(path, &bytes)) {
        return nullptr;
    }
    return parseLocked(path, bytes, provider, true);
}

DeviceData* SvContextManager::parseLocked(const std::string& path, const std::string& bytes,
                                          Provider* provider, bool onlyIfChanged) {
    std::string signature;
    std::string previous;
    if (onlyIfChanged) {
        previous = provider->getDefaultXmlSignature();
        signature = changedSignature(signatureOf(bytes), previous);
        if (signature.empty()) {
            return nullptr;
        }
        ALOGD("Tuning XML file has been updated");
    }

    mParser = std::make_unique<TuningFileParser>();
    DeviceData* data = nullptr;
    if (mParser->setTuningData(path, bytes) == 0) {
        data = mParser->getDeviceData();
    }
    if (data == nullptr) {
        ALOGE("XML parses error!!");
        return nullptr;
    }
    // A caller that asked for a changed file rebuilds the settings from it, which resets every
    // user edit: one line says so, with both signatures (a database without settings has none).
    // Parsed only to fill the cells of parameters the database lacks, nothing is reset.
    if (onlyIfChanged && previous.empty()) {
        ALOGI("tuning file %s (signature %s): the settings are built from it, none were stored",
              path.c_str(), signature.c_str());
    } else if (onlyIfChanged) {
        ALOGI("tuning file %s changed (signature %s, stored %s): the settings are rebuilt from it "
              "and every user edit is reset",
              path.c_str(), signature.c_str(), previous.c_str());
    }
    data->setSignature(std::move(signature));
    return data;
}

std::string SvContextManager::getChangedSignature(const std::string& path, Provider* provider) {
    return changedSignature(getSignature(path), provider->getDefaultXmlSignature());
}

std::string SvContextManager::changedSignature(std::string signature, const std::string& stored) {
    if (signature == stored) {
        return std::string();
    }
    return signature;
}

std::string SvContextManager::getSignature(const std::string& path) {
    std::string bytes;
    if (!readTuningFile(path, &bytes)) {
        return std::string();
    }
    return signatureOf(bytes);
}

bool SvContextManager::readTuningFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    // Looked at before it is opened, so that a FIFO or a device is never opened at all; the
    // descriptor is checked again, in case the path changed in between.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        ALOGE("cannot read the tuning file %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ALOGE("the tuning file %s is a %s, not a regular file: it is not read", path.c_str(),
              fileKindName(st.st_mode));
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ALOGE("cannot read the tuning file %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    const bool read = readRegularFile(fd, path, bytes);
    close(fd);
    if (!read) {
        bytes->clear();
    }
    return read;
}

std::string SvContextManager::signatureOf(const std::string& bytes) {
    // The one-shot MD5(): the EVP interface would set up the crypto library's providers on
    // first use, which costs start-up time and memory for nothing here. It is deprecated in
    // OpenSSL 3 but present.
    unsigned char digest[MD5_DIGEST_LENGTH];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    MD5(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
#pragma GCC diagnostic pop

    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string signature;
    signature.reserve(MD5_DIGEST_LENGTH * 2);
    for (unsigned char byte : digest) {
        signature.push_back(kHexDigits[byte >> 4]);
        signature.push_back(kHexDigits[byte & 0x0f]);
    }
    ALOGD("%s(): XML file md5sum %s", "getSignature", signature.c_str());
    return signature;
}

void SvContextManager::populateDatabase(DeviceData* data, Provider* provider) {
    if (data == nullptr || provider == nullptr) {
        return;
    }
    provider->beginTransaction();
    provider->clear();
    provider->initDatabase();
    for (IeqPreset* preset : data->getIeqPresets()) {
        provider->create(preset);
    }
    for (GeqPreset* preset : data->getGeqPresets()) {
        provider->create(preset);
    }
    for (Profile* profile : data->getProfiles()) {
        provider->create(profile);
    }
    for (ProfileEndpoint* endpoint : data->getProfileEndpoints()) {
        provider->create(endpoint);
    }
    for (Tuning* tuning : data->getTunings()) {
        provider->create(tuning);
    }
    for (DeviceTuning* deviceTuning : data->getDeviceTunings()) {
        provider->create(deviceTuning);
    }
    // Each port starts with the tuning device named like the port.
    for (Port port : SvContext::kSupportedPorts) {
        provider->setDeviceTuning(kPortNames[port], kPortNames[port]);
    }
    provider->setDefaultXmlSignature(data->getSignature());
    provider->setDefaultXmlFormatVersion(data->getFormatVersion());
    provider->commitTransaction();
}

}  // namespace nuvora
