/*
 * Drives the adapter over an SvContextManager built on a temporary device directory and checks
 * what comes back to a caller. Most tests call the methods directly with callbacks; the
 * stored-parameter tests also send a request parcel through BnHwNms::transact and look at the
 * encoded reply. Several tests first call a method with no client registered, then call initialize
 * and compare. The parameter store is a singleton that outlives one test, so versions are computed
 * from the store's current one, not written as fixed numbers. Client callbacks land in a Journal,
 * which tests wait on with rising counts.
 */
#include "adapter/Nms.h"

#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/BnHwNms.h>
#include <vendor/nuvora/hardware/nms/1.0/hwtypes.h>

#include "core/context/SvContextManager.h"
#include "core/model/Vocabulary.h"
#include "paramstore/NpeParamStore.h"
#include "platform/hidl/IPCThreadState.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {
namespace {

using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using ::nuvora::NpeParamStore;
using ::nuvora::Port;
using ::nuvora::SvContextManager;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::DeviceDir;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::LogCapture;
using ::nuvora::testing_support::RecordingCallbacks;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Takes the length from the vector, so the text needs no terminator and a zero byte inside it
// would show up in a comparison.
std::string text(const hidl_vec<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What debug writes into a pipe, given the pipe's write end in a handle of fds descriptors (0
// or 1). Read after the call: the dump is far below a pipe's capacity.
std::string debugOutput(Nms& nms, int fds) {
    // ends[0] is the read end, ends[1] the write end. With O_NONBLOCK a read from an empty pipe
    // returns -1 instead of waiting, so the loop below ends even if a write end were still open
    // somewhere.
    int ends[2];
    EXPECT_EQ(0, pipe2(ends, O_CLOEXEC | O_NONBLOCK));
    // native_handle_t ends in an array without a size of its own, so the storage is the header
    // plus room for one int. The alignment lets the bytes be used through the struct pointer.
    alignas(native_handle_t) unsigned char storage[sizeof(native_handle_t) + sizeof(int)];
    native_handle_t* handle = reinterpret_cast<native_handle_t*>(storage);
    // By convention this field holds the size of the handle's header.
    handle->version = sizeof(native_handle_t);
    handle->numFds = fds;
    handle->numInts = 0;
    // The descriptor is stored even when fds is 0; numFds alone then tells the callee that there
    // is none to use.
    memcpy(storage + offsetof(native_handle_t, data), &ends[1], sizeof(int));
    const hidl_vec<::android::hardware::hidl_string> options;
    EXPECT_TRUE(nms.debug(::android::hardware::hidl_handle(handle), options).isOk());
    // Must come before the read loop: once the last write end is closed, read delivers what is
    // left and then returns 0.
    close(ends[1]);
    std::string out;
    char chunk[512];
    ssize_t n;
    while ((n = read(ends[0], chunk, sizeof(chunk))) > 0) {
        out.append(chunk, static_cast<size_t>(n));
    }
    close(ends[0]);
    return out;
}

// Copies from the first byte to dataSize, whatever has been read from the parcel, so that two
// replies can be compared whole.
std::vector<uint8_t> bytes(const Parcel& parcel) {
    return std::vector<uint8_t>(parcel.data(), parcel.data() + parcel.dataSize());
}

// The getStoredParams reply as the adapter built it on every call before the list was kept
// encoded: a fresh copy of the store, converted to the RPC types with `updated` false and
// written with the generated writers, as the stub writes the callback's arguments.
std::vector<uint8_t> replyFromAFreshCopy(bool onlyIfChanged, int32_t version) {
    ::android::KeyedVector<uint32_t, ::nuvora::NpeParamCache*> copy;
    // Goes in as the caller's version and may be replaced by the store; the value it holds after
    // the call is the one written to the reply.
    int32_t v = version;
    const bool copied = NpeParamStore::getInstance().getStoredParams(&copy, onlyIfChanged, &v);
    hidl_vec<KeyValue_AudioDevice_NpeParamCache> devices;
    // When nothing was copied the list stays empty, and the reply carries a device count of 0.
    if (copied) {
        devices.resize(copy.size());
        for (size_t d = 0; d < copy.size(); ++d) {
            const ::nuvora::NpeParamCache* cache = copy.valueAt(d);
            devices[d].key = copy.keyAt(d);
            devices[d].value.params.resize(cache->size());
            for (size_t p = 0; p < cache->size(); ++p) {
                KeyValue_NpeParameterId_ValueCache& entry = devices[d].value.params[p];
                entry.key = static_cast<NpeParameterId>(cache->keyAt(p));
                entry.value.updated = false;
                const auto& values = cache->valueAt(p)->values;
                // The value array is bounded by count, so just that many elements are taken.
                entry.value.values = std::vector<int32_t>(values.data, values.data + values.count);
            }
        }
    }
    // The vector holds plain pointers and does not free them, so the caches are deleted here,
    // after their contents have been copied into devices.
    for (size_t d = 0; d < copy.size(); ++d) {
        delete copy.valueAt(d);
    }
    Parcel reply;
    // The write order is the wire format: the flag, the versions vector, the device count, then
    // the devices. A different order would fail the byte comparison even with the same contents.
    EXPECT_EQ(::android::OK, reply.writeBool(copied));
    // The versions result is a vector, so its length, 1, goes before its single element.
    EXPECT_EQ(::android::OK, reply.writeUint32(1));
    EXPECT_EQ(::android::OK, reply.writeInt32(v));
    EXPECT_EQ(::android::OK, reply.writeUint32(static_cast<uint32_t>(devices.size())));
    for (size_t d = 0; d < devices.size(); ++d) {
        EXPECT_EQ(::android::OK, writeEmbeddedToParcel(devices[d], reply));
    }
    return bytes(reply);
}

// Serves one getStoredParams call through the generated stub, as the transport does.
void serveStoredParams(const sp<Nms>& nms, bool onlyIfChanged, int32_t version, Parcel* reply) {
    // The request is the interface token followed by the arguments in the order of the method's
    // parameters. ASSERT needs a void function, which is why the reply goes out through a pointer;
    // a failure here leaves this helper, not the calling test.
    Parcel data;
    ASSERT_EQ(::android::OK, data.writeInterfaceToken(INms::descriptor));
    ASSERT_EQ(::android::OK, data.writeBool(onlyIfChanged));
    ASSERT_EQ(::android::OK, data.writeInt32(version));
    ASSERT_EQ(::android::OK,
              BnHwNms::transact(nms, static_cast<uint32_t>(INms::TransactionCode::getStoredParams),
                                data, reply));
}

// Gives each test its own manager and adapter. The adapter starts without a client, so a test
// chooses whether it wants the state before or after the first registration.
class NmsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mContextManager = std::make_unique<SvContextManager>(mDir.tuningFile(), mDir.dbDir());
        mNms = new Nms(mContextManager.get());
    }
    void TearDown() override {
        // The adapter was given a plain pointer to the manager, so its reference is dropped first.
        // Both go here, not in the destructor, while mJournal still exists for the clients that
        // point to it.
        mNms.clear();
        mContextManager.reset();
    }

