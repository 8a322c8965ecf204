// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo_render_artwork: renders the interface pictures from their SVG sources at build time.
// Every picture is written twice, OUT.png at its size and OUT@2x.png at twice its size.
#include "artwork/render/ArtworkError.h"
#include "artwork/render/Compose.h"
#include "artwork/render/LabelLayout.h"
#include "artwork/render/SvgTemplate.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <utility>
#include <vector>

namespace tessavo::artwork {
namespace {

// The exit statuses listed here must agree with the values of Failure, because main returns the
// caught error's kind as the status.
constexpr const char* kUsage =
    "usage:\n"
    "  tessavo_render_artwork svg --in FILE.svg --size WxH [--set NAME=VALUE ...] --out OUT.png\n"
    "  tessavo_render_artwork button --plate PLATE.svg --icon ICON.svg --size N\n"
    "      [--labels TABLE.json --label KEY] --out NORMAL.png HOVER.png PRESSED.png DISABLED.png\n"
    "  tessavo_render_artwork preview --art ART.svg --size WxH --art-width N --text-px N\n"
    "      --labels TABLE.json --label KEY --out OUT.png\n"
    "Each OUT.png is written at its size and, as OUT@2x.png, at twice its size.\n"
    "Exit status: 0 written, 2 wrong usage, 3 an input that cannot be used, 4 a label that fits\n"
    "nowhere, 5 an output that cannot be written.\n";

// Unwinds to main, which prints the reason and, for this kind of failure alone, the usage text.
// Being noreturn, it lets callers go on as if their check had passed.
[[noreturn]] void Usage(const QString& why) {
  throw ArtworkError(Failure::kUsage, why);
}

// The options after the command: each "--name" with the values that follow it up to the next
// option. An option given twice collects the values of both.
class Options {
public:
  // `known` holds the names without their dashes. An argument starting with "--" is taken as an
  // option even where a value is expected, while a single dash starts an ordinary value: "--out
  // a.png b.png" stores two values under "out".
  Options(const QStringList& args, const QStringList& known) {
    QString current;
    for (const QString& arg : args) {
      if (arg.startsWith(QStringLiteral("--"))) {
        current = arg.mid(2);
        if (!known.contains(current)) Usage(QStringLiteral("unknown option %1").arg(arg));
        // Indexing the map creates an empty list, so an option given without values still counts
        // for Has and is then refused by One.
        values_[current];
      } else if (current.isEmpty()) {
        // No option has been seen yet, so the value belongs to none.
        Usage(QStringLiteral("unexpected argument %1").arg(arg));
      } else {
        values_[current].append(arg);
      }
    }
  }
  bool Has(const QString& name) const { return values_.contains(name); }
  // Empty both for an option that was not given and for one given without values.
  QStringList List(const QString& name) const { return values_.value(name); }
  // The one value of a required option.
  QString One(const QString& name) const {
    // An absent option, one without a value and one repeated with a second value all fail the same
    // size test, so a command makes an option required just by calling One.
    const QStringList list = values_.value(name);
    if (list.size() != 1) Usage(QStringLiteral("--%1 takes one value").arg(name));
    return list.front();
  }
  // Both bounds are allowed values. Text that is no integer, or one too large for int, clears `ok`
  // and is refused like a number out of range.
  int Number(const QString& name, int low, int high) const {
    bool ok = false;
    const int n = One(name).toInt(&ok);
    if (!ok || n < low || n > high) {
      Usage(QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(low).arg(high));
    }
    return n;
  }
  QSize Size(const QString& name) const {
    // At most four digits a side, so the conversions to int below cannot overflow.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,4})x([0-9]{1,4})$"));
    const auto match = form.match(One(name));
    const QSize size =
        match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    // Catches two cases at once: a failed match leaves the default QSize, which is empty, and
    // "0x600" matches the form but has a zero side.
    if (size.isEmpty()) Usage(QStringLiteral("--%1 must be WIDTHxHEIGHT, e.g. 800x600").arg(name));
    return size;
  }

private:
  QMap<QString, QStringList> values_;
};

// One line of a language's label table, checked: the table names its font, which must be
// installed and hold every character of the label.
struct Label {
  // May hold a line break, which FitLabel then takes as the place to wrap.
  QString text;
  QString family;
};

// Checks run from the file inwards: readable, valid JSON, font named, text present, font
// installed, characters covered. Each failure throws kBadInput with the table's path, so a
// returned label can go straight to Fit.
Label ReadLabel(const QString& path, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ArtworkError(Failure::kBadInput,
                       QStringLiteral("%1: cannot read (%2)").arg(path, file.errorString()));
  }
  QJsonParseError error{};
  const QJsonDocument table = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !table.isObject()) {
    throw ArtworkError(Failure::kBadInput, QStringLiteral("%1: not a JSON object (%2 at offset %3)")
                                               .arg(path, error.errorString())
                                               .arg(error.offset));
  }
  // toString gives an empty string for a missing key and for a value that is not a string, so the
  // two checks below cover both cases.
  const QString family = table[QStringLiteral("font")].toString();
  const QString text = table[key].toString();
  if (family.isEmpty()) {
    throw ArtworkError(Failure::kBadInput, QStringLiteral("%1: no \"font\"").arg(path));
  }
  // trimmed also strips line breaks, so a label can hold one only between other characters;
  // "Scan\n" is refused here instead of being laid out with an empty second line.
  if (text.trimmed().isEmpty() || text != text.trimmed()) {
    throw ArtworkError(
        Failure::kBadInput,
        QStringLiteral("%1: \"%2\" must be a text without spaces around it").arg(path, key));
  }
  const QFont font(family);
  // Qt substitutes another font without an error when the family is missing. QFontInfo tells which
  // one was really chosen, so comparing names reveals the substitution.
  if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0) {
    throw ArtworkError(Failure::kBadInput,
                       QStringLiteral("%1: font \"%2\" is not installed (found \"%3\")")
                           .arg(path, family, QFontInfo(font).family()));
  }
  // The font itself, not the fallbacks Qt would quietly take for characters it lacks.
  const QRawFont raw = QRawFont::fromFont(font);
  // Walks whole code points: in UTF-16 a character above U+FFFF would be tested as two surrogate
  // halves, which no font maps. Spaces and line breaks are exempt from needing a glyph.
  for (const char32_t c : text.toUcs4()) {
    if (c != U' ' && c != U'\n' && !raw.supportsCharacter(static_cast<uint>(c))) {
      throw ArtworkError(Failure::kBadInput,
                         QStringLiteral("%1: \"%2\": font \"%3\" has no U+%4")
                             .arg(path, key, family)
                             .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')));
    }
  }
  return {text, family};
}

