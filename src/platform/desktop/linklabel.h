#pragma once

#include <QWidget>

// A web address shown as a link, one tab stop: a click, Return, Enter or
// Space asks for it to be opened; Ctrl+C copies it, and the context menu
// (right button, Menu key, Shift+F10) offers both. An address wider than the
// room is elided in the middle; screen readers and the copy get it whole.
// Its colour is the scheme's link colour, made darker or lighter where that
// would not read at 4.5:1 on the window's ground.
class LinkLabel : public QWidget
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent = nullptr);

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    void copyAddress();
    // The colour the address is drawn in.
    QColor linkColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_address;
};
