/*
 * Shows an unhandled exception to the user and records it. Both handlers stay with a log message
 * until RegisterExceptionHandlers has run and while another exception is being handled; otherwise
 * ShowException opens a modal dialog on the stack. The constructor reads the exception and its
 * stack, the queued BuildDetails adds system, module and focus data and then appends the finished
 * report to the log file, and OK, the countdown or Send closes the window. The globals carry the
 * log path, the mail recipient and the guards against a second dialog.
 */
#include "mainwindow/texceptiondialog.h"

#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tmirelthread.h"
#include "platform/crashstacks.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <typeinfo>
#include <unistd.h>

namespace {

const char kMailSubject[] = "Zelvo Error Report";
constexpr int kCountdownSeconds = 31;

QPointer<TExceptionDialog> gShown; // the dialog being shown
bool gHandling = false;            // an exception is being handled
bool gRegistered = false;
QString gLogPath;
QString gMailRecipient = QStringLiteral("bugs@zelvo.example.org");

// The dialog's texts come raw from the language table, English when the language has none.
QString dialogText(int id, const char *english)
{
    const QString text = GetLangRawText(id);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

// A hint is the part before "|".
QString hintText(int id, const char *english)
{
    return dialogText(id, english).section(u'|', 0, 0);
}

QString separator()
{
    return QString(100, u'-');
}

QString demangledType(const std::type_info *type)
{
    if (!type)
        return QStringLiteral("unknown");
    int status = -1;
    // Hands over a malloc buffer that std::free must release, or null on failure, when the raw
    // name is used instead. "St13runtime_error" becomes "std::runtime_error".
    char *plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && plain ? plain : type->name());
    std::free(plain);
    return name;
}

struct TExceptionFacts
{
    QString Message;
    QString ClassName;
    const void *Object = nullptr;
};

TExceptionFacts factsOf(std::exception_ptr error)
{
    TExceptionFacts facts;
    if (!error)
        return facts;
    // An exception_ptr cannot be looked into directly, so it is thrown again here and examined in
    // the catch blocks. A null one has to leave earlier, as rethrowing it is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        facts.Message = QString::fromUtf8(e.what());
        facts.ClassName = demangledType(abi::__cxa_current_exception_type());
        // The cast to void gives the start of the whole thrown object, even where std::exception
        // is a base at an offset; ThrowStack is asked with this address.
        facts.Object = dynamic_cast<const void *>(&e);
    } catch (...) {
        // Anything not derived from std::exception has no text, so the type name stands in: throw
        // 42 reports "int". Object stays null.
        facts.ClassName = demangledType(abi::__cxa_current_exception_type());
        facts.Message = facts.ClassName;
    }
    return facts;
}

