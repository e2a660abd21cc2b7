#include "windows/WindowPlayer.h"

#include "core/TrackAdvance.h"
#include "sequencer/SequencerDevice.h"
#include "services/ErrorHandler.h"
#include "services/Practice.h"
#include "services/SoundControl.h"
#include "windows/AddFiles.h"
#include "windows/Globals.h"
#include "windows/Uconstr.h"
#include "windows/Umain.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace jukebox {

namespace {

    // While the composer is open the play list's file names are being edited and the composer
    // has given the main player up: nothing may start a track until it closes.
    bool composerOpen()
    {
        return Form2 && Form2->isVisible();
    }

} // namespace

QString playbackStatus(TForm1::Look look)
{
    switch (look) {
    case TForm1::Look::Playing:
        return QStringLiteral("Playing");
    case TForm1::Look::Paused:
        return QStringLiteral("Paused");
    case TForm1::Look::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

WindowPlayer::WindowPlayer(TForm1& window, QObject* parent)
    : mpris::Player(parent)
    , window_(window)
    , player_(window.player())
{
    guardedConnect(&window, &TForm1::lookChanged, this, &WindowPlayer::scheduleChanged);
    guardedConnect(&window, &TForm1::trackStarted, this, [this](int index) {
        if (index == lastStarted_)
            emit restarted();
        lastStarted_ = index;
        scheduleChanged();
    });
    guardedConnect(&window, &TForm1::positionJumped, this, &WindowPlayer::jumped);
    // Whether there is a next entry depends on the list and on "Repeat play list".
    guardedConnect(&window, &TForm1::repeatPlayListToggled, this, &WindowPlayer::scheduleChanged);
    guardedConnect(&window, &TForm1::repeatTrackToggled, this, &WindowPlayer::scheduleChanged);
    guardedConnect(&window, &TForm1::shuffleToggled, this, &WindowPlayer::scheduleChanged);
    guardedConnect(&window, &TForm1::playListChanged, this, &WindowPlayer::scheduleChanged);
    guardedConnect(&window.practice(), &Practice::tempoChanged, this, &WindowPlayer::scheduleChanged);
    guardedConnect(&sound(), &SoundControl::volumeChanged, this, &WindowPlayer::scheduleChanged);
    // The composer closes the main device when it opens, whatever the look was.
    if (Form2)
        guardedConnect(Form2, &QDialog::finished, this, &WindowPlayer::scheduleChanged);
}

void WindowPlayer::scheduleChanged()
{
    // Many of these signals come in one burst from one handler (a track start moves the
    // selection, the look and the title): the desktop hears the outcome once, after the handler.
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        emit changed();
    });
}

mpris::PlayerState WindowPlayer::state() const
{
    seq::SequencerDevice& device = window_.device();
    StringList& list = window_.playList();
    const int n = list.count();
    const int k = list.itemIndex();
    const seq::DeviceStatus now = device.status();
    const bool open = now.open;

    mpris::PlayerState s;
    s.status = playbackStatus(window_.look());
    if (open) {
        s.track = lastStarted_;
        s.title = window_.applicationTitle();
        s.lengthMicros = now.length * 1000;
    }
    s.canGoNext = window_.hasNextEntry();
    s.canGoPrevious = previousTrackIndex(n, k) >= 0;
    s.canPlay = n > 0 && k >= 0;
    s.canPause = open && s.status != QLatin1String("Stopped");
    s.canSeek = open;
    s.loopStatus = window_.repeatTrack() ? QStringLiteral("Track")
        : window_.repeatPlayList()       ? QStringLiteral("Playlist")
                                         : QStringLiteral("None");
    s.shuffle = window_.shuffle();
    s.rate = window_.practice().tempoPercent() / 100.0;
    s.volume = sound().volume() / 100.0;
    return s;
}

bool WindowPlayer::setLoopStatus(const QString& status)
{
    if (status == QLatin1String("Track")) {
        window_.setRepeatTrack(true);
    } else if (status == QLatin1String("Playlist")) {
        window_.setRepeatTrack(false);
        window_.setRepeatPlayList(true);
    } else if (status == QLatin1String("None")) {
        window_.setRepeatTrack(false);
        window_.setRepeatPlayList(false);
    } else {
        return false;
    }
    return true;
}

void WindowPlayer::setShuffle(bool on)
{
    window_.setShuffle(on);
}

bool WindowPlayer::setRate(double rate)
{
    if (std::isnan(rate) || rate < 0)
        return false;
    if (rate == 0) {
        pause();
        return true;
    }
    // Far beyond the range: held there before the percent is taken, so no conversion overflows.
    const double percent
        = std::clamp(rate * 100, double(seq::kMinTempoPercent), double(seq::kMaxTempoPercent));
    window_.practice().setTempoPercent(int(std::lround(percent)));
    return true;
}

bool WindowPlayer::setVolume(double volume)
{
    if (std::isnan(volume))
        return false;
    sound().setVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
    return true;
}

std::int64_t WindowPlayer::positionMicros() const
{
    return window_.device().status().position * 1000;
}

QString WindowPlayer::identity() const
{
    return window_.productName();
}

void WindowPlayer::play()
{
    if (composerOpen())
        return;
    seq::SequencerDevice& device = window_.device();
    if (device.isOpen() && device.mode() == seq::Mode::Paused)
        player_.click(MediaPlayerControl::btPause);
    else if (!device.isOpen() || device.mode() != seq::Mode::Playing)
        player_.click(MediaPlayerControl::btPlay);
}

void WindowPlayer::pause()
{
    seq::SequencerDevice& device = window_.device();
    if (device.isOpen() && device.mode() == seq::Mode::Playing)
        player_.click(MediaPlayerControl::btPause);
}

void WindowPlayer::playPause()
{
    seq::SequencerDevice& device = window_.device();
    const seq::Mode mode = device.isOpen() ? device.mode() : seq::Mode::NotReady;
    if (mode == seq::Mode::Playing || mode == seq::Mode::Paused)
        player_.click(MediaPlayerControl::btPause);
    else
        play();
}

void WindowPlayer::stop()
{
    if (window_.device().isOpen())
        player_.click(MediaPlayerControl::btStop);
}

void WindowPlayer::next()
{
    if (!composerOpen())
        window_.playNextEntry();
}

void WindowPlayer::previous()
{
    if (!composerOpen())
        window_.playPreviousEntry();
}

bool WindowPlayer::seekTo(std::int64_t micros)
{
    seq::SequencerDevice& device = window_.device();
    if (!device.isOpen())
        return false;
    // At its very end a device plays again from 0; one millisecond before it the track ends by
    // itself, through the window's end-of-track rule.
    const std::int64_t last = std::max<std::int64_t>(0, device.length() - 1);
    const std::int64_t millis = std::clamp<std::int64_t>(micros / 1000, 0, last);
    // The device stops where it is moved to; it goes on as it was. The indicator follows at the
    // next poll.
    const seq::Mode mode = device.mode();
    device.setPosition(millis);
    if (mode == seq::Mode::Playing || mode == seq::Mode::Paused)
        device.play();
    if (mode == seq::Mode::Paused)
        device.pause();
    return true;
}

void WindowPlayer::open(const QStringList& files)
{
    addFiles(files, AddTarget::PlayList);
}

void WindowPlayer::raise()
{
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void WindowPlayer::quit()
{
    window_.close();
}

} // namespace jukebox
