// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ConvertTool.h"

#include "base/FileTarget.h"
#include "clean/PassJoiner.h"
#include "clean/ScanCleaner.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "ocr/COCREngine.h"
#include "ocr/DocumentExport.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/RecognitionCache.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/output/CDocumentOutput.h"
#include "ocr/writers/DocumentFile.h"
#include "page/PictureFiles.h"
#include "clean/PageRasters.h"
#include "tools/OrderedWork.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

namespace tessavo::tools {
namespace {

constexpr const char* kUsage =
    "Usage: tessavo-convert -o OUT [--format txt|rtf|docx|xlsx|pdf] [--pdfa] [--lang LIST]\n"
    "                       [--jobs N] [--clean|--no-clean] [--join] PICTURE...\n"
    "Recognises the text of each picture and writes one document with a page per picture\n"
    "(every page of a multi-page TIFF and every frame of a GIF is a page of its own).\n"
    "\n"
    "  -o, --output OUT     the document to write; an existing file is replaced, but never\n"
    "                       one of the pictures or another picture file\n"
    "  --format FORMAT      txt, rtf, docx, xlsx or pdf (default: chosen by the extension of\n"
    "                       OUT's file name as the program's Save Text command does: .rtf,\n"
    "                       .docx, .xlsx or .pdf, any other or none plain text)\n"
    "  --pdfa               write the PDF as PDF/A-2b, for long-term archiving\n"
    "  --lang LIST          up to 8 recognition languages separated by commas, by name as the\n"
    "                       settings list them (\"English (USA),German\") or by index\n"
    "                       (default: the languages chosen in the program's settings)\n"
    "  -j, --jobs N         recognise up to N pages at once, 1 to 32 (default: the number of\n"
    "                       processor cores); the document is the same whatever N is\n"
    "  --clean, --no-clean  clean each picture as a hand scan: keep only the page against the\n"
    "                       desk, straightened and evenly spaced (default: --no-clean, the\n"
    "                       pictures are taken as pages already)\n"
    "  --join               each two pictures in a row are two overlapping passes over one wide\n"
    "                       page, joined into one page (cleaned first with --clean)\n"
    "  --list-languages     list the recognition languages and their indices\n"
    "  -h, --help           show this help\n"
    "A value may also follow its option in the same argument: --jobs=4, -j4, --output=OUT.\n"
    "\n"
    "Exit status: 0 written, 2 wrong usage, 3 a picture cannot be read (nothing is written),\n"
    "4 recognition failed, 5 the document could not be written, 6 two pictures to join do\n"
    "not overlap (nothing is written), 1 any other error (the message says which).\n";

// Pages recognised at once at most: each holds two recognisers and its picture in memory.
constexpr unsigned kMaxJobs = 32;

struct Options {
  std::string output;
  std::optional<DocumentFormat> format;
  std::optional<std::string> languages;
  std::optional<unsigned> jobs;
  std::vector<std::string> pictures;
  bool help = false;
  bool listLanguages = false;
  bool archival = false; // --pdfa
  bool clean = false;
  bool join = false;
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

// The match is exact and sensitive to case: "pdf" is found, "PDF" or ".pdf" is not.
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
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.pictures.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // A value may also come in the same argument, as other tools take it: "--jobs=4", "-j4".
    std::string name = argument;
    std::optional<std::string> attached;
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
    } else if (!argument.starts_with("--") && argument.size() > 2) {
      name = argument.substr(0, 2);
      attached = argument.substr(2);
    }
    // The option's value: the attached one, or the next argument; nothing when there is none.
    const auto value = [&]() -> std::optional<std::string> {
      if (attached) return attached;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "-h" || name == "--help" || name == "--list-languages" || name == "--pdfa") {
      if (attached) return "option " + name + " takes no value";
      (name == "--list-languages" ? options.listLanguages
       : name == "--pdfa"         ? options.archival
                                  : options.help) = true;
    } else if (name == "--clean" || name == "--no-clean" || name == "--join") {
      if (attached) return "option " + name + " takes no value";
      (name == "--join" ? options.join : options.clean) = name != "--no-clean";
    } else if (name == "-o" || name == "--output") {
      const std::optional<std::string> file = value();
      if (!file || file->empty()) return "option " + name + " needs a file name";
      options.output = *file;
    } else if (name == "--format") {
      const std::optional<std::string> format = value();
      if (!format) return "option --format needs one of txt, rtf, docx, xlsx, pdf";
      options.format = FormatByName(*format);
      if (!options.format)
        return "unknown format \"" + *format + "\": use txt, rtf, docx, xlsx or pdf";
    } else if (name == "--lang") {
      const std::optional<std::string> languages = value();
      if (!languages) return "option --lang needs a list of recognition languages";
      options.languages = *languages;
    } else if (name == "-j" || name == "--jobs") {
      const std::string range = "a number of pages from 1 to " + std::to_string(kMaxJobs);
      const std::optional<std::string> number = value();
      if (!number) return "option " + name + " needs " + range;
      unsigned jobs = 0;
      const auto [end, error] =
          std::from_chars(number->data(), number->data() + number->size(), jobs);
      if (error != std::errc() || end != number->data() + number->size() || jobs < 1 ||
          jobs > kMaxJobs)
        return "option " + name + " takes " + range + ", not \"" + *number + "\"";
      options.jobs = jobs;
    } else {
      return "unknown option \"" + argument + "\"";
    }
  }
  if (options.help || options.listLanguages) return std::nullopt;
  if (options.output.empty()) return "no output document given (-o OUT)";
  if (options.pictures.empty()) return "no picture given";
  return std::nullopt;
}

