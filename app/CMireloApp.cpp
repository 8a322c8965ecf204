// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CMireloApp.h"

#include "app/CommandLine.h"
#include "app/InterfaceLanguage.h"
#include "app/InterfaceResources.h"
#include "base/Trace.h"
#include "document/WorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <ostream>

namespace tessavo {
namespace {

// How often a start that went on beside a running instance tries to take the marker over. The
// tries cost a failed lock each, and the window takes over within this time of the other's end.
constexpr std::chrono::milliseconds kClaimRetry{250};

} // namespace

CMireloApp::CMireloApp(AppContext context)
    : context_(std::move(context)), instance_(context_.instanceFolder) {}

CMireloApp::~CMireloApp() = default;

int CMireloApp::InitInstance(const QStringList& arguments) {
  const CommandLine line = ParseCommandLine(arguments, context_.currentDir);
  if (line.help || line.version) {
    const QString text = line.help ? CommandLineUsage(QStringLiteral("tessavo"))
                                   : QStringLiteral("Tessavo %1\n").arg(
                                         QCoreApplication::applicationVersion());
    context_.out << text.toStdString() << std::flush;
    return 0;
  }

  const SingleInstance::Claim claim = instance_.TryClaim();
  if (!line.fileName.isEmpty()) {
    // The picture opens in a new instance: the running one ends first, and its settings are
    // written before this one reads them, as its marker goes only when its process ends.
    if (claim == SingleInstance::Claim::HeldByOther) {
      if (!instance_.Send("quit", context_.requestBound))
        Trace("app: the running instance did not answer \"quit\"\n");
      if (!instance_.ClaimWithin(context_.requestBound))
        Trace("app: the running instance has not ended; starting beside it\n");
    }
    // Still busy (inside a recognition, say), it ends once it gets to the request: this instance
    // then takes the marker and answers in its place, so that the next start finds it.
    if (!instance_.Claimed() && claim != SingleInstance::Claim::Failed)
      instance_.ClaimWhenFree(kClaimRetry, [this] { Listen(); });
  } else if (claim == SingleInstance::Claim::HeldByOther) {
    if (!instance_.Send("activate", context_.requestBound))
      Trace("app: the running instance did not answer \"activate\"\n");
    return 0;
  } else if (claim == SingleInstance::Claim::Failed) {
    return 0;
  }
  // Only the holder of the marker answers: a socket made beside the holder would take its
  // requests.
  if (instance_.Claimed() || claim == SingleInstance::Claim::Failed) Listen();

  workFolder_ = context_.dataFolder.isEmpty()
                    ? context_.currentDir
                    : QDir(context_.dataFolder).filePath(QStringLiteral("Tessavo"));

  ResolveInterfaceLanguage(context_.settings, context_.resources);

  std::unique_ptr<MainPage> page = context_.makePage(
      {context_.settings, context_.resources, workFolder_, line.fileName, context_.guidePath,
       QFile::decodeName(QByteArray::fromStdString(document::DefaultWorkFolder()))});
  page_ = page.get();
  page->RunModal();
  instance_.StopClaiming();
  page_ = nullptr;

  context_.resources.ReleaseLanguageModule();
  page.reset();
  return 0;
}

void CMireloApp::Listen() {
  if (!instance_.Listen([this] { if (page_) page_->Activate(); }, [this] { EndPage(); }))
    TraceF("app: cannot answer other instances on %s\n", qUtf8Printable(instance_.SocketPath()));
}

void CMireloApp::EndPage() {
  if (page_) page_->EndModal();
}

} // namespace tessavo