QString shownMessage(const QString &message)
{
    QString text = message;
    // Pairs go first; otherwise "a\r\nb" would come out with two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

QString threadDescription(TMirelThread *thread)
{
    // typeid on the dereferenced pointer names the thread's actual class, not just TMirelThread,
    // so the thread object must still exist.
    return QStringLiteral("\"%1\" (%2)").arg(thread->ThreadName(), demangledType(&typeid(*thread)));
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    // Reads at most 1 MiB (1048576 bytes); a file that cannot be opened gives the same empty text
    // as an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(1 << 20)) : QString();
}

// The value of "key: value" or key=value lines.
QString fieldOf(const QString &text, const QString &key, QChar separator)
{
    // The first matching line wins, so for /proc/cpuinfo, which repeats its fields per processor,
    // the first processor is reported. A line is cut at its first separator, and later ones stay
    // in the value.
    for (const QString &line : text.split(u'\n')) {
        const qsizetype at = line.indexOf(separator);
        if (at > 0 && line.left(at).trimmed() == key) {
            QString value = line.mid(at + 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QString();
}

QStringList systemLines()
{
    QStringList lines;
    utsname names = {};
    ::uname(&names);
    const QString release = QString::fromLocal8Bit(names.release);
    // Release "5.15.133-generic" becomes 5, 15 and 133, shown as Version 5.15 and Build 85, since
    // the build is printed in hexadecimal. Absent or non-numeric parts become 0.
    const QStringList numbers = release.section(u'-', 0, 0).split(u'.');
    const QString osRelease = readSmallFile(QStringLiteral("/etc/os-release"));
    const QString product = fieldOf(osRelease, QStringLiteral("PRETTY_NAME"), u'=');
    lines << QString::asprintf(
        "System   : %s %s, Version: %d.%d, Build: %x, \"%s\"",
        qUtf8Printable(product.isEmpty() ? QString::fromLocal8Bit(names.sysname) : product),
        names.machine,
        numbers.value(0).toInt(),
        numbers.value(1).toInt(),
        numbers.value(2).toInt(),
        names.version);

    const QString cpuInfo = readSmallFile(QStringLiteral("/proc/cpuinfo"));
    const QStringList flags = fieldOf(cpuInfo, QStringLiteral("flags"), u':').split(u' ');
    QStringList features;
    for (const char *flag :
         {"mmx", "sse", "sse2", "sse3", "ssse3", "sse4_1", "sse4_2", "avx", "avx2", "avx512f"}) {
        if (flags.contains(QLatin1String(flag)))
            features << QString::fromLatin1(flag).toUpper();
    }
    // Where /proc/cpuinfo lacks a field the text stays empty and the clock reads 0; 2399.99 MHz is
    // cut to 2399.
    lines << QString::asprintf("Processor: %s, %s, %d MHz %s%s",
                               qUtf8Printable(fieldOf(cpuInfo, QStringLiteral("vendor_id"), u':')),
                               qUtf8Printable(fieldOf(cpuInfo, QStringLiteral("model name"), u':')),
                               int(fieldOf(cpuInfo, QStringLiteral("cpu MHz"), u':').toDouble()),
                               qUtf8Printable(features.join(u' ')),
                               flags.contains(QStringLiteral("lm")) ? " 64-bit" : "");
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        lines << QString::asprintf("Display  : %dx%d pixels, %d bpp",
                                   screen->size().width(),
                                   screen->size().height(),
                                   screen->depth());
    }
    return lines;
}

// A shared library's version is the tail of its real file name ("libQt6Core.so.6.4.2").
QString moduleVersion(const QString &path, bool isProgram)
{
    if (isProgram)
        return GetProgramVersion();
    // The canonical path is empty for a module without a file on disk, which leads to an empty
    // version.
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    const qsizetype at = name.indexOf(QStringLiteral(".so."));
    return at < 0 ? QString() : name.mid(at + 4);
}

QStringList moduleLines()
{
    QStringList lines{QStringLiteral("List of loaded modules:")};
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Eleven spaces match the width of "[00400000] ", so the version lines up below the path for
    // addresses of up to eight digits.
    const QString prefix(11, u' ');
    for (const Platform::TLoadedModule &module : Platform::LoadedModules()) {
        lines << QString::asprintf("[%.8llx] %s",
                                   static_cast<unsigned long long>(module.Address),
                                   qUtf8Printable(module.Path));
        const QString version = moduleVersion(module.Path, module.Path == program);
        lines << prefix + (version.isEmpty() ? QStringLiteral("(no version info)") : version);
    }
    return lines;
}

QStringList stackLines(const Platform::TStackAddresses &stack)
{
    QStringList lines;
    for (const Platform::TStackFrame &frame : Platform::ResolveStack(stack)) {
        QString line
            = QString::asprintf("[%.16llx] ", static_cast<unsigned long long>(frame.Address));
        line += frame.Function.isEmpty() ? QStringLiteral("?") : frame.Function;
        if (!frame.File.isEmpty())
            line += QStringLiteral(" (%1:%2)").arg(frame.File).arg(frame.Line);
        lines << line;
    }
    return lines;
}

} // namespace

// Takes the focus widget before the dialog can receive the focus, builds the widgets and fills in
// what is known at once: message, class, and address or thread. The rest is left to BuildDetails.
TExceptionDialog::TExceptionDialog(std::exception_ptr error, TMirelThread *thread)
    : QDialog(nullptr)
    , fError(error)
    , fLastActiveControl(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const QString title = QGuiApplication::applicationDisplayName();
    setWindowTitle(QStringLiteral("%1 - application error").arg(title));

    auto *top = new QWidget(this);
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    top->setPalette(white);
    fImage1 = new QLabel(top);
    fImage1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    fImage1->setFixedSize(64, 64);
    fLabel1 = new QLabel(QStringLiteral("An error occurred while executing %1.").arg(title), top);
    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(16);
    fLabel1->setFont(titleFont);
    QPalette blue = fLabel1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    fLabel1->setPalette(blue);
    fTextLabel = new QPlainTextEdit(top);
    fTextLabel->setObjectName(QStringLiteral("TextLabel"));
    fTextLabel->setReadOnly(true);
    fTextLabel->setFrameShape(QFrame::NoFrame);
    fTextLabel->setToolTip(dialogText(41154, "Use Ctrl+C to copy the report to the clipboard"));
    fTextLabel->setPalette(white);
    fTextLabel->setFixedHeight(fTextLabel->fontMetrics().lineSpacing() * 4 + 8);
    fLbClose = new QLabel(top);
    QPalette grey = fLbClose->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    fLbClose->setPalette(grey);
    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(fLabel1);
    textColumn->addWidget(fTextLabel);
    textColumn->addWidget(fLbClose);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->addWidget(fImage1, 0, Qt::AlignTop);
    topLayout->addSpacing(15);
    topLayout->addLayout(textColumn, 1);

    auto *bevel1 = new QFrame(this);
    bevel1->setFrameShape(QFrame::HLine);
    bevel1->setFrameShadow(QFrame::Sunken);

    fDetailsBtn = new QPushButton(this);
    fDetailsBtn->setToolTip(hintText(41151, "Show or hide additional information|"));
    // Details and OK stay disabled until BuildDetails has completed the report and enables them.
    fDetailsBtn->setEnabled(false);
    fButton1 = new QPushButton(dialogText(41153, "&Send"), this);
    fButton1->setToolTip(hintText(41151, "Show or hide additional information|"));
    fOkBtn = new QPushButton(dialogText(40626, "&OK"), this);
    fOkBtn->setDefault(true);
    fOkBtn->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(fDetailsBtn);
    buttons->addWidget(fButton1);
    buttons->addStretch(1);
    buttons->addWidget(fOkBtn);

    fDetailsMemo = new QPlainTextEdit(this);
    fDetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    fDetailsMemo->setReadOnly(true);
    fDetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    fDetailsMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 3);
    layout->addWidget(top);
    layout->addWidget(bevel1);
    auto *lower = new QVBoxLayout;
    lower->setContentsMargins(8, 0, 8, 0);
    lower->addLayout(buttons);
    lower->addWidget(fDetailsMemo, 1);
    layout->addLayout(lower, 1);

    fTimer1 = new QTimer(this);
    fTimer1->setInterval(1000);
    connect(fTimer1, &QTimer::timeout, this, &TExceptionDialog::CountdownTick);
    connect(fOkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(fDetailsBtn, &QPushButton::clicked, this, [this] {
        StopCountdown();
        SetDetailsVisible(!fDetailsVisible);
    });
    connect(fButton1, &QPushButton::clicked, this, &TExceptionDialog::Send);

    const TExceptionFacts facts = factsOf(error);
    fTextLabel->setPlainText(shownMessage(facts.Message));
    QStringList head{QStringLiteral("Exception message: %1").arg(facts.Message),
                     QStringLiteral("Exception class: %1").arg(facts.ClassName)};
    // ThrowStack is asked for the stack of this very object. The fallback to the last throw is
    // left out for a thread's exception; with no stack at all BuildDetails omits the stack list.
    Platform::TStackAddresses stack = Platform::ThrowStack(facts.Object);
    if (stack.isEmpty() && !thread)
        stack = Platform::LastThrowStack();
    if (thread) {
        head << QStringLiteral("Thread: %1").arg(threadDescription(thread));
    } else {
        head << QString::asprintf("Exception address: %p",
                                  reinterpret_cast<void *>(stack.value(0)));
    }
    head << QStringLiteral("Application version: %1").arg(GetProgramVersion()) << separator();
    fDetailsMemo->setPlainText(head.join(u'\n'));
    fStack = stack;

    // Keyboard preview: Ctrl+C anywhere in the dialog.
    installEventFilter(this);
    // The text fields handle Ctrl+C themselves before the dialog would see it, so the children get
    // the filter too. The loop covers only widgets that exist by now; one created later needs its
    // own call.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    resize(560, sizeHint().height());
    // The first opening of the details uses this height, 250 pixels more than the window has here;
    // later ones use the height the user left.
    fFullHeight = height() + 250;
    SetDetailsVisible(false);
}

TExceptionDialog *TExceptionDialog::Current()
{
    return gShown;
}

void TExceptionDialog::SetLogPath(const QString &path)
{
    gLogPath = path;
}

QString TExceptionDialog::LogPath()
{
    return gLogPath;
}

void TExceptionDialog::SetMailRecipient(const QString &address)
{
    gMailRecipient = address;
}

void TExceptionDialog::ShowException(std::exception_ptr error, TMirelThread *thread)
{
    // The dialog runs an event loop, so another exception can arrive while it is open; that one is
    // only logged.
    if (gShown) {
        qWarning("Not reported, a crash report is open: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(error)));
        return;
    }
    TExceptionDialog dialog(error, thread);
    gShown = &dialog;
    // Declared after the dialog, so it runs first on leaving and gShown is empty before the dialog
    // is destroyed.
    const auto clear = qScopeGuard([] { gShown = nullptr; });
    QApplication::beep();
    // Built once the window has been shown, so that it appears at once.
    QMetaObject::invokeMethod(&dialog, &TExceptionDialog::BuildDetails, Qt::QueuedConnection);
    dialog.fTimer1->start();
    dialog.exec();
}

void TExceptionDialog::BuildDetails()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs however the function ends, also through an exception, so the wait cursor goes and OK
    // becomes usable in either case.
    const auto restore = qScopeGuard([this] {
        fDetailsMemo->moveCursor(QTextCursor::Start);
        fOkBtn->setEnabled(true);
        fDetailsBtn->setEnabled(true);
        fOkBtn->setFocus();
        fDetailsReady = true;
        QApplication::restoreOverrideCursor();
    });
    QStringList lines;
    if (!fStack.isEmpty()) {
        lines << QStringLiteral("Stack list, generated %1")
                     .arg(QDateTime::currentDateTime().toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss")))
              << stackLines(fStack) << separator();
    }
    lines << systemLines() << separator();
    lines << moduleLines() << separator();
    lines << QStringLiteral("Active Controls hierarchy:");
    // Walks from the widget that had the focus up to its window and stops there, so the parent of
    // a dialog is not listed. Without a focus widget only the heading appears.
    for (QWidget *control = fLastActiveControl; control; control = control->parentWidget()) {
        lines << QStringLiteral("%1 \"%2\"")
                     .arg(QString::fromLatin1(control->metaObject()->className()),
                          control->objectName());
        if (control->isWindow())
            break;
    }
    lines << separator();
    fDetailsMemo->appendPlainText(lines.join(u'\n'));
    // Comes after the text is complete, because the log takes the report from the memo.
    AppendToLog();
}

void TExceptionDialog::AppendToLog()
{
    if (gLogPath.isEmpty())
        return;
    // The log lies in the user's private settings folder: never through a link put there.
    const int fd = ::open(QFile::encodeName(gLogPath).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    QFile log;
    // A descriptor of -1 skips the rest of the condition. Once open succeeds, QFile owns the
    // descriptor and closes it at the end of the function.
    if (fd < 0 || !log.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFile::AutoCloseHandle)
        || log.write((ReportAsText() + u'\n').toUtf8()) < 0) {
        const QString reason
            = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : log.errorString();
        // Opening failed, so QFile has not taken the descriptor over and it must be closed here.
        if (fd >= 0 && !log.isOpen())
            ::close(fd);
        qWarning("Cannot write the exception log %s: %s",
                 qUtf8Printable(gLogPath),
                 qUtf8Printable(reason));
    }
}

QString TExceptionDialog::ReportAsText() const
{
    return fTextLabel->toPlainText() + QStringLiteral("\n\n") + fDetailsMemo->toPlainText();
}

void TExceptionDialog::CopyReportToClipboard()
{
    QApplication::clipboard()->setText(ReportAsText());
}

void TExceptionDialog::SetDetailsVisible(bool visible)
{
    // A call with the current state does nothing, so the constructor's call takes effect only
    // while fDetailsVisible is still true.
    if (visible == fDetailsVisible)
        return;
    fDetailsVisible = visible;
    const QString caption = dialogText(41152, "&Details");
    if (visible) {
        fDetailsBtn->setText(QStringLiteral("<< ") + QString(caption).remove(u'<').remove(u'>'));
        fDetailsMemo->setEnabled(true);
        fDetailsMemo->show();
        // The collapsed window has a fixed height, so both limits are widened before the resize,
        // which they would otherwise cut short.
        setMinimumHeight(fNonDetailsHeight + 100);
        setMaximumHeight(screen() ? screen()->availableGeometry().height() : QWIDGETSIZE_MAX);
        resize(width(), fFullHeight);
    } else {
        // Zero means the first collapse, made by the constructor, when fFullHeight already holds
        // its starting value. Later collapses remember the height the user chose.
        if (fNonDetailsHeight > 0)
            fFullHeight = height();
        fDetailsBtn->setText(caption + QStringLiteral(" >>"));
        fDetailsMemo->setEnabled(false);
        fDetailsMemo->hide();
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        // Measured once, after the memo is hidden, so that the memo's height is not counted.
        if (fNonDetailsHeight == 0)
            fNonDetailsHeight = sizeHint().height();
        setFixedHeight(fNonDetailsHeight);
    }
}

void TExceptionDialog::CountdownTick()
{
    // Counts down before showing: with fTag at 2, this tick shows 1 and the next shows 0 and
    // closes the dialog as OK does.
    --fTag;
    fLbClose->setText(FormatLangArg(
        dialogText(41156, "Dialog will automatically close in %d seconds"), QString::number(fTag)));
    if (fTag <= 0) {
        fTimer1->stop();
        accept();
    }
}

void TExceptionDialog::StopCountdown()
{
    fTimer1->stop();
    fLbClose->clear();
}

void TExceptionDialog::Send()
{
    StopCountdown();
    // The window stays on top of others, so it is hidden before the mail program opens.
    hide();
    QStringList body{dialogText(41155,
                                "[Please type additional information here, like what sequence "
                                "of actions resulted in this error]"),
                     QString(),
                     QString(),
                     fDetailsMemo->toPlainText()};
    // Each report uses the same file name, so Truncate replaces the previous one.
    const QString attachment = GetProgramTempFolder() + QStringLiteral("/ExceptionReport.txt");
    QFile file(attachment);
    QStringList arguments{QStringLiteral("--utf8"),
                          QStringLiteral("--subject"),
                          QString::fromLatin1(kMailSubject),
                          QStringLiteral("--body"),
                          body.join(u'\n')};
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(ReportAsText().toUtf8()) >= 0) {
        // Closing writes out the buffered text before the mail program opens the file. If writing
        // failed, the mail goes without the attachment but still has the details in its body.
        file.close();
        arguments << QStringLiteral("--attach") << attachment;
    } else {
        qWarning("Cannot write the report to attach, %s: %s",
                 qUtf8Printable(attachment),
                 qUtf8Printable(file.errorString()));
    }
    arguments << gMailRecipient;
    // Without a mail program nothing happens; the dialog closes all the same.
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), arguments))
        qWarning("No mail program to send the crash report with (xdg-email)");
    accept();
}