    // Registers a first client and waits for its first journal entry. Later waits count from
    // there: the first command after this call waits for 2. Without the wait, that entry could
    // arrive late and be taken for the command's own.
    void initialize() {
        mClient = new RecordingCallbacks("client", &mJournal);
        ASSERT_TRUE(mNms->registerClient(mClient, NuvoraClientType::TYPE_0, 1000).isOk());
        ASSERT_TRUE(mJournal.waitFor(1));
    }

    // Calls a method with one vec<uint8_t> result; checks that the callback ran exactly once.
    template <typename Call>
    hidl_vec<uint8_t> bytesOf(Call call) {
        int calls = 0;
        hidl_vec<uint8_t> out;
        EXPECT_TRUE(call([&](const hidl_vec<uint8_t>& v) {
                        ++calls;
                        // Copied inside the callback, because the argument is a reference that is
                        // only sure to be valid while the callback runs.
                        out = v;
                    }).isOk());
        EXPECT_EQ(1, calls);
        return out;
    }

    // The three results of one getStoredParams call, copied out of the callback so they can be
    // checked after it has returned.
    struct Stored {
        bool copied = false;
        std::vector<int32_t> versions;
        std::vector<KeyValue_AudioDevice_NpeParamCache> devices;
    };

    // Makes the direct call, without parcels, and checks that the callback ran exactly once.
    // serveStoredParams is the counterpart that goes through the stub.
    Stored storedParams(bool onlyIfChanged, int32_t version) {
        Stored s;
        int calls = 0;
        EXPECT_TRUE(mNms->getStoredParams(
                                onlyIfChanged, version,
                                [&](bool copied, const hidl_vec<int32_t>& versions,
                                    const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
                                    ++calls;
                                    s.copied = copied;
                                    s.versions.assign(versions.begin(), versions.end());
                                    s.devices.assign(devices.begin(), devices.end());
                                })
                            .isOk());
        EXPECT_EQ(1, calls);
        return s;
    }

