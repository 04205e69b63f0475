#pragma once

namespace desktop {

// Builds the application, runs the window event loop and returns when the user quits.
// Every start-up failure ends the process with status 101 after one line on stderr.
void run(int argc, char** argv);

}  // namespace desktop
