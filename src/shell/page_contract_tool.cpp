// kx-page-contract OUT [COMMITTED]: writes the page's typed contract to OUT;
// given the copy the page is built from, fails when that copy differs, so a
// command changed on one side only cannot be built.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "shell/page_contract.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: kx-page-contract OUT [COMMITTED]\n";
    return 64;
  }
  const auto text = kx::shell::page_contract_text(kx::command_table());
  if (!text) {
    std::cerr << "kx-page-contract: " << text.error() << "\n";
    return 1;
  }
  {
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << *text;
    if (!out.flush()) {
      std::cerr << "kx-page-contract: cannot write " << argv[1] << "\n";
      return 1;
    }
  }
  if (argc == 3) {
    std::ifstream committed(argv[2], std::ios::binary);
    std::stringstream held;
    held << committed.rdbuf();
    if (held.str() != *text) {
      std::cerr << "kx-page-contract: " << argv[2]
                << " is not the contract the command table gives (stale or edited by hand).\n"
                   "Run: cmake --build build/default --target update-page-contract, and commit the file.\n";
      return 1;
    }
  }
  return 0;
}
