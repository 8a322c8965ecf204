// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtTranslations.h"

#include "base/StoredSettings.h"
#include "base/Trace.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace tessavo {

QtTranslations::QtTranslations() = default;

// A translator removes itself from the application object when destroyed.
QtTranslations::~QtTranslations() = default;

QString QtTranslations::QtLocaleName(int code) {
  switch (code) {
  case lang::kGerman:
    return QStringLiteral("de");
  case lang::kSpanish:
    return QStringLiteral("es");
  case lang::kFrench:
    return QStringLiteral("fr");
  case lang::kItalian:
    return QStringLiteral("it");
  case lang::kJapanese:
    return QStringLiteral("ja");
  case lang::kDutch:
    return QStringLiteral("nl");
  case lang::kPortuguese:
    return QStringLiteral("pt_PT");
  case lang::kRussian:
    return QStringLiteral("ru");
  case lang::kChineseSimplified:
    return QStringLiteral("zh_CN");
  case lang::kBrazilian:
    return QStringLiteral("pt_BR");
  default:
    return QString(); // English is Qt's own language
  }
}

int QtTranslations::Load(int code) {
  installed_.clear();
  const QString locale = QtLocaleName(code);
  if (locale.isEmpty() || !QCoreApplication::instance()) return 0;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The translator installed last is asked first. Qt has no current catalogue of its base texts
  // in European Portuguese, only an older whole one ("qt_pt_PT") without the standard buttons:
  // those come from the Brazilian catalogue beneath it, better than English.
  QStringList names;
  if (locale == QLatin1String("pt_PT")) names << QStringLiteral("qtbase_pt_BR");
  names << QStringLiteral("qtbase_") + locale << QStringLiteral("qt_") + locale;
  for (const QString& name : names) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder)) {
      TraceF("Qt translations: no %s in %s\n", qUtf8Printable(name), qUtf8Printable(folder));
      continue;
    }
    if (QCoreApplication::installTranslator(translator.get()))
      installed_.push_back(std::move(translator));
  }
  return static_cast<int>(installed_.size());
}

} // namespace tessavo
