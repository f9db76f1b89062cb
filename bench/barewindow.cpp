// The toolkit's floor for the benchmarks: an empty Qt window of the game's size.
//   barewindow            nothing else (the floor of start-up)
//   barewindow label      with one line of Japanese text in the default font: the
//                         floor of a window that shows text (the font database,
//                         one font, and the search for a face with Japanese glyphs)
//   barewindow named      the window is one QLabel of Japanese text whose face is
//                         named (IPAPGothic 9 pt), as a program that knows its
//                         Japanese face starts: the font database and one font
//   barewindow echo       echoes each key press into a QLabel in the game's row
//                         font, at the game's row (the floor of key to screen)
//   barewindow keys N OUT notes each of N key presses as the window receives it:
//                         CLOCK_MONOTONIC ns and a millisecond counter read as the
//                         game reads its own (the floor of key delivery)
// With "keys", prints "ready" once the window has the keyboard focus.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Window : public QWidget {
  public:
    Window(int count, const char *out) : count_(count), out_(out) { counter_.start(); }

  protected:
    void focusInEvent(QFocusEvent *) override {
        if (count_ > 0 && !ready_) {
            ready_ = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    void keyPressEvent(QKeyEvent *event) override {
        const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
        const qint64 ms = counter_.elapsed();
        if (count_ <= 0 || event->isAutoRepeat())
            return;
        arrived_.push_back({static_cast<long long>(ns), ms});
        if (static_cast<int>(arrived_.size()) == count_) {
            FILE *f = std::fopen(out_, "w");
            for (const auto &[t, m] : arrived_)
                std::fprintf(f, "%lld %lld\n", t, static_cast<long long>(m));
            std::fclose(f);
            QApplication::quit();
        }
    }

  private:
    int count_;
    const char *out_;
    bool ready_ = false;
    QElapsedTimer counter_;
    std::vector<std::pair<long long, qint64>> arrived_;
};

// Appends each key's text to a label, as a plain Qt program shows typing.
class Echo : public QWidget {
  public:
    Echo() : label_(new QLabel(this)) {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(15);
        font.setBold(true);
        label_->setFont(font);
        label_->setGeometry(16, 72, 392, 15);
    }

  protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape)
            text_.clear();
        else
            text_ += event->text().toUpper();
        label_->setText(text_);
    }

  private:
    QLabel *label_;
    QString text_;
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "named") == 0) {
        QLabel w(QStringLiteral("ランキング　タイムアタック"));
        w.setFont(QFont(QStringLiteral("IPAPGothic"), 9));
        w.setWindowTitle(QStringLiteral("named"));
        w.setFixedSize(424, 358);
        w.show();
        return QApplication::exec();
    }
    if (argc > 1 && std::strcmp(argv[1], "echo") == 0) {
        Echo w;
        w.setWindowTitle(QStringLiteral("echo"));
        w.setFixedSize(424, 358);
        w.setFocusPolicy(Qt::StrongFocus);
        w.show();
        w.activateWindow();
        return QApplication::exec();
    }
    const bool keys = argc == 4 && std::strcmp(argv[1], "keys") == 0;
    Window w(keys ? std::atoi(argv[2]) : 0, keys ? argv[3] : nullptr);
    w.setWindowTitle(QStringLiteral("bare"));
    w.setFixedSize(424, 380);
    w.setFocusPolicy(Qt::StrongFocus);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0)
        (new QLabel(QStringLiteral("タイムアタック Quib"), &w))->move(16, 16);
    w.show();
    w.activateWindow();
    return QApplication::exec();
}
