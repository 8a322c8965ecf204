#pragma once

#include "app/StringTable.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tessavo {

// One interface resource module: a Qt binary resource file ("LangGer.rcc" ...) registered with
// the resource system for as long as the object lives. Inside the file:
//   strings.json      the string table (see StringTable.h)
//   pictures/<id>     the pictures under the program's picture ids, each a PNG or BMP file
class ResourceModule {
public:
  // Registers the file at `path` and reads its string table. Null when the file is missing, is
  // no resource file, or holds no readable string table; nothing stays registered then.
  static std::unique_ptr<ResourceModule> Load(const QString& path);

  // Unregisters the file.
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  const QString& Path() const { return path_; }
  // The module's text for `id`; empty when the module lacks it.
  QString String(int id) const { return strings_.value(id); }
  // The bytes of the module's picture `id`; empty when the module lacks it.
  QByteArray Picture(int id) const;

private:
  ResourceModule(QString path, QString root, StringTable strings);

  QString path_;
  QString root_; // where the file's contents appear in the resource tree
  StringTable strings_;
};

} // namespace tessavo