    // Declared first and so destroyed last: the directory outlasts the manager that was given
    // paths inside it.
    DeviceDir mDir;
    std::unique_ptr<SvContextManager> mContextManager;
    sp<Nms> mNms;
    // Declared before mClient, which keeps a pointer to it, so that the fixture's client reference
    // is released first.
    Journal mJournal;
    sp<RecordingCallbacks> mClient;
};

// The length counts the trailing space: "Smart" is 5 characters and the reported length is 6.
// Profiles -1 and 5 do not exist and give the space alone, not an empty reply.
TEST_F(NmsTest, GetProfileName_DeliversTheNameAndOneSpace) {
    initialize();
    EXPECT_EQ("Smart ", text(bytesOf([&](auto cb) { return mNms->getProfileName(0, cb); })));
    EXPECT_EQ(6, static_cast<int32_t>(mNms->getProfileNameLen(0)));
    EXPECT_EQ(" ", text(bytesOf([&](auto cb) { return mNms->getProfileName(-1, cb); })));
    EXPECT_EQ(" ", text(bytesOf([&](auto cb) { return mNms->getProfileName(5, cb); })));
}

// The query is one word, so the reply is 4 bytes in both states. Without a client the status is
// -19 and the bytes are zero; afterwards 5, 0, 0, 0 is the little-endian word 5.
TEST_F(NmsTest, GetNpeParam_ReplyIsAsLongAsTheQuery) {
    const hidl_vec<uint8_t> query = codeBuffer(3);
    int32_t status = 0;
    hidl_vec<uint8_t> reply;
    auto call = [&] {
        int calls = 0;
        EXPECT_TRUE(mNms->getNpeParam(query, [&](int32_t s, const hidl_vec<uint8_t>& r) {
                            ++calls;
                            status = s;
                            reply = r;
                        }).isOk());
        EXPECT_EQ(1, calls);
    };
    call();
    EXPECT_EQ(-19, status);
    EXPECT_THAT(std::vector<uint8_t>(reply), ElementsAre(0, 0, 0, 0));

    initialize();
    call();
    EXPECT_EQ(0, status);
    EXPECT_THAT(std::vector<uint8_t>(reply), ElementsAre(5, 0, 0, 0));
}

// The same command is sent in both states: it returns -19 while no client is registered and 0
// afterwards. The getter is read only after the second journal entry has arrived.
TEST_F(NmsTest, SetNpeParam_PassesTheStatusOn) {
    const hidl_vec<uint8_t> command = codeBuffer(0, {0, 1});
    EXPECT_EQ(-19, static_cast<int32_t>(mNms->setNpeParam(command)));
    initialize();
    EXPECT_EQ(0, static_cast<int32_t>(mNms->setNpeParam(command)));
    ASSERT_TRUE(mJournal.waitFor(2));
    EXPECT_TRUE(mNms->getNpeEnabled());
}

