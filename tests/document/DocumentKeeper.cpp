// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a document in the folder named by its argument: each line "add TEXT" on standard input
// adds a page of that content and answers "added N" once it is kept. It never ends the document:
// standard input's end leaves the pages where they are, as a killed window would.
#include "document/Document.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: document_keeper FOLDER\n");
    return 2;
  }
  tessavo::document::Document document(argv[1]);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.starts_with("add ")) return 2;
    document.Add(line.substr(4));
    std::cout << "added " << document.Count() << std::endl;
  }
  return 0;
}