bool TExceptionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the Ctrl bit is tested, so Ctrl+Shift+C counts too. Returning true keeps the key
        // from the text fields, whose own copy would replace the report with just the selection.
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
            CopyReportToClipboard();
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ExceptionHandler(QObject *sender, std::exception_ptr error)
{
    // On another thread the function calls itself on the main thread, where this test fails and
    // the handling goes on. A false result from RunInMainThread leaves only the critical log line.
    if (!TMainThreadCallQueue::IsMainThread()) {
        // The dialog lives on the main thread; this thread waits until it is closed.
        if (!RunInMainThread([sender, error] { ExceptionHandler(sender, error); }))
            qCritical("Unhandled exception: %s",
                      qUtf8Printable(TMirelThread::ExceptionText(error)));
        return;
    }
    if (!gRegistered || gHandling) {
        qCritical("Unhandled exception, not reported: %s",
                  qUtf8Printable(TMirelThread::ExceptionText(error)));
        return;
    }
    // Stays set while the dialog's event loop runs, so an exception reported meanwhile is logged
    // and not shown. The guard resets it on leaving, also through an exception.
    gHandling = true;
    const auto clear = qScopeGuard([] { gHandling = false; });
    TExceptionDialog::ShowException(error, nullptr);
}

// Has no switch to the main thread, unlike ExceptionHandler, so it must be called there, since
// ShowException creates widgets.
void ExceptionThreadHandler(TMirelThread *thread, std::exception_ptr error)
{
    if (!gRegistered || gHandling) {
        qCritical("Thread \"%s\" ended with an exception, not reported: %s",
                  qUtf8Printable(thread->ThreadName()),
                  qUtf8Printable(TMirelThread::ExceptionText(error)));
        return;
    }
    gHandling = true;
    const auto clear = qScopeGuard([] { gHandling = false; });
    TExceptionDialog::ShowException(error, thread);
}

void RegisterExceptionHandlers(const QString &logPath)
{
    gRegistered = true;
    TExceptionDialog::SetLogPath(logPath);
    TMirelThread::SetExceptionHandler(&ExceptionThreadHandler);
    // A signal handler may not allocate memory or format text, so the version line is prepared
    // here as finished bytes.
    const QByteArray header
        = QStringLiteral("Application version: %1\n").arg(GetProgramVersion()).toUtf8();
    Platform::InstallFatalSignalHandlers(QFile::encodeName(logPath), header);
}

void UnregisterExceptionHandlers()
{
    // Cleared first: from here on a call to either handler only logs. The empty path set last
    // turns AppendToLog off as well.
    gRegistered = false;
    TMirelThread::SetExceptionHandler({});
    Platform::RemoveFatalSignalHandlers();
    TExceptionDialog::SetLogPath(QString());
}
