// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FailureReasons.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "ocr/engine/CKOVAError.h"

#include <QDir>

#include <filesystem>
#include <new>
#include <string>

namespace tessavo {
namespace {

using KOVA::CKOVAError;

int CauseText(CKOVAError::WriteCause cause) {
  using Cause = CKOVAError::WriteCause;
  switch (cause) {
  case Cause::IsFolder:
    return string_id::kWriteIsFolder;
  case Cause::NoPermission:
    return string_id::kWriteNoPermission;
  case Cause::FolderMissing:
    return string_id::kWriteFolderMissing;
  case Cause::NotAFolder:
    return string_id::kWriteNotAFolder;
  case Cause::FolderNoPermission:
    return string_id::kWriteFolderNoPermission;
  case Cause::ReadOnly:
    return string_id::kWriteReadOnly;
  case Cause::DiskFull:
    return string_id::kWriteDiskFull;
  case Cause::FileTooLarge:
    return string_id::kWriteFileTooLarge;
  case Cause::NameTooLong:
    return string_id::kWriteNameTooLong;
  case Cause::NothingReads:
    return string_id::kWriteNothingReads;
  case Cause::Unfinished:
    return string_id::kWriteUnfinished;
  case Cause::Other:
    break;
  }
  return 0;
}

QString WriteFailure(InterfaceResources& resources, const CKOVAError& error) {
  const std::string& file = error.Subject();
  const std::string message = error.what();
  const int cause = CauseText(error.GetWriteCause());
  QString reason;
  if (cause != 0) {
    // The causes about the folder name it: the folder the file goes into.
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) folder = ".";
    reason = resources.LoadString(cause);
    if (reason.contains(QLatin1String("%1")))
      reason = reason.arg(QDir::toNativeSeparators(QString::fromStdString(folder.string())));
  } else {
    // The system's own words for the cause, after the file the message names.
    const std::string named = "cannot write " + file + ": ";
    reason = QString::fromStdString(message.starts_with(named) ? message.substr(named.size())
                                                               : message);
  }
  return resources.LoadString(string_id::kCannotWrite)
      .arg(QDir::toNativeSeparators(QString::fromStdString(file)), reason);
}

} // namespace

QString FailureReason(InterfaceResources& resources, const std::exception& error) {
  if (const auto* engine = dynamic_cast<const CKOVAError*>(&error)) {
    switch (engine->GetKind()) {
    case CKOVAError::Kind::WriteFailure:
      if (!engine->Subject().empty()) return WriteFailure(resources, *engine);
      break;
    case CKOVAError::Kind::MissingModel:
      if (!engine->Subject().empty())
        return resources.LoadString(string_id::kReasonMissingModel)
            .arg(QString::fromStdString(engine->Subject()));
      break;
    case CKOVAError::Kind::EngineFailure:
      return resources.LoadString(string_id::kReasonRecogniserFailed);
    case CKOVAError::Kind::EmptyHandle:
    case CKOVAError::Kind::InvalidArgument:
    case CKOVAError::Kind::UnreadablePicture:
    case CKOVAError::Kind::Cancelled:
      return resources.LoadString(string_id::kReasonCannotRecognise);
    }
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return resources.LoadString(string_id::kReasonNoMemory);
  return QString::fromUtf8(error.what());
}

QString FailureReason(InterfaceResources& resources, const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return FailureReason(resources, failure);
  } catch (...) {
  }
  return {};
}

} // namespace tessavo
