// The toolkit's floor: an empty Qt window of the game's size and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare"));
    w.setFixedSize(424, 380);
    w.show();
    return QApplication::exec();
}
