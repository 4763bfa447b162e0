#pragma once

#include <endian.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include <cutils/native_handle.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

#include "platform/hidl/hidl_string.h"

namespace android {
namespace hardware {

class Connection;
class Parcel;
struct IBase;

// Serves one call on a local object: decodes the arguments from data and appends the results to
// reply. Returns OK, or the error that the caller gets as the call's status.
using TransactFn = status_t (*)(const sp<IBase>& object, uint32_t code, Parcel& data,
                                Parcel* reply);
// Makes the proxy of one interface for a handle of a connection.
using ProxyFactory = sp<IBase> (*)(const sp<Connection>& connection, uint32_t handle);

// The payload of a call or a reply: little-endian, every item padded to 4 bytes. Every read is
// checked against the bytes present and fails with BAD_VALUE instead of reading past them.
class Parcel {
  public:
    Parcel() = default;
    explicit Parcel(Connection* connection) : mConnection(connection) {}
    ~Parcel();

    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;
    Parcel(Parcel&& other) noexcept : mConnection(other.mConnection) { swapData(other); }

    // The connection the parcel travels on; interface objects need it.
    void setConnection(Connection* connection) { mConnection = connection; }
    Connection* connection() const { return mConnection; }

    const uint8_t* data() const { return mData; }
    size_t dataSize() const { return mSize; }
    size_t dataPosition() const { return mPosition; }
    size_t dataAvail() const { return mSize - mPosition; }

    // Takes a buffer of capacity bytes allocated with malloc() as the content, size bytes of it
    // valid, positioned at its start.
    void adopt(uint8_t* data, size_t size, size_t capacity);
    // Copies size bytes as the content, positioned at its start.
    status_t setData(const uint8_t* data, size_t size);
    void clear();
    // Exchanges content, position and file descriptors with other; the connections stay.
    void swapData(Parcel& other);

    // File descriptors travel beside the bytes. A parcel being written only refers to the
    // caller's descriptors, which must stay open until it is sent; a received parcel owns its
    // descriptors and closes those that nobody took when it is cleared or destroyed.
    const std::vector<int>& fileDescriptors() const { return mFds; }
    void adoptFileDescriptors(std::vector<int> fds);

    // Inline: the stores' copies write thousands of words per reply.
    status_t writeInt32(int32_t value) { return writeWord(htole32(static_cast<uint32_t>(value))); }
    status_t writeUint32(uint32_t value) { return writeInt32(static_cast<int32_t>(value)); }
    status_t writeBool(bool value) { return writeInt32(value ? 1 : 0); }
    status_t writeInt64(int64_t value) { return writeWord(htole64(static_cast<uint64_t>(value))); }
    status_t writeUint64(uint64_t value) { return writeInt64(static_cast<int64_t>(value)); }
    // Raw bytes, padded with zeros to a multiple of 4.
    status_t writeBytes(const void* data, size_t size);
    // 32-bit words in little-endian order (int32, uint32 and enumerations on them).
    status_t writeInt32Array(const int32_t* values, size_t count);
    status_t writeString(const hidl_string& text);
    status_t writeInterfaceToken(const char* descriptor) { return writeString(descriptor); }
    // A local object is exported on the parcel's connection and written as its handle; null is
    // handle 0. A proxy cannot be passed on.
    status_t writeInterface(const sp<IBase>& object, TransactFn transact);
    // Written as its index among the parcel's descriptors.
    status_t writeFileDescriptor(int fd);
    // A native handle: a presence word, the numbers of descriptors and ints, the descriptors,
    // the ints. Null is written as absent.
    status_t writeNativeHandle(const native_handle_t* handle);

    status_t readInt32(int32_t* value);
    status_t readUint32(uint32_t* value) { return readInt32(reinterpret_cast<int32_t*>(value)); }
    status_t readBool(bool* value);
    status_t readInt64(int64_t* value);
    status_t readUint64(uint64_t* value) { return readInt64(reinterpret_cast<int64_t*>(value)); }
    // Points *data at size bytes inside the parcel (no copy) and skips their padding.
    status_t readBytes(size_t size, const void** data);
    // count 32-bit little-endian words into values (int32, uint32 and enumerations on them).
    status_t readInt32Array(int32_t* values, size_t count);
    // Reads a count of elements that each take at least elementSize bytes on the wire, and fails
    // when that many cannot fit the bytes that remain, before anything is allocated for them.
    status_t readCount(size_t elementSize, uint32_t* count);
    status_t readString(hidl_string* text);
    // True when the next item is the string descriptor.
    bool enforceInterface(const char* descriptor);
    // Handle 0 gives null; another handle the connection's proxy for it.
    status_t readInterface(ProxyFactory factory, sp<IBase>* object);
    // Takes the descriptor out of the parcel: the caller owns it from then on. Each descriptor
    // can be taken once.
    status_t readFileDescriptor(int* fd);
    // A new handle owning its descriptors (release with native_handle_close and
    // native_handle_delete), or null when the handle was written as absent.
    status_t readNativeHandle(native_handle_t** handle);

  private:
    // Makes room for extra more bytes; only a parcel that must reallocate leaves the header.
    status_t grow(size_t extra) { return extra <= mCapacity - mSize ? OK : reallocate(extra); }
    status_t reallocate(size_t extra);
    // Appends one word that is already in little-endian order.
    template <typename Word>
    status_t writeWord(Word word) {
        status_t status = grow(sizeof(word));
        if (status != OK) {
            return status;
        }
        memcpy(mData + mSize, &word, sizeof(word));
        mSize += sizeof(word);
        return OK;
    }
    void closeFileDescriptors();

    uint8_t* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    size_t mPosition = 0;
    Connection* mConnection = nullptr;
    std::vector<int> mFds;
    // Whether mFds are this parcel's own (received) or the writer's; a taken one is -1.
    bool mOwnsFds = false;
};

}  // namespace hardware
}  // namespace android