// Without onlyIfChanged the version is not compared: the list is delivered and 7 comes back as it
// was sent. No client is needed for this.
TEST_F(NmsTest, GetStoredParams_WithoutOnlyIfChanged_ReturnsTheCallersVersion) {
    const Stored s = storedParams(false, 7);
    EXPECT_TRUE(s.copied);
    EXPECT_THAT(s.versions, ElementsAre(7));
}

TEST_F(NmsTest, GetStoredParams_AfterACommit_DeliversEveryDeviceInOrder) {
    initialize();
    NpeParamStore& store = NpeParamStore::getInstance();
    // Devices and ids chosen so that unsigned and signed order differ from insertion order.
    const int32_t a[] = {1, 2, 3};
    const int32_t b[] = {-7};
    // Device 0x80000000 goes in before 0x40000000 but must come out after it; as signed numbers it
    // would be negative and come first. Id 0x10 goes in before -5 but must come out after it; as
    // unsigned numbers -5 would be the larger.
    store.setParam(0x80000000u, 0x10, a, 3);
    store.setParam(0x80000000u, -5, b, 1);
    store.setParam(0x40000000u, 0x10, b, 1);
    // Fetched only to learn the committed version, which the store writes into current. The list
    // itself is thrown away, and its caches are deleted because the caller owns them.
    int32_t current = 0;
    {
        ::android::KeyedVector<uint32_t, ::nuvora::NpeParamCache*> out;
        store.getStoredParams(&out, true, &current);
        for (size_t i = 0; i < out.size(); ++i) {
            delete out.valueAt(i);
        }
    }
    // The three edits above are not committed yet, so for a caller that holds the current version
    // nothing has changed.
    EXPECT_FALSE(storedParams(true, current).copied);
    store.commitChange();

    const Stored s = storedParams(true, current);
    EXPECT_TRUE(s.copied);
    EXPECT_THAT(s.versions, ElementsAre(current + 1));
    ASSERT_FALSE(s.devices.empty());
    // Other devices may be in the store as well, so the order is checked over the whole list. The
    // strict comparison also rules out a device listed twice.
    for (size_t i = 1; i < s.devices.size(); ++i) {
        EXPECT_LT(s.devices[i - 1].key, s.devices[i].key);
    }
    const KeyValue_AudioDevice_NpeParamCache& last = s.devices.back();
    ASSERT_EQ(0x80000000u, last.key);
    ASSERT_EQ(2u, last.value.params.size());
    EXPECT_EQ(-5, static_cast<int32_t>(last.value.params[0].key));
    EXPECT_THAT(std::vector<int32_t>(last.value.params[0].value.values), ElementsAre(-7));
    EXPECT_EQ(0x10, static_cast<int32_t>(last.value.params[1].key));
    EXPECT_THAT(std::vector<int32_t>(last.value.params[1].value.values), ElementsAre(1, 2, 3));
    EXPECT_FALSE(last.value.params[1].value.updated);

    // A caller that already holds the newest version gets no devices, but still gets that version
    // back.
    const Stored again = storedParams(true, current + 1);
    EXPECT_FALSE(again.copied);
    EXPECT_THAT(again.versions, ElementsAre(current + 1));
    EXPECT_THAT(again.devices, IsEmpty());
}

