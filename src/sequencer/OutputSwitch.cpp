/*
 * Carries playing devices over a change of output: their positions are noted and they are stopped,
 * the engine swaps, and they start again from there, even when the swap throws.
 */
#include "sequencer/OutputSwitch.h"

#include "sequencer/Engine.h"
#include "sequencer/MidiPortOutput.h"
#include "sequencer/SequencerDevice.h"

#include <cstdint>
#include <vector>

namespace seq {

void switchOutput(Engine& engine, const std::vector<SequencerDevice*>& devices,
    std::shared_ptr<MidiPortOutput> port, std::function<void()> lost)
{
    struct Playing {
        SequencerDevice* device;
        std::int64_t position;
    };
    std::vector<Playing> playing;
    for (SequencerDevice* device : devices) {
        // Null and closed devices are passed over; stop() would throw on a closed one.
        if (device && device->isOpen() && device->mode() == Mode::Playing) {
            playing.push_back({ device, device->position() });
            device->stop();
        }
    }
    const auto playOn = [&] {
        for (const Playing& p : playing) {
            p.device->setPosition(p.position);
            // Not resume(), which does nothing here: stop() left the device Stopped, not Paused.
            p.device->play();
        }
    };
    try {
        engine.useMidiPort(std::move(port), std::move(lost));
    } catch (...) {
        // The old output stays: the music goes on there.
        playOn();
        throw;
    }
    playOn();
}

} // namespace seq
