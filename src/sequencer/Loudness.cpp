/*
 * Measures a rendered song's loudness and turns it into a linear gain. measureLoudness feeds each
 * rendered block to a LoudnessMeter, which passes it to libebur128 and is asked for its result
 * after the render; levellingGain works from that result alone.
 */
#include "sequencer/Loudness.h"

#include "sequencer/Output.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <ebur128.h>

namespace seq {

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    std::vector<float> interleaved;
    ~State()
    {
        // Null when ebur128_init failed: the constructor's throw still destroys the State.
        if (meter)
            ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter()
    : state_(std::make_unique<State>())
{
    // Both modes are needed: result asks for the integrated loudness and for the true peak.
    state_->meter = ebur128_init(2, kSampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!state_->meter)
        throw std::bad_alloc();
}

// Defined here because unique_ptr can delete State only where the type is complete.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* left, const float* right, int frames)
{
    state_->interleaved.resize(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        state_->interleaved[2 * std::size_t(i)] = left[i];
        state_->interleaved[2 * std::size_t(i) + 1] = right[i];
    }
    ebur128_add_frames_float(state_->meter, state_->interleaved.data(), static_cast<std::size_t>(frames));
}

Loudness LoudnessMeter::result() const
{
    Loudness out;
    // A failed query reads as silence, for which levellingGain returns 1.
    if (ebur128_loudness_global(state_->meter, &out.integratedLufs) != EBUR128_SUCCESS)
        out.integratedLufs = -std::numeric_limits<double>::infinity();
    double peak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double channelPeak = 0;
        if (ebur128_true_peak(state_->meter, channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    // The peak is linear, 1.0 being 0 dB; zero is kept from the logarithm.
    out.truePeakDb = peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
    return out;
}

Loudness measureLoudness(const std::string& midiPath, OfflineEngine& engine, const RenderOptions& options)
{
    LoudnessMeter meter;
    renderSong(
        midiPath, engine,
        [&](const float* left, const float* right, int frames) { meter.add(left, right, frames); }, options);
    return meter.result();
}

double levellingGain(const Loudness& loudness, double targetLufs, double ceilingDb)
{
    if (!std::isfinite(loudness.integratedLufs))
        return 1.0;
    double gainDb = targetLufs - loudness.integratedLufs;
    // At -24 LUFS with a -5 dB peak, a target of -18 asks for 6 dB, but a ceiling of -1 allows 4,
    // a factor of about 1.58.
    if (std::isfinite(loudness.truePeakDb))
        gainDb = std::min(gainDb, ceilingDb - loudness.truePeakDb);
    return std::pow(10.0, gainDb / 20);
}

} // namespace seq