// Strips spaces only, not tabs. For " German " the first letter is at 1 and the last at 6, which
// gives a length of 6. Text of spaces alone returns early, because substr would throw on npos.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold for bytes above
           // 127, hence the casts.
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
  // The text as typed is tried in both tables before the trimmed text, and English comes before
  // the interface language, so an exact English name wins.
  for (const std::string& name : {entry, trimmed})
    for (const int table : {lang::kEnglish, interfaceLanguage})
      if (const auto index = FindLanguageIndexByName(name, table)) return index;
  std::int32_t index = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), index);
  // An entry that is a number throughout is settled here: it is either a catalogue index or
  // unknown, and the comparison without letter case is not reached. Something like "12abc" stops
  // early and goes on as a name.
  if (error == std::errc() && end == trimmed.data() + trimmed.size() && !trimmed.empty())
    return IsCatalogueIndex(index) ? std::optional(index) : std::nullopt;
  // The table's names are trimmed as well, so spaces around a name there do not prevent a match.
  for (const LanguageNameEntry& named : GetLanguageNameTable(lang::kEnglish))
    if (SameIgnoringCase(Trimmed(std::string(named.name)), trimmed)) return named.index;
  return std::nullopt;
}

std::optional<std::string> ParseLanguages(const std::string& list, int interfaceLanguage,
                                          std::vector<std::int32_t>& indices) {
  std::size_t start = 0;
  // With "English (USA),German" the first comma is at 13, the second entry runs from 14 to 20, and
  // start becomes 21, past the size of 20, which ends the loop. The "<=" means that an empty list
  // or a trailing comma yields an empty entry, which is looked up rather than skipped.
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
  // Counted after the lookup, so an unknown name is reported before an excess of names. Duplicates
  // count towards the limit.
  if (indices.size() > kMaxRecognitionLanguages)
    return "at most " + std::to_string(kMaxRecognitionLanguages) +
           " recognition languages are recognised together";
  return std::nullopt;
}

// Why the document must not be written to `output`: it would destroy one of the pictures.
// Nothing when it may.
std::optional<std::string> OverwritesPicture(const std::string& output,
                                             const std::vector<std::string>& pictures) {
  // The same file, however it is named: a link, "./", another path to it. A document that does
  // not exist yet can only be a picture named the same way.
  struct stat target {};
  const bool exists = ::stat(output.c_str(), &target) == 0;
  std::error_code error;
  const std::filesystem::path named = std::filesystem::weakly_canonical(output, error);
  for (const std::string& picture : pictures) {
    struct stat input {};
    std::error_code unnamed;
    const bool same = exists
                          ? ::stat(picture.c_str(), &input) == 0 && input.st_dev == target.st_dev &&
                                input.st_ino == target.st_ino
                          : !error && std::filesystem::weakly_canonical(picture, unnamed) == named;
    if (same) return "it is also the picture " + picture;
  }
  // "-o *.png" takes the first picture for the document; a picture's name as the output of a
  // text document is hardly ever meant, and replacing it cannot be undone.
  if (exists && S_ISREG(target.st_mode) && page::NamesAPicture(output))
    return "it is a picture, which the document would replace (a wildcard after -o?)";
  return std::nullopt;
}

