#include "tools/ConvertTool.h"

#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "ocr/COCREngine.h"
#include "ocr/DocumentExport.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/output/CDocumentOutput.h"
#include "ocr/writers/DocumentFile.h"
#include "scan/CScanner_FreeImage.h"
#include "scanner/NvUSBTable.h"
#include "scanner/SystemClock.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

namespace tessavo::tools {
namespace {

constexpr const char* kUsage =
    "Usage: tessavo-convert -o OUT [--format txt|rtf|docx|xlsx|pdf] [--lang LIST] PICTURE...\n"
    "Recognises the text of each picture and writes one document with a page per picture.\n"
    "\n"
    "  -o, --output OUT     the document to write; an existing file is replaced\n"
    "  --format FORMAT      txt, rtf, docx, xlsx or pdf (default: chosen by OUT's name as the\n"
    "                       program's Save Text command does: the first of .rtf, .docx, .xlsx\n"
    "                       and .pdf found in it, else plain text)\n"
    "  --lang LIST          up to 8 recognition languages separated by commas, by name as the\n"
    "                       settings list them (\"English (USA),German\") or by index\n"
    "                       (default: the languages chosen in the program's settings)\n"
    "  --list-languages     list the recognition languages and their indices\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 written, 2 wrong usage, 3 a picture cannot be read (nothing is written),\n"
    "4 recognition failed, 5 the document could not be written, 1 any other error (the\n"
    "message says which).\n";

struct Options {
  std::string output;
  std::optional<DocumentFormat> format;
  std::optional<std::string> languages;
  std::vector<std::string> pictures;
  bool help = false;
  bool listLanguages = false;
};

const char* FormatName(DocumentFormat format) {
  switch (format) {
  case DocumentFormat::Text:
    return "plain text";
  case DocumentFormat::Rtf:
    return "RTF";
  case DocumentFormat::Docx:
    return "DOCX";
  case DocumentFormat::Xlsx:
    return "XLSX";
  case DocumentFormat::Pdf:
    return "PDF";
  }
  return "?";
}

std::optional<DocumentFormat> FormatByName(const std::string& name) {
  const struct {
    const char* name;
    DocumentFormat format;
  } kNames[] = {{"txt", DocumentFormat::Text},
                {"rtf", DocumentFormat::Rtf},
                {"docx", DocumentFormat::Docx},
                {"xlsx", DocumentFormat::Xlsx},
                {"pdf", DocumentFormat::Pdf}};
  for (const auto& entry : kNames)
    if (name == entry.name) return entry.format;
  return std::nullopt;
}

// Parses the command line; an error text, or nothing with `options` filled.
std::optional<std::string> Parse(const std::vector<std::string>& arguments, Options& options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.pictures.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--list-languages") {
      options.listLanguages = true;
    } else if (argument == "-o" || argument == "--output") {
      if (!hasValue) return "option " + argument + " needs a file name";
      options.output = arguments[++i];
    } else if (argument == "--format") {
      if (!hasValue) return "option --format needs one of txt, rtf, docx, xlsx, pdf";
      const std::string& name = arguments[++i];
      options.format = FormatByName(name);
      if (!options.format)
        return "unknown format \"" + name + "\": use txt, rtf, docx, xlsx or pdf";
    } else if (argument == "--lang") {
      if (!hasValue) return "option --lang needs a list of recognition languages";
      options.languages = arguments[++i];
    } else {
      return "unknown option \"" + argument + "\"";
    }
  }
  if (options.help || options.listLanguages) return std::nullopt;
  if (options.output.empty()) return "no output document given (-o OUT)";
  if (options.pictures.empty()) return "no picture given";
  return std::nullopt;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsCatalogueIndex(std::int32_t index) {
  const LanguageNameTable table = GetLanguageNameTable(lang::kEnglish);
  return std::any_of(table.begin(), table.end(),
                     [&](const LanguageNameEntry& entry) { return entry.index == index; });
}

// One entry of --lang: a name in English or in the interface language (exactly, then without
// surrounding spaces, then in English regardless of letter case), or a catalogue index.
std::optional<std::int32_t> FindLanguage(const std::string& entry, int interfaceLanguage) {
  const std::string trimmed = Trimmed(entry);
  for (const std::string& name : {entry, trimmed})
    for (const int table : {lang::kEnglish, interfaceLanguage})
      if (const auto index = FindLanguageIndexByName(name, table)) return index;
  std::int32_t index = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), index);
  if (error == std::errc() && end == trimmed.data() + trimmed.size() && !trimmed.empty())
    return IsCatalogueIndex(index) ? std::optional(index) : std::nullopt;
  for (const LanguageNameEntry& named : GetLanguageNameTable(lang::kEnglish))
    if (SameIgnoringCase(Trimmed(std::string(named.name)), trimmed)) return named.index;
  return std::nullopt;
}

