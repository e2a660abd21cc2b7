/*
 * Builds two small sound files in memory from one sine wave and shared little-endian helpers.
 * Fields are appended to byte vectors, chunk() puts an id and a length before a vector, and list()
 * gathers finished chunks under a type, so both files grow from the inside outwards. The order of
 * the appends is the file layout: moving one shifts the fields after it.
 */
#include "TinySoundFont.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace seqtest {

namespace {

    using Bytes = std::vector<std::uint8_t>;

    // Low byte first, as RIFF wants it: 0xAC44 goes out as 44 AC. Bits above the low 16 are
    // dropped.
    void u16(Bytes& b, unsigned v)
    {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    }

    void u32(Bytes& b, std::uint32_t v)
    {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    }

    // Shorter text is filled up with zeros and longer text is cut at `size`; text that fills the
    // field gets no ending zero.
    void name(Bytes& b, const std::string& text, std::size_t size = 20)
    {
        for (std::size_t i = 0; i < size; ++i)
            b.push_back(i < text.size() ? std::uint8_t(text[i]) : 0);
    }

    Bytes chunk(const char* id, const Bytes& body)
    {
        Bytes b(id, id + 4);
        u32(b, std::uint32_t(body.size()));
        b.insert(b.end(), body.begin(), body.end());
        // RIFF keeps chunks at even offsets. The pad byte is not counted in the length above: a
        // body of five bytes takes six but still says 5.
        if (body.size() % 2)
            b.push_back(0);
        return b;
    }

    Bytes list(const char* type, const std::vector<Bytes>& chunks)
    {
        Bytes body(type, type + 4);
        for (const Bytes& c : chunks)
            body.insert(body.end(), c.begin(), c.end());
        return chunk("LIST", body);
    }

    Bytes sine()
    {
        Bytes b;
        // 4410 samples last 0.1 s at 44,100 Hz. The cast through int16_t keeps the sign in two's
        // complement: -12000 is stored as 0xD120.
        for (std::uint32_t i = 0; i < 4410; ++i)
            u16(b, std::uint16_t(std::int16_t(std::lround(12000 * std::sin(2 * M_PI * i / 100.0)))));
        return b;
    }

} // namespace

std::vector<std::uint8_t> tinyDls(const std::string& instrumentName)
{
    Bytes fmt, wsmp, rgnh, wlnk, insh, colh, vers, ptbl;
    for (const unsigned v : { 1u, 1u })
        u16(fmt, v); // PCM, mono
    u32(fmt, 44100);
    u32(fmt, 88200);
    u16(fmt, 2);
    u16(fmt, 16);
    u32(wsmp, 20); // unity note 60, no tuning or gain, one forward loop over whole periods
    u16(wsmp, 60);
    u16(wsmp, 0);
    u32(wsmp, 0);
    u32(wsmp, 0);
    u32(wsmp, 1);
    // The loop record holds a start and a length, not an end: 100 + 4000 gives the 4100 that the
    // SoundFont writes as its loop end.
    for (const std::uint32_t v : { 16u, 0u, 100u, 4000u })
        u32(wsmp, v);
    for (const unsigned v : { 0u, 127u, 0u, 127u, 0u, 0u }) // every key and velocity
        u16(rgnh, v);
    u16(wlnk, 0);
    u16(wlnk, 0);
    u32(wlnk, 1);
    u32(wlnk, 0);
    for (const std::uint32_t v : { 1u, 0u, 0u }) // one region, bank 0, program 0
        u32(insh, v);
    u32(colh, 1);
    u32(vers, 0x00010000);
    u32(vers, 0);
    for (const std::uint32_t v : { 8u, 1u, 0u })
        u32(ptbl, v);
    Bytes inam(instrumentName.begin(), instrumentName.end());
    inam.push_back(0);
    const Bytes wave = list("wave", { chunk("fmt ", fmt), chunk("wsmp", wsmp), chunk("data", sine()) });
    const Bytes region = list("rgn ", { chunk("rgnh", rgnh), chunk("wsmp", wsmp), chunk("wlnk", wlnk) });
    const Bytes instrument = list(
        "ins ", { chunk("insh", insh), list("lrgn", { region }), list("INFO", { chunk("INAM", inam) }) });
    Bytes body { 'D', 'L', 'S', ' ' };
    for (const Bytes& part : { chunk("colh", colh), chunk("vers", vers), list("lins", { instrument }),
             chunk("ptbl", ptbl), list("wvpl", { wave }) })
        body.insert(body.end(), part.begin(), part.end());
    return chunk("RIFF", body);
}

