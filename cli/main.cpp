// tavrilo: the command-line front end over the add-in's core.

#include "cli/Commands.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return cli::Run(cli::Args(argv + 1, argv + argc));
}
