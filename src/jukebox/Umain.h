#pragma once
// The main window: the play list, the player, the track data, the position indicator and the totals.

#include "widgets/ListWidgetStringList.h"

#include <QWidget>

#include <array>
#include <memory>

class QTimer;

namespace Ui {
class TForm1;
}
namespace seq {
class SequencerDevice;
}
namespace jukebox {
class SegmentShape;
}

/// The position indicator's segments Shape1..Shape20 at indexes 1..20 (index 0 unused).
extern std::array<jukebox::SegmentShape*, 21> Segments;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    /// Builds the window from its description; nothing is shown.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    /// The creation handler: the segment array, the stacked state icons, ExeDir and the help file.
    void FormCreate();

    /// The window's controls, by their designer names.
    Ui::TForm1* form() const { return ui_.get(); }
    /// PlayList seen as a list of entry texts.
    jukebox::StringList& playList() { return *playList_; }
    /// The main player's device (MediaPlayer1's).
    seq::SequencerDevice& device() { return *device_; }
    /// The 10 ms poll of the playing track.
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<seq::SequencerDevice> device_;
    std::unique_ptr<jukebox::ListWidgetStringList> playList_;
};
