#include "windows/warning.h"

#include "ui_warning.h"

#include "widgets/Pictures.h"
#include "windows/FormLook.h"

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui_(std::make_unique<Ui::TForm3>())
{
    ui_->setupUi(this);
    // The caption is the whole message; the client area is a thin strip of button face.
    setFixedSize(214, 12);
    jukebox::applyFormLook(this);
    jukebox::useButtonFace(this);
    setWindowIcon(jukebox::pictures::windowIcon());
}

TForm3::~TForm3() = default;

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    jukebox::centreOnScreen(this);
}
