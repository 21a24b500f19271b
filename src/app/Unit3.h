#pragma once

#include <QByteArray>
#include <QDialog>

namespace Ui {
class TForm3;
}

namespace velloran {

// The first-run marker lives in the user's configuration folder: written
// and looked for in one place, and writable whoever installed the program.
// The folder is $XDG_CONFIG_HOME/Velloran, or ~/.config/Velloran when that
// is unset or not absolute; the home folder is $HOME, or the password
// database's when HOME is unset. Paths are the file system's bytes, so a
// folder name that is not UTF-8 is used as it is.
// Empty when there is no home folder at all.
QByteArray MarkerFile();
// The same path as text, for showing.
QString MarkerPath();
// A regular file at the path, or a link to one, counts.
bool MarkerExists();
// Creates the marker empty, replacing a regular file of that name, without
// ever following a link or opening anything but a regular file of our own.
// On failure returns false and says why in *reason, a sentence.
bool WriteMarker(QString *reason);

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
