#pragma once

#include <QDialog>

namespace Ui {
class TForm3;
}

namespace velloran {

// The first-run marker lives in the user's configuration folder: written
// and looked for in one place, and writable whoever installed the program.
QString MarkerPath();
bool MarkerExists();

} // namespace velloran

// The warranty disclaimer, shown on a first run: "I understand" writes the
// marker, "Exit" ends the program.
class TForm3 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    void Button1Click();
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitDisclaimerText();

    Ui::TForm3 *ui;
};

extern TForm3 *Form3;
