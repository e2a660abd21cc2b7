#pragma once
// The FluidSynth synthesizer as an output: one synthesizer for every device, each on its own block
// of 16 channels.

#include "sequencer/Output.h"

#include <fluidsynth.h>

#include <memory>
#include <string>

namespace seq {

class FluidSynthOutput final : public Output {
public:
    /// A synthesizer at kSampleRate with no SoundFont yet.
    FluidSynthOutput();
    ~FluidSynthOutput() override;

    /// Loads a SoundFont (slow for big ones: call it off the user-interface thread).
    /// std::runtime_error naming the file when FluidSynth cannot load it.
    void loadSoundFont(const std::string& path);

    void send(std::int64_t frame, int port, Message message) override;
    void sysex(std::int64_t frame, int port, std::span<const std::uint8_t> data) override;
    /// Renders the block (left and right may be null: the sound is then dropped, time still passes).
    void render(float* left, float* right, int frames) override;

    /// Voices still sounding (0 once every note has died away).
    int activeVoices() const;
    /// FluidSynth's settings, which an audio driver for this synthesizer must share.
    fluid_settings_t* settings() const { return settings_.get(); }

private:
    struct SettingsDeleter {
        void operator()(fluid_settings_t* s) const;
    };
    struct SynthDeleter {
        void operator()(fluid_synth_t* s) const;
    };
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
};

} // namespace seq
