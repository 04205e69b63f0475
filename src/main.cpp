#include "native_js/session.hpp"
#include "platform/run.hpp"

int main(int argc, char** argv) {
    native_js::jsc::tune_engine();
    desktop::run(argc, argv);
    return 0;
}
