#pragma once
// For tests of what hands addresses to the desktop: PATH pointed at a folder
// of the test's own, holding an xdg-open stand-in (or none); the process's
// own standard output and error collected in a file; Qt's own messages; the
// windows that say a page was not opened; and the web pages open_web_link
// lets through, recorded in place of the opener.
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gui_qt/desktop/desktop_open.h"
#include "gui_qt/desktop/web_links.h"

namespace vyx::test {

class OpenerOnPath {
public:
    enum class Kind {
        none,          // no opener on PATH
        records,       // records its arguments, prints them on both outputs, exits 0
        fails,         // the same, then exits 3
        cannot_start,  // executable, but its interpreter does not exist
    };

    explicit OpenerOnPath(Kind kind) {
        char pattern[] = "/tmp/vyx-opener-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) folder_ = pattern;
        record_ = folder_ / "calls.txt";
        if (const char* path = std::getenv("PATH")) {
            previous_ = path;
            had_previous_ = true;
        }
        ::setenv("PATH", folder_.c_str(), 1);
        if (kind == Kind::none) return;
        const std::filesystem::path script = folder_ / "xdg-open";
        std::ofstream out(script);
        if (kind == Kind::cannot_start) {
            out << "#!/nonexistent/interpreter\n";
        } else {
            // Each call: the argument count, then one argument a line. The
            // arguments also go to both outputs, which the caller must drop.
            out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << record_.string() << "'\n"
                << "printf 'opening %s\\n' \"$@\"\nprintf 'opening %s\\n' \"$@\" >&2\n"
                << (kind == Kind::fails ? "exit 3\n" : "exit 0\n");
        }
        out.close();
        ::chmod(script.c_str(), 0755);
    }
    // Waits until every opener started meanwhile has ended and is reaped,
    // so none outlives its test.
    ~OpenerOnPath() {
        (void)QTest::qWaitFor(
            [] { return qApp->findChildren<QProcess*>(QString::fromLatin1(DESKTOP_OPENER_PROCESS)).isEmpty(); },
            5000);
        if (had_previous_) {
            ::setenv("PATH", previous_.c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    OpenerOnPath(const OpenerOnPath&) = delete;
    OpenerOnPath& operator=(const OpenerOnPath&) = delete;

    // The argument lists of the calls so far.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> result;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line)) {
            const int count = std::atoi(line.c_str());
            std::vector<std::string> arguments;
            for (int i = 0; i < count && std::getline(in, line); ++i) arguments.push_back(line);
            result.push_back(std::move(arguments));
        }
        return result;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path record_;
    std::string previous_;
    bool had_previous_ = false;
};

// Descriptors 1 and 2 go to a file for the object's life.
class OutputCapture {
public:
    OutputCapture() {
        flush();
        char pattern[] = "/tmp/vyx-output-XXXXXX";
        fd_ = ::mkstemp(pattern);
        path_ = pattern;
        saved_out_ = ::dup(1);
        saved_err_ = ::dup(2);
        ::dup2(fd_, 1);
        ::dup2(fd_, 2);
    }
    ~OutputCapture() {
        restore();
        ::unlink(path_.c_str());
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Everything written so far; the outputs go back where they were.
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    static void flush() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void restore() {
        if (saved_out_ < 0) return;
        flush();
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        ::close(saved_out_);
        ::close(saved_err_);
        ::close(fd_);
        saved_out_ = saved_err_ = fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// Qt's own messages (its warnings included) for the object's life, one at a time.
class QtMessageCapture {
public:
    QtMessageCapture() : previous_(qInstallMessageHandler(collect)) { current() = this; }
    ~QtMessageCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    QStringList messages;

private:
    static QtMessageCapture*& current() {
        static QtMessageCapture* capture = nullptr;
        return capture;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (current() != nullptr) current()->messages << text;
    }
    QtMessageHandler previous_;
};

// The windows, shown now, that say no page could be opened.
inline std::vector<QMessageBox*> not_opened_boxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->objectName() == QLatin1String(DESKTOP_OPEN_FAILED_BOX) && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

// Closes them, and deletes them now rather than after the test.
inline void close_not_opened_boxes() {
    for (QMessageBox* box : not_opened_boxes()) box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The web pages open_web_link lets through (fully encoded), recorded in place
// of the desktop's opener for the object's life; each answers `result`.
class RecordedWebLinks {
public:
    std::vector<QString> urls;
    bool result = true;

private:
    WebLinkStandIn stand_in_{[this](const QUrl& url, QWidget*) {
        urls.push_back(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)));
        return result;
    }};
};

}  // namespace vyx::test
