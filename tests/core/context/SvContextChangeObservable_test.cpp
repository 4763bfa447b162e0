/*
 * Exercises the registry that passes SvContext announcements on to its observers. CallLog turns
 * the callbacks it receives into text, so a test announces directly on the observable and compares
 * the joined record. Covered are the forwarding of arguments, duplicate, null and unknown
 * observers, and removal from inside a callback while the registry is being walked. Observers are
 * registered by raw pointer and are locals of the tests, so nothing may be announced once they
 * have gone out of scope.
 */
#include "core/context/SvContextChangeObservable.h"

#include <string>

#include <gtest/gtest.h>

#include "core/context/SvContext.h"
#include "core/database/Provider.h"
#include "tests/core/context/ContextTestSupport.h"

namespace nuvora {
namespace {

using testing_support::TempDir;

// Records the callbacks it receives without touching the context, which has no profiles here.
class CallLog : public OnSvContextChange {
  public:
    void onLoad(SvContext&) override { add("load"); }
    // std::to_string turns the bool into a digit, so false is recorded as "npeOn(0)".
    void onNpeOnChanged(SvContext&, bool on) override { add("npeOn(" + std::to_string(on) + ")"); }
    void onSelectedProfileChanged(SvContext&) override { add("profile"); }
    void onSelectedProfileParameterChanged(SvContext&, Profile& p) override {
        add("parameter(" + p.getName() + ")");
    }
    void onSelectedProfileEndpointChanged(SvContext&, Port port, ProfileEndpoint& e) override {
        add(std::string("endpoint(") + kPortNames[port] + "," + kEndpointNames[e.getEndpoint()] +
            ")");
    }
    void onSelectedProfileIeqChanged(SvContext&, IeqPreset& p) override {
        add(std::string("ieq(") + kPresetTypeNames[p.getType()] + ")");
    }
    void onSelectedProfileGeqChanged(SvContext&, GeqPreset& p) override {
        add("geq(" + std::to_string(p.getProfileId()) + ")");
    }
    void onSelectedTuningChanged(SvContext&, Port port, Tuning& t) override {
        add(std::string("tuning(") + kPortNames[port] + "," + t.getName() + ")");
    }

    std::string record;

  protected:
    void add(const std::string& event) { record += (record.empty() ? "" : "; ") + event; }
};

class SvContextChangeObservableTest : public ::testing::Test {
  protected:
    // Announcements need a context to pass along; an empty database gives one without
    // profiles.
    TempDir dir;
    // The member order matters: the provider needs the directory, and the context takes pointers
    // to the provider and the observable, so it is built last and destroyed first.
    Provider provider{dir.path()};
    SvContextChangeObservable observable;
    SvContext context{&provider, &observable};
};

TEST_F(SvContextChangeObservableTest, Callbacks_ReachEveryObserverWithTheirArguments) {
    CallLog first;
    CallLog second;
    observable.registerObserver(&first);
    observable.registerObserver(&second);

    // These objects do not come from the context; the observable just passes references on, so
    // free-standing ones are enough.
    Profile profile(1, "Movie", WARM);
    ProfileEndpoint endpoint(1, Endpoint::HEADPHONE);
    IeqPreset ieq(DETAILED);
    GeqPreset geq(1);
    Tuning tuning("headphone_generic", Endpoint::HEADPHONE, false);
    observable.onLoad(context);
    observable.onNpeOnChanged(context, false);
    observable.onSelectedProfileChanged(context);
    observable.onSelectedProfileParameterChanged(context, profile);
    observable.onSelectedProfileEndpointChanged(context, Port::BLUETOOTH, endpoint);
    observable.onSelectedProfileIeqChanged(context, ieq);
    observable.onSelectedProfileGeqChanged(context, geq);
    observable.onSelectedTuningChanged(context, Port::USB, tuning);

    const std::string expected =
            "load; npeOn(0); profile; parameter(Movie); endpoint(bluetooth,headphone); "
            "ieq(detailed); geq(1); tuning(usb,headphone_generic)";
    EXPECT_EQ(first.record, expected);
    EXPECT_EQ(second.record, expected);
}

TEST_F(SvContextChangeObservableTest, Registry_KeepsEachObserverOnce) {
    CallLog registered;
    CallLog never;
    observable.registerObserver(&registered);
    // A second registration must not double the callback, a null observer is ignored, and removing
    // one that was not registered changes nothing.
    observable.registerObserver(&registered);
    observable.registerObserver(nullptr);
    observable.unregisterObserver(&never);
    observable.onSelectedProfileChanged(context);
    EXPECT_EQ(registered.record, "profile");
    EXPECT_EQ(never.record, "");

    observable.unregisterObserver(&registered);
    observable.onSelectedProfileChanged(context);
    EXPECT_EQ(registered.record, "profile");
}

TEST_F(SvContextChangeObservableTest, UnregisterAll_LeavesNobodyToCall) {
    CallLog a;
    CallLog b;
    observable.registerObserver(&a);
    observable.registerObserver(&b);
    observable.unregisterAll();
    observable.onNpeOnChanged(context, true);
    EXPECT_EQ(a.record + b.record, "");
}

// An observer that unregisters an observer (itself by default) from inside a callback.
class Unregistering : public CallLog {
  public:
    void onSelectedProfileChanged(SvContext& context) override {
        // Records before removing anything, so an observer that removes itself still shows the
        // call during which it left.
        CallLog::onSelectedProfileChanged(context);
        if (observable != nullptr) {
            observable->unregisterObserver(victim != nullptr ? victim : this);
        }
    }

    // While this is null the callback just records.
    SvContextChangeObservable* observable = nullptr;
    // Null stands for the observer itself.
    OnSvContextChange* victim = nullptr;
};

TEST_F(SvContextChangeObservableTest, Announce_WhenObserverUnregistersDuringCallback_WalkGoesOn) {
    struct Case {
        const char* name;
        int victim;  // index of the observer that observers[0] removes
        // Records after two announcements, with the removal taking place during the first.
        const char* expected[3];
    };
    // Observers 1 and 2 come after observer 0 in the walk, so as victims they miss even the first
    // announcement and stay empty. Observer 0 removing itself has one entry, and those not removed
    // have two.
    const Case cases[] = {
            {"itself", 0, {"profile", "profile; profile", "profile; profile"}},
            {"the next one", 1, {"profile; profile", "", "profile; profile"}},
            {"the last one", 2, {"profile; profile", "profile; profile", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registry order is object identity, which for array elements is their index order.
        Unregistering observers[3];
        observers[0].observable = &observable;
        observers[0].victim = &observers[c.victim];
        observable.unregisterAll();
        for (Unregistering& o : observers) {
            observable.registerObserver(&o);
        }
        observable.onSelectedProfileChanged(context);
        // Switches the removal off, so the second announcement shows just who is still registered.
        observers[0].observable = nullptr;
        observable.onSelectedProfileChanged(context);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(observers[i].record, c.expected[i]) << i;
        }
        // The array dies at the end of this pass while the observable lives on, so its addresses
        // have to leave the registry first.
        observable.unregisterAll();
    }
}

}  // namespace
}  // namespace nuvora
