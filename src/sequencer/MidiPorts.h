#pragma once
// The MIDI output ports outside the program that the system offers: ALSA sequencer ports (where the
// machine has the sequencer device) and JACK MIDI ports (while a JACK server runs), through RtMidi.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RtMidiOut;

namespace seq {

/// One port a synthesizer, an interface or another program listens on.
struct MidiPort {
    enum class System { Alsa, Jack };
    System system = System::Jack;
    /// As RtMidi names it: ALSA "Client:Port 128:0", JACK "client:port".
    std::string name;

    /// What the user sees and what is remembered: "ALSA: Client:Port 128:0", "JACK: client:port".
    std::string label() const;
    /// The port a label stands for; nullopt when the text is no port's label.
    static std::optional<MidiPort> fromLabel(const std::string& label);
    bool operator==(const MidiPort&) const = default;
};

/// The name the program's MIDI clients go by.
inline constexpr char kMidiClientName[] = "MIDI Jukebox";

/// The ALSA sequencer's device: without it there are no ALSA ports.
inline constexpr char kAlsaSequencerDevice[] = "/dev/snd/seq";

/// Lists the ports, keeping one RtMidi client per system between lists (a JACK client opened every
/// time would be announced to every other client every time). One caller at a time.
class MidiPortList {
public:
    /// alsaDevice: where the ALSA sequencer's device is looked for (a test's stand-in for a machine
    /// that has one).
    explicit MidiPortList(std::string alsaDevice = kAlsaSequencerDevice);
    ~MidiPortList();
    MidiPortList(const MidiPortList&) = delete;
    MidiPortList& operator=(const MidiPortList&) = delete;

    struct Listing {
        std::vector<MidiPort> ports;
        /// One sentence for each system that offers no ports, saying why ("No JACK server is running.").
        std::vector<std::string> notes;
    };
    /// The ports there are now.
    Listing list();

    /// The listed port that stands for a remembered one: the same name, or for ALSA the same client
    /// and port names under other numbers (they change when a device is plugged in again).
    static std::optional<MidiPort> find(const std::vector<MidiPort>& ports, const MidiPort& wanted);

private:
    std::string alsaDevice_;
    std::unique_ptr<RtMidiOut> alsa_;
    std::unique_ptr<RtMidiOut> jack_;
};

/// True when a JACK server answers (JACK_DEFAULT_SERVER or the default one); never starts one.
bool jackServerRunning();

/// Keeps JACK's client library from reporting on stderr (a missing server costs several lines a try).
void quietJackLibrary();

/// Opens an RtMidi output client of the system, its messages reported to no terminal. std::runtime_error
/// with RtMidi's reason when the system cannot be reached.
std::unique_ptr<RtMidiOut> openMidiClient(MidiPort::System system);

/// The names of the system's ports, in RtMidi's order.
std::vector<std::string> portNames(RtMidiOut& client);

} // namespace seq
