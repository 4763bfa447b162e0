#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/command/NpeEffect.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "core/facade/ParameterAdapter.h"
#include "core/model/Vocabulary.h"
#include "core/pipeline/NpeController.h"

namespace nuvora {

// The one entry into the tuning logic. init() starts the tuning context, creates the effect
// link, the effect controller and the parameter adapter and connects them; every other
// operation forwards to the global context or the adapter, adding profile id and port checks,
// the suspension flag and a check that the effect still has control.
//
// No lock: state changes reach it one at a time from the manager service's event loop, and the
// context locks itself.
class SvManager {
  public:
    using ValueList = std::vector<int32_t>;

    // Starts from the process-wide context manager.
    SvManager();
    // Starts from the given context manager (not owned; it must outlive this object), for
    // start-ups over other paths than the fixed ones.
    explicit SvManager(SvContextManager& contextManager);
    // Takes both objects; init creates what is still missing (effect, adapter).
    SvManager(std::unique_ptr<NpeController> controller, std::unique_ptr<SvContext> context);
    // Unregisters the controller from the context, then deletes the effect, the controller and
    // the adapter. The context is deleted only when it was handed to the constructor; one from
    // a context manager belongs to that manager.
    virtual ~SvManager();
    SvManager(const SvManager&) = delete;
    SvManager& operator=(const SvManager&) = delete;

    // 0 on success, -19 when there is no context. Creates only what is missing, so a repeated
    // call changes nothing.
    int init();

    void setSvOn(bool on);
    // False while suspended; the stored state is kept.
    bool getSvOn();
    void setSvSuspended(bool suspended);
    bool getSvSuspended();
    bool validateSvEffect();
    // Replaces the effect object and sends it the complete parameter state.
    bool recreateSvEffect();
    // A new effect object; it is not enabled nor given to the controller.
    std::unique_ptr<NpeEffect> createNpeEffect(int sessionId);
    std::string getSvVersion();
    bool isMonoInternalSpeaker();

    void restoreCurrentProfiles();
    void saveSvStateAndSettings();
    void saveSvState();
    void saveSvProfile();
    void saveSvProfileSettings();

    int getNumOfProfiles();
    // Name length plus one (room for a terminating NUL); 0 for an invalid id.
    int getProfileNameLen(int id);
    std::string getProfileName(int id);
    bool setSelectedProfile(int id);
    // -1 when no profile is selected.
    int getSelectedProfile();
    bool resetProfile(int id);
    bool isProfileModified(int id);
    ValueList getProfileParameter(int id, Parameter p);

    // Public parameter numbers 100 ... 112.
    int getParamLength(int param);
    // Setting the bass enhancer switch (111) sets the virtual bass switch (112) to the same,
    // already limited, values.
    bool setParameter(int id, int param, ValueList values);
    ValueList getParameter(int id, int param);
    // `port` is a Port value; its endpoint kind chooses the endpoint of the profile. A number
    // outside the Port range is rejected like an invalid profile id.
    bool setProfilePortParameter(int id, int port, int param, ValueList values);
    ValueList getProfilePortParameter(int id, int port, int param);

    std::vector<std::string> getAvailableTuningDevices(Port port);
    // The size of the names written one after another with one separator byte each.
    int getAvailableTuningDevicesLen(Port port);
    std::string getSelectedTuningName(Port port);
    bool setSelectedTuning(Port port, const std::string& device);

  private:
    bool validProfileId(int id);
    // Recreates the effect when it lost control; the operation continues in any case.
    void ensureControl();
    std::unique_ptr<NpeEffect> newEffect(int session);

    SvContextManager* const contextManager;
    std::unique_ptr<NpeController> controller;
    // The context in use: ownedContext when one was handed to the constructor, else its
    // context manager's.
    SvContext* context = nullptr;
    std::unique_ptr<SvContext> ownedContext;
    std::unique_ptr<ParameterAdapter> adapter;
    std::unique_ptr<NpeEffect> effect;
    bool suspended = false;
    int sessionId = 0;
};

}  // namespace nuvora
