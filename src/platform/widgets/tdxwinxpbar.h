#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QVector>
#include <QWidget>

class QAction;
class TdxWinXPBar;

// One line of a task-pane group. Bound to an action, it shows the action's
// text, icon, enabled state and visibility and triggers it when clicked;
// unbound, it shows its own caption and emits clicked().
class TdxWinXPBarItem : public QObject
{
    Q_OBJECT

public:
    QAction *action() const { return m_action; }
    QString caption() const { return m_caption; }

    QString text() const;
    // What a screen reader calls the item; its text when none is set.
    QString accessibleName() const { return m_accessibleName.isEmpty() ? text() : m_accessibleName; }
    void setAccessibleName(const QString &name) { m_accessibleName = name; }
    TdxWinXPBar *group() const;
    int index() const;
    QIcon icon() const;
    bool isEnabled() const;
    bool isVisible() const;

signals:
    void clicked();

private:
    friend class TdxWinXPBar;
    TdxWinXPBarItem(TdxWinXPBar *group, QAction *action, const QString &caption);

    QPointer<QAction> m_action;
    QString m_caption;
    QString m_accessibleName;
};

// A task-pane group: a header band with a 32 x 32 icon and a caption, then
// one 20-pixel line per visible item. Its height follows its items (43 plus
// 20 per visible item). It is used with the mouse only, never takes the
// focus and never collapses.
class TdxWinXPBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QIcon headerIcon READ headerIcon WRITE setHeaderIcon)
    Q_PROPERTY(QFont headerFont READ headerFont WRITE setHeaderFont)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(QColor hotTrackColor READ hotTrackColor WRITE setHotTrackColor)

public:
    static constexpr int kHeaderHeight = 38;
    static constexpr int kBottomMargin = 5;
    static constexpr int kItemHeight = 20;
    static constexpr int kItemInset = 8;
    static constexpr int kCaptionIndent = 20;
    static constexpr int kPictureSize = 16;

    explicit TdxWinXPBar(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QIcon headerIcon() const { return m_headerIcon; }
    void setHeaderIcon(const QIcon &icon);
    QFont headerFont() const { return m_headerFont; }
    void setHeaderFont(const QFont &font);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);
    QColor hotTrackColor() const { return m_hotTrackColor; }
    void setHotTrackColor(const QColor &color);

    TdxWinXPBarItem *addItem(QAction *action);
    TdxWinXPBarItem *addItem(const QString &caption);

    // Item changes made between these are compared with what is shown once,
    // when the outermost end is reached, instead of after the current event:
    // a caller that changes items on every timer tick then costs the event
    // loop no extra pass.
    void beginChanges() { ++m_batchDepth; }
    void endChanges();
    int count() const { return m_items.size(); }
    TdxWinXPBarItem *item(int index) const { return m_items.value(index); }

    // What a click on the item does: its action is triggered, or its own
    // clicked() emitted. Disabled items do nothing.
    void activate(int index);

    // The item that stands for where the user is, told to screen readers as
    // selected; -1 for none. It changes nothing on screen.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // Geometry of a visible item's line, or an empty rectangle when hidden.
    QRect itemRect(int index) const;
    int itemAt(const QPoint &pos) const;
    int hoveredItem() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What one line shows; a repaint is due only when this changes.
    struct Shown
    {
        QString text;
        qint64 iconKey = 0;
        bool enabled = true;
        bool visible = true;
        bool operator==(const Shown &o) const
        {
            return text == o.text && iconKey == o.iconKey && enabled == o.enabled && visible == o.visible;
        }
    };

    TdxWinXPBarItem *append(TdxWinXPBarItem *item);
    void scheduleSync();
    void sync();
    void setHovered(int index);
    int visibleIndex(int index) const;

    QString m_caption;
    QIcon m_headerIcon;
    QFont m_headerFont;
    QColor m_fontColor = QColor(0x00, 0x51, 0xE7);
    QColor m_hotTrackColor = QColor(0x35, 0x7C, 0xFF);
    QVector<TdxWinXPBarItem *> m_items;
    QVector<Shown> m_shown;
    int m_hovered = -1;
    int m_current = -1;
    int m_pressed = -1;
    bool m_syncPending = false;
    int m_batchDepth = 0;
};
