// qtxrun: the headless script runner as a program.
#include <string>
#include <vector>

#include "runner/headlessrun.h"

int main(int argc, char** argv) {
    return qtx::RunHeadless(std::vector<std::string>(argv + 1, argv + argc));
}
