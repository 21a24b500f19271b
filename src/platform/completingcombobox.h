#pragma once

#include <QComboBox>

// An editable list of fixed entries. Typing completes the text: the
// characters typed so far, as typed, followed by the rest of the first entry
// that begins with them (case ignored), the completed part selected. Enter
// never adds an entry. Optionally the drop-down opens as soon as the user
// types, while the typing goes on in the edit part.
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool typeCharacters(const QString &typed);

    bool m_dropDownOnTyping = false;
};