void writeTinySoundFont(const std::string& path, const std::string& presetName, int bank, int program)
{
    // 100 samples a period at 44,100 Hz: 441 Hz, looped over whole periods.
    constexpr std::uint32_t kSamples = 4410, kLoopStart = 100, kLoopEnd = 4100;
    Bytes smpl = sine();
    for (int i = 0; i < 46; ++i) // the zero samples every sample is followed by
        u16(smpl, 0);

    Bytes ifil, phdr, pbag, pmod(10, 0), pgen, inst, ibag, imod(10, 0), igen, shdr;
    u16(ifil, 2);
    u16(ifil, 1);
    // The record stores the program before the bank, the reverse of the parameter order.
    name(phdr, presetName);
    u16(phdr, unsigned(program));
    u16(phdr, unsigned(bank));
    u16(phdr, 0);
    u32(phdr, 0);
    u32(phdr, 0);
    u32(phdr, 0);
    // SF2 tables close with a terminal record. A range ends where the next record's index begins,
    // so the 1 below gives the preset bag 0 alone.
    name(phdr, "EOP");
    u16(phdr, 0);
    u16(phdr, 0);
    u16(phdr, 1);
    u32(phdr, 0);
    u32(phdr, 0);
    u32(phdr, 0);
    for (const unsigned v : { 0u, 0u, 1u, 0u })
        u16(pbag, v);
    for (const unsigned v : { 41u, 0u, 0u, 0u }) // instrument 0
        u16(pgen, v);
    name(inst, "Tone");
    u16(inst, 0);
    name(inst, "EOI");
    u16(inst, 1);
    for (const unsigned v : { 0u, 0u, 2u, 0u })
        u16(ibag, v);
    // sampleID (53) has to be the last generator of its zone, so the loop mode (54) stands before
    // it.
    for (const unsigned v : { 54u, 1u, 53u, 0u, 0u, 0u }) // looped, sample 0
        u16(igen, v);
    name(shdr, "Sine");
    for (const std::uint32_t v : { 0u, kSamples, kLoopStart, kLoopEnd, 44100u })
        u32(shdr, v);
    shdr.push_back(60);
    shdr.push_back(0);
    u16(shdr, 0);
    u16(shdr, 1);
    // Padding the name to 46 bytes, the size of a sample record, writes the whole terminal record
    // at once.
    name(shdr, "EOS", 46);

    const Bytes info = list("INFO",
        { chunk("ifil", ifil), chunk("isng", Bytes { 'E', 'M', 'U', '8', '0', '0', '0', 0 }),
            chunk("INAM", Bytes { 'T', 'i', 'n', 'y', 0, 0 }) });
    const Bytes sdta = list("sdta", { chunk("smpl", smpl) });
    const Bytes pdta = list("pdta",
        { chunk("phdr", phdr), chunk("pbag", pbag), chunk("pmod", pmod), chunk("pgen", pgen),
            chunk("inst", inst), chunk("ibag", ibag), chunk("imod", imod), chunk("igen", igen),
            chunk("shdr", shdr) });
    Bytes body { 's', 'f', 'b', 'k' };
    for (const Bytes* part : { &info, &sdta, &pdta })
        body.insert(body.end(), part->begin(), part->end());
    const Bytes file = chunk("RIFF", body);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A failed open also leaves the stream in a failed state and turns the write into nothing, so
    // this check reports a bad path too.
    if (!out)
        throw std::runtime_error(path + ": cannot write the SoundFont");
}

} // namespace seqtest
