#pragma once

#include <QString>

#include <deque>

namespace velloran {

// The undo and redo steps of a text box. Typing, Backspace and Delete each
// gather into one step while they go on in the same place, as a line edit's
// do; anything else (a paste, a cursor move) starts a new step. What the
// steps hold is bounded in characters, so that a session of large pastes
// cannot grow without end; the newest step is kept whatever its size.
class EditHistory
{
public:
    enum class Kind { Other, Typing, Backspace, Delete };
    struct Step
    {
        int position;
        QString removed;
        QString inserted;
        int cursorBefore;
        int anchorBefore;
        Kind kind;
    };

    static constexpr qsizetype kDefaultBound = qsizetype(1) << 20;

    explicit EditHistory(qsizetype boundChars = kDefaultBound)
        : m_bound(boundChars)
    {
    }

    void clear();
    // Records that `removed` at `position` was replaced by `inserted`; steps
    // that were undone are gone from then on.
    void record(int position, const QString &removed, const QString &inserted, int cursorBefore, int anchorBefore,
                Kind kind);
    // The next change starts a step of its own.
    void breakMerge() { m_canMerge = false; }

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    // The step to take back, or to do again; only when there is one.
    const Step &undo();
    const Step &redo();

    // Characters held by all steps, undone ones included.
    qsizetype characters() const { return m_characters; }

private:
    std::deque<Step> m_steps;
    std::size_t m_done = 0;
    qsizetype m_characters = 0;
    qsizetype m_bound;
    bool m_canMerge = false;
};

} // namespace velloran
