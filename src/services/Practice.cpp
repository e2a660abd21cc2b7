/*
 * Keeps the practice settings of the device in step with what is stored, either for every song or
 * for the open song alone. The device holds the live values; tempo_, transpose_ and loops_ hold
 * those for every song, and a non-empty songGroup_ means the open song has its own. Setters change
 * the device, then remember() stores the result in whichever place songGroup_ selects. Loading
 * goes the other way, through apply(), which does not write to the settings file. songOpened() has
 * to be called after each opening, as it decides which set holds.
 */
#include "services/Practice.h"

#include "sequencer/SequencerDevice.h"
#include "services/SongMemory.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace jukebox {

namespace {

    const QString kTempoKey = QStringLiteral("practice/tempo");
    const QString kTransposeKey = QStringLiteral("practice/transpose");
    const QString kPrefix = QStringLiteral("practice/");

    // The whole value or the default: a settings file edited by hand may hold anything.
    // Read as 64 bits and held to an int's range: a narrowing read would wrap a value just past it
    // round to the other end (-2147483649 to the fastest tempo).
    int readInt(const QSettings& settings, const QString& key, int fallback)
    {
        bool ok = false;
        const qlonglong value = settings.value(key).toLongLong(&ok);
        // A missing key or a text that is no number leaves ok false and gives the fallback.
        return ok ? int(std::clamp<qlonglong>(value, INT_MIN, INT_MAX)) : fallback;
    }

} // namespace

