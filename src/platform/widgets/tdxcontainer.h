#pragma once

#include <QColor>
#include <QWidget>

// A bordered panel: fills its background with its colour, draws one-pixel
// bound lines on the chosen sides and keeps its single child inside an inner
// border. With autoSize it takes its child's height plus the border.
class TdxContainer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor boundColor READ boundColor WRITE setBoundColor)
    Q_PROPERTY(int boundLines READ boundLines WRITE setBoundLines)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    enum BoundLine { NoLines = 0, LeftLine = 1, TopLine = 2, RightLine = 4, BottomLine = 8, AllLines = 15 };

    explicit TdxContainer(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor boundColor() const { return m_boundColor; }
    void setBoundColor(const QColor &color);
    int boundLines() const { return m_boundLines; }
    void setBoundLines(int lines);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *child() const;
    void arrange();

    QColor m_color = Qt::white;
    QColor m_boundColor = QColor(0x80, 0x80, 0x80);
    int m_boundLines = NoLines;
    int m_borderWidth = 0;
    bool m_autoSize = false;
    bool m_arranging = false;
};
