/*
 * Finds the MIDI output ports of ALSA and JACK and matches a remembered port to one that exists
 * now. MidiPortList::list() asks each system in turn, keeps its RtMidi client for the next call,
 * and turns a failure into a note, so trouble with one system does not hide the other's ports.
 * Labels carry the system as a prefix, which lets fromLabel() undo label().
 */
#include "sequencer/MidiPorts.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <mutex>
#include <regex>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace seq {

namespace {

    const char* const kAlsaPrefix = "ALSA: ";
    const char* const kJackPrefix = "JACK: ";

    // RtMidi prints its warnings on stderr unless told where they go; ours surface as notes instead.
    void quietRtMidi(RtMidiError::Type, const std::string&, void*) { }

    void quietJack(const char*) { }

    // ALSA adds " client:port" numbers to each name; they change when a device comes back.
    std::string withoutAlsaNumbers(const std::string& name)
    {
        // Only numbers at the very end go: "Synth:Out 28:0" becomes "Synth:Out", while digits
        // inside a name stay. The pattern is static so that it is compiled once.
        static const std::regex numbers(R"( \d+:\d+$)");
        return std::regex_replace(name, numbers, "");
    }

} // namespace

std::string MidiPort::label() const
{
    return (system == System::Alsa ? kAlsaPrefix : kJackPrefix) + name;
}

std::optional<MidiPort> MidiPort::fromLabel(const std::string& label)
{
    for (System system : { System::Alsa, System::Jack }) {
        const std::string prefix = system == System::Alsa ? kAlsaPrefix : kJackPrefix;
        // The label must be longer than the prefix, so "JACK: " with no name after it is no port.
        if (label.size() > prefix.size() && label.compare(0, prefix.size(), prefix) == 0)
            return MidiPort { system, label.substr(prefix.size()) };
    }
    return std::nullopt;
}

void quietJackLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // These handlers belong to the whole process, not to one client, so setting them once is
        // enough.
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

bool jackServerRunning()
{
    quietJackLibrary();
    jack_status_t status {};
    // Opening a client is the test itself. JackNoStartServer keeps the library from launching a
    // server just because we asked.
    jack_client_t* probe = jack_client_open("MIDI Jukebox probe", JackNoStartServer, &status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

std::unique_ptr<RtMidiOut> openMidiClient(MidiPort::System system)
{
    quietJackLibrary();
    try {
        auto client = std::make_unique<RtMidiOut>(
            system == MidiPort::System::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK, kMidiClientName);
        client->setErrorCallback(quietRtMidi, nullptr);
        return client;
    } catch (const RtMidiError& error) {
        // Rethrown as a standard exception, so callers can catch it without including RtMidi's
        // header.
        throw std::runtime_error(error.getMessage());
    }
}

std::vector<std::string> portNames(RtMidiOut& client)
{
    std::vector<std::string> names;
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = client.getPortName(i);
        // Count and names are asked for separately, so a port may vanish in between and leave an
        // empty name. Skipping it means an index into the result need not be RtMidi's port number.
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

MidiPortList::MidiPortList(std::string alsaDevice)
    : alsaDevice_(std::move(alsaDevice))
{
}

// Defined here because the header only declares RtMidiOut, and unique_ptr needs the whole type to
// delete it.
MidiPortList::~MidiPortList() = default;

MidiPortList::Listing MidiPortList::list()
{
    Listing listing;
    if (access(alsaDevice_.c_str(), F_OK) != 0) {
        // A client opened while the device existed is dropped; the next list that finds the device
        // opens a new one.
        alsa_.reset();
        listing.notes.push_back("No ALSA sequencer on this machine (" + alsaDevice_ + " is missing).");
    } else {
        try {
            if (!alsa_)
                alsa_ = openMidiClient(MidiPort::System::Alsa);
            for (std::string& name : portNames(*alsa_))
                listing.ports.push_back({ MidiPort::System::Alsa, std::move(name) });
        } catch (const std::exception& error) {
            listing.notes.push_back(std::string("The ALSA sequencer cannot be reached: ") + error.what());
        }
    }
    // RtMidi's JACK client would report a missing server on every list: look first.
    if (!jack_ && !jackServerRunning()) {
        listing.notes.push_back("No JACK server is running.");
    } else {
        try {
            if (!jack_)
                jack_ = openMidiClient(MidiPort::System::Jack);
            for (std::string& name : portNames(*jack_))
                listing.ports.push_back({ MidiPort::System::Jack, std::move(name) });
        } catch (const std::exception& error) {
            // Without a client, the next list probes for the server again before it opens one.
            jack_.reset();
            listing.notes.push_back(std::string("The JACK server cannot be reached: ") + error.what());
        }
    }
    return listing;
}

std::optional<MidiPort> MidiPortList::find(const std::vector<MidiPort>& ports, const MidiPort& wanted)
{
    // An exact match is tried first, so that of two like devices the one with the remembered
    // numbers wins. Only then are ALSA numbers ignored, and the first listed port is taken:
    // "Synth:Out 28:0" may yield "Synth:Out 32:0", returned with its present numbers.
    for (const MidiPort& port : ports) {
        if (port == wanted)
            return port;
    }
    if (wanted.system == MidiPort::System::Alsa) {
        const std::string bare = withoutAlsaNumbers(wanted.name);
        for (const MidiPort& port : ports) {
            if (port.system == MidiPort::System::Alsa && withoutAlsaNumbers(port.name) == bare)
                return port;
        }
    }
    return std::nullopt;
}

} // namespace seq