QString paceText(int tempoPercent, int semitones)
{
    QStringList parts;
    if (tempoPercent != 100)
        parts << QStringLiteral("Tempo %1 %").arg(tempoPercent);
    // Only the plus is added by hand, as a negative number brings its own sign.
    if (semitones != 0)
        parts
            << QStringLiteral("key %1%2").arg(semitones > 0 ? QStringLiteral("+") : QString()).arg(semitones);
    QString text = parts.join(QStringLiteral(", "));
    // The first part varies, so the capital is set last: "key -3" alone becomes "Key -3".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

Practice::Practice(seq::SequencerDevice& device, QObject* parent)
    : QObject(parent)
    , device_(device)
{
}

Practice::~Practice() = default;

int Practice::tempoPercent() const
{
    return device_.tempoPercent();
}

void Practice::setTempoPercent(int percent)
{
    // The clamped value is compared, so a step past the limit the device already stands at neither
    // writes nor signals.
    if (std::clamp(percent, seq::kMinTempoPercent, seq::kMaxTempoPercent) == tempoPercent())
        return;
    device_.setTempoPercent(percent);
    remember();
    emit tempoChanged();
}

void Practice::stepTempo(int steps)
{
    // From 33 % one step up is 35 %, one down 30 %: the keys land on the steps the controls show.
    const int now = tempoPercent();
    // Integer division rounds down: 33 / 5 * 5 is 30. Up starts from 30 and gives 35; down starts
    // from 35 and gives 30. At an exact multiple such as 40, both directions start from 40.
    const int below = now / kTempoStep * kTempoStep;
    const int from = steps > 0 || below == now ? below : below + kTempoStep;
    setTempoPercent(from + steps * kTempoStep);
}

int Practice::transpose() const
{
    return device_.transpose();
}

void Practice::setTranspose(int semitones)
{
    if (std::clamp(semitones, -seq::kMaxTranspose, seq::kMaxTranspose) == transpose())
        return;
    device_.setTranspose(semitones);
    remember();
    emit tempoChanged();
}

void Practice::stepTranspose(int steps)
{
    setTranspose(transpose() + steps);
}

void Practice::reset()
{
    setTempoPercent(100);
    setTranspose(0);
}

bool Practice::muted(int channel) const
{
    // One bit a channel: channel 3 is tested with the mask 8.
    return device_.playSettings().muted & (1u << channel);
}

void Practice::setMuted(int channel, bool muted)
{
    device_.setChannelMuted(channel, muted);
    // Mutes and solos are stored only with a song of its own; the values for every song hold none,
    // so there is nothing to write otherwise.
    if (songRemembered())
        remember();
    emit channelsChanged();
}

bool Practice::solo(int channel) const
{
    return device_.playSettings().solo & (1u << channel);
}

void Practice::setSolo(int channel, bool solo)
{
    device_.setChannelSolo(channel, solo);
    if (songRemembered())
        remember();
    emit channelsChanged();
}

seq::LoopSettings Practice::loopSettings() const
{
    return device_.loopSettings();
}

void Practice::setLoopSettings(const seq::LoopSettings& loops)
{
    if (seq::clampedLoopSettings(loops) == loopSettings())
        return;
    device_.setLoopSettings(loops);
    remember();
    emit loopsChanged();
}

void Practice::rememberIn(std::unique_ptr<QSettings> settings)
{
    settings_ = std::move(settings);
    // Cleared before apply(), so that the values read here become those for every song.
    songGroup_.clear();
    const int tempo = settings_ ? readInt(*settings_, kTempoKey, 100) : 100;
    const int semitones = settings_ ? readInt(*settings_, kTransposeKey, 0) : 0;
    apply(tempo, semitones, settings_ ? readLoops(*settings_, kPrefix) : seq::LoopSettings {});
}

void Practice::apply(int tempoPercent, int semitones, const seq::LoopSettings& loops)
{
    device_.setTempoPercent(tempoPercent);
    device_.setTranspose(semitones);
    device_.setLoopSettings(loops);
    // Read back from the device, so the members hold what it took. While a song has its own
    // settings they stay untouched, ready to return when it is forgotten or another song opens.
    if (songGroup_.isEmpty()) {
        tempo_ = device_.tempoPercent();
        transpose_ = device_.transpose();
        loops_ = device_.loopSettings();
    }
    emit tempoChanged();
    emit loopsChanged();
}

void Practice::songOpened()
{
    const QString path = QString::fromStdString(device_.fileName());
    const std::optional<SongValues> own
        = settings_ && device_.isOpen() ? readSong(*settings_, songGroup(path)) : std::nullopt;
    // Read before songGroup_ changes below, since it tells whether the previous song had its own
    // settings.
    const bool was = songRemembered();
    // Kept for setSongRemembered(), which puts these back as the values for every song.
    if (!own)
        atOpen_ = { tempo_, transpose_, loops_ };
    if (own) {
        // Set before apply(), which would otherwise take this song's values as those for every
        // song.
        songGroup_ = songGroup(path);
        apply(own->play.tempoPercent, own->play.transpose, own->loops);
        // Brings the song's mutes and solos, which apply() does not set.
        device_.setPlaySettings(own->play);
        emit channelsChanged();
    } else if (was) {
        // A song of its own played before: the settings for every song come back.
        songGroup_.clear();
        apply(tempo_, transpose_, loops_);
    }
    // Also signalled when one remembered song follows another, although the answer stays true.
    if (songRemembered() != was || own)
        emit songRememberedChanged();
}

bool Practice::setSongRemembered(bool on)
{
    if (on == songRemembered())
        return true;
    if (!settings_ || !device_.isOpen())
        return false;
    const QString path = QString::fromStdString(device_.fileName());
    if (on) {
        const QString group = songGroup(path);
        // An empty group would read as "not remembered", so it is refused before anything changes.
        if (group.isEmpty())
            return false;
        songGroup_ = group;
        // Stores the current values under the song, as its group is set by now. If the tempo was
        // 100 at opening and 80 now, the song gets 80, while tempo_ and the general key go back to
        // 100; the device plays on at 80.
        remember();
        tempo_ = atOpen_.tempo;
        transpose_ = atOpen_.transpose;
        loops_ = atOpen_.loops;
        settings_->setValue(kTempoKey, tempo_);
        settings_->setValue(kTransposeKey, transpose_);
        writeLoops(*settings_, kPrefix, loops_);
    } else {
        // The group name is needed here, so it is cleared only afterwards, and before apply().
        forgetSong(*settings_, songGroup_);
        songGroup_.clear();
        apply(tempo_, transpose_, loops_);
    }
    emit songRememberedChanged();
    return true;
}

void Practice::remember()
{
    // A group is set only while settings_ exists, and rememberIn() clears it when the settings are
    // exchanged, so settings_ needs no check in this branch.
    if (!songGroup_.isEmpty()) {
        const QString path = QString::fromStdString(device_.fileName());
        writeSong(*settings_, songGroup_, QFileInfo(path).fileName(),
            { device_.playSettings(), device_.loopSettings() });
        return;
    }
    // Kept in memory even without a settings file, so the values for every song are known when
    // songOpened() needs them.
    tempo_ = tempoPercent();
    transpose_ = transpose();
    loops_ = loopSettings();
    if (!settings_)
        return;
    settings_->setValue(kTempoKey, tempoPercent());
    settings_->setValue(kTransposeKey, transpose());
    writeLoops(*settings_, kPrefix, loopSettings());
}

} // namespace jukebox
