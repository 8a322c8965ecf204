// SPDX-License-Identifier: GPL-3.0-or-later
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
//   pictures/<id>@2x  the same picture at twice the size, for screens of device pixel ratio 2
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
  // The bytes of the module's picture `id` at `scale` (1, or 2 for the picture at twice the
  // size); empty when the module lacks it or for any other scale.
  QByteArray Picture(int id, int scale = 1) const;

  // The name of picture `id` at `scale` under a "pictures/" folder: "<id>" at 1, "<id>@2x" at 2;
  // empty for any other scale.
  static QString PictureName(int id, int scale);

private:
  ResourceModule(QString path, QString root, StringTable strings);

  QString path_;
  QString root_; // where the file's contents appear in the resource tree
  StringTable strings_;
};

} // namespace tessavo
