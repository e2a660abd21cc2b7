// The mixer and lyrics window on the manual clock with the recording output: the strips name what
// the song's programs play and follow it, a mute is heard within a block, the pace and key follow
// the controls and keys, and the words follow the song; the main window opens one such window.

#include "support/BuiltMelodies.h"
#include "support/ProgramFolder.h"
#include "support/RunningJukebox.h"
#include "support/TempFolder.h"

#include "core/InstrumentNames.h"
#include "sequencer/Engine.h"
#include "sequencer/Output.h"
#include "sequencer/RecordingOutput.h"
#include "sequencer/Scheduler.h"
#include "sequencer/SequencerDevice.h"
#include "services/KeyCommands.h"
#include "services/Practice.h"
#include "smf/MidiWriter.h"
#include "ui_MixerWindow.h"
#include "widgets/ChannelStrip.h"
#include "widgets/LyricsView.h"
#include "windows/Globals.h"
#include "windows/MixerWindow.h"
#include "windows/Startup.h"
#include "windows/Umain.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

using Entry = seq::RecordingOutput::Entry;

using jukebox::test::builtMelody;

// In MIDI a note-on with velocity 0 ends a note, so the velocity byte has to be above 0 to count
// as a start. isChannel() is asked first because the type and data bytes are meant for channel
// messages.
bool isNoteOn(const Entry& e)
{
    return e.isChannel() && e.type() == 0x90 && e.bytes[2] > 0;
}

// A real mouse event goes through the widget's own handling, so the signals that carry the change
// to the device fire as they would for a user.
void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The key is sent to the window rather than to a control, so it is the window's key commands that
// have to pick it up.
void press(QWidget* window, QKeyCombination keys)
{
    QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
}

class MixerWindowTest : public ::testing::Test {
protected:
    // The refresh is made by hand: a test that does not run the event loop gets no poll from the
    // window, and the strips and words would still be those of the song before.
    void open(const std::string& path)
    {
        device.setFileName(path);
        device.open();
        window.refresh();
    }

    /// The frame the clock stands at.
    std::int64_t now() const
    {
        // The scheduler's lock is held for as long as the frame is read and is released on return.
        seq::Scheduler::Lock clock(engine->scheduler());
        return engine->scheduler().frame();
    }

    // The order of these members matters: the engine takes the recorder, the device the engine,
    // the practice the device and the window both of the last. They are destroyed in reverse, so
    // nothing outlives what it refers to.
    jukebox::test::TempFolder dir;
    std::shared_ptr<seq::RecordingOutput> recorder = std::make_shared<seq::RecordingOutput>();
    // Song time moves when a test calls advanceMillis, so the results do not depend on how fast
    // the machine runs.
    std::unique_ptr<seq::Engine> engine = seq::Engine::createManual(recorder);
    seq::SequencerDevice device { *engine };
    jukebox::Practice practice { device };
    MixerWindow window { device, practice };
};

TEST_F(MixerWindowTest, TheStripsOfABuiltInMelodyNameTheInstrumentsOfItsPrograms)
{
    EXPECT_TRUE(window.strips().empty());
    // The window has not been shown here, so isVisible() would be false for any child;
    // isVisibleTo() asks whether the label would show along with the window.
    EXPECT_TRUE(window.form()->NoChannels->isVisibleTo(&window));
    open(builtMelody("greensle.mid"));
    EXPECT_FALSE(window.form()->NoChannels->isVisibleTo(&window));
    // Collecting into a map by channel lets one comparison catch a missing strip, an extra one and
    // a wrong name, whatever the order of the strips.
    std::map<int, QString> shown;
    for (const jukebox::ChannelStrip* s : window.strips())
        shown[s->channel()] = s->instrument();
    const std::map<int, QString> programs { { 0, QStringLiteral("Recorder") },
        { 1, QStringLiteral("Violin") }, { 2, QStringLiteral("Acoustic Guitar (nylon)") },
        { 3, QStringLiteral("Cello") } };
    EXPECT_EQ(shown, programs);

    // The drum channel names its kit.
    open(builtMelody("saints.mid"));
    // Channels count from 0 here, so 9 is the tenth MIDI channel, where General MIDI puts the
    // drums.
    ASSERT_NE(window.strip(9), nullptr);
    EXPECT_EQ(window.strip(9)->instrument(), QStringLiteral("Standard Kit"));
    EXPECT_EQ(window.strip(4)->instrument(), QStringLiteral("Banjo"));
    device.close();
    window.refresh();
    EXPECT_TRUE(window.strips().empty());
}

