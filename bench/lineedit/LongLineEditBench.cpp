// Speed and memory of LongLineEdit next to QLineEdit (maximum length lifted) and QPlainTextEdit,
// measured in the same run.
//
// Each widget and size runs in a child process of its own, so that its peak resident memory is
// its own. The parent prints one table. Usage:
//   bench_lineedit                 every size on Qt's offscreen platform (or QT_QPA_PLATFORM)
//   xvfb-run -a bench_lineedit     the same against an X server
//   bench_lineedit --max-reference N   lift the cap on the reference widgets' sizes

#include "LongLineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextStream>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int Repeats = 3;

QByteArray base64Like(qsizetype n) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out(n, Qt::Uninitialized);
    char* data = out.data();
    for (qsizetype i = 0; i < n; ++i)
        data[i] = alphabet[(i * 7 + i / 64) & 63];
    return out;
}

double residentMB() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

double peakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1e3;
}

template <typename F> double timeMs(F&& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

template <typename F> double medianMs(F&& f) {
    std::vector<double> times;
    for (int i = 0; i < Repeats; ++i)
        times.push_back(timeMs(f));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void pressKey(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// What each widget offers under a common face.
struct Subject {
    virtual ~Subject() = default;
    virtual QWidget* widget() = 0;
    virtual void set(QByteArray text) = 0;
    virtual void clear() = 0;
    virtual void selectAllAndCopy() = 0;
    virtual void paste() = 0;
    virtual qsizetype length() = 0;
};

struct OurSubject : Subject {
    LongLineEdit edit;
    QWidget* widget() override { return &edit; }
    void set(QByteArray text) override { edit.setLatin1Text(std::move(text)); }
    void clear() override { edit.setText(QString()); }
    void selectAllAndCopy() override {
        edit.selectAll();
        edit.copy();
    }
    void paste() override { edit.paste(); }
    qsizetype length() override { return edit.length(); }
};

struct LineEditSubject : Subject {
    QLineEdit edit;
    QString source;
    LineEditSubject() { edit.setMaxLength(std::numeric_limits<int>::max()); }
    QWidget* widget() override { return &edit; }
    void set(QByteArray text) override {
        edit.setText(source);
        Q_UNUSED(text);
    }
    void clear() override { edit.setText(QString()); }
    void selectAllAndCopy() override {
        edit.selectAll();
        edit.copy();
    }
    void paste() override { edit.paste(); }
    qsizetype length() override { return edit.text().size(); }
};

struct PlainTextSubject : Subject {
    QPlainTextEdit edit;
    QString source;
    PlainTextSubject() {
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.setFixedHeight(QLineEdit().sizeHint().height());
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QWidget* widget() override { return &edit; }
    void set(QByteArray text) override {
        edit.setPlainText(source);
        Q_UNUSED(text);
    }
    void clear() override { edit.clear(); }
    void selectAllAndCopy() override {
        edit.selectAll();
        edit.copy();
    }
    void paste() override { edit.paste(); }
    qsizetype length() override { return edit.document()->characterCount() - 1; }
};

int runChild(const QString& kind, qsizetype n) {
    std::unique_ptr<Subject> subject;
    if (kind == QLatin1String("LongLineEdit"))
        subject = std::make_unique<OurSubject>();
    else if (kind == QLatin1String("QLineEdit"))
        subject = std::make_unique<LineEditSubject>();
    else
        subject = std::make_unique<PlainTextSubject>();
    QWidget* w = subject->widget();
    w->resize(393, w->sizeHint().height());
    w->show();
    w->setFocus();
    QApplication::processEvents();
    w->repaint();
    const double baseline = residentMB();

    QByteArray text = base64Like(n);
    if (auto* line = dynamic_cast<LineEditSubject*>(subject.get()))
        line->source = QString::fromLatin1(text);
    if (auto* plain = dynamic_cast<PlainTextSubject*>(subject.get()))
        plain->source = QString::fromLatin1(text);
    if (kind != QLatin1String("LongLineEdit"))
        text = QByteArray();

    // Ours is cheap to set again, so its set and first paint are medians too; the references
    // take seconds and run once.
    const int setRuns = kind == QLatin1String("LongLineEdit") ? Repeats : 1;
    std::vector<double> sets;
    std::vector<double> paints;
    for (int run = 0; run < setRuns; ++run) {
        if (run > 0) {
            subject->clear();
            QThreadPool::globalInstance()->waitForDone();
            text = base64Like(n);
        }
        sets.push_back(timeMs([&] { subject->set(std::move(text)); }));
        paints.push_back(timeMs([&] { w->repaint(); }));
    }
    std::sort(sets.begin(), sets.end());
    std::sort(paints.begin(), paints.end());
    const double set = sets[sets.size() / 2];
    const double paint = paints[paints.size() / 2];
    // Memory the text costs once shown, the caller's buffer (handed over or kept) included.
    const double textBytesPerChar = (residentMB() - baseline) * 1e6 / double(n);

    pressKey(w, Qt::Key_End);
    const double repaintEnd = medianMs([&] { w->repaint(); });
    const double keyEnd = medianMs([&] {
        pressKey(w, Qt::Key_A, QStringLiteral("A"));
        w->repaint();
    });
    pressKey(w, Qt::Key_Home);
    const double keyStart = medianMs([&] {
        pressKey(w, Qt::Key_A, QStringLiteral("A"));
        w->repaint();
    });
    const double copy = timeMs([&] { subject->selectAllAndCopy(); });
    const qsizetype copied = QGuiApplication::clipboard()->text().size();
    subject->clear();
    const double paste = timeMs([&] {
        subject->paste();
        w->repaint();
    });
    const bool ok = copied == n + 2 * Repeats && subject->length() == copied;

    std::printf("RESULT %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.1f %d\n", set, paint, repaintEnd,
                keyEnd, keyStart, copy, paste, textBytesPerChar, peakMB(), ok ? 1 : 0);
    return 0;
}

double memcpyMs(qsizetype n) {
    std::vector<char> from(size_t(n), 'A');
    std::vector<char> to(size_t(n), 0);
    return medianMs([&] { std::memcpy(to.data(), from.data(), size_t(n)); });
}

QString cell(double value, int width, int precision = 1) {
    return QString::number(value, 'f', precision).rightJustified(width);
}

int runParent(const QStringList& args, qsizetype maxReference) {
    const qsizetype sizes[] = {1'000'000, 10'000'000, 67'000'000};
    const char* kinds[] = {"LongLineEdit", "QLineEdit", "QPlainTextEdit"};
    QTextStream out(stdout);
    out << "LongLineEdit benchmark on platform " << QGuiApplication::platformName()
        << "; times in ms (keystrokes and repaints: median of " << Repeats
        << "), memory in bytes per character and peak MB.\n"
        << "QLineEdit (maximum length lifted) and QPlainTextEdit (no wrap, one line high) run only "
           "up to "
        << maxReference << " characters: beyond that they take minutes and gigabytes.\n"
        << "LongLineEdit's set and paint: median of " << Repeats
        << " runs; the references': one run.\n"
        << "key = key event + repaint; paste = paste into the emptied field + repaint; "
           "text B/char = resident growth after set + first paint.\n\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13\n")
               .arg("chars", 10)
               .arg("widget", -14)
               .arg("set", 9)
               .arg("paint", 9)
               .arg("set+paint", 9)
               .arg("repaint@end", 11)
               .arg("key@end", 9)
               .arg("key@start", 9)
               .arg("selAll+copy", 11)
               .arg("paste", 9)
               .arg("text B/ch", 9)
               .arg("peak MB", 8)
               .arg("check", 5);
    out.flush();
    for (qsizetype n : sizes) {
        std::vector<QStringList> rows;
        for (const char* kind : kinds) {
            if (n > maxReference && std::strcmp(kind, "LongLineEdit") != 0)
                continue;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList(args) << "--child" << kind << QString::number(n));
            child.waitForFinished(600'000);
            const QString line = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
            QStringList fields = line.section(u'\n', -1).split(u' ');
            if (fields.size() != 11 || fields.front() != QLatin1String("RESULT")) {
                out << QString::number(n).rightJustified(10) << ' '
                    << QString(kind).leftJustified(14) << " failed: " << line << '\n';
                continue;
            }
            fields.removeFirst();
            fields.prepend(kind);
            rows.push_back(fields);
            const double set = fields[1].toDouble();
            const double paint = fields[2].toDouble();
            out << QString::number(n).rightJustified(10) << ' ' << QString(kind).leftJustified(14)
                << cell(set, 9, 2) << ' ' << cell(paint, 9, 2) << ' ' << cell(set + paint, 9, 2)
                << ' ' << cell(fields[3].toDouble(), 11, 2) << ' '
                << cell(fields[4].toDouble(), 9, 2) << ' ' << cell(fields[5].toDouble(), 9, 2)
                << ' ' << cell(fields[6].toDouble(), 11, 1) << ' '
                << cell(fields[7].toDouble(), 9, 1) << ' ' << cell(fields[8].toDouble(), 9, 2)
                << ' ' << cell(fields[9].toDouble(), 8, 0) << ' '
                << (fields[10] == QLatin1String("1") ? "   ok" : "WRONG") << '\n';
            out.flush();
        }
        // Ratios: how many times longer the reference takes than LongLineEdit.
        if (rows.size() > 1) {
            const QStringList& ours = rows.front();
            for (size_t r = 1; r < rows.size(); ++r) {
                out << QString().rightJustified(10) << ' '
                    << QString("x " + rows[r][0]).leftJustified(14);
                const int columns[] = {1, 2, -1, 3, 4, 5, 6, 7, 8};
                for (int c : columns) {
                    const double a = c < 0 ? rows[r][1].toDouble() + rows[r][2].toDouble()
                                           : rows[r][c].toDouble();
                    const double b =
                        c < 0 ? ours[1].toDouble() + ours[2].toDouble() : ours[c].toDouble();
                    const int width = (c == 3 || c == 6) ? 11 : 9;
                    out << ' '
                        << (b > 0 ? cell(a / b, width, 0) : QString("-").rightJustified(width));
                }
                out << '\n';
            }
        }
        out << QString().rightJustified(10) << ' ' << QString("memcpy ref").leftJustified(14)
            << cell(memcpyMs(n), 9, 2) << "   (warm memcpy of the same number of bytes)\n";
        out.flush();
    }
    out << "\nTargets at 67M for LongLineEdit: set+paint < 5 ms, key < 16 ms, selAll+copy and "
           "paste < 500 ms, text <= 1.1 B/char.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const qsizetype child = args.indexOf(QStringLiteral("--child"));
    if (child >= 0 && child + 2 < args.size())
        return runChild(args[child + 1], args[child + 2].toLongLong());
    qsizetype maxReference = 10'000'000;
    const qsizetype max = args.indexOf(QStringLiteral("--max-reference"));
    if (max >= 0 && max + 1 < args.size()) {
        maxReference = args[max + 1].toLongLong();
        args.remove(max, 2);
    }
    return runParent(args, maxReference);
}