std::optional<std::string> ParseLanguages(const std::string& list, int interfaceLanguage,
                                          std::vector<std::int32_t>& indices) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    const auto index = FindLanguage(entry, interfaceLanguage);
    if (!index)
      return "unknown recognition language \"" + Trimmed(entry) +
             "\" (tessavo-convert --list-languages shows them)";
    indices.push_back(*index);
    start = end + 1;
  }
  if (indices.size() > kMaxRecognitionLanguages)
    return "at most " + std::to_string(kMaxRecognitionLanguages) +
           " recognition languages are recognised together";
  return std::nullopt;
}

// Why a picture cannot be read, before any work is done; nothing when it looks readable.
std::optional<std::string> UnreadableReason(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "the file does not exist";
  if (std::filesystem::is_directory(status)) return "it is a folder";
  if (::access(path.c_str(), R_OK) != 0) return "no permission to read it";
  return std::nullopt;
}

// A folder of the tool's own for the pictures handed to recognition; removed with everything in
// it.
class WorkFolder {
public:
  WorkFolder() {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "tessavo-convert-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The tool looks for no scanner: its controller only loads and saves pictures.
class NoDrives final : public scanner::DriveSystem {
public:
  std::vector<char> DriveLetters() override { return {}; }
  scanner::DriveType GetDriveType(char) override { return scanner::DriveType::NoDrive; }
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char) override { return nullptr; }
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char) override { return nullptr; }
  std::string CardFolder(char) override { return {}; }
};

class NoPreview final : public PageObserver {
public:
  void OnPageChanged() override {}
};

void ListLanguages(std::ostream& out) {
  for (const LanguageNameEntry& entry : GetLanguageNameTable(lang::kEnglish))
    out << entry.index << '\t' << entry.name << '\n';
}

