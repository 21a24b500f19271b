#pragma once

#include <QDialog>

class QGraphicsOpacityEffect;
class QTimer;

namespace Ui {
class TForm5;
}

// The about window: the artwork with two lines of contact text. It fades in
// when shown and, once clicked, fades out and closes.
class TForm5 : public QDialog
{
    Q_OBJECT

public:
    // One fade step per tick; 32 ticks make a fade of about 0.4 s.
    static constexpr int kTickMs = 12;
    static constexpr int kStep = 8;
    static constexpr int kFaintest = 1;
    static constexpr int kStrongest = 249;

    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    // Opacity from 0 (transparent) to 255 (opaque); it moves between 1 and 249.
    int opacity() const { return m_opacity; }
    // Whether the fade is drawn in the window's content, where the window
    // system shows no window opacity (Wayland), rather than set on the window.
    bool fadesByDrawing() const { return m_drawnFade != nullptr; }
    QTimer *fadeInTimer() const { return Timer1; }
    QTimer *fadeOutTimer() const { return Timer2; }

    void FormShow();
    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
    void Image1Click();
    void Label1Click();
    void Label2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setOpacity(int opacity);

    Ui::TForm5 *ui;
    QTimer *Timer1;
    QTimer *Timer2;
    QGraphicsOpacityEffect *m_drawnFade = nullptr;
    int m_opacity = kFaintest;
};

extern TForm5 *Form5;
