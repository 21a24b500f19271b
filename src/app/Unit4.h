#pragma once

#include <QDialog>

namespace Ui {
class TForm4;
}

// The JavaScript redirect dialog: takes over the Refresh page's URL and delay
// each time it opens and rebuilds the snippet at every edit of its own copies.
class TForm4 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void refreshurlChange();
    void refreshtimeChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm4 *ui;
};

extern TForm4 *Form4;