// The reply built once per commit carries the bytes a fresh copy gave, for every form of the call,
// on the sample file's store and after edits that change it.
TEST_F(NmsTest, GetStoredParams_ReplyBytes_AreThoseOfAFreshCopy) {
    initialize();
    NpeParamStore& store = NpeParamStore::getInstance();
    auto compareAll = [&](const char* when) {
        // Read anew on each run, so that the cases below follow the commits made by the edits.
        const int32_t current = store.committedVersion();
        // With onlyIfChanged, an older version gives the full list and the current one gives the
        // short reply without devices. Without it, the list comes with the version that was sent,
        // whether that is 7 or the current one.
        const struct {
            bool onlyIfChanged;
            int32_t version;
        } kCases[] = {
                {true, 0}, {true, current - 1}, {true, current}, {false, 7}, {false, current}};
        for (const auto& c : kCases) {
            SCOPED_TRACE(::testing::Message() << when << ": onlyIfChanged " << c.onlyIfChanged
                                              << ", version " << c.version);
            const std::vector<uint8_t> expected = replyFromAFreshCopy(c.onlyIfChanged, c.version);
            // The first call after a commit builds the list, the second reuses it.
            for (int call = 0; call < 2; ++call) {
                Parcel reply;
                serveStoredParams(mNms, c.onlyIfChanged, c.version, &reply);
                EXPECT_EQ(expected, bytes(reply));
            }
        }
    };
    compareAll("sample file");
    {
        // The sample file fills the store: the comparison is not one of empty lists.
        Parcel reply;
        serveStoredParams(mNms, false, 0, &reply);
        EXPECT_GT(reply.dataSize(), 1000u);
    }

    // Kept to show further down that the edits led to a commit; otherwise the second comparison
    // would only repeat the first.
    const int32_t before = store.committedVersion();
    // Dialog enhancer amount of profile 0, then the selection of profile 2.
    EXPECT_EQ(0, static_cast<int32_t>(mNms->setNpeParam(codeBuffer(1, {0, 0, 108, 9}))));
    // Each edit is waited for before going on. A commit between building the expected bytes and
    // serving the reply would make the two differ for no fault of the encoding.
    ASSERT_TRUE(mJournal.waitFor(2));
    EXPECT_EQ(0, static_cast<int32_t>(mNms->setNpeParam(codeBuffer(10, {0, 2}))));
    ASSERT_TRUE(mJournal.waitFor(3));
    EXPECT_GT(store.committedVersion(), before);
    compareAll("after edits");
}

// A fetch always shows one complete commit with that commit's version, also while the next set
// is being written: every parameter of the written device holds the same set number, which is
// the number of commits since the start.
TEST_F(NmsTest, GetStoredParams_WhileASetIsWritten_ShowsTheLastCompleteCommit) {
    NpeParamStore& store = NpeParamStore::getInstance();
    constexpr uint32_t kDevice = 0x7e000000u;
    constexpr int32_t kIds = 12;
    constexpr int32_t kSets = 400;
    // Read before the writer starts, so set n is committed as version base + n, and the last one
    // as base + 400.
    const int32_t base = store.committedVersion();
    std::thread writer([&] {
        // Each set is twelve separate setParam calls and one commit. A fetch that falls between
        // those calls must still show the set before.
        for (int32_t set = 1; set <= kSets; ++set) {
            for (int32_t id = 0; id < kIds; ++id) {
                const int32_t values[] = {set, set};
                store.setParam(kDevice, 0x5000 + id, values, 2);
            }
            store.commitChange();
        }
    });
    // The set number every parameter of kDevice holds, or -1 when they differ; 0 for no device.
    auto setOf = [&](const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
        for (const KeyValue_AudioDevice_NpeParamCache& device : devices) {
            if (device.key != kDevice) {
                continue;
            }
            const int32_t first = device.value.params[0].value.values[0];
            for (const KeyValue_NpeParameterId_ValueCache& entry : device.value.params) {
                if (entry.value.values.size() != 2 || entry.value.values[0] != first ||
                    entry.value.values[1] != first) {
                    return -1;
                }
            }
            // The device must hold all 12 ids. An incomplete first set would have equal values but
            // fewer entries, and so also gives -1.
            return device.value.params.size() == kIds ? first : -1;
        }
        return 0;
    };
    // One below the starting version, so the first fetch delivers a list even if the writer has
    // not committed yet.
    int32_t seen = base - 1;
    int32_t fetches = 0;
    // Ends once the last commit has been fetched. Commits may be skipped on the way: a fetch can
    // show set 5 and the next one set 9.
    while (seen != base + kSets) {
        // The stub's encoded form, decoded as a client decodes it.
        Parcel reply;
        // Sends the last version seen, so a reply without a new commit has copied false and is not
        // checked against a set number.
        serveStoredParams(mNms, true, seen, &reply);
        bool copied = false;
        uint32_t versions = 0;
        int32_t version = 0;
        uint32_t count = 0;
        ASSERT_EQ(::android::OK, reply.readBool(&copied));
        ASSERT_EQ(::android::OK, reply.readUint32(&versions));
        ASSERT_EQ(::android::OK, reply.readInt32(&version));
        ASSERT_EQ(::android::OK, reply.readUint32(&count));
        hidl_vec<KeyValue_AudioDevice_NpeParamCache> devices;
        devices.resize(count);
        for (uint32_t d = 0; d < count; ++d) {
            ASSERT_EQ(::android::OK, readEmbeddedFromParcel(reply, &devices[d]));
        }
        // Nothing may be left over: the counts in the reply must account for its full length.
        ASSERT_EQ(0u, reply.dataAvail());
        if (copied) {
            // The version and the contents must come from the same commit: version base + 37 has
            // to show 37 in both values of the twelve parameters. At version base the device is
            // not there yet, and 0 equals 0.
            ASSERT_EQ(version - base, setOf(devices)) << "version " << version;
            seen = version;
        }
        // The local form answers from the same commits.
        const Stored local = storedParams(false, 0);
        // This form returns the version it was sent, so the set cannot be matched to a commit.
        // What can be checked is that it is not a mixed one, which would be -1; 0 is the state
        // before the first commit.
        ASSERT_GE(setOf(hidl_vec<KeyValue_AudioDevice_NpeParamCache>(local.devices)), 0);
        ++fetches;
    }
    writer.join();
    EXPECT_GE(fetches, 1);
}

