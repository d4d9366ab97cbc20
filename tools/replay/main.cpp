// vyx-replay [--local-ip ADDR] CAPTURE...
#include <string>
#include <vector>

#include "tools/replay/replay.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vyx::replay::main_entry(args);
}
