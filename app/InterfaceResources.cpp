// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InterfaceResources.h"

#include "app/InterfaceLanguage.h"
#include "app/ResourceFiles.h"
#include "app/ResourceModule.h"
#include "app/StringIds.h"
#include "base/Trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace tessavo {
namespace {

// The own string tables are compiled in under this folder, one "<name>.json" per language.
const QString kOwnStrings = QStringLiteral(":/tessavo/strings/");
// The own pictures, one file per picture id, and one per id at twice the size.
const QString kOwnPictures = QStringLiteral(":/tessavo/pictures/");

// The language alone decides, so Brazilian Portuguese also gets "pt_PT"; only for Chinese does the
// script choose between two tables. nullopt lets the caller go on to the user's next language
// instead of settling for English at once.
std::optional<QString> OwnTableFor(const QLocale& locale) {
  switch (locale.language()) {
  case QLocale::English:
    return QStringLiteral("en");
  case QLocale::German:
    return QStringLiteral("de");
  case QLocale::Spanish:
    return QStringLiteral("es");
  case QLocale::French:
    return QStringLiteral("fr");
  case QLocale::Italian:
    return QStringLiteral("it");
  case QLocale::Japanese:
    return QStringLiteral("ja");
  case QLocale::Korean:
    return QStringLiteral("ko");
  case QLocale::Portuguese:
    return QStringLiteral("pt_PT");
  case QLocale::Dutch:
    return QStringLiteral("nl");
  case QLocale::Chinese:
    return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh_TW")
                                                            : QStringLiteral("zh_CN");
  default:
    return std::nullopt;
  }
}

// English for everything; the locale's language over it for the program's own strings only,
// since the framework texts exist in one language.
StringTable OwnStrings(const QString& tableName) {
  // If the English table cannot be had, the base is empty and the local strings are still laid
  // over it.
  StringTable strings =
      ReadStringTable(kOwnStrings + QStringLiteral("en.json")).value_or(StringTable());
  if (tableName == QStringLiteral("en")) return strings;
  const auto local = ReadStringTable(kOwnStrings + tableName + QStringLiteral(".json"));
  if (!local) return strings;
  // Going by the program's own ids keeps framework texts in English even if the local table holds
  // them. An id the local table lacks keeps its English text.
  for (const int id : string_id::kProgramStrings) {
    const auto text = local->constFind(id);
    if (text != local->cend()) strings.insert(id, *text);
  }
  return strings;
}

} // namespace

InterfaceResources::InterfaceResources(QString programFolder, const QLocale& systemLocale)
    : programFolder_(std::move(programFolder)),
      ownStrings_(OwnStrings(OwnStringTableName(systemLocale))) {}

InterfaceResources::InterfaceResources()
    : InterfaceResources(QCoreApplication::applicationDirPath(), QLocale::system()) {}

// Defined here because the header only declares ResourceModule, and unique_ptr needs the complete
// type to delete it.
InterfaceResources::~InterfaceResources() = default;

QString InterfaceResources::LanguageModulePathFor(const QString& programFolder, int code) {
  const QString name = LanguageModuleFileName(code);
  const QStringList folders = DataFolders(programFolder);
  for (const QString& folder : folders) {
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) return path;
  }
  // Relies on DataFolders returning at least one folder. The file is absent here, so the path
  // serves for the load attempt and its trace.
  return QDir(folders.front()).filePath(name);
}

QString InterfaceResources::OwnStringTableName(const QLocale& locale) {
  // The user's interface languages in order of preference; the first one with a table wins.
  for (const QString& name : locale.uiLanguages()) {
    // For a user with Swedish first and German second, Swedish has no table and the result is
    // "de".
    if (auto table = OwnTableFor(QLocale(name))) return *table;
  }
  return QStringLiteral("en");
}

bool InterfaceResources::LoadLanguageModule(int code) {
  ReleaseLanguageModule();
  qtTranslations_.Load(code);
  module_ = ResourceModule::Load(LanguageModulePathFor(programFolder_, code));
  if (!module_) {
    TraceF("LoadLanguageModule: cannot load %s\n",
           qUtf8Printable(LanguageModulePathFor(programFolder_, code)));
  }
  return module_ != nullptr;
}

void InterfaceResources::ReleaseLanguageModule() {
  module_.reset();
}

QString InterfaceResources::LanguageModulePath() const {
  return module_ ? module_->Path() : QString();
}

QString InterfaceResources::LoadString(int id) const {
  return module_ ? module_->String(id) : ownStrings_.value(id);
}

QByteArray InterfaceResources::LoadPicture(int id, int scale) const {
  return module_ ? module_->Picture(id, scale) : LoadOwnPicture(id, scale);
}

QByteArray InterfaceResources::LoadOwnPicture(int id, int scale) const {
  // The name is empty for a scale other than 1 and 2; without the check below, the bare folder
  // path would be read as a file.
  const QString name = ResourceModule::PictureName(id, scale);
  return name.isEmpty() ? QByteArray() : ReadResourceFile(kOwnPictures + name);
}

} // namespace tessavo
