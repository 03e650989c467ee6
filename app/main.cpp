#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("org.tarnwick.Tarnwick"));
    // The window contents arrive with the screens; for now the program only starts.
    QLabel window(QStringLiteral("Tarnwick is not usable yet."));
    window.setAlignment(Qt::AlignCenter);
    window.resize(980, 640);
    window.show();
    return app.exec();
}
