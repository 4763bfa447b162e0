/*
 * Runs SvContext's public operations against a device booted over a populated database and checks
 * the values read back, the announcements an observer recorded and, for some refusals, the log
 * lines. Booted sets up the device, its manager and the observer, and drains the announcement that
 * registration causes, so a test's own record starts empty. Taking the record also clears it, so
 * each check covers what happened since the previous one. Reopened loads a second context from the
 * same database, which shows what a save really stored as opposed to what the first context holds
 * in memory.
 */
#include "core/context/SvContext.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContextChangeObservable.h"
#include "core/context/SvContextManager.h"
#include "core/database/Provider.h"
#include "tests/core/context/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using context_test::Device;
using context_test::RecordingObserver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::VerboseLogCapture;
using ValueList = ParameterValues::ValueList;

// Profiles of the sample tuning file: 0 "Smart" (IEQ on, balanced, IEQ amount 10),
// 1 "Movie" (on, warm), 2 "Music", 3 "Game", 4 "Voice" (IEQ off).
constexpr int kSmart = 0;
constexpr int kMovie = 1;
constexpr int kMusic = 2;
constexpr int kGame = 3;
// The highest id in the sample, so the tests use 5 and -1 as the ids just outside the range.
constexpr int kVoice = 4;

// A device booted over a populated database, with a recording observer registered.
// An announcement made while the context holds its lock deadlocks the observer's read-back;
// the alarm turns that hang into a failed test.
struct Booted {
    // The database has to be in place before the boot, because the boot loads it. Each
    // construction restarts the alarm, so in a test that loops over cases every case gets its own
    // 120 seconds.
    Booted() {
        alarm(120);
        device.installPopulatedDatabase();
        manager = device.boot();
        context = manager->getSvContext();
        EXPECT_NE(context, nullptr);
        // A failed EXPECT does not stop the constructor, so the null case is guarded here before
        // the pointer is used.
        if (context != nullptr) {
            context->registerObserver(&observer);
        }
        // Registering replays the loaded state to the new observer. Taking it here both checks the
        // replay and removes it, so later expectations start from an empty record.
        EXPECT_EQ(observer.take(), "load(Smart)");
    }
    // The observer is the last member and is therefore destroyed first, while the manager still
    // exists. Unregistering beforehand keeps the context from holding a pointer to a destroyed
    // observer.
    ~Booted() {
        if (context != nullptr) {
            context->unregisterObserver(&observer);
        }
        // Cancels the pending alarm; left running, it would end the process during some later,
        // unrelated test.
        alarm(0);
    }

    // Members are destroyed in reverse order, so the device outlives the manager that works on its
    // files. Keep it declared first.
    Device device;
    std::unique_ptr<SvContextManager> manager;
    // Obtained from the manager and not deleted here; stays usable only as long as the manager
    // lives.
    SvContext* context = nullptr;
    RecordingObserver observer;
};

// A second context over the same database, loaded from what was saved.
struct Reopened {
    // Opens a provider of its own on the device's directory and loads at once. Nothing is
    // registered with this context, so it serves for reading back and for making changes behind
    // the first context's back.
    explicit Reopened(const Device& device) : provider(device.dbDir()) {
        EXPECT_EQ(provider.init(), 0);
        context = std::make_unique<SvContext>(&provider, &observable);
        context->load();
    }

    // The context is given the addresses of the provider and the observable, so both are declared
    // before it and outlive it.
    Provider provider;
    SvContextChangeObservable observable;
    std::unique_ptr<SvContext> context;
};

// Device and tuning of every supported port, as one line.
std::string tuningsOf(SvContext& context) {
    // Entries follow the order of kSupportedPorts and are separated by one space. A port without a
    // tuning shows "none" instead of being dereferenced.
    std::string out;
    for (Port port : SvContext::kSupportedPorts) {
        Tuning* tuning = context.getSelectedTuning(port);
        // Gives port=device:tuning, for example
        // "internal_speaker=internal_speaker:speaker_stereo"; the separating space is added from
        // the second entry on.
        out += std::string(out.empty() ? "" : " ") + kPortNames[port] + "=" +
               context.getSelectedTuningDevice(port) + ":" +
               (tuning != nullptr ? tuning->getName() : "none");
    }
    return out;
}

