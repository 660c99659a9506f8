// lumaret-icon SIZE FILE: writes the window's icon as a PNG picture SIZE pixels square, a whole
// multiple of the 16-pixel grid, for the installed icon theme. Built, never installed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/icon.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size <= 0 || size % lumaret::kIconGrid != 0) {
    std::fprintf(stderr, "usage: lumaret-icon SIZE FILE (SIZE a multiple of %d)\n",
                 lumaret::kIconGrid);
    return 2;
  }
  if (!lumaret::DrawLumaretIcon(size / lumaret::kIconGrid).save(argv[2], "PNG")) {
    std::fprintf(stderr, "lumaret-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
