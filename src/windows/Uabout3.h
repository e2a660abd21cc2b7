// The About dialog (TAboutForm, the global AboutForm, its form Uabout3.ui): the product, its version and
// maker.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutForm;
}

class TAboutForm : public QDialog {
    Q_OBJECT

public:
    /// Builds the dialog; nothing is shown.
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    /// The Ok button: closes the dialog.
    void BitBtn1Click();

    /// The dialog's controls, by their designer names.
    Ui::TAboutForm* form() const { return ui_.get(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutForm> ui_;
};