// Covers the state straight after a load, with no edits. The endpoint and GEQ checks compare
// pointers, so they require the very same object and not merely equal values.
TEST(SvContextTest, Load_FromPopulatedDatabase_SelectsSavedProfileAndPortDevices) {
    Booted b;
    SvContext& context = *b.context;
    EXPECT_EQ(context.getNumOfProfiles(), 5);
    ASSERT_NE(context.getSelectedProfile(), nullptr);
    EXPECT_EQ(context.getSelectedProfile()->getName(), "Smart");
    EXPECT_TRUE(context.isSelected(kSmart));
    EXPECT_FALSE(context.isSelected(kMovie));
    EXPECT_TRUE(context.getNpeOn());
    // One string pins the device and tuning of six ports and also their order. Three ports share
    // headphone_generic and two share other_generic, which the announcement cases further down
    // depend on.
    EXPECT_EQ(tuningsOf(context),
              "internal_speaker=internal_speaker:speaker_stereo hdmi=hdmi:other_generic "
              "miracast=miracast:other_generic headphone_port=headphone_port:headphone_generic "
              "bluetooth=bluetooth:headphone_generic usb=usb:headphone_generic");
    // OTHER is not among the ports listed above and starts with neither a tuning nor a device.
    EXPECT_EQ(context.getSelectedTuning(Port::OTHER), nullptr);
    EXPECT_EQ(context.getSelectedTuningDevice(Port::OTHER), "");

    // The endpoint in force on a port is the one of its tuning's kind.
    EXPECT_EQ(context.getSelectedProfileEndpoint(Port::INTERNAL_SPEAKER),
              context.getProfileEndpoint(Endpoint::SPEAKER));
    EXPECT_EQ(context.getSelectedProfileEndpoint(Port::BLUETOOTH),
              context.getProfileEndpoint(Endpoint::HEADPHONE));
    // Miracast runs other_generic, so its endpoint is the OTHER one. The overload with an id gives
    // the same object here because Smart is the selected profile.
    EXPECT_EQ(context.getSelectedProfileEndpoint(Port::MIRACAST),
              context.getProfileEndpoint(kSmart, Endpoint::OTHER));
    // With no tuning on the port there is no kind to choose an endpoint by, so the result is null.
    EXPECT_EQ(context.getSelectedProfileEndpoint(Port::OTHER), nullptr);
    EXPECT_EQ(context.getSelectedProfileGeq(), context.getProfileGeq(kSmart));
    ASSERT_NE(context.getSelectedProfileIeq(), nullptr);
    EXPECT_EQ(context.getSelectedProfileIeq()->getType(), BALANCED);
}

// The row is changed in the file before the boot, so the load itself meets an id that none of the
// five profiles has. The expected outcome is a usable context on profile 0 and not a failed load.
TEST(SvContextTest, Load_WhenNoProfileHasSavedId_SelectsProfileZero) {
    Device device;
    device.installPopulatedDatabase();
    context_test::execSql(device.dbPath(),
                          "UPDATE configuration SET value = '9' WHERE key = 'Profile'");
    // Capturing starts before the boot, since the warning is written while loading. ElementsAre
    // matches the complete list, so a second SvContext message would fail the test too.
    VerboseLogCapture log;
    auto manager = device.boot();
    ASSERT_NE(manager->getSvContext(), nullptr);
    EXPECT_TRUE(manager->getSvContext()->isSelected(kSmart));
    EXPECT_THAT(log.messages("SvContext"),
                ElementsAre("W load(): no profile with the saved id 9, selecting profile 0"));
}

