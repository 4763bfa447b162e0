#define LOG_TAG "NuvoraManagerService"

#include "core/manager/EventHandler.h"

#include <string.h>

#include <string>

#include <log/log.h>

#include "core/facade/SvManager.h"
#include "core/manager/NpeParamProtocol.h"
#include "core/model/Vocabulary.h"
#include "platform/foundation/ABuffer.h"

namespace android {

NuvoraManagerService::EventHandler::EventHandler(nuvora::SvManager* manager,
                                                 NuvoraManagerService* service)
    : mLooper(new ALooper()), mManager(manager), mService(service) {
    mLooper->setName(kLooperName);
}

NuvoraManagerService::EventHandler::~EventHandler() {}

void NuvoraManagerService::EventHandler::start() {
    mLooper->registerHandler(this);
    mLooper->start(false /* runOnCallingThread */, false /* canCallJava */, 0 /* priority */);
}

void NuvoraManagerService::EventHandler::stop() {
    mLooper->unregisterHandler(id());
    mLooper->stop();
}

sp<AMessage> NuvoraManagerService::EventHandler::newMessage(const void* data, uint32_t size,
                                                            uint32_t what) {
    sp<ABuffer> buffer = new ABuffer(size);
    if (size != 0 && data != nullptr) {
        memcpy(buffer->data(), data, size);
    }
    sp<AMessage> message = new AMessage(what, this);
    message->setBuffer("buffer", buffer);
    return message;
}

void NuvoraManagerService::EventHandler::sendMessage(const void* data, uint32_t size,
                                                     uint32_t what) {
    newMessage(data, size, what)->post();
}

void NuvoraManagerService::EventHandler::sendMessage(const void* data, uint32_t size, int32_t port,
                                                     uint32_t what) {
    sp<AMessage> message = newMessage(data, size, what);
    message->setInt32("port", port);
    message->post();
}

void NuvoraManagerService::EventHandler::onMessageReceived(const sp<AMessage>& message) {
    const uint32_t what = message->what();
    if (what != kWhatSetParam && what != kWhatSetTuning && what != kWhatClientsChanged) {
        ALOGW("unknown message 0x%08x", what);
        return;
    }
    sp<ABuffer> buffer;
    if (!message->findBuffer("buffer", &buffer) || buffer == nullptr) {
        ALOGE("message 0x%08x carries no buffer", what);
        return;
    }
    switch (what) {
        case kWhatSetParam:
            parseAndSendParam(buffer->data(), static_cast<uint32_t>(buffer->size()));
            break;
        case kWhatSetTuning: {
            int32_t port = 0;
            message->findInt32("port", &port);
            const std::string name(reinterpret_cast<const char*>(buffer->data()), buffer->size());
            mManager->setSelectedTuning(static_cast<nuvora::Port>(port), name);
            break;
        }
        case kWhatClientsChanged:
            break;
    }
    mService->doOnNpeParamUpdate(buffer->data(), static_cast<uint32_t>(buffer->size()));
}

void NuvoraManagerService::EventHandler::parseAndSendParam(void* buffer, uint32_t size) {
    static const char* const kFunc = "parseAndSendParam";
    NpeParamProtocol::Command command;
    size_t needed = 0;
    switch (NpeParamProtocol::decodeCommand(buffer, size, &command, &needed)) {
        case NpeParamProtocol::Result::UNKNOWN_CODE:
            ALOGV("%s : no command in a buffer of %u bytes", kFunc, size);
            return;
        case NpeParamProtocol::Result::TRUNCATED:
            ALOGE("%s : command %u needs %zu bytes, got %u; ignored", kFunc, command.code, needed,
                  size);
            return;
        case NpeParamProtocol::Result::OK:
            break;
    }
    switch (command.code) {
        case NpeParamProtocol::COMMAND_SET_ON:
            mManager->setSvOn(command.value > 0);
            mManager->saveSvState();
            break;
        case NpeParamProtocol::COMMAND_SET_PARAMETER:
            mManager->setParameter(command.profile, command.parameter, command.values);
            break;
        case NpeParamProtocol::COMMAND_SET_PORT_PARAMETER:
            mManager->setProfilePortParameter(command.profile, command.port, command.parameter,
                                              command.values);
            break;
        case NpeParamProtocol::COMMAND_SELECT_PROFILE:
            if (mManager->setSelectedProfile(command.value) &&
                mManager->getSelectedProfile() == command.value) {
                mManager->saveSvProfile();
            }
            break;
        case NpeParamProtocol::COMMAND_RESET_PROFILE:
            mManager->resetProfile(command.value);
            break;
    }
    if (command.code == NpeParamProtocol::COMMAND_SET_ON ||
        command.code == NpeParamProtocol::COMMAND_SELECT_PROFILE ||
        command.code == NpeParamProtocol::COMMAND_RESET_PROFILE) {
        NpeParamProtocol::writeWord(buffer, size, NpeParamProtocol::kReplySlotWord, command.value);
    }
}

}  // namespace android
