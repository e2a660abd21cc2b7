#pragma once
// Moving the music to another output while it plays: what stops on the old output, and where it
// goes on on the new one.

#include <functional>
#include <memory>
#include <vector>

namespace seq {

class Engine;
class MidiPortOutput;
class SequencerDevice;

/// From now on the engine plays through port (null: its own output). A playing device stops on the
/// old output, which ends its notes there, and plays on from the same position on the new one, every
/// channel's state sent first; paused and stopped devices take the new output when they start.
/// lost: as Engine::useMidiPort.
void switchOutput(Engine& engine, const std::vector<SequencerDevice*>& devices,
    std::shared_ptr<MidiPortOutput> port, std::function<void()> lost = {});

} // namespace seq