// Each row runs on a freshly booted device, so rows cannot influence one another. The whole record
// is compared, so an extra, missing, repeated or reordered announcement fails the row, and ""
// means that nothing was announced. Setters stay silent when the value is already held, but
// resetting the selected profile or its GEQ is announced even though the row edits nothing first.
TEST(SvContextTest, Operations_AnnounceOnlyRealChangesOfTheSelectedProfileOnce) {
    using Op = std::function<void(SvContext&)>;
    using Check = std::function<void(SvContext&)>;
    struct Case {
        const char* name;
        Op op;
        // Announcements in the order they were made, joined by "; ".
        const char* expected;
        // Optional; a row without it leaves the function empty, which the loop tests before
        // calling.
        Check check = nullptr;
    };
    const Case cases[] = {
            {"effect state unchanged", [](SvContext& c) { c.setNpeOn(true); }, ""},
            {"effect switched off twice",
             [](SvContext& c) {
                 c.setNpeOn(false);
                 // The effect is already off by now, so this second call must add nothing to the
                 // single npeOn(0,0).
                 c.setNpeOn(false);
             },
             "npeOn(0,0)", [](SvContext& c) { EXPECT_FALSE(c.getNpeOn()); }},
            {"another profile selected", [](SvContext& c) { c.setSelectedProfile(kMusic); },
             "profile(Music)", [](SvContext& c) { EXPECT_TRUE(c.isSelected(kMusic)); }},
            {"selected profile selected again", [](SvContext& c) { c.setSelectedProfile(kSmart); },
             ""},
            {"unknown profiles selected",
             [](SvContext& c) {
                 c.setSelectedProfile(5);
                 c.setSelectedProfile(-1);
             },
             "", [](SvContext& c) { EXPECT_TRUE(c.isSelected(kSmart)); }},
            {"selected profile reset", [](SvContext& c) { c.resetProfile(kSmart); },
             "profile(Smart)"},
            {"other profile reset", [](SvContext& c) { c.resetProfile(kGame); }, ""},
            {"profile parameter set to its list",
             [](SvContext& c) { c.setProfileParameter(kSmart, IEQ_AMOUNT, {10}); }, ""},
            {"profile parameter changed",
             [](SvContext& c) { c.setProfileParameter(kSmart, IEQ_AMOUNT, {11}); }, "parameter(0)",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfileParameter(kSmart, IEQ_AMOUNT), ValueList{11});
             }},
            {"profile parameter made longer",
             [](SvContext& c) {
                 // The stored list is {10}, so the first value matches and only the length
                 // differs. A comparison that stopped at the shorter list would miss this change.
                 c.setProfileParameter(kSmart, IEQ_AMOUNT, {10, 0});
             },
             "parameter(0)"},
            {"profile parameter made empty",
             [](SvContext& c) { c.setProfileParameter(kSmart, IEQ_AMOUNT, {}); }, "parameter(0)",
             [](SvContext& c) {
                 // An empty list counts as a value of its own: it replaces {10} and is read back
                 // empty.
                 EXPECT_THAT(c.getProfileParameter(kSmart, IEQ_AMOUNT), IsEmpty());
             }},
            {"parameter of a profile not selected",
             [](SvContext& c) { c.setProfileParameter(kGame, IEQ_AMOUNT, {1}); }, "",
             [](SvContext& c) {
                 // The edit is stored although no announcement is made, because profile 3 is not
                 // the selected one.
                 EXPECT_EQ(c.getProfileParameter(kGame, IEQ_AMOUNT), ValueList{1});
             }},
            {"parameter of an unknown profile",
             [](SvContext& c) { c.setProfileParameter(7, IEQ_AMOUNT, {1}); }, ""},
            {"IEQ preset selected while IEQ is on",
             [](SvContext& c) { c.setProfileParameter(kSmart, IEQ_ID, {WARM}); }, "ieq(warm)",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfile(kSmart)->getSelectedIeqPreset(), WARM);
                 // IEQ was on already and stays on, which is why the row expects ieq(warm) without
                 // a parameter announcement.
                 EXPECT_EQ(c.getProfileParameter(kSmart, IEQ_ENABLE), ValueList{1});
             }},
            {"IEQ preset selected while IEQ is off",
             [](SvContext& c) {
                 // Voice has to be selected first, or its edits would go unannounced. Choosing a
                 // preset while IEQ is off also switches IEQ on, so parameter(4) is announced for
                 // the enable value, followed by ieq(warm) for the preset.
                 c.setSelectedProfile(kVoice);
                 c.setProfileParameter(kVoice, IEQ_ID, {WARM});
             },
             "profile(Voice); parameter(4); ieq(warm)",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfileParameter(kVoice, IEQ_ENABLE), ValueList{1});
                 EXPECT_EQ(c.getProfileParameter(kVoice, IEQ_ID), ValueList{WARM});
             }},
            {"IEQ switched off by selecting OFF",
             [](SvContext& c) { c.setProfileParameter(kSmart, IEQ_ID, {OFF}); },
             "parameter(0); ieq(off)",
             [](SvContext& c) {
                 // Choosing OFF is the reverse case: the enable value goes from 1 to 0, announced
                 // as parameter(0) before ieq(off).
                 EXPECT_EQ(c.getProfileParameter(kSmart, IEQ_ENABLE), ValueList{0});
                 EXPECT_EQ(c.getProfileParameter(kSmart, IEQ_ID), ValueList{OFF});
             }},
            {"IEQ preset already selected",
             [](SvContext& c) { c.setProfileParameter(kSmart, IEQ_ID, {BALANCED}); }, ""},
            {"IEQ preset out of range or missing",
             [](SvContext& c) {
                 // 4, -1 and an empty list are each refused without an announcement, and the
                 // checks confirm that neither the preset nor the enable value moved.
                 c.setProfileParameter(kSmart, IEQ_ID, {4});
                 c.setProfileParameter(kSmart, IEQ_ID, {-1});
                 c.setProfileParameter(kSmart, IEQ_ID, {});
             },
             "",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfile(kSmart)->getSelectedIeqPreset(), BALANCED);
                 EXPECT_EQ(c.getProfileParameter(kSmart, IEQ_ENABLE), ValueList{1});
             }},
            {"IEQ preset of a profile not selected",
             [](SvContext& c) { c.setProfileParameter(kVoice, IEQ_ID, {DETAILED}); }, "",
             [](SvContext& c) {
                 // Voice starts with IEQ off, and a profile whose IEQ is off reports OFF. Reading
                 // DETAILED therefore shows that the preset was stored and IEQ switched on, all
                 // without an announcement.
                 EXPECT_EQ(c.getProfileParameter(kVoice, IEQ_ID), ValueList{DETAILED});
             }},
            {"headphone endpoint edited",
             [](SvContext& c) {
                 // One edit gives three announcements, one for each port whose tuning is of the
                 // headphone kind, in port order.
                 c.setProfileParameter(kSmart, Endpoint::HEADPHONE, DIALOG_ENHANCER_AMOUNT, {9});
             },
             "endpoint(headphone_port,headphone); endpoint(bluetooth,headphone); "
             "endpoint(usb,headphone)",
             [](SvContext& c) {
                 EXPECT_EQ(
                         c.getProfileParameter(kSmart, Endpoint::HEADPHONE, DIALOG_ENHANCER_AMOUNT),
                         ValueList{9});
                 // Endpoints keep separate values: the speaker still has 4 after the headphone was
                 // set to 9.
                 EXPECT_EQ(c.getProfileParameter(kSmart, Endpoint::SPEAKER, DIALOG_ENHANCER_AMOUNT),
                           ValueList{4});
             }},
            {"speaker endpoint edited",
             [](SvContext& c) {
                 c.setProfileParameter(kSmart, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT, {2});
             },
             "endpoint(internal_speaker,speaker)"},
            {"other endpoint edited",
             [](SvContext& c) {
                 c.setProfileParameter(kSmart, Endpoint::OTHER, VOLUME_LEVELER_AMOUNT, {2});
             },
             "endpoint(hdmi,other); endpoint(miracast,other)"},
            {"endpoint set to its list",
             [](SvContext& c) {
                 // 7 is the value the endpoint already holds, so nothing is announced for either
                 // of its ports.
                 c.setProfileParameter(kSmart, Endpoint::OTHER, VOLUME_LEVELER_AMOUNT, {7});
             },
             ""},
            {"endpoint of a profile not selected",
             [](SvContext& c) {
                 c.setProfileParameter(kGame, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT, {2});
             },
             "",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfileParameter(kGame, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT),
                           ValueList{2});
             }},
            {"endpoint announced for the ports whose tuning has its kind",
             [](SvContext& c) {
                 // A port accepts a device that belongs to another port. The headphone port now
                 // runs a speaker tuning, so the speaker edit below is announced for it as well as
                 // for the internal speaker.
                 EXPECT_TRUE(c.setSelectedTuning(Port::HEADPHONE_PORT, "internal_speaker_mono"));
                 c.setProfileParameter(kSmart, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT, {2});
             },
             "tuning(headphone_port,speaker_mono); endpoint(internal_speaker,speaker); "
             "endpoint(headphone_port,speaker)"},
            {"virtual bass for the speaker",
             [](SvContext& c) {
                 c.setProfileParameter(kSmart, Endpoint::SPEAKER, VIRTUAL_BASS_ENABLE, {1});
             },
             "endpoint(internal_speaker,speaker)"},
            {"virtual bass for other endpoints",
             [](SvContext& c) {
                 // Both calls are refused, so the values stay at 0 and no announcement is made.
                 // The reason goes to the log, which SetProfileParameter_WhenRefused_LogsWhy
                 // checks.
                 c.setProfileParameter(kSmart, Endpoint::HEADPHONE, VIRTUAL_BASS_ENABLE, {1});
                 c.setProfileParameter(kSmart, Endpoint::OTHER, VIRTUAL_BASS_ENABLE, {1});
             },
             "",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfileParameter(kSmart, Endpoint::HEADPHONE, VIRTUAL_BASS_ENABLE),
                           ValueList{0});
                 EXPECT_EQ(c.getProfileParameter(kSmart, Endpoint::OTHER, VIRTUAL_BASS_ENABLE),
                           ValueList{0});
             }},
            {"GEQ edited",
             [](SvContext& c) { c.setProfileGeqParameter(kSmart, GEQ_GAIN, ValueList(20, 24)); },
             "geq(0)",
             [](SvContext& c) {
                 EXPECT_EQ(c.getProfileGeqParameter(kSmart, GEQ_GAIN), ValueList(20, 24));
                 // The modified flag follows from the new gains differing from the default
                 // profile's, with no save needed.
                 EXPECT_TRUE(c.isProfileGeqModified(kSmart));
             }},
            {"GEQ set to its list",
             [](SvContext& c) { c.setProfileGeqParameter(kSmart, GEQ_GAIN, ValueList(20, 0)); },
             ""},
            {"GEQ of a profile not selected",
             [](SvContext& c) { c.setProfileGeqParameter(kGame, GEQ_GAIN, ValueList(20, 24)); },
             ""},
            {"GEQ of the selected profile reset", [](SvContext& c) { c.resetProfileGeq(kSmart); },
             "geq(0)"},
            {"GEQ of another profile reset", [](SvContext& c) { c.resetProfileGeq(kGame); }, ""},
            {"tuning of another device selected",
             [](SvContext& c) {
                 EXPECT_TRUE(c.setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono"));
             },
             "tuning(internal_speaker,speaker_mono)",
             [](SvContext& c) {
                 // Both the device name and the tuning change here. Later rows change the device
                 // alone, which is not announced.
                 EXPECT_EQ(c.getSelectedTuningDevice(Port::INTERNAL_SPEAKER),
                           "internal_speaker_mono");
                 EXPECT_TRUE(c.getSelectedTuning(Port::INTERNAL_SPEAKER)->isMono());
             }},
            {"selected device selected again",
             [](SvContext& c) { EXPECT_TRUE(c.setSelectedTuning(Port::USB, "usb")); }, ""},
            {"device without a tuning",
             [](SvContext& c) { EXPECT_FALSE(c.setSelectedTuning(Port::USB, "no_such_device")); },
             "", [](SvContext& c) { EXPECT_EQ(c.getSelectedTuningDevice(Port::USB), "usb"); }},
            {"device sharing the current tuning",
             [](SvContext& c) { EXPECT_TRUE(c.setSelectedTuning(Port::USB, "usb_headset")); }, "",
             [](SvContext& c) {
                 // usb and usb_headset both use headphone_generic. The selected device is updated,
                 // but the tuning stays the same, so observers hear nothing.
                 EXPECT_EQ(c.getSelectedTuningDevice(Port::USB), "usb_headset");
                 EXPECT_EQ(c.getSelectedTuning(Port::USB)->getName(), "headphone_generic");
             }},
            {"port that starts without a tuning",
             [](SvContext& c) { EXPECT_TRUE(c.setSelectedTuning(Port::OTHER, "hdmi")); },
             "tuning(other,other_generic)",
             [](SvContext& c) {
                 // OTHER has no device of its own, yet it takes the hdmi device and with it
                 // other_generic. Going from no tuning to one counts as a change.
                 EXPECT_EQ(c.getSelectedTuningDevice(Port::OTHER), "hdmi");
                 ASSERT_NE(c.getSelectedTuning(Port::OTHER), nullptr);
             }},
            {"default tuning selected back",
             [](SvContext& c) {
                 // The first call moves away from the default so that going back is a real change;
                 // each direction is announced once.
                 c.setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono");
                 EXPECT_TRUE(c.selectDefaultTuning(Port::INTERNAL_SPEAKER));
             },
             "tuning(internal_speaker,speaker_mono); tuning(internal_speaker,speaker_stereo)"},
            {"default device of a port sharing its tuning",
             [](SvContext& c) {
                 // hdmi and miracast share other_generic, so moving to the other device and back
                 // changes no tuning and neither step is announced.
                 c.setSelectedTuning(Port::HDMI, "miracast");
                 EXPECT_TRUE(c.selectDefaultTuning(Port::HDMI));
             },
             "", [](SvContext& c) { EXPECT_EQ(c.getSelectedTuningDevice(Port::HDMI), "hdmi"); }},
            {"all profiles reloaded", [](SvContext& c) { c.reloadAllProfile(); },
             "profile(Smart); npeOn(1,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so the edits of one row are gone before the next row begins.
        Booted b;
        c.op(*b.context);
        // The record is taken before the check runs, so it holds what the operation alone caused.
        EXPECT_EQ(b.observer.take(), c.expected);
        // Calling an empty std::function would throw, so rows without a check are skipped here.
        if (c.check) {
            c.check(*b.context);
        }
    }
}

