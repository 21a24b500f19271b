#pragma once

#include <QComboBox>

// An editable list of fixed entries. Typing completes the text: the
// characters typed so far, as typed, followed by the rest of the first entry
// that begins with them (case ignored), the completed part selected. Enter
// never adds an entry. Optionally the drop-down opens as soon as the user
// types, while the typing goes on in the edit part. While nobody types in it,
// the text shows from its start, so a long entry reads by its beginning.
class CompletingComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool dropDownOnTyping READ dropDownOnTyping WRITE setDropDownOnTyping)

public:
    explicit CompletingComboBox(QWidget *parent = nullptr);

    bool dropDownOnTyping() const { return m_dropDownOnTyping; }
    void setDropDownOnTyping(bool on) { m_dropDownOnTyping = on; }

    // Position of the entry whose text equals the given text exactly, -1 for none.
    int exactIndex(const QString &text) const;

    void showPopup() override;

signals:
    // Every change of the text, typed or chosen from the list.
    void changed();

protected:
    // The edit part is the list's focus proxy the other way round: the list
    // itself holds the keyboard focus, and Qt hands its keys and input-method
    // text to the edit part directly, past any filter on it. So typing is
    // taken here, where a real keyboard's events arrive.
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the key was taken as typing (or refused) here.
    bool handleKey(QKeyEvent *key);
    void type(const QString &typed);
    bool typeCharacters(const QString &typed);
    void showStart();

    bool m_dropDownOnTyping = false;
};
