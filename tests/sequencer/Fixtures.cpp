#include "Fixtures.h"

#include "sequencer/SequencerDevice.h"
#include "smf/MidiWriter.h"

namespace seqtest {

void openFile(seq::SequencerDevice& device, const std::string& path)
{
    device.setFileName(path);
    device.open();
    device.setTimeFormatMilliseconds();
}

void writeBand(const std::string& path)
{
    constexpr int q = 480;
    smf::MidiWriter w(q, 1);
    const int conductor = w.addTrack();
    w.trackName(conductor, "band");
    w.tempo(conductor, 0, 500000);
    w.tempo(conductor, 4 * q, 750000); // 2000 ms
    w.endOfTrack(conductor, 16 * q); // 2000 + 12 * 750 = 11000 ms

    const int piano = w.addTrack();
    w.controller(piano, 0, 0, 0, 0);
    w.controller(piano, 0, 0, 32, 0);
    w.program(piano, 0, 0, 0);
    w.controller(piano, 0, 0, 7, 90);
    w.program(piano, 4 * q, 0, 24);
    const int melody[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
    for (int i = 0; i < 16; ++i)
        w.note(piano, i * q, 0, melody[i % 8], 100, q - 40);

    const int strings = w.addTrack();
    w.program(strings, 0, 1, 48);
    w.controller(strings, 0, 1, 101, 0);
    w.controller(strings, 0, 1, 100, 0);
    w.controller(strings, 0, 1, 6, 12);
    w.controller(strings, 0, 1, 38, 0);
    w.controller(strings, 0, 1, 64, 127);
    w.pitchBend(strings, 6 * q, 1, 10000); // 2000 + 2 * 750 = 3500 ms
    for (int bar = 0; bar < 4; ++bar) {
        w.note(strings, bar * 4 * q, 1, 48 + bar * 2, 80, q);
        w.note(strings, bar * 4 * q, 1, 55 + bar * 2, 80, q);
    }
    w.controller(strings, 16 * q - 10, 1, 64, 0);

    const int drums = w.addTrack();
    for (int i = 0; i < 16; ++i)
        w.note(drums, i * q / 2, 9, i % 4 == 0 ? 36 : i % 4 == 2 ? 38 : 42, 110, q / 4);
    w.endOfTrack(drums, 8 * q);
    w.save(path);
}

void writePlainMelody(const std::string& path)
{
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    for (int i = 0; i < 4; ++i)
        w.note(t, i * 480, 0, 60 + i, 90, 400);
    w.endOfTrack(t, 4 * 480);
    w.save(path);
}

} // namespace seqtest
