/*
 * Builds a dialog that reports how an opened page was read, and lets the user ask for another
 * encoding. The constructor makes the widgets once; setPage() then refills them from a page read
 * and can be called again, since it replaces each text and clears both lists first. Nothing of the
 * read is kept afterwards: the widgets hold the state, and the text getters read it back from
 * them. A click on the button goes out as encodingChosen(), and the window changes only when
 * setPage() is called with a new result.
 */
#include "pagewindow.h"

#include "pixelfonts.h"
#include "returnkey.h"

#include <algorithm>
#include <iterator>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A kept item's source beyond this is cut: the list names things, it does
// not show whole scripts.
constexpr int kShownSourceChars = 120;

QString ruleText(velloran::EncodingRule rule)
{
    switch (rule) {
    case velloran::EncodingRule::ByteOrderMark:
        return QStringLiteral("from its byte-order mark");
    case velloran::EncodingRule::Declaration:
        return QStringLiteral("as its character set declaration says");
    case velloran::EncodingRule::ValidUtf8:
        return QStringLiteral("nothing declared, and the bytes are valid UTF-8");
    case velloran::EncodingRule::Fallback:
        return QStringLiteral("no usable declaration: the browsers' fallback");
    case velloran::EncodingRule::Chosen:
        return QStringLiteral("chosen here");
    case velloran::EncodingRule::Detected:
        return QStringLiteral("no usable declaration: guessed from the bytes, as browsers guess");
    case velloran::EncodingRule::LateDeclaration:
        return QStringLiteral("as its character set declaration says, after the first 1024 bytes");
    }
    // Reached only by a value none of the cases names; it then shows under the core's own name
    // instead of as an empty text.
    return QString::fromUtf8(velloran::EncodingRuleName(rule));
}

// One line of a kept item's source, white space runs made one space.
QString sourceLine(const velloran::TPageRead &read, const velloran::TByteRange &range)
{
    // The range counts bytes of the decoded UTF-8 text. Both ends are held within the text and the
    // end never falls before the beginning, so a range that is out of bounds or reversed gives an
    // empty line and the subtraction below cannot wrap round.
    const std::string &text = read.decoded.text;
    const std::size_t begin = std::min(range.begin, text.size());
    const std::size_t end = std::min(std::max(range.end, begin), text.size());
    // A UTF-8 character takes at most 4 bytes, so 480 bytes are enough for 120 characters, and a
    // long script is not converted whole just to be cut.
    QString line = QString::fromUtf8(text.data() + begin,
                                     qsizetype(std::min<std::size_t>(end - begin, 4 * kShownSourceChars)))
                       .simplified();
    // The second test catches source cut before its white space was shrunk: of 500 bytes, the
    // first 480 may simplify to 40 characters, under the limit, yet 20 bytes were left out and the
    // mark must say so.
    if (line.size() > kShownSourceChars || end - begin > 4 * kShownSourceChars)
        line = line.left(kShownSourceChars) + QStringLiteral("…");
    return line;
}

bool shownByAField(const velloran::TPageTagKey &key, const velloran::TPageRead &read)
{
    using velloran::HeadTagId;
    // The encoding line above shows the character set.
    if (key.kind == velloran::PageTagKind::Charset)
        return true;
    // The row may be null, so it is tested before its field is. A key with no row, or with an
    // empty field entry, counts as not shown and ends up in the kept list.
    const velloran::THeadTagRow *row = velloran::HeadTagRowOf(key);
    if (!row || !*row->field)
        return false;
    // Only the shapes the wizard writes are read into its fields.
    switch (row->id) {
    // A value still empty, or an index still 0, means the tag was not taken into its field, so its
    // source has to be listed instead.
    case HeadTagId::Refresh:
        return !read.metaValues.refreshurl.empty();
    case HeadTagId::PageEnter:
        return read.metaValues.transentindex > 0;
    case HeadTagId::PageExit:
        return read.metaValues.transexitindex > 0;
    default:
        return true;
    }
}

QListWidget *readOnlyList(const QString &name, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setAccessibleName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    // The view measures one item and uses its size for the rest. That suits rows of one line,
    // which is why wrapping is off and sourceLine() folds line breaks into spaces.
    list->setUniformItemSizes(true);
    return list;
}

} // namespace

