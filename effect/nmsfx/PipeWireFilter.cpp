/*
 * Runs the effect as a PipeWire filter until a signal or a PipeWire failure ends the main loop.
 * run() starts the parameter source and primes the processor, then makes the loop, filter, ports,
 * signal handlers and timer, and connects last. From then on onProcess() filters audio on the
 * real-time thread and only notes the graph's rate in an atomic; the timer's onRateCheck() picks
 * it up on the main loop, where designing filters does not hold up the audio. Objects are declared
 * in an order that destroys the filter before the state its callbacks use.
 */
#include "effect/nmsfx/PipeWireFilter.h"

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <pthread.h>
#include <signal.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effect/dsp/EffectConstants.h"
#include "effect/dsp/EffectProcessor.h"
#include "effect/nmsfx/LiveDesigner.h"

namespace nmsfx {

namespace {

// How often the main loop looks for a changed graph rate.
constexpr long kRateCheckMs = 50;
// The rate the filters are designed for before the graph tells its own.
constexpr double kAssumedRate = 48000;

// The data PipeWire allocates along with each port. Its address is the handle that
// pw_filter_get_dsp_buffer() takes; the content is not used here.
struct Port {
    void* dummy;
};

// Everything the callbacks reach; the audio thread touches only processor, ports and
// graphRate.
struct Filter {
    // The loop and the filter are borrowed: the PipeWire object in run() owns and destroys them.
    pw_main_loop* loop = nullptr;
    pw_filter* filter = nullptr;
    // Both lists are in channel order, so one index names the input and the output of the same
    // channel.
    std::vector<Port*> inputs;
    std::vector<Port*> outputs;
    EffectProcessor* processor = nullptr;
    LiveDesigner* designer = nullptr;
    ParameterSource* source = nullptr;
    // Zero until a quantum has reported a usable rate.
    std::atomic<uint32_t> graphRate{0};
    // Pointers to the ports' buffers for one quantum, filled on the audio thread.
    const float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    bool failed = false;
    // Set once the main loop has returned, so that state changes while the filter is torn down are
    // not reported as a failure.
    bool stopping = false;
};

void onProcess(void* data, spa_io_position* position) {
    Filter& f = *static_cast<Filter*>(data);
    const uint32_t frames = position->clock.duration;
    const size_t channels = f.inputs.size();
    bool anyOutput = false;
    for (size_t c = 0; c < channels; ++c) {
        // A port that has no buffer in this quantum, for example because nothing is linked to it,
        // gives null.
        f.in[c] = static_cast<const float*>(pw_filter_get_dsp_buffer(f.inputs[c], frames));
        f.out[c] = static_cast<float*>(pw_filter_get_dsp_buffer(f.outputs[c], frames));
        anyOutput = anyOutput || f.out[c] != nullptr;
    }
    // With no output buffer at all there is nowhere to write, so the processor is not called for
    // this quantum.
    if (anyOutput) {
        f.processor->processPlanar(f.in, f.out, frames);
    }
    // The clock's rate is a fraction of a second: 1/44100 stores 44100. With another numerator the
    // last stored rate stays. Relaxed order is enough, as no other data is published along with
    // the value.
    if (position->clock.rate.num == 1 && position->clock.rate.denom != 0) {
        f.graphRate.store(position->clock.rate.denom, std::memory_order_relaxed);
    }
}

void onStateChanged(void* data, pw_filter_state, pw_filter_state state, const char* error) {
    Filter& f = *static_cast<Filter*>(data);
    if (f.stopping) {
        return;
    }
    if (state == PW_FILTER_STATE_ERROR) {
        std::fprintf(stderr, "nmsfx: the PipeWire filter failed: %s\n",
                     error != nullptr ? error : "unknown error");
        f.failed = true;
        pw_main_loop_quit(f.loop);
    } else if (state == PW_FILTER_STATE_UNCONNECTED) {
        std::fprintf(stderr, "nmsfx: the PipeWire filter lost its connection\n");
        f.failed = true;
        pw_main_loop_quit(f.loop);
    } else if (state == PW_FILTER_STATE_STREAMING || state == PW_FILTER_STATE_PAUSED) {
        std::fprintf(stderr, "nmsfx: filter node %u %s\n", pw_filter_get_node_id(f.filter),
                     pw_filter_state_as_string(state));
    }
}

// Called from the main loop rather than from an asynchronous signal handler, so printing and
// quitting the loop are allowed here.
void onQuit(void* data, int signal) {
    Filter& f = *static_cast<Filter*>(data);
    std::fprintf(stderr, "nmsfx: %s, stopping\n", strsignal(signal));
    pw_main_loop_quit(f.loop);
}

void onHangUp(void* data, int) {
    Filter& f = *static_cast<Filter*>(data);
    std::fprintf(stderr, "nmsfx: SIGHUP: obtaining the parameters again from the %s\n",
                 f.source->origin().c_str());
    // Returns at once; newly obtained parameters come through the listener on the source's own
    // thread.
    f.source->refresh();
}

void onRateCheck(void* data, uint64_t) {
    Filter& f = *static_cast<Filter*>(data);
    const uint32_t rate = f.graphRate.load(std::memory_order_relaxed);
    // The comparison keeps the repeating timer from designing the same filters again at every
    // tick. It is exact, since a double holds every 32-bit integer.
    if (rate != 0 && static_cast<double>(rate) != f.designer->sampleRate()) {
        f.designer->setSampleRate(rate);
    }
}

const pw_filter_events kEvents = [] {
    // Zeroed first, so that the callbacks not set here stay null and PipeWire skips them.
    pw_filter_events e{};
    e.version = PW_VERSION_FILTER_EVENTS;
    e.state_changed = onStateChanged;
    e.process = onProcess;
    return e;
}();

// Frees what pw_init and the loop hold, in the order they need.
struct PipeWire {
    PipeWire() { pw_init(nullptr, nullptr); }
    ~PipeWire() {
        // The filter uses the loop and both need the library, hence filter, loop, pw_deinit().
        // Either pointer is still null when run() returns before making it.
        if (filter != nullptr) {
            pw_filter_destroy(filter);
        }
        if (loop != nullptr) {
            pw_main_loop_destroy(loop);
        }
        pw_deinit();
    }
    pw_main_loop* loop = nullptr;
    pw_filter* filter = nullptr;
};

}  // namespace

PipeWireFilter::PipeWireFilter(ParameterSource& source, uint32_t device, ChannelLayout layout)
    : mSource(source), mDevice(device), mLayout(std::move(layout)) {}

int PipeWireFilter::run() {
    // The main loop takes SIGINT, SIGTERM and SIGHUP from a signal descriptor; every thread,
    // the ones started below included, keeps them blocked, so that none of them gets one of
    // them delivered with its default action instead.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    const size_t channels = mLayout.channels();
    // The processor and the designer exist before the source starts, because its listener may call
    // the designer from another thread from then on.
    EffectProcessor processor(channels);
    LiveDesigner designer(processor, mDevice, mLayout, kAssumedRate);
    std::string error;
    const bool started = mSource.start(
            [&designer](std::shared_ptr<const ParameterSnapshot> snapshot) {
                designer.setSnapshot(std::move(snapshot));
            },
            error);
    if (!started) {
        std::fprintf(stderr, "nmsfx: %s: %s\n", mSource.origin().c_str(), error.c_str());
        return 2;
    }
    // A device without parameters ends the run only here, at the start; a later snapshot that
    // lacks it is turned down by setSnapshot() and the effect keeps running.
    if (!mSource.latest()->parameters.has(mDevice)) {
        std::fprintf(stderr, "nmsfx: device %s has no parameters in the %s\n",
                     ParameterSet::deviceText(mDevice).c_str(), mSource.origin().c_str());
        mSource.stop();
        return 2;
    }
    designer.setSnapshot(mSource.latest(), true);

    // The filter's callbacks reach f until the filter is destroyed with pw.
    Filter f;
    PipeWire pw;
    f.processor = &processor;
    f.designer = &designer;
    f.source = &mSource;
    pw.loop = f.loop = pw_main_loop_new(nullptr);
    if (pw.loop == nullptr) {
        std::fprintf(stderr, "nmsfx: cannot make a PipeWire main loop\n");
        mSource.stop();
        return 2;
    }
    pw_loop* loop = pw_main_loop_get_loop(pw.loop);
    pw.filter = f.filter = pw_filter_new_simple(
            loop, "nmsfx",
            pw_properties_new(PW_KEY_NODE_NAME, "nmsfx", PW_KEY_NODE_DESCRIPTION,
                              "nmsfx reference effect", PW_KEY_MEDIA_TYPE, "Audio",
                              PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP", nullptr),
            &kEvents, &f);
    if (pw.filter == nullptr) {
        std::fprintf(stderr, "nmsfx: cannot make a PipeWire filter\n");
        mSource.stop();
        return 2;
    }
    // Channel FL gets input_FL and then output_FL. Adding both in one pass keeps f.inputs and
    // f.outputs aligned, as onProcess() expects.
    for (size_t c = 0; c < channels; ++c) {
        const std::string position = mLayout.position(c);
        for (bool input : {true, false}) {
            const std::string name = (input ? "input_" : "output_") + position;
            void* port = pw_filter_add_port(
                    pw.filter, input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
                    PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(Port),
                    pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio",
                                      PW_KEY_PORT_NAME, name.c_str(), PW_KEY_AUDIO_CHANNEL,
                                      position.c_str(), nullptr),
                    nullptr, 0);
            (input ? f.inputs : f.outputs).push_back(static_cast<Port*>(port));
        }
    }
    pw_loop_add_signal(loop, SIGINT, onQuit, &f);
    pw_loop_add_signal(loop, SIGTERM, onQuit, &f);
    pw_loop_add_signal(loop, SIGHUP, onHangUp, &f);
    spa_source* timer = pw_loop_add_timer(loop, onRateCheck, &f);
    // Fires first after 50 ms, that is 50000000 ns, and then at the same interval; the false below
    // makes the first time relative to now.
    timespec interval{0, kRateCheckMs * 1000000};
    pw_loop_update_timer(loop, timer, &interval, &interval, false);

    // The flag puts onProcess() on the real-time thread. All ports are added before this, so the
    // lists it reads no longer change once audio runs.
    if (pw_filter_connect(pw.filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
        std::fprintf(stderr,
                     "nmsfx: cannot connect to PipeWire (is it running, and is "
                     "XDG_RUNTIME_DIR its runtime directory?)\n");
        mSource.stop();
        return 2;
    }
    std::fprintf(stderr, "nmsfx: running for device %s with %zu channels (%s)\n",
                 ParameterSet::deviceText(mDevice).c_str(), channels, mSource.origin().c_str());
    // Blocks until onQuit() or a failure seen by onStateChanged() quits the loop.
    pw_main_loop_run(pw.loop);
    f.stopping = true;
    // The source's thread posts to the processor: it ends before the processor goes.
    mSource.stop();
    return f.failed ? 2 : 0;
}

}  // namespace nmsfx
