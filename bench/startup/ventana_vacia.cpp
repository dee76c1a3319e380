// The start-up baseline: a Qt Widgets window showing one line of text (so that it pays for fonts, as Quelvora does)
// that opens the data source "quelvora" through QODBC, shown and closed at once, saying so on the error output as
// Quelvora does under QUELVORA_TEST_CLOSE.
#include <QApplication>
#include <QLabel>
#include <QSqlDatabase>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"));
    db.setDatabaseName(QStringLiteral("quelvora"));
    if (!db.open()) {
        std::fprintf(stderr, "no data source\n");
        return 1;
    }
    QLabel window(QStringLiteral("Liquidaciones de aportes"));
    window.setWindowTitle(QStringLiteral("Ventana vacía"));
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        std::fprintf(stderr, "window [%s] shown\n", qPrintable(window.windowTitle()));
        window.close();
    });
    return app.exec();
}