// Each name is followed by a space, so "usb usb_headset " is two devices. An unknown port gives an
// empty list from getAvailableTuningDevices, but a single space from getSelectedTuningDevice.
TEST_F(NmsTest, TuningDeviceMethods_ConvertNamesAndBuffers) {
    EXPECT_THAT(bytesOf([&](auto cb) {
                    return mNms->getAvailableTuningDevices(static_cast<int32_t>(Port::USB), cb);
                }),
                IsEmpty());
    initialize();
    const int32_t usb = static_cast<int32_t>(Port::USB);
    EXPECT_EQ("usb usb_headset ",
              text(bytesOf([&](auto cb) { return mNms->getAvailableTuningDevices(usb, cb); })));
    EXPECT_THAT(bytesOf([&](auto cb) { return mNms->getAvailableTuningDevices(7, cb); }),
                IsEmpty());

    // The name is sent as its 11 characters with no terminator; the vector's length marks its end.
    const std::string name = "usb_headset";
    ASSERT_TRUE(
            mNms->setSelectedTuningDevice(usb, hidl_vec<uint8_t>(name.begin(), name.end())).isOk());
    ASSERT_TRUE(mJournal.waitFor(2));
    EXPECT_EQ("usb_headset ",
              text(bytesOf([&](auto cb) { return mNms->getSelectedTuningDevice(usb, cb); })));
    EXPECT_EQ(" ", text(bytesOf([&](auto cb) { return mNms->getSelectedTuningDevice(9, cb); })));
}

// Without a client the dump is its heading alone; the lines about the profile follow after
// registration.
TEST_F(NmsTest, Debug_WritesTheManagerServiceDumpToTheHandlesDescriptor) {
    EXPECT_EQ("NuvoraManagerService Information dump:\n", debugOutput(*mNms, 1));
    initialize();
    EXPECT_EQ(
            "NuvoraManagerService Information dump:\n"
            "ORB Status : on\n"
            "Profile ID : 0\n"
            "Profile IEQ Preset : balanced\n"
            "Dialog Enhance state : on\n"
            "Is Mono Speaker : false\n",
            debugOutput(*mNms, 1));
    // A handle without descriptors has nowhere to write to.
    EXPECT_EQ("", debugOutput(*mNms, 0));
}

