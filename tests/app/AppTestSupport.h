// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program folder for the interface-language tests: a temporary folder holding copies of the
// built resource modules, a setup.ini, or module fixtures, as each test needs.

#include "tests/support/TestSupport.h"

#include <QString>

#include <filesystem>
#include <string>

namespace tessavo::test {

inline const char* const kModuleFileNames[] = {
    "LangEng.rcc",        "LangzhCN.rcc",    "LangGer.rcc",      "LangSpanish.rcc",
    "LangFrench.rcc",     "LangItalian.rcc", "LangJapanese.rcc", "LangDutch.rcc",
    "LangPortuguese.rcc", "LangRussian.rcc", "LangBrazilian.rcc"};

class ProgramFolder {
public:
  QString Path() const { return QString::fromStdString(dir_.Path().string()); }

  // Copies every built resource module in.
  ProgramFolder& WithAllModules() {
    for (const char* name : kModuleFileNames) WithModule(name);
    return *this;
  }
  // Copies the built module `name` in.
  ProgramFolder& WithModule(const std::string& name) { return Put(BinDir() / name, name); }
  // Puts the test fixture module `fixture` ("partial.rcc", "broken.rcc") in under `name`.
  ProgramFolder& WithFixture(const std::string& fixture, const std::string& name) {
    return Put(std::filesystem::path(TESSAVO_APP_FIXTURES) / fixture, name);
  }
  ProgramFolder& WithFile(const std::string& name, const std::string& content) {
    WriteFile(dir_ / name, content);
    return *this;
  }
  ProgramFolder& WithSetupLanguageId(const std::string& id) {
    return WithFile("setup.ini", "[guilng]\r\nguilng=" + id + "\r\n");
  }

private:
  ProgramFolder& Put(const std::filesystem::path& from, const std::string& name) {
    std::filesystem::copy_file(from, dir_ / name,
                               std::filesystem::copy_options::overwrite_existing);
    return *this;
  }
  TempDir dir_;
};

} // namespace tessavo::test
