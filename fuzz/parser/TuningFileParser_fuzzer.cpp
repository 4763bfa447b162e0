// Feeds arbitrary documents to the tuning file parser and stores whatever it produces in an
// in-memory settings database, reading every row back. Half of the inputs are spliced into the
// sample tuning file, so that the positional rules deep inside presets, profiles and tunings
// are reached quickly; the other half are parsed as they are.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <android/log.h>

#include "core/database/DatabaseHelper.h"
#include "core/parser/TuningFileParser.h"

namespace {

// The sample's bytes, read once at start-up and only read after that. It stays empty when the file
// cannot be opened, and then each input is parsed as it is.
std::string gSample;
// The one scratch file that every run overwrites. An empty path means it could not be created, and
// runs then return at once.
std::string gPath;

void ignoreXmlError(void*, const char*, ...) {}

void removeInputFile() {
    std::remove(gPath.c_str());
}

}  // namespace

// Runs once before the first input, so reading the sample and creating the scratch file cost
// nothing per run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    std::ifstream in(NMS_SAMPLE_TUNING_FILE, std::ios::binary);
    gSample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    char path[] = "/tmp/tuning-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        // Only the unique name is needed, since each run reopens the file by path.
        close(fd);
        gPath = path;
        atexit(removeInputFile);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gPath.empty()) {
        return 0;
    }
    std::string document;
    // Bit 0 of the first byte selects splicing, and four bytes are needed because the splice
    // header is that long.
    if (size >= 4 && (data[0] & 1) != 0 && !gSample.empty()) {
        // Replace a stretch of the sample starting at an offset chosen by the input.
        const size_t offset =
                (static_cast<size_t>(data[1]) << 16 | static_cast<size_t>(data[2]) << 8 | data[3]) %
                gSample.size();
        // The modulo keeps offset inside the sample, and this limit keeps offset + replaced from
        // passing its end, so neither substr nor append can throw. For example, bytes 0B 00 01 00
        // give offset 256 and replaced 5: sample bytes 256 to 260 give way to the rest of the
        // input, however long that is.
        const size_t replaced = std::min<size_t>(data[0] >> 1, gSample.size() - offset);
        document = gSample.substr(0, offset);
        document.append(reinterpret_cast<const char*>(data + 4), size - 4);
        document.append(gSample, offset + replaced, std::string::npos);
    } else {
        document.assign(reinterpret_cast<const char*>(data), size);
    }
    {
        // The inner scope closes the stream, which flushes the document to disk before the parser
        // opens the same path.
        std::ofstream out(gPath, std::ios::binary | std::ios::trunc);
        out << document;
    }

    xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
    nuvora::TuningFileParser parser;
    // A rejected document is an ordinary outcome and ends the run.
    if (parser.setTuningFile(gPath) != 0) {
        return 0;
    }
    nuvora::DeviceData* result = parser.getDeviceData();
    // An accepted document must yield device data, so a null here is turned into a crash that the
    // fuzzer reports.
    if (result == nullptr) {
        __builtin_trap();
    }
    result->validateData();

    nuvora::DatabaseHelper db(":memory:", "");
    db.init();
    for (nuvora::IeqPreset* p : result->getIeqPresets())
        db.insertValue(p, "default");
    for (nuvora::GeqPreset* p : result->getGeqPresets())
        db.insertValue(p, "custom", -1);
    for (nuvora::Profile* p : result->getProfiles())
        db.insertValue(p, "custom", -1);
    for (nuvora::ProfileEndpoint* p : result->getProfileEndpoints())
        db.insertValue(p, "custom", -1);
    for (nuvora::Tuning* t : result->getTunings())
        db.insertValue(t, "default");
    for (nuvora::DeviceTuning* d : result->getDeviceTunings())
        db.insertValue(d, "default");

    // Reads use the same "custom" or "default" argument as the inserts above, so that they look
    // for the rows just stored. Profiles are also written back from the copy, which runs the
    // update with whatever the query filled in.
    for (nuvora::Profile* p : result->getProfiles()) {
        nuvora::Profile copy(p->getProfileId(), "", nuvora::OFF);
        db.queryProfileValue(std::to_string(p->getProfileId()), "custom", &copy);
        db.updateProfileValue(&copy, "custom");
    }
    for (nuvora::ProfileEndpoint* p : result->getProfileEndpoints()) {
        nuvora::ProfileEndpoint copy(p->getProfileId(), p->getEndpoint());
        db.queryEndpointValue(std::to_string(p->getProfileId()),
                              nuvora::kEndpointNames[p->getEndpoint()], "custom", &copy);
    }
    for (nuvora::Tuning* t : result->getTunings()) {
        nuvora::Tuning copy(t->getName(), nuvora::Endpoint::SPEAKER, true);
        db.queryTuning(t->getName(), "default", &copy);
    }
    for (nuvora::DeviceTuning* d : result->getDeviceTunings()) {
        db.queryDeviceTunings(d->getPort());
    }
    std::vector<std::string> names;
    db.queryProfileNames(names, "custom");
    return 0;
}