int Convert(const std::vector<std::string>& arguments, const ConvertToolContext& context) {
  Options options;
  if (const auto error = Parse(arguments, options)) {
    context.err << "tessavo-convert: " << *error << "\n" << kUsage;
    return kConvertUsage;
  }
  if (options.help) {
    context.out << kUsage;
    return kConvertWritten;
  }
  if (options.listLanguages) {
    ListLanguages(context.out);
    return kConvertWritten;
  }

  const MemorySettingsStore nothingStored;
  const SettingsStore& settings = context.settings ? *context.settings : nothingStored;
  std::vector<std::int32_t> languages;
  if (options.languages) {
    const int interfaceLanguage =
        settings.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kEnglish);
    if (const auto error = ParseLanguages(*options.languages, interfaceLanguage, languages)) {
      context.err << "tessavo-convert: " << *error << "\n";
      return kConvertUsage;
    }
  } else {
    const RecognitionLanguageList stored = ReadRecognitionLanguages(settings);
    languages.assign(stored.Indices().begin(), stored.Indices().end());
  }
  const DocumentFormat format = options.format.value_or(DocumentFormatForPath(options.output));

  for (const std::string& picture : options.pictures) {
    if (const auto reason = UnreadableReason(picture)) {
      context.err << "tessavo-convert: cannot read the picture " << picture << ": " << *reason
                  << "\n";
      return kConvertUnreadablePicture;
    }
  }
  // A document that cannot be written is told before the pages are recognised, not after.
  try {
    const KOVA::writers::DocumentFile probe(options.output);
  } catch (const std::exception& error) {
    context.err << "tessavo-convert: " << error.what() << "\n";
    return kConvertNotWritten;
  }
  const WorkFolder work;
  if (work.Path().empty()) {
    context.err << "tessavo-convert: cannot make a temporary folder for the pictures\n";
    return kConvertRecognitionFailed;
  }

  NoDrives drives;
  scanner::SystemClock clock;
  scanner::NvUSBTable table(drives, clock);
  NoPreview preview;
  CScanner_FreeImage scanner(table, preview, std::make_unique<ManualPollTimer>());
  COCREngine engine;
  std::vector<KOVA::CPage> pages;
  const std::string bitmap = (work.Path() / "temp.bmp").string();
  const std::size_t count = options.pictures.size();
  for (std::size_t n = 0; n < count; ++n) {
    const std::string& picture = options.pictures[n];
    const std::string page = "page " + std::to_string(n + 1) + " of " + std::to_string(count);
    context.err << "tessavo-convert: " << page << ": reading " << picture << "\n" << std::flush;
    // As the window does: the picture becomes the page, which is saved as the BMP recognised.
    if (!scanner.LoadPicture(picture)) {
      context.err << "tessavo-convert: cannot read the picture " << picture << ": "
                  << scanner.LoadFailure() << "\n";
      return kConvertUnreadablePicture;
    }
    if (!scanner.SaveBmp(bitmap)) {
      context.err << "tessavo-convert: cannot write the page of " << picture << " to " << bitmap
                  << " for recognition\n";
      return kConvertRecognitionFailed;
    }
    try {
      if (context.recognise) {
        context.recognise(engine, languages, bitmap);
      } else {
        engine.Recognize(languages, bitmap);
      }
    } catch (const KOVA::CKOVAError& error) {
      context.err << "tessavo-convert: cannot recognise " << picture << ": " << error.what()
                  << "\n";
      return error.GetKind() == KOVA::CKOVAError::Kind::UnreadablePicture
                 ? kConvertUnreadablePicture
                 : kConvertRecognitionFailed;
    } catch (const std::exception& error) {
      // Beyond the engine's own failures: Tesseract's, the library's, memory.
      context.err << "tessavo-convert: cannot recognise " << picture << ": " << error.what()
                  << "\n";
      return kConvertRecognitionFailed;
    } catch (...) {
      context.err << "tessavo-convert: cannot recognise " << picture << ": an unknown error\n";
      return kConvertRecognitionFailed;
    }
    // The next page is written over it; the work folder goes at the end in any case.
    std::error_code ignored;
    std::filesystem::remove(bitmap, ignored);
    pages.push_back(engine.Page());
    context.err << "tessavo-convert: " << page << ": " << scanner.Width() << " x "
                << scanner.Height() << " pixels, " << KOVA::WordCount(engine.Page().GetLayout())
                << " words recognised\n"
                << std::flush;
  }

  try {
    const KOVA::DOCUMENT_OUTPUT::CDocumentOutput output =
        KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(engine.Engine());
    output.Save(options.output, ExportParameters(format), pages.data(), pages.size());
  } catch (const std::exception& error) {
    context.err << "tessavo-convert: " << error.what() << "\n";
    return kConvertNotWritten;
  }
  context.err << "tessavo-convert: wrote " << options.output << " (" << FormatName(format) << ", "
              << count << (count == 1 ? " page" : " pages") << ")\n";
  return kConvertWritten;
}

} // namespace

int RunConvertTool(const std::vector<std::string>& arguments, const ConvertToolContext& context) {
  try {
    return Convert(arguments, context);
  } catch (const std::exception& error) {
    context.err << "tessavo-convert: " << error.what() << "\n";
  } catch (...) {
    context.err << "tessavo-convert: an unknown error\n";
  }
  return kConvertFailed;
}

} // namespace tessavo::tools
