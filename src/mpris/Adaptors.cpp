/*
 * Answers the property reads and writes of the two MPRIS interfaces by passing them to the
 * service's player. Nothing is cached here: reads that depend on the player ask it anew each time,
 * mostly through state(), so two properties read in turn can reflect different moments. Writes go
 * to the player inside runGuarded.
 */
#include "mpris/Adaptors.h"

#include "mpris/MprisService.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"

namespace jukebox::mpris {

// The service is also the QObject parent, so it owns the adaptor and deletes it along with itself;
// nobody else should delete it.
RootAdaptor::RootAdaptor(MprisService* service)
    : QObject(service)
    , service_(service)
{
}

QString RootAdaptor::identity() const
{
    return service_->player().identity();
}

QStringList RootAdaptor::supportedMimeTypes() const
{
    return { QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"), QStringLiteral("audio/sp-midi") };
}

QString RootAdaptor::desktopEntry() const
{
    // This is the same desktopId the program sets as its desktop file name, so the media controls
    // and the window point to one desktop entry.
    return QString::fromLatin1(desktopId);
}

PlayerAdaptor::PlayerAdaptor(MprisService* service)
    : QObject(service)
    , service_(service)
{
}

QString PlayerAdaptor::playbackStatus() const
{
    return service_->player().state().status;
}

double PlayerAdaptor::rate() const
{
    return service_->player().state().rate;
}

void PlayerAdaptor::setRate(double rate)
{
    // The value goes on unchecked; holding it to the range and treating 0 as a pause is left to
    // the player.
    runGuarded([&] { service_->player().setRate(rate); });
}

double PlayerAdaptor::minimumRate() const
{
    // The limits are kept in percent while MPRIS wants a factor, so 25 becomes 0.25; dividing by
    // 100.0 rather than 100 keeps the fraction.
    return seq::kMinTempoPercent / 100.0;
}

double PlayerAdaptor::maximumRate() const
{
    return seq::kMaxTempoPercent / 100.0;
}

double PlayerAdaptor::volume() const
{
    return service_->player().state().volume;
}

void PlayerAdaptor::setVolume(double volume)
{
    runGuarded([&] { service_->player().setVolume(volume); });
}

QVariantMap PlayerAdaptor::metadata() const
{
    return MprisService::metadata(service_->player().state());
}

qlonglong PlayerAdaptor::position() const
{
    // The position is asked for directly instead of through state(), in microseconds as MPRIS
    // expects.
    return service_->player().positionMicros();
}

bool PlayerAdaptor::canGoNext() const
{
    return service_->player().state().canGoNext;
}

bool PlayerAdaptor::canGoPrevious() const
{
    return service_->player().state().canGoPrevious;
}

bool PlayerAdaptor::canPlay() const
{
    return service_->player().state().canPlay;
}

bool PlayerAdaptor::canPause() const
{
    return service_->player().state().canPause;
}

bool PlayerAdaptor::shuffle() const
{
    return service_->player().state().shuffle;
}

void PlayerAdaptor::setShuffle(bool on)
{
    runGuarded([&] { service_->player().setShuffle(on); });
}

QString PlayerAdaptor::loopStatus() const
{
    return service_->player().state().loopStatus;
}

void PlayerAdaptor::setLoopStatus(const QString& status)
{
    // The toggles raise no dialog: the desktop reads the new status as soon as its call returns.
    runGuarded([&] { service_->player().setLoopStatus(status); });
}

bool PlayerAdaptor::canSeek() const
{
    return service_->player().state().canSeek;
}

} // namespace jukebox::mpris
