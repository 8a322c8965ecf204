// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ResourceModule.h"

#include "app/ResourceFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <atomic>
#include <utility>

namespace tessavo {
namespace {

// Every registration gets a root of its own: two objects never share one, and a module loaded
// again after its file changed never meets what the resource system kept of the old one.
QString FreshRoot() {
  static std::atomic<unsigned> next{0};
  return QStringLiteral("/tessavo-module/%1").arg(next++);
}

// A Qt binary resource file opens with the magic "qres" and a header of five 32-bit numbers.
// Anything else is turned away before the resource system sees it.
bool LooksLikeResourceFile(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  return file.size() >= 20 && file.read(4) == QByteArrayLiteral("qres");
}

} // namespace

std::unique_ptr<ResourceModule> ResourceModule::Load(const QString& path) {
  if (!LooksLikeResourceFile(path)) return nullptr;
  QString root = FreshRoot();
  if (!QResource::registerResource(path, root)) return nullptr;
  auto strings = ReadStringTable(QLatin1Char(':') + root + QStringLiteral("/strings.json"));
  if (!strings) {
    QResource::unregisterResource(path, root);
    return nullptr;
  }
  return std::unique_ptr<ResourceModule>(
      new ResourceModule(path, std::move(root), std::move(*strings)));
}

ResourceModule::ResourceModule(QString path, QString root, StringTable strings)
    : path_(std::move(path)), root_(std::move(root)), strings_(std::move(strings)) {}

ResourceModule::~ResourceModule() {
  QResource::unregisterResource(path_, root_);
}

QByteArray ResourceModule::Picture(int id, int scale) const {
  const QString name = PictureName(id, scale);
  if (name.isEmpty()) return {};
  return ReadResourceFile(QStringLiteral(":%1/pictures/%2").arg(root_, name));
}

QString ResourceModule::PictureName(int id, int scale) {
  switch (scale) {
  case 1:
    return QString::number(id);
  case 2:
    return QString::number(id) + QStringLiteral("@2x");
  default:
    return {};
  }
}

} // namespace tessavo