// Turns FitLabel's empty result into an error that stops the run. `what` only names the label in
// the message; the callers pass the table's path and the key.
LabelLayout Fit(const Label& label, const LabelBox& box, const QString& what) {
  auto layout = FitLabel(label.text, label.family, box);
  if (!layout) {
    throw ArtworkError(Failure::kLabelTooLong,
                       QStringLiteral("%1: \"%2\" fits %3 x %4 px in no size down to %5 px, "
                                      "on one line or two")
                           .arg(what, label.text)
                           .arg(box.width)
                           .arg(box.height)
                           .arg(box.smallestPx));
  }
  return *layout;
}

// Where a picture goes: OUT.png at 1x, OUT@2x.png at 2x.
QString OutputAt(const QString& out, int scale) {
  if (!out.endsWith(QStringLiteral(".png"))) {
    Usage(QStringLiteral("output %1 must end in .png").arg(out));
  }
  return scale == 1 ? out : out.chopped(4) + QStringLiteral("@%1x.png").arg(scale);
}

using Outputs = std::vector<std::pair<QString, QImage>>;

// Written only when every picture of the command has been made, each file whole or not at all.
void WriteAll(const Outputs& outputs) {
  // Stops at the first file that fails; those committed before it stay written.
  for (const auto& [path, image] : outputs) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only on commit. When opening or
    // encoding fails, commit is not reached and an existing file keeps its content. The format is
    // named because image.save gets a device here, not a file name to deduce it from.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
      throw ArtworkError(Failure::kCannotWrite,
                         QStringLiteral("%1: cannot write (%2)").arg(path, file.errorString()));
    }
  }
}

