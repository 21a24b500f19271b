#pragma once

#include <QDialog>

class QTimer;

namespace Ui {
class TForm2;
}

// The splash: the artwork for three seconds from its creation, or until
// clicked. On the way out it shows the disclaimer when this is a first run.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    void Timer1Timer();
    void Image1Click();

    // Whether the dismissal has run; it runs once.
    bool dismissed() const { return Timer1 == nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void dismiss();

    Ui::TForm2 *ui;
    QTimer *Timer1;
};

extern TForm2 *Form2;
