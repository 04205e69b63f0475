#include "platform/run.hpp"

int main(int argc, char** argv) {
    desktop::run(argc, argv);
    return 0;
}
