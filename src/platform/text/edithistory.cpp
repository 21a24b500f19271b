#include "edithistory.h"

namespace velloran {

void EditHistory::clear()
{
    m_steps.clear();
    m_done = 0;
    m_characters = 0;
    m_canMerge = false;
}

void EditHistory::record(int position, const QString &removed, const QString &inserted, int cursorBefore,
                         int anchorBefore, Kind kind)
{
    while (m_steps.size() > m_done) {
        m_characters -= m_steps.back().removed.size() + m_steps.back().inserted.size();
        m_steps.pop_back();
    }
    bool merged = false;
    if (m_canMerge && !m_steps.empty()) {
        Step &last = m_steps.back();
        if (kind == Kind::Typing && last.kind == Kind::Typing && removed.isEmpty()
            && last.position + last.inserted.size() == position) {
            last.inserted += inserted;
            merged = true;
        } else if (kind == Kind::Backspace && last.kind == Kind::Backspace && inserted.isEmpty()
                   && last.inserted.isEmpty() && position + removed.size() == last.position) {
            last.removed.prepend(removed);
            last.position = position;
            merged = true;
        } else if (kind == Kind::Delete && last.kind == Kind::Delete && inserted.isEmpty() && last.inserted.isEmpty()
                   && position == last.position) {
            last.removed.append(removed);
            merged = true;
        }
    }
    if (!merged)
        m_steps.push_back({position, removed, inserted, cursorBefore, anchorBefore, kind});
    m_characters += removed.size() + inserted.size();
    m_done = m_steps.size();
    m_canMerge = kind != Kind::Other;
    while (m_characters > m_bound && m_steps.size() > 1) {
        m_characters -= m_steps.front().removed.size() + m_steps.front().inserted.size();
        m_steps.pop_front();
        --m_done;
    }
}

const EditHistory::Step &EditHistory::undo()
{
    m_canMerge = false;
    return m_steps[--m_done];
}

const EditHistory::Step &EditHistory::redo()
{
    m_canMerge = false;
    return m_steps[m_done++];
}

} // namespace velloran
