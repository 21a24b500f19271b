#include "Unit3.h"
#include "ui_Unit3.h"

#include "messagebox.h"
#include "pixelfonts.h"
#include "returnkey.h"
#include "windowsystem.h"
#include "surfacecolours.h"

#include "application.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

TForm3 *Form3 = nullptr;

namespace velloran {

namespace {

const char kMarkerFolder[] = "Velloran";
const char kMarkerName[] = "opened.txt";

QByteArray environmentPath(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.endsWith('/'))
        path.chop(1);
    return path;
}

// XDG: a relative value is to be ignored, as if unset. Without HOME, the
// root folder is no one's home: the password database knows the user's.
QByteArray configHome()
{
    const QByteArray xdg = environmentPath("XDG_CONFIG_HOME");
    if (xdg.startsWith('/'))
        return withoutTrailingSlashes(xdg);
    QByteArray home = environmentPath("HOME");
    if (!home.startsWith('/')) {
        const struct passwd *entry = getpwuid(getuid());
        home = entry && entry->pw_dir ? QByteArray(entry->pw_dir) : QByteArray();
        if (!home.startsWith('/'))
            return QByteArray();
    }
    return withoutTrailingSlashes(home) + "/.config";
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

// What stands at a path where something else was expected.
QString describeNonRegular(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISREG(mode))
        return QStringLiteral("a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("something else");
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Creates the missing folders of an absolute path, as private ones.
void makeFolders(const QByteArray &path)
{
    for (int slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? path : path.left(slash);
        ::mkdir(prefix.constData(), 0700);
        if (slash < 0)
            break;
    }
}

} // namespace

QByteArray MarkerFile()
{
    const QByteArray home = configHome();
    if (home.isEmpty())
        return QByteArray();
    return home + '/' + kMarkerFolder + '/' + kMarkerName;
}

QString MarkerPath()
{
    const QByteArray file = MarkerFile();
    return file.isEmpty() ? QStringLiteral("~/.config/Velloran/opened.txt") : QFile::decodeName(file);
}

bool MarkerExists()
{
    const QByteArray file = MarkerFile();
    struct stat status;
    return !file.isEmpty() && ::stat(file.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool WriteMarker(QString *reason)
{
    const QByteArray home = configHome();
    if (home.isEmpty()) {
        *reason = QStringLiteral("There is no home folder: HOME is not set, and the password database has "
                                 "none for this user.");
        return false;
    }
    makeFolders(home + '/' + kMarkerFolder);
    const Descriptor homeFolder(::open(home.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (homeFolder.get() < 0) {
        *reason = systemReason(errno);
        return false;
    }
    // Our own folder is never a link: whatever it pointed to is not ours.
    struct stat status;
    if (::fstatat(homeFolder.get(), kMarkerFolder, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode)) {
        *reason = QStringLiteral("Its folder is %1; it was left as it is.").arg(describeNonRegular(status.st_mode));
        return false;
    }
    const Descriptor folder(
        ::openat(homeFolder.get(), kMarkerFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (folder.get() < 0) {
        *reason = systemReason(errno);
        return false;
    }
    // Anything but a regular file in the marker's place is someone's: a pipe
    // would block the opening, a link lead to a file elsewhere.
    if (::fstatat(folder.get(), kMarkerName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) {
            *reason = QStringLiteral("Its place holds %1, not a regular file; it was left as it is.")
                          .arg(describeNonRegular(status.st_mode));
            return false;
        }
    } else if (errno != ENOENT) {
        *reason = systemReason(errno);
        return false;
    }
    // A fresh name can be created only as a new regular file, never through a
    // link or onto a pipe; the rename then puts it in place in one step, and
    // replaces whatever was swapped in meanwhile without opening it.
    QByteArray fresh;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fresh = QByteArray(".") + kMarkerName + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::openat(folder.get(), fresh.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (::close(fd) != 0 || ::renameat(folder.get(), fresh.constData(), folder.get(), kMarkerName) != 0) {
        const int error = errno;
        ::unlinkat(folder.get(), fresh.constData(), 0);
        *reason = systemReason(error);
        return false;
    }
    return true;
}

} // namespace velloran

TForm3::TForm3(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TForm3)
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    // A title without buttons: no close box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // The title bar Qt draws itself, where the compositor draws none, has
    // minimise, maximise and close buttons that no flag removes, and a
    // minimised window cannot be brought back by the program: the user would
    // be left with the splash blocked by a window they cannot reach. Without
    // a title, as the splash it stands on, the disclaimer stays answerable.
    if (!velloran::WindowSystemDrawsTitleBars())
        flags |= Qt::FramelessWindowHint;
    setWindowFlags(flags);
    setFixedSize(423, 156);
    velloran::CentreOnScreenAtFirstShow(this);
    fitDisclaimerText();
    // Neither button is a default: Return presses the one with the focus and
    // does nothing in the text.
    velloran::PressFocusedButtonOnReturn(this);
    // A dialog frame shows no icon.
    velloran::ShowNoWindowIcon(this);
    // The focus starts on a button, so a screen reader would not read the
    // text; as the dialog's description it is spoken when the dialog opens.
    setAccessibleDescription(ui->Memo2->toPlainText());
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    velloran::UseSurfaceTextColours(this);
}

// The box has no scroll bars, and its lines were laid out for one particular
// font: where the nearest face or the screen's resolution makes them wider,
// the text is set a little smaller so that all of it stays in view.
void TForm3::fitDisclaimerText()
{
    QPlainTextEdit *memo = ui->Memo2;
    memo->document()->setDocumentMargin(2);
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    const int frame = 2 * memo->frameWidth() + 2 * 2 + 2;
    const int width = memo->width() - frame;
    const int height = memo->height() - frame;
    QFont font = memo->font();
    for (int size = QFontInfo(font).pixelSize(); size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (const QString &line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line.trimmed()));
        if (widest <= width && metrics.lineSpacing() * lines.size() <= height)
            break;
    }
    memo->setFont(font);
}

TForm3::~TForm3()
{
    delete ui;
}

void TForm3::Button1Click()
{
    QString reason;
    if (!velloran::WriteMarker(&reason)) {
        velloran::ShowMessageBox(this, QMessageBox::Critical, velloran::ApplicationTitle(),
                                 QStringLiteral("Cannot create file %1.\n\n%2")
                                     .arg(QDir::toNativeSeparators(velloran::MarkerPath()), reason));
        return;
    }
    close();
}

void TForm3::Button2Click()
{
    velloran::Terminate();
}

void TForm3::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the cancel button: Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