// Gathers and checks the options before rendering, then returns the pictures unwritten, as the
// other two commands do, so that Run can still reject them.
Outputs RenderPlainSvg(const QStringList& args) {
  const Options options(args, {QStringLiteral("in"), QStringLiteral("size"), QStringLiteral("set"),
                               QStringLiteral("out")});
  Substitutions values;
  for (const QString& assignment : options.List(QStringLiteral("set"))) {
    const qsizetype equals = assignment.indexOf(u'=');
    // indexOf gives -1 without an equals sign and 0 when the name is empty; both are refused.
    if (equals <= 0) Usage(QStringLiteral("--set takes NAME=VALUE, not %1").arg(assignment));
    // Only the first equals sign separates, so "A=b=c" sets A to "b=c". The value may be empty,
    // and a name set twice keeps its last value.
    values.insert(assignment.left(equals), assignment.mid(equals + 1));
  }
  const QString in = options.One(QStringLiteral("in"));
  const QSize size = options.Size(QStringLiteral("size"));
  const QString out = options.One(QStringLiteral("out"));
  Outputs outputs;
  for (const int scale : {1, 2}) {
    outputs.emplace_back(OutputAt(out, scale), RenderSvg(in, size, scale, values));
  }
  return outputs;
}

// Renders each button state at both scales from one ButtonArt, so the states share plate, icon and
// label layout.
Outputs RenderButton(const QStringList& args) {
  const Options options(args,
                        {QStringLiteral("plate"), QStringLiteral("icon"), QStringLiteral("size"),
                         QStringLiteral("labels"), QStringLiteral("label"), QStringLiteral("out")});
  ButtonArt art;
  art.plateSvg = options.One(QStringLiteral("plate"));
  art.iconSvg = options.One(QStringLiteral("icon"));
  art.size = options.Number(QStringLiteral("size"), 16, 512);
  const QStringList out = options.List(QStringLiteral("out"));
  // Must hold before the loop below, which uses the index of a state to pick its output path. The
  // paths therefore have to come in the order of kButtonStates.
  if (out.size() != static_cast<qsizetype>(kButtonStates.size())) {
    Usage(QStringLiteral("--out takes the four pictures: normal, hover, pressed, disabled"));
  }
  // Unequal means that just one of the two was given. With neither, the button is composed without
  // a label.
  if (options.Has(QStringLiteral("labels")) != options.Has(QStringLiteral("label"))) {
    Usage(QStringLiteral("--labels and --label go together"));
  }
  if (options.Has(QStringLiteral("labels"))) {
    const QString table = options.One(QStringLiteral("labels"));
    const QString key = options.One(QStringLiteral("label"));
    // Fitted once at 1x, outside the loops, so font size and line breaks cannot differ between
    // states or between scales.
    art.label = Fit(ReadLabel(table, key), ButtonLabelBox(art.size), table + u':' + key);
  }
  Outputs outputs;
  for (std::size_t state = 0; state < kButtonStates.size(); ++state) {
    for (const int scale : {1, 2}) {
      outputs.emplace_back(OutputAt(out[static_cast<qsizetype>(state)], scale),
                           ComposeButton(art, kButtonStates[state], scale));
    }
  }
  return outputs;
}

