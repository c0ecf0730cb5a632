// Noticor: hands the command line to the application.
#include <string>
#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) { return ProgramStart(std::vector<std::string>(argv + 1, argv + argc)); }
