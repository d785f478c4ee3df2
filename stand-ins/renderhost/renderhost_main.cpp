/*
 * Runs the render host on the arguments after the program name.
 */
#include <iostream>
#include <string>
#include <vector>

#include "render_host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return renderhost::RunRenderHost(args, std::cout, std::cerr);
}