// Unlike a button, a preview needs its label: One refuses the command when either label option is
// absent.
Outputs RenderPreview(const QStringList& args) {
  const Options options(args,
                        {QStringLiteral("art"), QStringLiteral("size"), QStringLiteral("art-width"),
                         QStringLiteral("text-px"), QStringLiteral("labels"),
                         QStringLiteral("label"), QStringLiteral("out")});
  PreviewArt art;
  art.artSvg = options.One(QStringLiteral("art"));
  art.size = options.Size(QStringLiteral("size"));
  // The picture's width is the upper bound, so the size has to be read first. A picture narrower
  // than 16 px leaves no valid art width.
  art.artWidth = options.Number(QStringLiteral("art-width"), 16, art.size.width());
  const int textPx = options.Number(QStringLiteral("text-px"), 11, 64);
  const QString table = options.One(QStringLiteral("labels"));
  const QString key = options.One(QStringLiteral("label"));
  art.hint = Fit(ReadLabel(table, key), PreviewHintBox(art.size, textPx), table + u':' + key);
  const QString out = options.One(QStringLiteral("out"));
  Outputs outputs;
  for (const int scale : {1, 2})
    outputs.emplace_back(OutputAt(out, scale), ComposePreview(art, scale));
  return outputs;
}

// What the SVG renderer had to skip (an element or attribute it does not know, a broken
// reference): such a picture would quietly differ from its drawing, so the run fails.
QStringList& SvgProblems() {
  // Shared by the message handler, which appends, and Run, which reads it after rendering. As a
  // local static it is built on first use, so it exists whenever the first message arrives.
  static QStringList problems;
  return problems;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The category pointer may be null, hence the empty string in its place. Messages of the SVG
  // module are collected, not printed; Run puts them into its error.
  if (QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.svg"))) {
    SvgProblems().append(message);
    return;
  }
  // The offscreen platform needs no runtime folder; its complaint about one is noise.
  if (type != QtFatalMsg && message.startsWith(QStringLiteral("QStandardPaths:"))) return;
  // Everything else goes to stderr, whatever its severity, and does not fail the run by itself.
  std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

// Renders first, checks for SVG problems next and writes last. Wrong usage, bad input or a label
// that does not fit therefore throws before any output file is touched.
int Run(const QStringList& args) {
  // Help counts only as the sole argument; after a command, "--help" is treated as an unknown
  // option.
  if (args.size() == 1 &&
      (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.isEmpty()) Usage(QStringLiteral("no command"));
  const QString command = args.front();
  const QStringList rest = args.mid(1);
  Outputs outputs;
  if (command == QStringLiteral("svg")) {
    outputs = RenderPlainSvg(rest);
  } else if (command == QStringLiteral("button")) {
    outputs = RenderButton(rest);
  } else if (command == QStringLiteral("preview")) {
    outputs = RenderPreview(rest);
  } else {
    Usage(QStringLiteral("unknown command %1").arg(command));
  }
  // Must come after rendering, since messages may arrive while loading or while painting, and
  // before WriteAll, so that an incomplete picture never replaces a good one.
  if (!SvgProblems().isEmpty()) {
    throw ArtworkError(Failure::kBadInput,
                       QStringLiteral("the SVG renderer skipped parts of %1: %2")
                           .arg(rest.join(u' '), SvgProblems().join(QStringLiteral("; "))));
  }
  WriteAll(outputs);
  return 0;
}

} // namespace
} // namespace tessavo::artwork

int main(int argc, char** argv) {
  using namespace tessavo::artwork;
  // Rendering needs fonts but no display: the build may run anywhere.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Installed before the application object, so that messages from Qt's own startup pass through
  // the filter too.
  qInstallMessageHandler(OnQtMessage);
  // Has to exist before Run, because Qt's font classes need a QGuiApplication.
  const QGuiApplication application(argc, argv);
  try {
    return Run(QGuiApplication::arguments().mid(1));
  } catch (const ArtworkError& error) {
    std::fprintf(stderr, "tessavo_render_artwork: %s\n", error.what());
    // Goes to stderr as part of the error, whereas requested help goes to stdout with status 0.
    if (error.Kind() == Failure::kUsage) std::fputs(kUsage, stderr);
    return static_cast<int>(error.Kind());
  }
}
