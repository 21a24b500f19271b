#pragma once

#include <QFrame>

// A flat panel in the system's button-face colour, whatever colour its
// window uses.
class Panel : public QFrame
{
    Q_OBJECT

public:
    explicit Panel(QWidget *parent = nullptr);
};