PageWindow::PageWindow(QWidget *parent)
    : QDialog(parent)
    , m_source(new QLabel(this))
    , m_encoding(new QLabel(this))
    , m_encodingChoice(new QComboBox(this))
    , m_readAgain(new QPushButton(QStringLiteral("&Read again"), this))
    , m_duplicates(readOnlyList(QStringLiteral("Duplicated tags"), this))
    , m_kept(readOnlyList(QStringLiteral("Kept as they are"), this))
{
    setWindowTitle(QStringLiteral("Opened page"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Plain text, because file names and declared labels come from outside and Qt would otherwise
    // render anything resembling markup.
    for (QLabel *label : {m_source, m_encoding}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Must follow the interaction flags: QLabel resets its focus policy when they are set, and
        // Tab would then pass the label by.
        label->setFocusPolicy(Qt::StrongFocus);
    }
    // The values keep their text as their accessible names: a screen
    // reader reads a label by its name, and the label before each says
    // what it is.
    for (velloran::PageEncoding encoding : velloran::PageEncodingChoices())
        m_encodingChoice->addItem(QString::fromUtf8(velloran::EncodingName(encoding)), int(encoding));
    m_encodingChoice->setAccessibleName(QStringLiteral("Read it as"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Return pressed in another
    // control could then click this one.
    m_readAgain->setAutoDefault(false);
    m_readAgain->setAccessibleDescription(QStringLiteral("Read the page again in the encoding chosen"));
    connect(m_readAgain, &QPushButton::clicked, this, &PageWindow::readAgainClick);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Page:"), m_source);
    form->addRow(QStringLiteral("Encoding:"), m_encoding);
    auto *choice = new QHBoxLayout;
    choice->addWidget(m_encodingChoice, 1);
    choice->addWidget(m_readAgain);
    // The Alt keys in this window are R, A, D, K and O; a new label or button needs a letter of
    // its own.
    auto *choiceLabel = new QLabel(QStringLiteral("Read it &as:"), this);
    choiceLabel->setBuddy(m_encodingChoice);
    form->addRow(choiceLabel, choice);

    auto *duplicatesLabel = new QLabel(QStringLiteral("&Duplicated tags (browsers use the first):"), this);
    duplicatesLabel->setBuddy(m_duplicates);
    auto *keptLabel = new QLabel(QStringLiteral("&Kept as they are (no field shows them):"), this);
    keptLabel->setBuddy(m_kept);
    // About four lines, with 8 pixels to spare: a font 16 pixels high gives 72. Longer lists
    // scroll, and the kept list takes the height left over.
    m_duplicates->setMaximumHeight(m_duplicates->fontMetrics().height() * 4 + 8);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setText(QStringLiteral("Cl&ose"));
    close->setAutoDefault(false);
    // No pictures on buttons, as in the program's message boxes.
    close->setIcon(QIcon());
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(duplicatesLabel);
    layout->addWidget(m_duplicates);
    layout->addWidget(keptLabel);
    layout->addWidget(m_kept, 1);
    layout->addWidget(buttons);

    velloran::UsePixelFontSizes(this);
    velloran::PressFocusedButtonOnReturn(this);
    m_kept->setFocus();
    resize(560, 420);
}

void PageWindow::setPage(const QString &source, const velloran::TPageRead &read, bool encodingChoice)
{
    m_source->setText(source);
    const velloran::TPageEncoding &encoding = read.encoding;
    QString text = QString::fromUtf8(velloran::EncodingName(encoding.encoding)) + QStringLiteral(", ")
                   + ruleText(encoding.rule);
    // The label is quoted only where a declaration decided the encoding, as in (“latin1”); beside
    // any other rule it would seem to be the reason.
    if (!encoding.label.empty()
        && (encoding.rule == velloran::EncodingRule::Declaration
            || encoding.rule == velloran::EncodingRule::LateDeclaration))
        text += QStringLiteral(" (“%1”)").arg(QString::fromStdString(encoding.label));
    if (!encoding.problem.empty())
        text += QStringLiteral(". ") + QString::fromStdString(encoding.problem);
    if (encoding.refused)
        text += QStringLiteral(". Not read: choose the encoding to read it in.");
    m_encoding->setText(text);

    // An encoding missing from the choices gives index -1, which leaves the box with nothing
    // chosen.
    m_encodingChoice->setCurrentIndex(m_encodingChoice->findData(int(encoding.encoding)));
    m_encodingChoice->setEnabled(encodingChoice);
    m_readAgain->setEnabled(encodingChoice);

    m_duplicates->clear();
    for (const std::string &note : read.duplicates)
        m_duplicates->addItem(QString::fromStdString(note));
    if (read.duplicates.empty())
        m_duplicates->addItem(QStringLiteral("None"));

    // Items the reader set apart come first, then elements without a field. The second loop
    // compares addresses, so it must go by reference: of two tags with one key, the first is the
    // one find() returns and is skipped if a field shows it, while the second is listed even when
    // its text is identical.
    m_kept->clear();
    for (const velloran::TPageKept &kept : read.kept)
        m_kept->addItem(
            QStringLiteral("%1: %2").arg(QString::fromStdString(kept.what), sourceLine(read, kept.textRange)));
    // Tags the reader knows but no field shows, and the later copies of
    // duplicated ones, are kept too.
    for (const velloran::TPageElement &element : read.elements) {
        // A field shows one value: of a key that repeats, the first.
        if (&element == read.find(element.key) && shownByAField(element.key, read))
            continue;
        const QString what = element.used ? QStringLiteral("not shown") : QStringLiteral("not used");
        m_kept->addItem(QStringLiteral("%1: %2").arg(what, sourceLine(read, element.textRange)));
    }
    // Tested after both loops, since either may have added items.
    if (m_kept->count() == 0)
        m_kept->addItem(QStringLiteral("Nothing else"));
}

void PageWindow::hideEvent(QHideEvent *event)
{
    // Without a window manager nobody hands the keyboard back to the window
    // below; with one this changes nothing.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Only while this window is the active one: hidden when the user is already working elsewhere,
    // it must not pull the focus to its owner.
    if (owner && owner->isVisible() && isActiveWindow())
        owner->activateWindow();
    QDialog::hideEvent(event);
}

void PageWindow::readAgainClick()
{
    // With nothing chosen the data is invalid, and toInt() would turn it into 0, which would pass
    // for a real encoding.
    const QVariant chosen = m_encodingChoice->currentData();
    if (chosen.isValid())
        emit encodingChosen(velloran::PageEncoding(chosen.toInt()));
}

QString PageWindow::sourceText() const
{
    return m_source->text();
}

QString PageWindow::encodingText() const
{
    return m_encoding->text();
}

// Returns the rows in the order shown, placeholders included: after setPage() an empty list reads
// as “None” or “Nothing else”, and only before the first call is the result empty.
static QStringList itemsOf(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

QStringList PageWindow::duplicateNotes() const
{
    return itemsOf(m_duplicates);
}

QStringList PageWindow::keptItems() const
{
    return itemsOf(m_kept);
}
