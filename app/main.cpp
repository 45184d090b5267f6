// The program's entry. The main window arrives with the shell; until then the
// program starts, says what it is and ends.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Orivant");
    QTextStream(stdout) << "Orivant " << ORIVANT_VERSION << ": the main window is not built yet.\n";
    return 0;
}
