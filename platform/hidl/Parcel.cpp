// Encodes and decodes a payload as a flat run of items in one growing buffer, with a list of
// descriptors beside it. Writers append at mSize after grow() has made room; readers advance
// mPosition up to mSize. Compound items are built from the word and byte primitives, and a failure
// midway does not rewind what was already written or consumed. Interface objects pass as handles
// through mConnection and descriptors as indexes into mFds, where the single flag mOwnsFds decides
// ownership for the whole list.
#define LOG_TAG "HwParcel"

#include "platform/hidl/Parcel.h"

#include <endian.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include <log/log.h>

#include "platform/hidl/BufferCache.h"
#include "platform/hidl/Connection.h"
#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

namespace {

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. For the three largest sizes the sum wraps
// and gives 0, which callers detect as a result smaller than size.
size_t padded(size_t size) {
    return (size + 3) & ~static_cast<size_t>(3);
}

}  // namespace

Parcel::~Parcel() {
    BufferCache::give(mData, mCapacity);
    closeFileDescriptors();
}

void Parcel::closeFileDescriptors() {
    if (mOwnsFds) {
        for (int fd : mFds) {
            // A slot is -1 once readFileDescriptor() has handed its descriptor to a caller, who
            // closes it.
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    mFds.clear();
    mOwnsFds = false;
}

void Parcel::adoptFileDescriptors(std::vector<int> fds) {
    closeFileDescriptors();
    mFds = std::move(fds);
    mOwnsFds = true;
}

// Replaces only the buffer and the read position; descriptors and connection stay as they are.
void Parcel::adopt(uint8_t* data, size_t size, size_t capacity) {
    BufferCache::give(mData, mCapacity);
    mData = data;
    mSize = size;
    mCapacity = capacity;
    mPosition = 0;
}

status_t Parcel::setData(const uint8_t* data, size_t size) {
    // Emptying the parcel first makes grow() measure from size 0; if that fails, the parcel is
    // left empty.
    clear();
    status_t status = grow(size);
    if (status != OK) {
        return status;
    }
    if (size > 0) {
        memcpy(mData, data, size);
    }
    mSize = size;
    return OK;
}

// The buffer and its capacity are kept, so the next content can reuse them.
void Parcel::clear() {
    mSize = 0;
    mPosition = 0;
    closeFileDescriptors();
}

void Parcel::swapData(Parcel& other) {
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mPosition, other.mPosition);
    std::swap(mFds, other.mFds);
    std::swap(mOwnsFds, other.mOwnsFds);
}

status_t Parcel::reallocate(size_t extra) {
    // Staying within half the range of size_t keeps needed + needed / 2 below from overflowing.
    if (extra > SIZE_MAX / 2 - mSize) {
        return NO_MEMORY;
    }
    // Adding 8 bytes to a full 1000-byte buffer asks for 2000, adding 10000 asks for 16500, and
    // the first word of an empty parcel for 256.
    size_t needed = mSize + extra;
    // One reallocation for a large item, geometric growth for many small ones.
    size_t capacity = std::max({needed + needed / 2, mCapacity * 2, static_cast<size_t>(256)});
    return BufferCache::grow(&mData, &mCapacity, mSize, capacity) ? OK : NO_MEMORY;
}

status_t Parcel::writeBytes(const void* data, size_t size) {
    size_t total = padded(size);
    if (total < size) {
        return NO_MEMORY;
    }
    status_t status = grow(total);
    if (status != OK) {
        return status;
    }
    if (size > 0) {
        memcpy(mData + mSize, data, size);
    }
    // The buffer may hold bytes of earlier content, which would otherwise travel to the peer as
    // padding.
    memset(mData + mSize + size, 0, total - size);
    mSize += total;
    return OK;
}

status_t Parcel::writeInt32Array(const int32_t* values, size_t count) {
    // Keeps count * 4 from wrapping around.
    if (count > SIZE_MAX / 4) {
        return NO_MEMORY;
    }
#if __BYTE_ORDER == __LITTLE_ENDIAN
    return writeBytes(values, count * 4);
#else
    // Makes room once for the whole array, so the writes in the loop need no reallocation.
    status_t status = grow(count * 4);
    for (size_t i = 0; status == OK && i < count; ++i) {
        status = writeInt32(values[i]);
    }
    return status;
#endif
}

status_t Parcel::writeString(const hidl_string& text) {
    if (text.size() > UINT32_MAX) {
        return BAD_VALUE;
    }
    // The length goes first and no terminator follows: "abc" takes 4 + 4 bytes, an empty string
    // just the length word.
    status_t status = writeUint32(static_cast<uint32_t>(text.size()));
    return status != OK ? status : writeBytes(text.c_str(), text.size());
}

status_t Parcel::writeInterface(const sp<IBase>& object, TransactFn transact) {
    // Null needs no connection, as handle 0 is written without exporting anything.
    if (object == nullptr) {
        return writeUint32(0);
    }
    if (mConnection == nullptr) {
        ALOGE("An interface object needs a connection to travel on");
        return INVALID_OPERATION;
    }
    uint32_t handle = 0;
    status_t status = mConnection->exportObject(object, transact, &handle);
    return status != OK ? status : writeUint32(handle);
}

status_t Parcel::writeFileDescriptor(int fd) {
    // Ownership holds for the whole list, so a caller's descriptor added to a received parcel
    // would be closed by the parcel.
    if (fd < 0 || mOwnsFds) {
        return BAD_VALUE;
    }
    mFds.push_back(fd);
    return writeUint32(static_cast<uint32_t>(mFds.size() - 1));
}

status_t Parcel::writeNativeHandle(const native_handle_t* handle) {
    if (handle == nullptr) {
        return writeUint32(0);
    }
    if (handle->numFds < 0 || handle->numInts < 0) {
        return BAD_VALUE;
    }
    // Two descriptors and three ints become the words 1, 2, 3, two indexes and the three ints: 32
    // bytes. readNativeHandle() relies on this order.
    status_t status = writeUint32(1);
    if (status == OK) {
        status = writeUint32(static_cast<uint32_t>(handle->numFds));
    }
    if (status == OK) {
        status = writeUint32(static_cast<uint32_t>(handle->numInts));
    }
    for (int i = 0; status == OK && i < handle->numFds; ++i) {
        status = writeFileDescriptor(handle->data[i]);
    }
    if (status == OK) {
        status = writeInt32Array(handle->data + handle->numFds,
                                 static_cast<size_t>(handle->numInts));
    }
    return status;
}

status_t Parcel::readFileDescriptor(int* fd) {
    uint32_t index;
    status_t status = readUint32(&index);
    if (status != OK) {
        return status;
    }
    // The index comes from the wire: it has to be in range and its descriptor not yet taken. A
    // parcel being written fails here too, as its descriptors belong to the caller.
    if (!mOwnsFds || index >= mFds.size() || mFds[index] < 0) {
        return BAD_VALUE;
    }
    *fd = mFds[index];
    // Marks the slot as taken, so that neither a second read nor closeFileDescriptors() touches
    // the descriptor again.
    mFds[index] = -1;
    return OK;
}

status_t Parcel::readNativeHandle(native_handle_t** handle) {
    *handle = nullptr;
    uint32_t present;
    status_t status = readUint32(&present);
    if (status != OK || present == 0) {
        return status;
    }
    uint32_t numFds;
    uint32_t numInts;
    // Each descriptor and each int takes one word, so both counts are checked against the bytes
    // left before allocating; the 64-bit sum cannot wrap. With 20 bytes left, 2 descriptors and 3
    // ints just fit.
    if (present != 1 || readUint32(&numFds) != OK || readUint32(&numInts) != OK ||
        numFds > mFds.size() ||
        static_cast<uint64_t>(numFds + uint64_t{numInts}) * 4 > dataAvail()) {
        return BAD_VALUE;
    }
    native_handle_t* result =
            native_handle_create(static_cast<int>(numFds), static_cast<int>(numInts));
    if (result == nullptr) {
        return NO_MEMORY;
    }
    // Until filled, the slots hold no descriptor: a failure must close only the ones taken.
    result->numFds = 0;
    for (uint32_t i = 0; i < numFds && status == OK; ++i) {
        status = readFileDescriptor(&result->data[i]);
        if (status == OK) {
            ++result->numFds;
        }
    }
    for (uint32_t i = 0; i < numInts && status == OK; ++i) {
        status = readInt32(&result->data[numFds + i]);
    }
    if (status != OK) {
        // Closes the first result->numFds slots, which are exactly the descriptors taken so far;
        // the others are still in the parcel.
        native_handle_close(result);
        native_handle_delete(result);
        return BAD_VALUE;
    }
    *handle = result;
    return OK;
}

status_t Parcel::readInt32(int32_t* value) {
    if (dataAvail() < 4) {
        return BAD_VALUE;
    }
    uint32_t word;
    memcpy(&word, mData + mPosition, 4);
    *value = static_cast<int32_t>(le32toh(word));
    mPosition += 4;
    return OK;
}

status_t Parcel::readBool(bool* value) {
    int32_t word;
    status_t status = readInt32(&word);
    // Any nonzero word counts as true, not only the 1 that writeBool() produces.
    if (status == OK) {
        *value = word != 0;
    }
    return status;
}

status_t Parcel::readInt64(int64_t* value) {
    if (dataAvail() < 8) {
        return BAD_VALUE;
    }
    uint64_t word;
    // Items are padded to 4 bytes only, so a 64-bit value may lie at an offset that is not a
    // multiple of 8.
    memcpy(&word, mData + mPosition, 8);
    *value = static_cast<int64_t>(le64toh(word));
    mPosition += 8;
    return OK;
}

// The pointer holds only until the buffer is reallocated, replaced or released. The padding has to
// be present as well: a 5-byte item fails with 6 bytes left.
status_t Parcel::readBytes(size_t size, const void** data) {
    size_t total = padded(size);
    if (total < size || total > dataAvail()) {
        return BAD_VALUE;
    }
    *data = mData + mPosition;
    mPosition += total;
    return OK;
}

status_t Parcel::readInt32Array(int32_t* values, size_t count) {
    // Dividing the bytes left, instead of multiplying count, cannot overflow.
    if (count > dataAvail() / 4) {
        return BAD_VALUE;
    }
    if (count > 0) {
        memcpy(values, mData + mPosition, count * 4);
    }
#if __BYTE_ORDER != __LITTLE_ENDIAN
    for (size_t i = 0; i < count; ++i) {
        values[i] = static_cast<int32_t>(le32toh(static_cast<uint32_t>(values[i])));
    }
#endif
    mPosition += count * 4;
    return OK;
}

status_t Parcel::readCount(size_t elementSize, uint32_t* count) {
    uint32_t value;
    status_t status = readUint32(&value);
    if (status != OK) {
        return status;
    }
    // With 8-byte elements and 100 bytes left, a count of 12 passes and 13 fails. An elementSize
    // of 0 would let any count through.
    if (static_cast<uint64_t>(value) * elementSize > dataAvail()) {
        return BAD_VALUE;
    }
    *count = value;
    return OK;
}

status_t Parcel::readString(hidl_string* text) {
    uint32_t size;
    status_t status = readUint32(&size);
    if (status != OK) {
        return status;
    }
    const void* bytes;
    status = readBytes(size, &bytes);
    if (status != OK) {
        return status;
    }
    *text = hidl_string(static_cast<const char*>(bytes), size);
    return OK;
}

bool Parcel::enforceInterface(const char* descriptor) {
    uint32_t size;
    if (readUint32(&size) != OK) {
        return false;
    }
    const void* bytes;
    if (readBytes(size, &bytes) != OK) {
        return false;
    }
    // Comparing the lengths first keeps memcmp() within both strings. The item is consumed even
    // when it does not match.
    return size == strlen(descriptor) && memcmp(bytes, descriptor, size) == 0;
}

status_t Parcel::readInterface(ProxyFactory factory, sp<IBase>* object) {
    uint32_t handle;
    status_t status = readUint32(&handle);
    if (status != OK) {
        return status;
    }
    if (handle == 0) {
        object->clear();
        return OK;
    }
    if (mConnection == nullptr) {
        return BAD_VALUE;
    }
    *object = mConnection->getProxy(handle, factory);
    // A proxy that cannot be had is an error, so a null object together with OK means that handle
    // 0 was received.
    return *object != nullptr ? OK : BAD_VALUE;
}

}  // namespace hardware
}  // namespace android
