// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/StoredSettings.h"

#include <QString>

namespace tessavo {

class InterfaceResources;
class SettingsStore;

// The interface-language code for a full Windows language identifier (primary and sublanguage,
// as the installer writes it into setup.ini): 2052 Chinese (Simplified), 1031 German,
// 1034 Spanish, 1036 French, 1040 Italian, 1041 Japanese, 1043 Dutch, 2070 Portuguese (Portugal),
// 1049 Russian, 1046 Portuguese (Brazil); every other identifier, 0 included, gives English.
int MapLanguageIdToCode(int languageId);

// The file name of the resource module for `code` ("LangGer.rcc" ...); "LangEng.rcc" for any
// code outside the eleven, 0 included.
QString LanguageModuleFileName(int code);

// The integer of key "guilng" in section "guilng" of "setup.ini" in `programFolder`; 0 when the
// file, section or key is missing or the value does not begin with digits.
int ReadSetupLanguageId(const QString& programFolder);
// The same, beside the running executable. Needs the application object.
int ReadSetupLanguageId();

// Start-up's choice of interface language: reads "Language" (default 0); when it is 0, derives
// the code from setup.ini in the resources' program folder, writes it and reads it back (so a
// failed write leaves 0, which means English). Loads the module of the resulting code and returns
// the code.
int ResolveInterfaceLanguage(SettingsStore& store, InterfaceResources& resources);

} // namespace tessavo
