#pragma once

#include <cstdint>
#include <string>

namespace nuvora {

// Binds a named output device on a port to the name of the Tuning used for it.
class DeviceTuning {
  public:
    // A new, unsaved binding: id -1, dirty.
    DeviceTuning(std::string device, std::string port, std::string tuning);
    // A stored binding: not dirty.
    DeviceTuning(int64_t id, std::string device, std::string port, std::string tuning);

    virtual int64_t getId() const { return id; }
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool d) { dirty = d; }
    virtual ~DeviceTuning() = default;

    std::string getDevice() const { return device; }
    std::string getPort() const { return port; }
    std::string getTuning() const { return tuning; }

    // "id=", "device=", "port=", "tuning=" lines; the last line has no line feed.
    std::string toString() const;

    // Row id; -1 for a binding never stored.
    int64_t id;

  private:
    std::string device;
    std::string port;
    std::string tuning;
    bool dirty;
};

}  // namespace nuvora
