// The splash window (TForm3, the global Form3, its form warning.ui): a small captioned window that says the
// program is loading.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm3;
}

class TForm3 : public QWidget {
    Q_OBJECT

public:
    /// Builds the splash; nothing is shown.
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm3> ui_;
};
