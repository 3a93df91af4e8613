// quorvint-manpage: writes quorvint(6) to the file named by its argument (the build's own step for
// the installed manual; not installed itself). A second argument gives the footer's date, which
// keeps the page the same from build to build; else SOURCE_DATE_EPOCH's, else today's.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "hosts/cli/ManPage.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quorvint-manpage OUT.6 [YYYY-MM-DD]\n");
    return 2;
  }
  std::string date = argc == 3 ? argv[2] : "";
  if (date.empty()) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    std::time_t now =
        epoch != nullptr ? static_cast<std::time_t>(std::atoll(epoch)) : std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
    date = text;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << hosts::ManPage(date);
  out.close();
  if (!out) {
    std::fprintf(stderr, "quorvint-manpage: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
