#define LOG_TAG "SvContextManager"

#include "core/context/SvContextManager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include <log/log.h>
#include <openssl/md5.h>

ANDROID_SINGLETON_STATIC_INSTANCE(nuvora::SvContextManager)

namespace nuvora {

using android::Mutex;

namespace {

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
    mProvider = new Provider(mDatabaseDir);

    if (DeviceData* data = loadXmlIfChangedLocked(mTuningFilePath, mProvider)) {
        data->validateData();
        populateDatabase(data, mProvider);
    }

    if (mProvider->init() != 0) {
        // No profile in the database: there is nothing to build a context from.
        return;
    }
    mObservable = new SvContextChangeObservable();
    mContext = new SvContext(mProvider, mObservable);
    mContext->load();
    delete mParser;
    mParser = nullptr;
}

SvContext* SvContextManager::getSvContext() {
    Mutex::Autolock lock(mLock);
    return mContext;
}

void SvContextManager::release() {
    Mutex::Autolock lock(mLock);
    releaseLocked();
}

void SvContextManager::releaseLocked() {
    delete mProvider;
    mProvider = nullptr;
    delete mParser;
    mParser = nullptr;
    delete mObservable;
    mObservable = nullptr;
    delete mContext;
    mContext = nullptr;
}

int SvContextManager::initDatabase(Provider* provider, const std::string& path) {
    Mutex::Autolock lock(mLock);
    if (DeviceData* data = loadXmlIfChangedLocked(path, provider)) {
        data->validateData();
        populateDatabase(data, provider);
    }
    return 0;
}

DeviceData* SvContextManager::loadXmlIfChanged(const std::string& path, Provider* provider) {
    Mutex::Autolock lock(mLock);
    return loadXmlIfChangedLocked(path, provider);
}

DeviceData* SvContextManager::loadXmlIfChangedLocked(const std::string& path, Provider* provider) {
    std::string signature = getChangedSignature(path, provider);
    if (signature.empty()) {
        return nullptr;
    }
    ALOGD("Tuning XML file has been updated");

    delete mParser;
    mParser = new TuningFileParser();
    DeviceData* data = nullptr;
    if (mParser->setTuningFile(path) == 0) {
        data = mParser->getDeviceData();
    }
    if (data == nullptr) {
        ALOGE("XML parses error!!");
        return nullptr;
    }
    data->setSignature(std::move(signature));
    return data;
}

std::string SvContextManager::getChangedSignature(const std::string& path, Provider* provider) {
    std::string signature = getSignature(path);
    if (signature == provider->getDefaultXmlSignature()) {
        return std::string();
    }
    return signature;
}

std::string SvContextManager::getSignature(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string();
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        close(fd);
        return std::string();
    }
    const size_t size = static_cast<size_t>(st.st_size);

    // The one-shot MD5(): the EVP interface would set up the crypto library's providers on
    // first use, which costs start-up time and memory for nothing here. It is deprecated in
    // OpenSSL 3 but present.
    unsigned char digest[MD5_DIGEST_LENGTH];
    const unsigned int digestLength = MD5_DIGEST_LENGTH;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (size == 0) {
        // A zero-length mapping is not possible; the digest is that of empty input.
        MD5(reinterpret_cast<const unsigned char*>(""), 0, digest);
    } else {
        void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (bytes == MAP_FAILED) {
            close(fd);
            return std::string();
        }
        MD5(static_cast<const unsigned char*>(bytes), size, digest);
        munmap(bytes, size);
    }
#pragma GCC diagnostic pop

    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string signature;
    signature.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        signature.push_back(kHexDigits[digest[i] >> 4]);
        signature.push_back(kHexDigits[digest[i] & 0x0f]);
    }
    ALOGD("%s(): XML file md5sum %s", "getSignature", signature.c_str());
    close(fd);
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
