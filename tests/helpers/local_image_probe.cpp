// Asks the model runtime for sessions in one process and prints each outcome on a line:
//   local-image-probe LIBRARY MODEL [LIBRARY MODEL]...
// "ok" for a ready session (followed by the outputs of the adding test model "a" + "b" -> "c",
// when that model is given), else the failure text.
#include "local_image/runtime.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: local-image-probe LIBRARY MODEL [LIBRARY MODEL]...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i + 1], std::ios::binary);
        std::vector<std::uint8_t> model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto made = local_image::session(argv[i], model);
        if (auto* failure = std::get_if<std::string>(&made)) {
            std::printf("%s\n", failure->c_str());
            continue;
        }
        std::string line = "ok";
        if (std::string(argv[i + 1]).ends_with("add.onnx")) {
            local_image::Tensor a{{3}, {1.5f, 2.0f, -4.0f}}, b{{3}, {0.25f, 8.0f, 4.0f}};
            auto out = std::get<local_image::Session>(made).run({{"a", a}, {"b", b}}, {"c"});
            if (auto* failure = std::get_if<std::string>(&out)) {
                line += " run: " + *failure;
            } else {
                for (float v : std::get<std::vector<local_image::Tensor>>(out).at(0).values)
                    line += " " + std::to_string(v);
            }
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
