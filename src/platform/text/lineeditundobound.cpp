#include "lineeditundobound.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velloran {

namespace {
constexpr int kBulkChange = 256;
}

void boundLineEditUndo(QLineEdit *edit)
{
    auto length = std::make_shared<int>(edit->text().size());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, length](const QString &text) {
        const int before = *length;
        *length = text.size();
        if (qAbs(text.size() - before) < kBulkChange)
            return;
        // Not from inside the edit's own change notification.
        QTimer::singleShot(0, edit, [edit] {
            const int cursor = edit->cursorPosition();
            const int selectionStart = edit->selectionStart();
            const int selectionLength = edit->selectedText().size();
            // Setting the same text clears the history and reports no change.
            edit->setText(edit->text());
            if (selectionStart >= 0 && selectionLength > 0) {
                if (cursor == selectionStart)
                    edit->setSelection(selectionStart + selectionLength, -selectionLength);
                else
                    edit->setSelection(selectionStart, selectionLength);
            } else {
                edit->setCursorPosition(cursor);
            }
        });
    });
}

} // namespace velloran