// A colour picture whose every pixel is grey (a black and white page scanned or saved in colour)
// is kept as grey, copied into `kept` bottom row first: a third of the memory while the page waits
// and is in work, and the recogniser would take it as grey anyway. Any other picture: nothing.
std::optional<KOVA::PicturePixels> GreyPixels(const std::uint8_t* bits, int width, int height,
                                              int bitsPerPixel, int pitch,
                                              std::vector<std::uint8_t>& kept) {
  if (bitsPerPixel != 24) return std::nullopt;
  const auto rows = static_cast<std::size_t>(height);
  const auto row = [&](std::size_t y) { return bits + y * static_cast<std::size_t>(pitch); };
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* pixel = row(y);
    for (int x = 0; x < width; ++x, pixel += 3)
      if (pixel[0] != pixel[1] || pixel[1] != pixel[2]) return std::nullopt;
  }
  const int greyPitch = (width + 3) / 4 * 4;
  kept.resize(static_cast<std::size_t>(greyPitch) * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* pixel = row(y);
    std::uint8_t* out = kept.data() + y * static_cast<std::size_t>(greyPitch);
    for (int x = 0; x < width; ++x, pixel += 3) out[x] = pixel[0];
  }
  return KOVA::PicturePixels{kept.data(), width, height, 8, greyPitch, /*bottomUp=*/true, 0};
}

// A page's pictures and the recogniser's work on them, tens of megabytes, are freed once the page
// is done but kept by the allocator for reuse, scattered over the threads' heaps; held back over
// a long batch, they would make the peak the sum of the largest pages each thread ever had. They
// go back to the system here. Under AddressSanitizer its own allocator holds the memory, and
// trimming the C library's heaps, which it never used, upsets the library's count of the threads
// on them as the threads end.
void ReturnFreedMemory() {
#if !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
#endif
}

