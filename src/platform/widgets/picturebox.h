#pragma once

#include "clicktracker.h"

#include <QWidget>

class QSvgRenderer;

// A picture drawn at its own size from the top-left corner, never stretched:
// an SVG (drawn as vectors, so it stays sharp at any scale factor) or the
// product artwork. It takes no focus and reports a left click.
class PictureBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource)
    Q_PROPERTY(bool artwork READ artwork WRITE setArtwork)

public:
    explicit PictureBox(QWidget *parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString &svgPath);
    // Shows the shared product artwork, decoded when first painted.
    bool artwork() const { return m_artwork; }
    void setArtwork(bool on);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_source;
    QSvgRenderer *m_svg = nullptr;
    ClickTracker m_click;
    bool m_artwork = false;
};
