// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <vector>

class QTranslator;

namespace tessavo {

// Qt's own texts (the file, print and message dialogs, the standard buttons) in the interface
// language, from the translations installed with Qt. The translators are installed on the
// application object, replaced by the next Load and removed with this object.
//
// Used from the user-interface thread only.
class QtTranslations {
public:
  QtTranslations();
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Removes the translations installed so far, then installs Qt's catalogues ("qtbase", and
  // "qt" where present; for European Portuguese the Brazilian "qtbase" beneath them) for
  // interface language `code` from Qt's translations folder. English, a
  // code outside the eleven, a missing catalogue or no application object install none. Returns
  // how many catalogues were installed.
  int Load(int code);

  // The locale name Qt's catalogues carry for interface language `code` ("de", "pt_PT", "zh_CN"
  // ...); empty for English and for any code outside the eleven.
  static QString QtLocaleName(int code);

private:
  std::vector<std::unique_ptr<QTranslator>> installed_;
};

} // namespace tessavo