// What a screen reader says of a strip, the strips of a row of one height however long their
// names, and a muted channel's light dark while its notes go by unheard.
TEST_F(MixerWindowTest, StripsAreNamedByChannelAndInstrumentStandEvenAndAMutedOneStaysDark)
{
    open(builtMelody("greensle.mid"));
    window.show();
    // The spoken channel number is one higher than the index. The const_cast is needed because
    // Qt's accessibility query takes a non-const object.
    for (const jukebox::ChannelStrip* s : window.strips())
        EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<jukebox::ChannelStrip*>(s))
                      ->text(QAccessible::Name),
            QStringLiteral("Channel %1: %2").arg(s->channel() + 1).arg(s->instrument()));
    ASSERT_NE(window.strip(2), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.strip(2))->text(QAccessible::Name),
        QStringLiteral("Channel 3: Acoustic Guitar (nylon)"));
    // Whatever a strip's instrument, of every General MIDI program and drum kit, it stands as high
    // as the others and shows the whole name.
    jukebox::ChannelStrip probe(0);
    probe.setInstrument(QStringLiteral("Violin"));
    // The height with a short name is the measure that each of the longer names below must keep
    // to.
    const int height = probe.sizeHint().height();
    // The name label is recognised by its word wrap; should another wrapping label join the strip,
    // the last one found would be measured instead.
    QLabel* name = nullptr;
    for (QLabel* label : probe.findChildren<QLabel*>())
        if (label->wordWrap())
            name = label;
    ASSERT_NE(name, nullptr);
    // Channel 0 goes through the melodic instruments and channel 9 through the drum kits, over all
    // 128 program numbers.
    for (const int channel : { 0, 9 }) {
        for (int program = 0; program < 128; ++program) {
            const QString instrument = QString::fromLatin1(jukebox::instrumentName(channel, program));
            probe.setInstrument(instrument);
            EXPECT_EQ(probe.sizeHint().height(), height) << instrument.toStdString();
            // The strip's height alone would not reveal a clipped name: the wrapped text, at the
            // greatest width the label may have, must also fit the greatest height it may have.
            EXPECT_LE(name->heightForWidth(name->maximumWidth()), name->maximumHeight())
                << instrument.toStdString() << " is cut";
        }
    }

    device.play();
    engine->advanceMillis(200);
    window.refresh();
    // An ASSERT, because the dark looks after the mute prove nothing unless the light was on
    // before it.
    ASSERT_TRUE(window.strip(2)->lit()) << "the guitar plays from the start";
    click(window.strip(2)->muteButton());
    // Four looks cover 800 ms of song, so a short gap between two notes cannot pass for the effect
    // of the mute.
    for (int look = 0; look < 4; ++look) {
        engine->advanceMillis(200);
        window.refresh();
        EXPECT_FALSE(window.strip(2)->lit()) << "muted, yet lit at look " << look;
    }
    click(window.strip(2)->muteButton());
    engine->advanceMillis(200);
    window.refresh();
    EXPECT_TRUE(window.strip(2)->lit()) << "heard again";
}

