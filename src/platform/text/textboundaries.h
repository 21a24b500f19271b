#pragma once

#include <QString>
#include <QStringView>
#include <QVector>
#include <QTextBoundaryFinder>

#include <utility>

namespace velloran {

// Where the cursor may stand in a text, for both text widgets: never inside
// a grapheme cluster (a letter with its marks, an emoji with its modifiers and
// joiners, a flag, a Hangul syllable written as jamo), or a selection would
// end in half a character and copy broken text. Clusters come from
// QTextBoundaryFinder; words are runs of word, space or other characters, as
// a line edit moves over them, widened to whole clusters.
//
// Every function reads only a short stretch around the position, so each
// costs the same in a megabyte as in a word.
namespace TextBoundaries {

bool isGraphemeBoundary(QStringView text, int position);
// The next and the previous boundary; the ends of the text stay where they are.
int nextGrapheme(QStringView text, int position);
int previousGrapheme(QStringView text, int position);
// The start of the cluster a position lies in (the position itself on a boundary).
int graphemeStart(QStringView text, int position);

// Control characters are kept in the text but shown, and moved over, as spaces.
bool isShownAsSpace(QChar c);

// Of a run of combining marks and format characters only the first this many
// are drawn, the most the stream-safe text format (UAX #15) lets one
// character carry: a letter with a million marks cannot be shown anyway, and
// shaping them would cost seconds a repaint. The rest stay in the text.
inline constexpr int kShownMarks = 30;

// A stretch of text as the widgets draw it: control characters as spaces,
// and the marks past kShownMarks of a run left out. Offsets into the stretch
// map to indexes into `text` and back; one built costs a pass over the
// stretch.
class ShownStretch
{
public:
    ShownStretch() = default;
    ShownStretch(QStringView text, int from, int to);

    const QString &text() const { return m_text; }
    // Where an offset of the stretch is drawn; offsets among left-out marks
    // are drawn where the run's drawn part ends.
    int toShown(int offset) const;
    // The offset an index of the drawn text stands for; at the end of a run's
    // drawn part, the end of the whole run.
    int fromShown(int index) const;

private:
    struct Gap
    {
        int at;     // offset in the stretch of the first left-out character
        int length; // how many are left out
        int shownAt; // index in the drawn text where they would have been
    };
    QString m_text;
    QVector<Gap> m_gaps;
};

// The end of the run of marks and format characters a position lies inside
// (the position itself when it lies in none), and the start of such a run,
// so that a stretch can be cut at its edges. Both cost a pass over the run.
int hiddenRunEnd(QStringView text, int position);
int hiddenRunStart(QStringView text, int position);
// Whether the character at a position is one a ShownStretch leaves out.
bool isLeftOut(QStringView text, int position);

// As Ctrl+Right and Ctrl+Left move: past the run at the position and the
// spaces after it, or back over spaces and the run before them.
int nextWord(QStringView text, int position);
int previousWord(QStringView text, int position);
// The run of word, space or other characters at a position, as a double
// click selects it.
std::pair<int, int> wordAt(QStringView text, int position);

} // namespace TextBoundaries

// Steps through the clusters of a text from a boundary onwards, as wrapping
// and hit testing walk a row: one boundary finder serves many steps.
class GraphemeWalker
{
public:
    // `start` must be a boundary.
    GraphemeWalker(QStringView text, int start);

    int position() const { return m_position; }
    // Moves to the next boundary and returns it; the end of the text stays.
    int next();

private:
    QStringView m_text;
    int m_position;
    QTextBoundaryFinder m_finder;
    int m_from = 0;
    int m_to = 0;
    int m_stretch;
};

} // namespace velloran
