// The toolkit's floor for the start-up figures: an empty Qt window of the game's
// size. With "label" it shows one line of Japanese text as well: the floor of a
// window that shows text (the font database, one font and its fallbacks).
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare"));
    w.setFixedSize(424, 380);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0)
        (new QLabel(QStringLiteral("タイムアタック Quib"), &w))->move(16, 16);
    w.show();
    return QApplication::exec();
}