TEST_F(MixerWindowTest, AClickOnMuteSilencesTheChannelWithinOneBlock)
{
    open(builtMelody("greensle.mid"));
    window.show();
    device.play();
    engine->advanceMillis(9000); // the recorder comes in after four bars of guitar (7.5 s)
    const auto before = recorder->entries();
    // The recorder must have sounded before the click; otherwise its silence afterwards would say
    // nothing about the mute.
    ASSERT_TRUE(std::any_of(
        before.begin(), before.end(), [](const Entry& e) { return isNoteOn(e) && e.channel() == 0; }));
    jukebox::ChannelStrip* recorderStrip = window.strip(0);
    click(recorderStrip->muteButton());
    // The mutes are a bit mask with one bit for each channel, bit 0 for channel 0.
    EXPECT_TRUE(device.playSettings().muted & 1);
    // The clock stands still during the click, so this frame parts what was played before the mute
    // from what comes after it.
    const std::int64_t clicked = now();
    engine->advanceMillis(5000);
    const auto entries = recorder->entries();
    // Counts the notes of the other channels, so that an engine gone wholly silent does not pass
    // as a working mute.
    int others = 0;
    for (const Entry& e : entries) {
        if (!isNoteOn(e) || e.frame < clicked)
            continue;
        EXPECT_NE(e.channel(), 0) << "a recorder note at frame " << e.frame;
        others += e.channel() != 0;
    }
    EXPECT_GT(others, 0) << "the other parts play on";
    // The recorder's sounding note ended in the block after the click.
    bool ended = false;
    // A note can end in two ways, by a note-off (0x80) or by a note-on with velocity 0, and either
    // will do. It must fall from the click's frame up to, but not including, one block later; a
    // mute that merely held back new notes would leave the sounding one hanging.
    for (const Entry& e : entries)
        ended = ended
            || (e.frame >= clicked && e.frame < clicked + seq::kBlockFrames && e.isChannel()
                && e.channel() == 0 && (e.type() == 0x80 || (e.type() == 0x90 && e.bytes[2] == 0)));
    EXPECT_TRUE(ended);

    // Solo shows on its button and in the device; the light goes with the song's notes.
    click(window.strip(1)->soloButton());
    // Bit 1 stands for channel 1. The solo is on the violin, yet the guitar's strip is expected to
    // light below: a solo elsewhere does not darken a strip as its own mute does.
    EXPECT_EQ(device.playSettings().solo, 0b10);
    window.refresh();
    engine->advanceMillis(200);
    window.refresh();
    EXPECT_TRUE(window.strip(2)->lit()) << "the guitar's notes go by";
    device.pause();
    // The first refresh after the pause may still find notes that went by since the last look; the
    // second has none left to show, so the light must be off.
    window.refresh();
    window.refresh();
    EXPECT_FALSE(window.strip(2)->lit());

    // A new song clears the mutes and solos, and the buttons show it.
    open(builtMelody("greensle.mid"));
    // The same file is opened again, so the strips cover the same channels and a button left
    // checked would show.
    EXPECT_FALSE(window.strip(0)->muteButton()->isChecked());
    EXPECT_FALSE(window.strip(1)->soloButton()->isChecked());
}

