#include "tools/nmstune/StoreRenderer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <utils/KeyedVector.h>

#include "core/command/NpeParameter.h"
#include "core/context/SvContextManager.h"
#include "core/facade/SvManager.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParamStore.h"
#include "tools/nmstune/TempDirectory.h"

namespace nmstune {

namespace {

// The code text of an effect parameter id; an id of no known code as its hex value.
std::string codeOf(nuvora::NpeParameterId id) {
    for (int32_t i = 0; i < nuvora::kNpeParameterCount; ++i) {
        if (nuvora::getNpeParameterId(static_cast<nuvora::NpeParameter>(i)) == id) {
            return nuvora::kNpeParameterCodes[i];
        }
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08x", static_cast<uint32_t>(id));
    return hex;
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string hexDevice(uint32_t device) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%x", device);
    return hex;
}

// device -> code text -> values, devices ascending, codes in alphabetical order.
using Content = std::map<uint32_t, std::map<std::string, std::vector<int32_t>>>;

// A copy of everything the process-wide store holds, and its version.
Content readStore(int32_t* version) {
    android::KeyedVector<uint32_t, nuvora::NpeParamCache*> copy;
    // The store's version starts at 1 and only grows, so this never equals it.
    *version = INT32_MIN;
    nuvora::NpeParamStore::getInstance().getStoredParams(&copy, true, version);
    Content content;
    for (size_t d = 0; d < copy.size(); ++d) {
        nuvora::NpeParamCache* cache = copy.valueAt(d);
        auto& params = content[copy.keyAt(d)];
        for (size_t p = 0; p < cache->size(); ++p) {
            const nuvora::NpeParamCache::Values& v = cache->valueAt(p)->values;
            params[codeOf(cache->keyAt(p))] =
                    std::vector<int32_t>(v.data, v.data + (v.count > 0 ? v.count : 0));
        }
        delete cache;
    }
    return content;
}

std::string asText(int32_t version, const Content& content) {
    std::string out = "version " + std::to_string(version) + "\n";
    for (const auto& [device, params] : content) {
        out += "device " + hexDevice(device) + "\n";
        for (const auto& [code, values] : params) {
            out += "  " + code;
            for (int32_t v : values) {
                out += " " + std::to_string(v);
            }
            out += "\n";
        }
    }
    return out;
}

std::string asJson(int32_t version, const Content& content) {
    std::string out = "{\"version\": " + std::to_string(version) + ", \"devices\": [";
    bool firstDevice = true;
    for (const auto& [device, params] : content) {
        out += std::string(firstDevice ? "" : ", ") + "{\"device\": \"" + hexDevice(device) +
               "\", \"params\": {";
        firstDevice = false;
        bool firstParam = true;
        for (const auto& [code, values] : params) {
            out += std::string(firstParam ? "" : ", ") + "\"" + lower(code) + "\": [";
            firstParam = false;
            for (size_t i = 0; i < values.size(); ++i) {
                out += (i ? ", " : "") + std::to_string(values[i]);
            }
            out += "]";
        }
        out += "}}";
    }
    return out + "]}\n";
}

}  // namespace

bool StoreRenderer::render(const std::string& tuningFile, Format format, std::string& out,
                           std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tuningFile, ec)) {
        error = "not a readable file";
        return false;
    }
    TempDirectory device;
    if (device.path().empty()) {
        error = "cannot create a temporary device directory";
        return false;
    }
    // The device's layout: the tuning file under vendor/, the database directory under data/.
    const std::filesystem::path root = device.path();
    const std::filesystem::path etc = root / "vendor/etc/nuvora";
    const std::filesystem::path media = root / "data/vendor/media";
    std::filesystem::create_directories(etc, ec);
    if (!ec) {
        std::filesystem::create_directories(media, ec);
    }
    if (!ec) {
        std::filesystem::copy_file(tuningFile, etc / "orb-default.xml", ec);
    }
    if (ec) {
        error = "cannot install it in " + device.path() + ": " + ec.message();
        return false;
    }

    nuvora::SvContextManager manager((etc / "orb-default.xml").string(), media.string() + "/");
    {
        nuvora::SvManager service(manager);
        if (service.init() != 0) {
            error = "the service does not start on it (--verbose shows why)";
            return false;
        }
    }
    int32_t version = 0;
    const Content content = readStore(&version);
    out = format == JSON ? asJson(version, content) : asText(version, content);
    return true;
}

}  // namespace nmstune
