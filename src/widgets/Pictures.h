#pragma once
// The program's pictures, painted here so that the program carries no artwork of any other
// program or theme. Each call paints afresh; callers keep what they need.

#include <QIcon>
#include <QPixmap>

namespace jukebox::pictures {

/// State icon of the player, 16x16: a track plays.
QPixmap playing();
/// State icon of the player, 16x16: the track is paused.
QPixmap paused();
/// State icon of the player, 16x16: nothing plays.
QPixmap stopped();

// Speed-button pictures: each icon holds a normal and a disabled image (QIcon::Disabled), 16x16 and 32x32.

/// "To first track": an arrow up to a bar.
QIcon toFirstTrack();
/// "To last track": an arrow down to a bar.
QIcon toLastTrack();
/// "Compose your own play list": a list with a pen.
QIcon compose();
/// "Repeat play list": a loop around a list.
QIcon repeatPlayList();
/// "Volume": a loudspeaker with sound waves.
QIcon volume();
/// "To the beginning of the track": a bar and a triangle pointing left.
QIcon toTrackBeginning();
/// "To the end of the track": a triangle pointing right and a bar.
QIcon toTrackEnd();
/// "Help": a question mark in a blue disc.
QIcon help();
/// "About ...": an i in a blue disc.
QIcon about();
/// "Repeat track": a loop around a single note.
QIcon repeatTrack();
/// "Move track up": a green arrow up.
QIcon moveUp();
/// "Move track down": a green arrow down.
QIcon moveDown();
/// Glyph of a confirming button ("Ok"): a green tick.
QIcon ok();
/// Glyph of a dismissing button ("Cancel"): a red cross.
QIcon cancel();
/// Glyph of the "Save" button: a disk.
QIcon save();

/// The main window's decoration, 110x111: a stylised jukebox with notes.
QPixmap decoration();
/// The About dialog's picture, 112x113: a record with a note.
QPixmap aboutPicture();
/// The picture between the composer's lists, 33x33: notes moving from the left list to the right.
QPixmap composer();
/// The window icon, 16 to 64 pixels: a note on a record.
QIcon windowIcon();

/// The disabled image of a picture: its shape embossed in grey, as disabled buttons show it.
QPixmap disabledImage(const QPixmap& normal);

} // namespace jukebox::pictures
