#pragma once
// A song's loudness as EBU R128 measures it (libebur128): integrated loudness and true peak, by
// rendering it offline, and the gain that brings it to a target. Runs on the caller's thread.

#include "sequencer/OfflineEngine.h"

#include <memory>
#include <string>

namespace seq {

/// The loudness target of ReplayGain 2: -18 LUFS, measured as EBU R128 measures it.
inline constexpr double kDefaultTargetLufs = -18.0;
/// The highest true peak a levelled song may reach, in dB of full scale.
inline constexpr double kTruePeakCeilingDb = -1.0;

struct Loudness {
    double integratedLufs = 0; ///< -infinity for a silent song
    double truePeakDb = 0; ///< the higher channel's, dB of full scale; -infinity for silence
};

/// Accumulates the loudness of stereo sound at kSampleRate, block by block.
class LoudnessMeter {
public:
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;
    void add(const float* left, const float* right, int frames);
    Loudness result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Renders the song on the engine (options' gain, progress and cancel hold) and measures it.
Loudness measureLoudness(
    const std::string& midiPath, OfflineEngine& engine, const RenderOptions& options = {});

/// The linear gain that brings the song to targetLufs, lowered as far as needed to keep its true
/// peak at most ceilingDb; 1 for a silent song.
double levellingGain(const Loudness& loudness, double targetLufs, double ceilingDb = kTruePeakCeilingDb);

} // namespace seq
