/*
 * Carries one start of the program from its arguments to the exit status: it settles with
 * SingleInstance which process goes on, fixes the work folder and the language, then builds the
 * page and blocks in RunModal. page_ links that run to the callbacks given to Listen: it is set
 * only around RunModal, so a request that arrives earlier or later does nothing.
 */
#include "app/CMireloApp.h"

#include "app/CommandLine.h"
#include "app/InterfaceLanguage.h"
#include "app/InterfaceResources.h"
#include "base/Trace.h"

#include <QCoreApplication>
#include <QDir>

#include <ostream>

namespace tessavo {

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
      // Send and ClaimWithin each get the whole requestBound, so with the default of 5 seconds
      // this start can be held up for about 10 before it goes on.
      if (!instance_.Send("quit", context_.requestBound))
        Trace("app: the running instance did not answer \"quit\"\n");
      if (!instance_.ClaimWithin(context_.requestBound))
        Trace("app: the running instance has not ended; starting beside it\n");
    }
  } else if (claim == SingleInstance::Claim::HeldByOther) {
    if (!instance_.Send("activate", context_.requestBound))
      Trace("app: the running instance did not answer \"activate\"\n");
    return 0;
  } else if (claim == SingleInstance::Claim::Failed) {
    return 0;
  }
  // Without a listener the page still runs; only requests from later starts go unanswered.
  if (!instance_.Listen([this] { if (page_) page_->Activate(); }, [this] { EndPage(); }))
    TraceF("app: cannot answer other instances on %s\n", qUtf8Printable(instance_.SocketPath()));

  workFolder_ = context_.dataFolder.isEmpty()
                    ? context_.currentDir
                    : QDir(context_.dataFolder).filePath(QStringLiteral("Tessavo"));

  ResolveInterfaceLanguage(context_.settings, context_.resources);

  std::unique_ptr<MainPage> page = context_.makePage(
      {context_.settings, context_.resources, workFolder_, line.fileName, context_.guidePath});
  page_ = page.get();
  page->RunModal();
  page_ = nullptr;

  // The page still exists here, so whatever it loads from now until its destruction comes from the
  // program's own resources.
  context_.resources.ReleaseLanguageModule();
  page.reset();
  return 0;
}

void CMireloApp::EndPage() {
  if (page_) page_->EndModal();
}

} // namespace tessavo
