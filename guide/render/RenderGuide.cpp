// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo_render_guide: makes a quick-start guide's PDF from its Markdown source at build time.
#include "guide/render/GuideDocument.h"
#include "guide/render/GuideError.h"
#include "guide/render/GuidePdf.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

namespace tessavo::guide {
namespace {

// The statuses 2, 3 and 5 named here are the values of Failure, which main returns unchanged, so
// the text and the enum must change together.
constexpr const char* kUsage =
    "usage: tessavo_render_guide --in GUIDE.md --out GUIDE.pdf\n"
    "Pictures are looked up relative to the folder of GUIDE.md.\n"
    "Exit status: 0 written, 2 wrong usage, 3 a source, picture or font that cannot be used,\n"
    "5 an output that cannot be written.\n";

void OnQtMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  // The offscreen platform needs no runtime folder; its complaint about one is noise.
  if (type != QtFatalMsg && message.startsWith(QStringLiteral("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

// Takes the arguments without the program's name. Every GuideError, its own or from the calls
// below, travels up to main, which turns it into the exit status.
int Run(const QStringList& args) {
  if (args.size() == 1 &&
      (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  QString in;
  QString out;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // Picks the variable that the next argument fills. A repeated option overwrites the earlier
    // value, and the value is taken as it stands: "--in --out" makes "--out" the source's name.
    QString* value = args[i] == QStringLiteral("--in")    ? &in
                     : args[i] == QStringLiteral("--out") ? &out
                                                          : nullptr;
    if (!value)
      throw GuideError(Failure::kUsage, QStringLiteral("unknown argument %1").arg(args[i]));
    if (i + 1 == args.size())
      throw GuideError(Failure::kUsage, QStringLiteral("%1 needs a value").arg(args[i]));
    *value = args[++i];
  }
  if (in.isEmpty() || out.isEmpty())
    throw GuideError(Failure::kUsage, QStringLiteral("both --in and --out are needed"));
  const auto guide = LoadGuide(in, GuideTextWidth());
  // Checked before WriteGuidePdf opens the output, so a guide without a title leaves an existing
  // PDF untouched.
  if (GuideTitle(*guide).isEmpty())
    throw GuideError(Failure::kBadInput,
                     QStringLiteral("%1 has no title (a level-1 heading)").arg(in));
  WriteGuidePdf(*guide, out);
  return 0;
}

} // namespace
} // namespace tessavo::guide

int main(int argc, char** argv) {
  using namespace tessavo::guide;
  // Rendering needs fonts but no display: the build may run anywhere.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Installed before the application is built, so that messages from its start-up pass through the
  // filter too.
  qInstallMessageHandler(OnQtMessage);
  // Must exist before LoadGuide and WriteGuidePdf run, since Qt's fonts and text layout depend on
  // it.
  const QGuiApplication application(argc, argv);
  try {
    return Run(QGuiApplication::arguments().mid(1));
  } catch (const GuideError& error) {
    std::fprintf(stderr, "tessavo_render_guide: %s\n", error.what());
    if (error.Kind() == Failure::kUsage) std::fputs(kUsage, stderr);
    return static_cast<int>(error.Kind());
  }
}
