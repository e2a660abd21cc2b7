// melodybuilder IN.txt OUT.mid: builds one melody's MIDI file from its text.

#include "Melody.h"
#include "MelodyMidi.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: melodybuilder IN.txt OUT.mid\n";
        return 2;
    }
    try {
        melody::toMidi(melody::readMelodyFile(argv[1])).save(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "melodybuilder: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