TEST_F(NmsTest, PlainMethods_ForwardToTheManagerService) {
    EXPECT_EQ(2u, static_cast<uint32_t>(mNms->getActiveDevice()));
    EXPECT_EQ(2u, static_cast<uint32_t>(mNms->getChannelCount()));
    mNms->setChannelCount(6);
    EXPECT_EQ(6u, static_cast<uint32_t>(mNms->getChannelCount()));
    // Both values start at 2, so this shows that setting the channel count to 6 left the active
    // device as it was.
    EXPECT_EQ(2u, static_cast<uint32_t>(mNms->getActiveDevice()));
    mNms->setActiveDevice(0x80);
    EXPECT_EQ(0x80u, static_cast<uint32_t>(mNms->getActiveDevice()));
    EXPECT_TRUE(mNms->isSharedParam(NpeParameterId::NGON));
    EXPECT_FALSE(mNms->isMonoInternalSpeaker());

    LogCapture log;
    // hasDecCP follows the registration of a type 4 client: true while it is registered, false
    // once it is gone.
    sp<RecordingCallbacks> decoder = new RecordingCallbacks("decoder", &mJournal);
    mNms->registerClient(decoder, static_cast<NuvoraClientType>(4), 0x2a);
    EXPECT_TRUE(mNms->hasDecCP());
    mNms->unregisterClient(decoder, static_cast<NuvoraClientType>(4), 0x2a);
    EXPECT_FALSE(mNms->hasDecCP());
    // The adapter logs the type in decimal and the uid in hexadecimal without a prefix, so 0x2a
    // appears as 2a.
    EXPECT_THAT(log.messages("NMSService"), ElementsAre("I registerClient type = 4, uid = 2a",
                                                        "I unregisterClient type = 4, uid = 2a"));
}

// The identity the manager records and checks is the transport's caller, not the claimed uid.
TEST_F(NmsTest, RegisterAndUnregister_HandTheTransportsCallerToTheManager) {
    ::android::hardware::IPCThreadState* state = ::android::hardware::IPCThreadState::self();
    // The pid comes first, then the uid, as the expected message "caller uid 4321 pid 321" shows.
    // The old identity is kept because this state belongs to the thread and outlasts the test.
    const auto previous = state->setCallingIdentity({321, 4321});
    sp<RecordingCallbacks> client = new RecordingCallbacks("client", &mJournal);
    LogCapture log;
    ASSERT_TRUE(mNms->registerClient(client, NuvoraClientType::TYPE_0, 1000).isOk());
    // Same client, type and claimed uid, but another calling uid. The call itself still succeeds;
    // that nothing was removed shows only in the log and in the unlink count of 0.
    state->setCallingIdentity({322, 4322});
    ASSERT_TRUE(mNms->unregisterClient(client, NuvoraClientType::TYPE_0, 1000).isOk());
    const std::vector<std::string> messages = log.messages("NuvoraManagerService");
    EXPECT_THAT(messages,
                Contains("I registerClient(type = 0, uid = 1000) from caller uid 4321 pid 321"));
    // Another user's keys are not this caller's: it names a client that does not exist.
    EXPECT_THAT(messages, Contains(HasSubstr("uid 1000 does not exist in Nuvora Server")));
    EXPECT_EQ(client->unlinks(), 0);

    // Another pid with the uid that registered: the client is now removed, so the pid does not
    // have to match.
    state->setCallingIdentity({323, 4321});
    ASSERT_TRUE(mNms->unregisterClient(client, NuvoraClientType::TYPE_0, 1000).isOk());
    EXPECT_EQ(client->unlinks(), 1);
    state->setCallingIdentity(previous);
}

}  // namespace
}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
