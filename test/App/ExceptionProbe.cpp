// A program with the real application object whose event handler throws: the
// application's event trap must report the exception and end the process.

#include "OrvApplication.h"

#include <QTimer>

#include <stdexcept>

int main(int argc, char* argv[])
{
    OrvApplication app(argc, argv);
    if (app.isErrorState()) {
        return 3;
    }
    QTimer::singleShot(0, &app, [] { throw std::runtime_error("probe failure"); });
    QTimer::singleShot(10, &app, [] { throw std::logic_error("second failure"); });
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(4); });
    return app.exec();
}