// The window's background recognition uses as many.
unsigned DefaultJobs() { return std::min(DefaultRecognitionJobs(), kMaxJobs); }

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
  if (options.archival && format != DocumentFormat::Pdf) {
    context.err << "tessavo-convert: option --pdfa is for PDF documents, and " << options.output
                << " is written as " << FormatName(format) << "\n";
    return kConvertUsage;
  }

  if (const auto reason = OverwritesPicture(options.output, options.pictures)) {
    context.err << "tessavo-convert: will not write " << options.output << ": " << *reason << "\n";
    return kConvertUsage;
  }
  for (const std::string& picture : options.pictures) {
    if (const auto unreadable = page::CheckReadable(picture)) {
      context.err << "tessavo-convert: cannot read the picture " << picture << ": "
                  << unreadable->detail << "\n";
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

  // Every picture a file holds is a page of its own, in the file's order: the pages of a TIFF,
  // the frames of a GIF.
  struct Source {
    std::size_t picture; // in options.pictures
    int page;            // in that file
    int pages;           // that the file holds
  };
  std::vector<Source> sources;
  for (std::size_t n = 0; n < options.pictures.size(); ++n) {
    const int pages = page::PictureFilePages(options.pictures[n]);
    for (int page = 0; page < pages; ++page) sources.push_back({n, page, pages});
  }
  const auto sourceName = [&](std::size_t n) {
    const Source& source = sources[n];
    std::string text = options.pictures[source.picture];
    if (source.pages > 1)
      text +=
          " (page " + std::to_string(source.page + 1) + " of " + std::to_string(source.pages) + ")";
    return text;
  };
  if (options.join && sources.size() % 2 != 0) {
    context.err << "tessavo-convert: --join takes the pictures in pairs, each two in a row one "
                   "page; "
                << sources.size() << " pictures are not pairs\n" << kUsage;
    return kConvertUsage;
  }
  const std::size_t count = options.join ? sources.size() / 2 : sources.size();
  const std::size_t workers = std::min<std::size_t>(options.jobs.value_or(DefaultJobs()), count);
  // An engine per worker, for one recognition at a time. They live until the document is
  // written.
  std::vector<std::unique_ptr<COCREngine>> engines;
  for (std::size_t n = 0; n < workers; ++n) {
    engines.push_back(std::make_unique<COCREngine>());
    // The other documents are written from the layouts alone.
    engines.back()->KeepPdfResults(format == DocumentFormat::Pdf);
    // Only RTF and DOCX show bold, italic, faces and colours.
    engines.back()->MeasureType(format == DocumentFormat::Rtf || format == DocumentFormat::Docx);
  }

  struct Page {
    page::PagePicture pixels;       // the picture as read, while the page is in work
    std::vector<std::uint8_t> grey; // or its grey copy, where it has no colour
    KOVA::PicturePixels picture;
    KOVA::CPage recognised;
    std::size_t words = 0;
    int status = kConvertWritten;
    std::string failure;
  };
  std::vector<Page> pages(count);
  // A PDF shows the pictures: it takes each page as soon as the pages before it are in, and the
  // page lets go of its picture and its recogniser's results there. The other documents are
  // written at the end from the layouts alone.
  const KOVA::DOCUMENT_OUTPUT::CDocumentOutput output =
      KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(KOVA::CKOVA::Create());
  std::optional<KOVA::DOCUMENT_OUTPUT::CPdfOutput> pdf;
  if (format == DocumentFormat::Pdf) {
    try {
      pdf.emplace(output.BeginPdf(options.output, ExportParameters(format, {}, options.archival)));
    } catch (const std::exception& error) {
      context.err << "tessavo-convert: " << error.what() << "\n";
      return kConvertNotWritten;
    }
  }
  const auto name = [count](std::size_t n) {
    return "page " + std::to_string(n + 1) + " of " + std::to_string(count);
  };

  OrderedWork steps;
  // The picture that a page recognises: its grey copy where it has no colour.
  const auto keep = [](Page& page, page::PagePicture picture) {
    // Only the pages in work hold a picture.
    page.pixels = std::move(picture);
    const page::PagePicture& read = page.pixels;
    const unsigned dpi = static_cast<unsigned>(std::max(read.DotsPerInch(), 0));
    if (auto grey = GreyPixels(read.Bits(), read.Width(), read.Height(), read.BitsPerPixel(),
                               read.Pitch(), page.grey)) {
      page.picture = *grey;
      page.pixels = {};
    } else {
      page.picture = {read.Bits(),   read.Width(), read.Height(), read.BitsPerPixel(),
                      read.Pitch(), /*bottomUp=*/true, 0};
    }
    page.picture.dotsPerInch = dpi;
  };
  // A picture as a raster for cleaning and joining, cleaned when asked; `read` keeps the picture
  // as it was read (its resolution goes to the page made of it).
  const auto readRaster = [&](std::size_t source, Page& page,
                              page::PagePicture& read) -> std::optional<clean::Raster> {
    page::LoadedPicture loaded =
        page::LoadPicture(options.pictures[sources[source].picture], sources[source].page);
    if (!loaded) {
      page.status = kConvertUnreadablePicture;
      page.failure = "cannot read the picture " + sourceName(source) + ": " + loaded.detail;
      return std::nullopt;
    }
    read = std::move(loaded.picture);
    std::optional<clean::Raster> raster = clean::RasterOf(read);
    if (!raster->Valid()) {
      page.status = kConvertUnreadablePicture;
      page.failure = "cannot clean or join the picture " + sourceName(source) +
                     ": it gave no page";
      return std::nullopt;
    }
    if (options.clean) raster = clean::CleanScan(*raster).page;
    return raster;
  };
  steps.prepare = [&](std::size_t n) {
    if (options.clean || options.join) {
      Page& page = pages[n];
      const std::size_t first = options.join ? 2 * n : n;
      context.err << "tessavo-convert: " << name(n) << ": reading " << sourceName(first)
                  << (options.join ? " and " + sourceName(first + 1) : "") << "\n" << std::flush;
      page::PagePicture read;
      std::optional<clean::Raster> raster = readRaster(first, page, read);
      if (!raster) return false;
      if (options.join) {
        page::PagePicture other;
        const std::optional<clean::Raster> second = readRaster(first + 1, page, other);
        if (!second) return false;
        clean::JoinResult joined = clean::JoinPasses(*raster, *second);
        if (!joined.joined) {
          page.status = kConvertNotJoined;
          page.failure = "cannot join " + sourceName(first) + " and " + sourceName(first + 1) +
                         ": " + joined.error;
          return false;
        }
        raster = std::move(joined.page);
      }
      page::PagePicture made = clean::PictureOf(*raster, read);
      if (made.Empty()) {
        page.status = kConvertUnreadablePicture;
        page.failure = "cannot clean or join " + sourceName(first) + ": it gave no page";
        return false;
      }
      keep(page, std::move(made));
      return true;
    }
    const std::string picture = sourceName(n);
    context.err << "tessavo-convert: " << name(n) << ": reading " << picture << "\n" << std::flush;
    Page& page = pages[n];
    // As the window does: the picture becomes the page, whose pixels are recognised.
    page::LoadedPicture loaded =
        page::LoadPicture(options.pictures[sources[n].picture], sources[n].page);
    if (!loaded) {
      page.status = kConvertUnreadablePicture;
      page.failure = "cannot read the picture " + picture + ": " + loaded.detail;
      return false;
    }
    keep(page, std::move(loaded.picture));
    return true;
  };
  steps.work = [&](std::size_t n, std::size_t worker) {
    Page& page = pages[n];
    COCREngine& engine = *engines[worker];
    const std::string because = "cannot recognise " + sourceName(n) + ": ";
    page.status = kConvertRecognitionFailed;
    try {
      if (context.recognise) {
        context.recognise(engine, languages, page.picture);
      } else {
        engine.Recognize(languages, page.picture);
      }
      page.recognised = engine.Page();
      page.words = KOVA::WordCount(page.recognised.GetLayout());
      if (pdf) {
        // The part of writing the page that can be done on this thread, beside the others.
        try {
          KOVA::DOCUMENT_OUTPUT::CPdfOutput::PreparePage(page.recognised);
        } catch (const std::exception&) {
          // Adding the page makes its picture again, and tells why when that fails too.
        }
      } else {
        page.recognised.ReleasePictures();
      }
      page.status = kConvertWritten;
    } catch (const KOVA::CKOVAError& error) {
      page.failure = because + error.what();
      if (error.GetKind() == KOVA::CKOVAError::Kind::UnreadablePicture)
        page.status = kConvertUnreadablePicture;
    } catch (const std::exception& error) {
      // Beyond the engine's own failures: Tesseract's, the library's, memory.
      page.failure = because + error.what();
    } catch (...) {
      page.failure = because + "an unknown error";
    }
    page.pixels = {};
    page.grey = {};
    page.grey.shrink_to_fit();
    page.picture.bits = nullptr;
    ReturnFreedMemory();
    return page.status == kConvertWritten;
  };
  steps.finish = [&](std::size_t n) {
    Page& page = pages[n];
    if (page.status != kConvertWritten) {
      context.err << "tessavo-convert: " << page.failure << "\n";
      return true;
    }
    context.err << "tessavo-convert: " << name(n) << ": " << page.picture.width << " x "
                << page.picture.height << " pixels, " << page.words << " words recognised\n"
                << std::flush;
    if (!pdf) return true;
    try {
      pdf->AddPage(page.recognised);
      page.recognised.ReleasePictures();
      return true;
    } catch (const std::exception& error) {
      context.err << "tessavo-convert: " << error.what() << "\n";
    } catch (...) {
      context.err << "tessavo-convert: an unknown error while writing the PDF\n";
    }
    page.status = kConvertNotWritten;
    return false;
  };
  if (const std::size_t failed = RunOrdered(count, workers, steps); failed < count)
    return pages[failed].status;

  try {
    if (pdf) {
      pdf->Close();
    } else {
      std::vector<KOVA::CPage> recognised;
      for (const Page& page : pages) recognised.push_back(page.recognised);
      output.Save(options.output, ExportParameters(format), recognised.data(), recognised.size());
    }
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
  } catch (const std::bad_alloc&) {
    // Reading a picture or preparing a page: the document, half made, is gone with the run.
    context.err << "tessavo-convert: there is not enough memory to go on; nothing was written\n";
  } catch (const std::exception& error) {
    context.err << "tessavo-convert: " << error.what() << "\n";
  } catch (...) {
    context.err << "tessavo-convert: an unknown error\n";
  }
  return kConvertFailed;
}

} // namespace tessavo::tools
