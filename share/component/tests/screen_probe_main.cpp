// Prints the scale factor the client works out for a root dialog placed at the given position,
// for the tests that run it on a real display.
#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

#include "CommenMethod.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int x = argc > 2 ? std::atoi(argv[1]) : 0;
    const int y = argc > 2 ? std::atoi(argv[2]) : 0;
    QDialog root;
    root.setProperty("RootDialog", true);
    root.move(x, y);
    QPushButton child(&root);
    CommenMethod m;
    std::printf("rate=%.2f\n", m.getCurrentRate(&child));
    return 0;
}