// The refusals are silent towards observers, so the log is where a caller can learn of them. An
// invalid preset is logged as an error, the unsupported virtual bass as a warning, one line per
// call.
TEST(SvContextTest, SetProfileParameter_WhenRefused_LogsWhy) {
    Booted b;
    // Created after the boot, so messages from loading do not end up in the list compared below.
    VerboseLogCapture log;
    b.context->setProfileParameter(kSmart, IEQ_ID, {4});
    b.context->setProfileParameter(kSmart, IEQ_ID, {-1});
    b.context->setProfileParameter(kSmart, Endpoint::HEADPHONE, VIRTUAL_BASS_ENABLE, {1});
    EXPECT_THAT(log.messages("SvContext"),
                ElementsAre("E setProfileParameter(): Invalid IEq preset 4",
                            "E setProfileParameter(): Invalid IEq preset -1",
                            "W Setting virtual-bass-enable is not supported for non-speaker "
                            "endpoints"));
}

// An unknown id is an ordinary input, not an error: pointer readers give null, the modified
// queries give false and the parameter readers give an empty list. Callers therefore have to
// handle null and empty results.
TEST(SvContextTest, Readers_WhenProfileIdMatchesNoProfile_ReturnNothing) {
    Booted b;
    SvContext& c = *b.context;
    for (int id : {-1, 5, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(c.getContext(id), nullptr);
        EXPECT_EQ(c.getProfile(id), nullptr);
        EXPECT_EQ(c.getDefaultProfile(id), nullptr);
        EXPECT_EQ(c.getProfileGeq(id), nullptr);
        EXPECT_EQ(c.getProfileEndpoint(id, Endpoint::SPEAKER), nullptr);
        EXPECT_FALSE(c.isProfileModified(id));
        EXPECT_FALSE(c.isProfileSpecificSettingsModified(id));
        EXPECT_FALSE(c.isProfileGeqModified(id));
        EXPECT_THAT(c.getProfileParameter(id, IEQ_AMOUNT), IsEmpty());
        EXPECT_THAT(c.getProfileParameter(id, IEQ_ID), IsEmpty());
        EXPECT_THAT(c.getProfileParameter(id, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT), IsEmpty());
        EXPECT_THAT(c.getProfileGeqParameter(id, GEQ_GAIN), IsEmpty());
        // The resets return nothing to check. Not crashing, and the empty record after the loop,
        // show that they leave unknown ids alone.
        c.resetProfile(id);
        c.resetProfileGeq(id);
    }
    EXPECT_EQ(b.observer.take(), "");
}

TEST(SvContextTest, ProfileQueries_ReportThePresetInForceAndModifications) {
    Booted b;
    SvContext& c = *b.context;
    // While a profile's IEQ is off the preset in force is OFF, whatever it selected.
    EXPECT_EQ(c.getProfileParameter(kMovie, IEQ_ID), ValueList{WARM});
    EXPECT_EQ(c.getProfileParameter(kVoice, IEQ_ID), ValueList{OFF});
    // Movie keeps WARM as its chosen preset; switching IEQ off only changes what is reported as
    // being in force.
    c.setProfileParameter(kMovie, IEQ_ENABLE, {0});
    EXPECT_EQ(c.getProfileParameter(kMovie, IEQ_ID), ValueList{OFF});

    // IEQ_ENABLE belongs to the profile's own settings, so this edit sets both the general flag
    // and the one for specific settings.
    EXPECT_TRUE(c.isProfileModified(kMovie));
    EXPECT_TRUE(c.isProfileSpecificSettingsModified(kMovie));
    EXPECT_FALSE(c.isProfileModified(kGame));
    // The gains are kept apart from the settings: this edit marks the profile and its GEQ as
    // modified but leaves the flag for specific settings false. The general flag thus covers both
    // kinds of edit.
    c.setProfileGeqParameter(kGame, GEQ_GAIN, ValueList(20, 1));
    EXPECT_TRUE(c.isProfileModified(kGame));
    EXPECT_FALSE(c.isProfileSpecificSettingsModified(kGame));
    EXPECT_TRUE(c.isProfileGeqModified(kGame));

    // The default profile keeps the tuning file's values.
    EXPECT_EQ(c.getDefaultProfile(kMovie)->values.at(IEQ_ENABLE), ValueList{1});
    // The reset restores the default values, so the edit to IEQ_ENABLE above no longer counts as a
    // modification.
    c.resetProfile(kMovie);
    EXPECT_FALSE(c.isProfileModified(kMovie));
}

TEST(SvContextTest, GetAvailableTuningDevice_ListsThePortsDevicesByName) {
    Booted b;
    SvContext& c = *b.context;
    // The list names the port's own devices and does not limit selection: setSelectedTuning also
    // accepts devices of other ports, as the headphone port and OTHER cases above show.
    EXPECT_THAT(c.getAvailableTuningDevice(Port::USB), ElementsAre("usb", "usb_headset"));
    EXPECT_THAT(c.getAvailableTuningDevice(Port::INTERNAL_SPEAKER),
                ElementsAre("internal_speaker", "internal_speaker_mono"));
    EXPECT_THAT(c.getAvailableTuningDevice(Port::HDMI), ElementsAre("hdmi"));
    EXPECT_THAT(c.getAvailableTuningDevice(Port::OTHER), IsEmpty());
    EXPECT_EQ(c.getDefaultTuningDevice(Port::HEADPHONE_PORT), "headphone_port");
}

TEST(SvContextTest, GetSelectedTuningParameter_ReadsThePortsTuning) {
    Booted b;
    SvContext& c = *b.context;
    Tuning* speaker = c.getSelectedTuning(Port::INTERNAL_SPEAKER);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(c.getSelectedTuningParameter(Port::INTERNAL_SPEAKER, REGULATOR_FREQUENCY),
              speaker->values.at(REGULATOR_FREQUENCY));
    // Without this check the comparison above would also pass if both lists were empty.
    EXPECT_FALSE(c.getSelectedTuningParameter(Port::INTERNAL_SPEAKER, REGULATOR_FREQUENCY).empty());
    // A port without a tuning gives an empty list, so the reader can be called before anything is
    // selected there.
    EXPECT_THAT(c.getSelectedTuningParameter(Port::OTHER, REGULATOR_FREQUENCY), IsEmpty());
}

TEST(SvContextTest, RegisterObserver_ReplaysLoadToTheNewObserverOnly) {
    Booted b;
    RecordingObserver late;
    // A late observer needs the current state to start from, while the earlier one already has it.
    // The replay therefore goes to the new observer alone.
    b.context->registerObserver(&late);
    EXPECT_EQ(late.take(), "load(Smart)");
    EXPECT_EQ(b.observer.take(), "");

    // Must happen before the local observer goes out of scope, since it is destroyed before the
    // context. The change below then checks that announcements stop for it and continue for the
    // other observer.
    b.context->unregisterObserver(&late);
    b.context->setNpeOn(false);
    EXPECT_EQ(late.take(), "");
    EXPECT_EQ(b.observer.take(), "npeOn(0,0)");
}

// The first row gives the stored values, and the others show what each save adds. saveSvState
// writes the effect state, saveSvProfile the selected profile, and saveSvProfileSettings the
// selected profile and the parameters. Of these calls, save() is the one that also stores the
// tuning device.
TEST(SvContextTest, Saves_WriteTheirShareAndASecondContextReadsIt) {
    // Edits made before each save: effect off, profile 2 selected, an edit of profile 1 and
    // another speaker device.
    struct Case {
        const char* name;
        std::function<void(SvContext&)> save;
        const char* expected;
    };
    const Case cases[] = {
            {"nothing saved", [](SvContext&) {},
             "on=1 selected=0 amount=8 speaker=internal_speaker"},
            {"save", [](SvContext& c) { c.save(); },
             "on=0 selected=2 amount=3 speaker=internal_speaker_mono"},
            {"saveSvState", [](SvContext& c) { c.saveSvState(); },
             "on=0 selected=0 amount=8 speaker=internal_speaker"},
            {"saveSvProfile", [](SvContext& c) { c.saveSvProfile(); },
             "on=1 selected=2 amount=8 speaker=internal_speaker"},
            {"saveSvProfileSettings", [](SvContext& c) { c.saveSvProfileSettings(); },
             "on=1 selected=2 amount=3 speaker=internal_speaker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Booted b;
        // All four edits differ from the stored values, on=1, selected=0, amount=8 and
        // internal_speaker, so each field of the result shows whether its edit was written.
        b.context->setNpeOn(false);
        b.context->setSelectedProfile(kMusic);
        // The edited profile is not the selected one, so amount=3 after saveSvProfileSettings
        // shows that settings of unselected profiles are stored too.
        b.context->setProfileParameter(kMovie, IEQ_AMOUNT, {3});
        b.context->setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono");
        c.save(*b.context);

        // Loads from the file while the first context is still open, so the result can't come from
        // the edits held in memory.
        Reopened second(b.device);
        SvContext& s = *second.context;
        const ValueList amount = s.getProfileParameter(kMovie, IEQ_AMOUNT);
        // The four fields are joined into one string, so a failure shows the whole saved state at
        // once. An empty amount list prints "none" instead of reading its first element.
        EXPECT_EQ("on=" + std::to_string(s.getNpeOn()) +
                          " selected=" + std::to_string(s.getSelectedProfile()->getProfileId()) +
                          " amount=" + (amount.empty() ? "none" : std::to_string(amount[0])) +
                          " speaker=" + s.getSelectedTuningDevice(Port::INTERNAL_SPEAKER),
                  c.expected);
    }
}

TEST(SvContextTest, ReloadAllProfile_DiscardsUnsavedEditsAndReadsWhatWasSaved) {
    Booted b;
    b.context->setProfileParameter(kSmart, IEQ_AMOUNT, {1});
    b.context->setNpeOn(false);
    // Discards the announcements of the two edits, so the check below sees just those of the
    // reload.
    b.observer.take();
    {
        // Changes the stored selection through another context, so the reload has something new to
        // find. Just the selection is saved, which leaves the stored IEQ amount of Smart at 10.
        Reopened other(b.device);
        other.context->setSelectedProfile(kGame);
        other.context->saveSvProfile();
    }
    // The reload replaces what is in memory with the stored state: Game becomes the selected
    // profile, the unsaved amount 1 returns to 10 and the effect is on again. Both the profile and
    // the effect state are announced, in that order.
    b.context->reloadAllProfile();
    EXPECT_EQ(b.observer.take(), "profile(Game); npeOn(1,1)");
    EXPECT_EQ(b.context->getProfileParameter(kSmart, IEQ_AMOUNT), ValueList{10});
    EXPECT_TRUE(b.context->getNpeOn());
}

}  // namespace
}  // namespace nuvora
