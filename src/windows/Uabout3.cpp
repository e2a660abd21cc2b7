/*
 * Builds the fixed-size About dialog once, pictures and fonts included, then leaves it hidden
 * until it is shown. Each showing centres it, and its Ok button or Esc closes it.
 */
#include "windows/Uabout3.h"

#include "ui_Uabout3.h"

#include "services/ErrorHandler.h"
#include "services/KeyCommands.h"
#include "widgets/Pictures.h"
#include "windows/FormLook.h"

#include <QKeyEvent>
#include <QPushButton>

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::TAboutForm>())
{
    ui_->setupUi(this);
    jukebox::applyFormLook(this);
    setFixedSize(337, 182);
    jukebox::useButtonFace(this);
    setWindowIcon(jukebox::pictures::windowIcon());
    // A copy of the label's own font, so only the size changes. Pixels, unlike points, do not grow
    // with the screen's DPI, which keeps the name within the fixed 337 by 182 window.
    QFont large = ui_->ProductName->font();
    large.setPixelSize(27);
    ui_->ProductName->setFont(large);
    // White on the button face could hardly be read.
    jukebox::showOnDarkField(ui_->Licence);
    ui_->ProgramIcon->setPixmap(jukebox::pictures::aboutPicture());
    ui_->ProgramIcon->setAccessibleName(QStringLiteral("A record with a note"));
    ui_->BitBtn1->setIcon(jukebox::pictures::ok());
    jukebox::guardedConnect(ui_->BitBtn1, &QPushButton::clicked, this, &TAboutForm::BitBtn1Click);
}

// Defined here because unique_ptr needs the complete Ui::TAboutForm to delete it, and the header
// only declares that class.
TAboutForm::~TAboutForm() = default;

void TAboutForm::BitBtn1Click()
{
    // Hides the dialog with the Accepted result; the object lives on until stopJukebox deletes it.
    accept();
}

// Keys that pressFocusedButton leaves go on to QDialog, whose Esc handling rejects the dialog;
// TForm2 swallows Esc instead.
void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    // Ok is not the default button: Enter presses it only while it has the focus.
    if (!jukebox::pressFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

void TAboutForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done at each showing, so a dialog the user moved opens centred again.
    jukebox::centreOnScreen(this);
}