TEST_F(MixerWindowTest, TheInstrumentFollowsProgramChangesAndSeeks)
{
    // 480 ticks to the quarter note and a tempo of 480,000 microseconds a quarter make 1000
    // microseconds a tick, so the tick numbers below can be read as milliseconds.
    smf::MidiWriter w(480, 0);
    const int t = w.addTrack();
    w.tempo(t, 0, 480'000); // a millisecond a tick
    w.program(t, 0, 0, 0);
    w.program(t, 2000, 0, 24);
    // The last note starts at 3500 and ends at 3900, which keeps the song going beyond the seek to
    // 3000.
    for (std::uint32_t at = 0; at < 4000; at += 500)
        w.note(t, at, 0, 60, 90, 400);
    w.save(dir.path() + "change.mid");
    open(dir.path() + "change.mid");
    EXPECT_EQ(window.strip(0)->instrument(), QStringLiteral("Acoustic Grand Piano"));
    device.play();
    // This stops 100 ms past the program change at 2000.
    engine->advanceMillis(2100);
    window.refresh();
    EXPECT_EQ(window.strip(0)->instrument(), QStringLiteral("Acoustic Guitar (nylon)"));
    // A seek back to before the change must bring the first program back: the name goes by what is
    // in force at the position, not by the last change played.
    device.setPosition(500);
    window.refresh();
    EXPECT_EQ(window.strip(0)->instrument(), QStringLiteral("Acoustic Grand Piano"));
    // The seek jumps over the change at 2000 without playing it, and the new program must still be
    // found.
    device.setPosition(3000);
    window.refresh();
    EXPECT_EQ(window.strip(0)->instrument(), QStringLiteral("Acoustic Guitar (nylon)"));
}

TEST_F(MixerWindowTest, TempoAndKeyFollowTheControlsTheKeysAndTheReset)
{
    open(builtMelody("odetojoy.mid"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSpinBox* tempo = window.form()->TempoBox;
    QSpinBox* key = window.form()->TransposeBox;
    tempo->setValue(150);
    EXPECT_EQ(device.tempoPercent(), 150);
    // One key press is a step of 5: 150 becomes 145, and the box has to follow although the change
    // did not come from it.
    press(&window, Qt::CTRL | Qt::Key_Minus);
    EXPECT_EQ(device.tempoPercent(), 145);
    EXPECT_EQ(tempo->value(), 145);
    // Ctrl+= and Ctrl++ both raise the pace, as the plus shares its key with the equals sign on
    // many keyboards; 145 goes to 150 and then 155.
    press(&window, Qt::CTRL | Qt::Key_Equal);
    press(&window, Qt::CTRL | Qt::Key_Plus);
    EXPECT_EQ(device.tempoPercent(), 155);
    // Two steps up and one down leave the key one semitone higher.
    press(&window, Qt::CTRL | Qt::Key_BracketRight);
    press(&window, Qt::CTRL | Qt::Key_BracketRight);
    press(&window, Qt::CTRL | Qt::Key_BracketLeft);
    EXPECT_EQ(device.transpose(), 1);
    EXPECT_EQ(key->value(), 1);
    key->setValue(-12);
    press(&window, Qt::CTRL | Qt::Key_BracketLeft);
    EXPECT_EQ(device.transpose(), -12) << "held at the lowest";

    // A pace set elsewhere (the desktop's controls) lands between the steps; the keys go to them.
    practice.setTempoPercent(33);
    // From 33 a step down lands on 30, the next multiple of 5, and not on 28.
    EXPECT_EQ(tempo->value(), 33);
    press(&window, Qt::CTRL | Qt::Key_Minus);
    EXPECT_EQ(device.tempoPercent(), 30);
    practice.setTempoPercent(198);
    // The first press goes from 198 to 200, the top of the range, and the second must stay there.
    press(&window, Qt::CTRL | Qt::Key_Plus);
    press(&window, Qt::CTRL | Qt::Key_Plus);
    EXPECT_EQ(device.tempoPercent(), 200);

    click(window.form()->ResetButton);
    EXPECT_EQ(device.tempoPercent(), 100);
    EXPECT_EQ(device.transpose(), 0);
    EXPECT_EQ(tempo->value(), 100);
    EXPECT_EQ(key->value(), 0);

    // Tempo and key stay for the next song; the hints name the keys.
    practice.setTempoPercent(80);
    open(builtMelody("greensle.mid"));
    EXPECT_EQ(device.tempoPercent(), 80);
    EXPECT_EQ(tempo->value(), 80);
    EXPECT_TRUE(jukebox::shownHint(tempo).contains(QStringLiteral("Ctrl+-")));
}

// "Twinkle" as a karaoke file, a millisecond a tick.
std::string writeKaraoke(const std::string& path)
{
    smf::MidiWriter w(480, 1);
    // Music and words get a track each; both count ticks from the start of the song, so a syllable
    // at 1000 falls on the first note.
    const int music = w.addTrack();
    w.tempo(music, 0, 480'000);
    // The notes run from 1000 to 7900, beyond the last syllable at 6500, so each place the test
    // seeks to lies inside the song.
    for (std::uint32_t at = 1000; at < 8000; at += 500)
        w.note(music, at, 0, 60, 90, 400);
    const int words = w.addTrack();
    // A text starting with "@" is information and "@T" the title; "\" opens a paragraph and "/" a
    // line, and a text without a mark carries on the current line. "\Twin", "kle " and "star" so
    // make "Twinkle star", the space in "kle " parting the words.
    const std::pair<std::uint32_t, std::string> texts[] = { { 0, "@KMIDI KARAOKE FILE" }, { 0, "@TTwinkle" },
        { 1000, "\\Twin" }, { 1500, "kle " }, { 2000, "star" }, { 3000, "/How " }, { 3500, "I " },
        { 4000, "won" }, { 4500, "der" }, { 6000, "\\Up <a" }, { 6500, "bove>" } };
    for (const auto& [at, text] : texts)
        w.meta(words, at, 0x01, std::vector<std::uint8_t>(text.begin(), text.end()));
    w.save(path);
    return path;
}

TEST_F(MixerWindowTest, TheLyricsShowTheLineBeingSungAndTheNextFollowingSeeksAndPauses)
{
    open(writeKaraoke(dir.path() + "twinkle.kar"));
    jukebox::LyricsView& lyrics = window.lyrics();
    EXPECT_EQ(lyrics.title(), QStringLiteral("Twinkle"));
    EXPECT_EQ(lyrics.currentLine(), QStringLiteral("Twinkle star"));
    // The song stands at 0 and the first syllable comes at 1000, yet the first line is already on
    // show.
    EXPECT_EQ(lyrics.sungSyllable(), QString()) << "nothing sung before the first syllable";
    EXPECT_EQ(lyrics.nextLine(), QStringLiteral("How I wonder"));

    struct Place {
        std::int64_t millis;
        const char* line;
        const char* syllable;
        const char* next;
    };
    // At 1499 "kle " is still a millisecond away, while at 2000 "star" counts as sung on its very
    // onset. The last line has an empty next line, and the final row goes back in time, so the
    // view cannot depend on places being visited in order.
    const Place places[] = {
        { 1499, "Twinkle star", "Twin", "How I wonder" },
        { 2000, "Twinkle star", "star", "How I wonder" },
        { 3700, "How I wonder", "I ", "Up <above>" },
        { 6600, "Up <above>", "bove>", "" },
        { 1000, "Twinkle star", "Twin", "How I wonder" },
    };
    for (const Place& p : places) {
        device.setPosition(p.millis);
        window.refresh();
        EXPECT_EQ(lyrics.currentLine(), QString::fromUtf8(p.line)) << p.millis;
        EXPECT_EQ(lyrics.sungSyllable(), QString::fromUtf8(p.syllable)) << p.millis;
        EXPECT_EQ(lyrics.nextLine(), QString::fromUtf8(p.next)) << p.millis;
    }
    // The file's words are shown as text, never read as markup.
    device.setPosition(6000);
    window.refresh();
    // The label's text holds the escaped form, while currentLine() above gives the plain "Up
    // <above>"; looking for "&lt;a" in the labels shows that the escaping happens on the way to
    // the screen.
    bool escaped = false;
    for (const QLabel* label : lyrics.findChildren<QLabel*>())
        escaped = escaped || label->text().contains(QStringLiteral("&lt;a"));
    EXPECT_TRUE(escaped);

    // Playing, the syllables follow the song's time; paused, they stand.
    device.setPosition(3000);
    device.play();
    window.show();
    // 3000 plus 1100 is 4100, after "won" at 4000 and before "der" at 4500.
    engine->advanceMillis(1100);
    // There is no refresh by hand here: the macro runs the event loop, so the shown window's own
    // poll has to bring the syllable.
    QTRY_COMPARE(lyrics.sungSyllable(), QStringLiteral("won"));
    device.pause();
    // Had the pause not held, these 2000 ms would have carried the song to 6100 and into the line
    // "Up <above>"; the wait after it gives the window time for some polls in which to get it
    // wrong.
    engine->advanceMillis(2000);
    QTest::qWait(3 * MixerWindow::kPollMillis);
    EXPECT_EQ(lyrics.sungSyllable(), QStringLiteral("won"));
    EXPECT_EQ(lyrics.currentLine(), QStringLiteral("How I wonder"));

    // A song without words says so.
    open(builtMelody("odetojoy.mid"));
    EXPECT_EQ(lyrics.currentLine(), QString());
    EXPECT_TRUE(lyrics.title().isEmpty());
    // The notice is looked for in the labels, since the view's title and current line are both
    // empty for such a song.
    bool said = false;
    for (const QLabel* label : lyrics.findChildren<QLabel*>())
        said = said || label->text() == QStringLiteral("This song has no lyrics.");
    EXPECT_TRUE(said);
}

// Text events of any size, played with the window open: what the view lays out stays a few short
// lines (a 10 MB karaoke text once kept the window busy for ten minutes).
struct GiantWordsCase {
    const char* name;
    const char* fileName;
    int type; // 0x01 text, 0x05 lyric
    std::vector<std::string> texts; // one event each
    std::uint32_t apartMillis; // between two events
    bool cut; // the first syllable is cut with an ellipsis
};

// The fixture already derives from ::testing::Test, so the parameter comes in by
// WithParamInterface; TestWithParam would bring in a second Test base.
class GiantWordsTest : public MixerWindowTest, public ::testing::WithParamInterface<GiantWordsCase> { };

TEST_P(GiantWordsTest, TheViewHoldsABoundedTextThroughoutTheSong)
{
    const GiantWordsCase& c = GetParam();
    smf::MidiWriter w(480, 1);
    const int music = w.addTrack();
    w.tempo(music, 0, 480'000); // a millisecond a tick
    // One gap for each event plus a second to spare, so the last line gets its turn: four events
    // 1000 ms apart give 5000 ms.
    const auto songMillis = std::uint32_t(c.apartMillis * c.texts.size() + 1000);
    for (std::uint32_t at = 0; at < songMillis; at += 500)
        w.note(music, at, 0, 60, 90, 400);
    const int words = w.addTrack();
    std::uint32_t at = 0;
    for (const std::string& text : c.texts) {
        w.meta(words, at, c.type, std::vector<std::uint8_t>(text.begin(), text.end()));
        at += c.apartMillis;
    }
    const std::string path = dir.path() + c.fileName;
    w.save(path);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The file is opened with the window already on screen, so that laying out the words is part
    // of what is tried.
    open(path);
    jukebox::LyricsView& lyrics = window.lyrics();
    // The check is made before playing, while the first line is the current one; U+2026 is the
    // ellipsis that marks a cut syllable.
    EXPECT_EQ(lyrics.currentLine().contains(QChar(0x2026)), c.cut) << lyrics.currentLine().toStdString();
    device.play();
    // Looks are 250 ms apart to keep their number small: the longest song here, of 101,001 ms,
    // gets 405 of them.
    for (std::uint32_t millis = 0; millis < songMillis; millis += 250) {
        engine->advanceMillis(250);
        window.refresh();
        // Lets the window lay out and paint what the refresh set, the work that grows with the
        // length of the text.
        QCoreApplication::processEvents();
        EXPECT_LE(std::size_t(lyrics.title().size()), jukebox::kMaxLineChars) << millis;
        EXPECT_LE(std::size_t(lyrics.currentLine().size()), jukebox::kMaxLineChars) << millis;
        EXPECT_LE(std::size_t(lyrics.nextLine().size()), jukebox::kMaxLineChars) << millis;
        EXPECT_LE(std::size_t(lyrics.sungSyllable().size()), jukebox::kMaxSyllableChars) << millis;
        // The marked-up line: the words, escaped, and the marks of two spans.
        for (const QLabel* label : lyrics.findChildren<QLabel*>())
            EXPECT_LE(std::size_t(label->text().size()), 6 * jukebox::kMaxLineChars + 100) << millis;
    }
    // Reaching the last line shows that cutting or splitting the giant texts did not lose the
    // events after them.
    EXPECT_EQ(lyrics.currentLine(), QStringLiteral("short")) << "the song sang to its last line";
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    // The final size is known, so one allocation serves texts of up to 10.5 million characters.
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The giant text is 3,500,000 times the three characters of "ab ", about 10.5 MB. The line after
// it opens with "/" in the 0x01 text events and with a carriage return in the 0x05 lyrics.
// "WordOf1MB" has no space at all, so a limit that looks for word ends would find none.
const GiantWordsCase giantWordsCases[] = {
    { "KaraokeTextOf10MB", "giant.kar", 0x01,
        { "@KMIDI KARAOKE FILE", "@T" + repeated("title ", 1'000'000), "/" + repeated("ab ", 3'500'000),
            "/short" },
        1000, true },
    { "LyricOf10MB", "giant.mid", 0x05, { repeated("ab ", 3'500'000), "\rshort" }, 1000, true },
    { "WordOf1MB", "word.mid", 0x05, { std::string(1'000'000, 'x'), "\rshort" }, 1000, true },
    // Many small syllables in one line, the file's words marked up: the line goes on in lines of
    // its own.
    { "OneLineOf100kSyllables", "many.mid", 0x05,
        [] {
            // A lambda called on the spot builds this list, since an initializer cannot both
            // repeat a text and append another. Each text is nine characters long, so nothing is
            // cut although the line as a whole is huge.
            std::vector<std::string> texts(100'000, "<b>&amp; ");
            texts.push_back("\rshort");
            return texts;
        }(),
        1, false },
};

INSTANTIATE_TEST_SUITE_P(Files, GiantWordsTest, ::testing::ValuesIn(giantWordsCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LyricsViewTest, ALongLineWrapsAtItsSpacesToTheViewsWidth)
{
    smf::Lyrics read;
    // The reference stays valid because no further line is added to the vector.
    smf::LyricLine& line = read.lines.emplace_back();
    line.paragraph = true;
    // Twelve times "twinkle ", each split over two syllables, gives a line of 96 characters, far
    // too wide for the 240 pixels set below.
    for (int i = 0; i < 12; ++i) {
        line.syllables.push_back({ 1000 * i, "twin" });
        line.syllables.push_back({ 1000 * i + 500, "kle " });
    }
    jukebox::LyricsView view;
    view.setLyrics(jukebox::shownLyrics(read));
    view.showAt(3);
    view.resize(240, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QLabel* current = nullptr;
    // The label is found by the name a screen reader gets, so renaming it breaks this search.
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->accessibleName() == QStringLiteral("Line being sung"))
            current = label;
    ASSERT_NE(current, nullptr);
    const int oneLine = current->fontMetrics().lineSpacing();
    EXPECT_LE(current->width(), 240);
    EXPECT_GE(current->height(), 3 * oneLine) << "wrapped over several lines";
    // Wrapped only where the words have spaces: no word is cut, and the words stay as they are.
    EXPECT_GE(current->minimumSizeHint().width(),
        current->fontMetrics().horizontalAdvance(QStringLiteral("twinkle")));
    // The wrapping must happen in the layout alone: the line read back holds no inserted breaks.
    EXPECT_EQ(view.currentLine(), QStringLiteral("twinkle ").repeated(12));
}

TEST(PracticeSettingsTest, TempoAndKeyAreRememberedAndABrokenValueIsTheDefault)
{
    jukebox::test::TempFolder dir;
    const QString file = QString::fromStdString(dir.path() + "jukebox.conf");
    // The engine outlives the devices made on it in turn, so what comes back in the second block
    // comes from the settings file.
    auto engine = seq::Engine::createManual();
    {
        // The inner scope ends the device, the practice and the settings it was handed before the
        // next block reads the same file.
        seq::SequencerDevice device(*engine);
        jukebox::Practice practice(device);
        practice.rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
        EXPECT_EQ(device.tempoPercent(), 100);
        practice.setTempoPercent(70);
        practice.setTranspose(-3);
    }
    {
        seq::SequencerDevice device(*engine);
        jukebox::Practice practice(device);
        practice.rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
        EXPECT_EQ(device.tempoPercent(), 70);
        EXPECT_EQ(device.transpose(), -3);
    }
    {
        // The edit needs a scope of its own: QSettings writes its pending changes at the latest
        // when it is destroyed, ahead of the next read.
        QSettings edited(file, QSettings::IniFormat);
        edited.setValue(QStringLiteral("practice/tempo"), QStringLiteral("fast"));
        edited.setValue(QStringLiteral("practice/transpose"), 40);
    }
    seq::SequencerDevice device(*engine);
    jukebox::Practice practice(device);
    practice.rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
    // "fast" is no number and gives the default of 100, while the 40 for the key is a number and
    // is pulled in to the upper limit of 12.
    EXPECT_EQ(device.tempoPercent(), 100);
    EXPECT_EQ(device.transpose(), 12) << "held to the range";

    // Past an int's range, held to the nearer end, never wrapped round to the other.
    const std::pair<const char*, int> beyond[]
        = { { "-2147483649", 25 }, { "4294967396", 200 }, { "-99999999999999999999", 100 } };
    // Wrapped to 32 bits, -2147483649 would turn into a large positive number and 4294967396,
    // which is 2^32 + 100, into a harmless looking 100; they must give 25 and 200. The last value
    // does not fit 64 bits either and counts as unreadable, hence the default.
    for (const auto& [written, tempo] : beyond) {
        // The temporary settings object is gone at the end of this statement, so its value is
        // written before the file is opened again below.
        QSettings(file, QSettings::IniFormat)
            .setValue(QStringLiteral("practice/tempo"), QString::fromLatin1(written));
        // The same practice is handed settings once more, and each time the values in the file
        // must replace those the device has from the round before.
        practice.rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
        EXPECT_EQ(device.tempoPercent(), tempo) << written;
    }
}

TEST(InstrumentNamesTest, GeneralMidiNamesAndDrumKits)
{
    EXPECT_EQ(jukebox::instrumentName(0, 0), "Acoustic Grand Piano");
    EXPECT_EQ(jukebox::instrumentName(3, 74), "Recorder");
    EXPECT_EQ(jukebox::instrumentName(15, 127), "Gunshot");
    EXPECT_EQ(jukebox::instrumentName(9, 0), "Standard Kit");
    EXPECT_EQ(jukebox::instrumentName(9, 26), "TR-808 Kit") << "between two kits, the one below";
    EXPECT_EQ(jukebox::instrumentName(9, 127), "Sound FX Kit");
    // Programs end at 127; a number past that gives an empty name rather than a read beyond the
    // table.
    EXPECT_EQ(jukebox::instrumentName(0, 128), "");
    // An empty name means "no such program", so a gap within the 128 would leave a strip without a
    // label.
    for (int p = 0; p < 128; ++p)
        EXPECT_FALSE(jukebox::instrumentName(0, p).empty()) << p;
}

// The main window's way in: a right click anywhere, or its key; one window however often asked.
TEST(MainWindowMixerTest, TheContextMenuAndTheKeyOpenOneMixerOverTheMainPlayer)
{
    startup_test::ProgramFolder folder;
    folder.writeMelody("a.mid", 3000);
    folder.writeList("mylist.txt", { { "Alpha", "a.mid" } });
    // Declared ahead of the running program, which gets a plain pointer to the engine and so must
    // be gone before it.
    auto engine = seq::Engine::createManual();
    jukebox::test::RunningJukebox running({ .programPath = folder.programFile(), .engine = engine.get() });
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));

    QMenu* menu = Form1->contextMenu();
    ASSERT_NE(menu, nullptr);
    // The event is built by hand because a simulated right click does not by itself bring up a
    // context menu event on each platform; it needs the place in the window and on the screen.
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(10, 10), Form1->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(Form1, &right);
    // The handler has to return while the menu is open. If it waited for the menu to close, the
    // test would not get as far as triggering the action.
    QTRY_VERIFY(menu->isVisible());
    ASSERT_FALSE(menu->actions().empty());
    // In a Qt menu text a single "&" marks the access key and "&&" is a literal ampersand.
    EXPECT_TRUE(menu->actions().front()->text().startsWith(QStringLiteral("&Mixer && lyrics")));
    menu->actions().front()->trigger();
    // Triggering an action in code does not close the menu, and an open popup would take the keys
    // sent later.
    menu->hide();
    MixerWindow* mixer = Form1->mixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(mixer->isVisible());
    // Closing must just hide the window: the same pointer is compared and used again below, so it
    // must not be deleted on close.
    mixer->close();
    EXPECT_FALSE(mixer->isVisible());

    Form1->activateWindow();
    // Shortcuts reach the active window, so the key has to wait until the main window is active
    // again.
    QTRY_VERIFY(Form1->isActiveWindow());
    press(Form1, Qt::CTRL | Qt::Key_K);
    EXPECT_EQ(Form1->mixer(), mixer) << "one window";
    EXPECT_TRUE(mixer->isVisible());

    // The main window's keys change the main player's pace and key, and the mixer shows them.
    Form1->activateWindow();
    QTRY_VERIFY(Form1->isActiveWindow());
    press(Form1, Qt::CTRL | Qt::Key_Minus);
    press(Form1, Qt::CTRL | Qt::Key_BracketRight);
    // One step down from 100 is 95 and one step up from 0 is 1; the mixer's boxes must show both,
    // though the keys went to the main window.
    EXPECT_EQ(Form1->device().tempoPercent(), 95);
    EXPECT_EQ(Form1->device().transpose(), 1);
    EXPECT_EQ(mixer->form()->TempoBox->value(), 95);
    EXPECT_EQ(mixer->form()->TransposeBox->value(), 1);
    // Stopped by hand while the engine and the folder it uses still exist.
    running.stop();
}

} // namespace
