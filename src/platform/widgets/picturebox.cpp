#include "picturebox.h"

#include "jpegimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setSource(const QString &svgPath)
{
    // Read when first painted: most pages are never shown in a session.
    m_source = svgPath;
    delete m_svg;
    m_svg = nullptr;
    update();
}

void PictureBox::setArtwork(bool on)
{
    m_artwork = on;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_artwork && !velloran::Artwork().isNull()) {
        const QImage &image = velloran::Artwork();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size()) / image.devicePixelRatio()), image);
    }
    if (!m_svg && !m_source.isEmpty())
        m_svg = new QSvgRenderer(m_source, this);
    // The SVG text sizes its glyphs from the painter's font, which must be
    // given in points (the windows' fonts are in pixels).
    QFont svgFont = font();
    svgFont.setPointSize(10);
    p.setFont(svgFont);
    if (m_svg && m_svg->isValid())
        m_svg->render(&p, QRectF(QPointF(0, 0), QSizeF(m_svg->defaultSize())));
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    m_click.press(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_click.release(event, rect()))
        emit clicked();
}
