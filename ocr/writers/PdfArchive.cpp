// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/PdfArchive.h"

#include "ocr/writers/DocxDocument.h"
#include "ocr/writers/Utf8.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace KOVA::writers {
namespace {

// A text string of the document information dictionary: UTF-16BE with its byte order mark, in
// hex, which needs no escapes.
std::string TextString(std::string_view text) {
  std::string hex = "<FEFF";
  char buffer[16];
  for (const char32_t character : DocumentCharacters(text)) {
    if (character > 0xFFFF) {
      const char32_t value = character - 0x10000;
      std::snprintf(buffer, sizeof buffer, "%04X%04X",
                    static_cast<unsigned>(0xD800 + (value >> 10)),
                    static_cast<unsigned>(0xDC00 + (value & 0x3FF)));
    } else {
      std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(character));
    }
    hex += buffer;
  }
  return hex + ">";
}

std::tm Utc(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  return parts;
}

std::string XmpDate(std::time_t time) {
  const std::tm parts = Utc(time);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

// ICC numbers are big-endian.
void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xffU);
}
void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xffU);
}
void PutFixed(std::string& out, double value) {
  Put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0))));
}
void Pad(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
}

std::string XyzTag(double x, double y, double z) {
  std::string tag = "XYZ ";
  Put32(tag, 0);
  PutFixed(tag, x);
  PutFixed(tag, y);
  PutFixed(tag, z);
  return tag;
}

} // namespace

std::string PdfDate(std::time_t time) {
  const std::tm parts = Utc(time);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "D:%Y%m%d%H%M%SZ", &parts);
  return buffer;
}

std::string InfoDictionary(const DocumentInfo& info) {
  std::string body = "<<\n  /Title " + TextString(info.title) + "\n";
  if (!info.author.empty()) body += "  /Author " + TextString(info.author) + "\n";
  body += "  /Creator " + TextString(info.producer) + "\n  /Producer " + TextString(info.producer) +
          "\n  /CreationDate (" + PdfDate(info.created) + ")\n  /ModDate (" +
          PdfDate(info.created) + ")\n>>\n";
  return body;
}

std::string ArchiveMetadata(const DocumentInfo& info) {
  const std::string date = XmpDate(info.created);
  std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "  <rdf:Description rdf:about=\"\"\n"
                    "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
                    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                    "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                    "   <pdfaid:part>2</pdfaid:part>\n"
                    "   <pdfaid:conformance>B</pdfaid:conformance>\n"
                    "   <dc:format>application/pdf</dc:format>\n"
                    "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                    XmlText(info.title) + "</rdf:li></rdf:Alt></dc:title>\n";
  if (!info.author.empty())
    xmp += "   <dc:creator><rdf:Seq><rdf:li>" + XmlText(info.author) +
           "</rdf:li></rdf:Seq></dc:creator>\n";
  xmp += "   <xmp:CreateDate>" + date + "</xmp:CreateDate>\n   <xmp:ModifyDate>" + date +
         "</xmp:ModifyDate>\n   <xmp:MetadataDate>" + date +
         "</xmp:MetadataDate>\n   <xmp:CreatorTool>" + XmlText(info.producer) +
         "</xmp:CreatorTool>\n   <pdf:Producer>" + XmlText(info.producer) +
         "</pdf:Producer>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
  // Room for an editor to add to the packet in place, as XMP asks of a writer.
  xmp += std::string(20, ' ') + "\n<?xpacket end=\"w\"?>";
  return xmp;
}

std::string SrgbProfile() {
  // The tone curve of IEC 61966-2.1: linear near black, then a power of 2.4.
  constexpr int kCurvePoints = 1024;
  std::string curve = "curv";
  Put32(curve, 0);
  Put32(curve, kCurvePoints);
  for (int n = 0; n < kCurvePoints; ++n) {
    const double encoded = n / static_cast<double>(kCurvePoints - 1);
    const double linear =
        encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
    Put16(curve, static_cast<std::uint16_t>(std::lround(linear * 65535.0)));
  }
  const std::string name = "sRGB IEC61966-2.1";
  std::string description = "desc";
  Put32(description, 0);
  Put32(description, static_cast<std::uint32_t>(name.size() + 1));
  description += name;
  description += '\0';
  Put32(description, 0); // no Unicode description
  Put32(description, 0);
  Put16(description, 0); // no ScriptCode description
  description += std::string(1 + 67, '\0');
  std::string copyright = "text";
  Put32(copyright, 0);
  copyright += "No copyright, use freely";
  copyright += '\0';

  struct Tag {
    const char* signature;
    const std::string* data;
  };
  // The primaries as Bradford-adapted to D50, and the D65 white point of sRGB.
  const std::string white = XyzTag(0.9505, 1.0, 1.0890);
  const std::string red = XyzTag(0.4361, 0.2225, 0.0139);
  const std::string green = XyzTag(0.3851, 0.7169, 0.0971);
  const std::string blue = XyzTag(0.1431, 0.0606, 0.7141);
  const std::array<Tag, 9> tags{{{"desc", &description},
                                 {"cprt", &copyright},
                                 {"wtpt", &white},
                                 {"rXYZ", &red},
                                 {"gXYZ", &green},
                                 {"bXYZ", &blue},
                                 {"rTRC", &curve},
                                 {"gTRC", &curve},
                                 {"bTRC", &curve}}};

  // The three tone curves share one copy of the data.
  std::string table;
  std::string data;
  const std::size_t dataStart = 128 + 4 + 12 * tags.size();
  std::vector<std::pair<const std::string*, std::size_t>> placed;
  Put32(table, static_cast<std::uint32_t>(tags.size()));
  for (const Tag& tag : tags) {
    std::size_t offset = 0;
    bool found = false;
    for (const auto& [already, at] : placed)
      if (already == tag.data) {
        offset = at;
        found = true;
      }
    if (!found) {
      offset = dataStart + data.size();
      placed.emplace_back(tag.data, offset);
      data += *tag.data;
      Pad(data);
    }
    table += tag.signature;
    Put32(table, static_cast<std::uint32_t>(offset));
    Put32(table, static_cast<std::uint32_t>(tag.data->size()));
  }

  std::string header;
  Put32(header, static_cast<std::uint32_t>(dataStart + data.size()));
  Put32(header, 0);          // no preferred colour management module
  Put32(header, 0x02100000); // version 2.1
  header += "mntrRGB XYZ ";
  for (const int part : {2024, 1, 1, 0, 0, 0}) Put16(header, static_cast<std::uint16_t>(part));
  header += "acsp";
  header += std::string(64 - header.size(), '\0'); // platform, flags, device, intent 0
  PutFixed(header, 0.9642);                        // the D50 illuminant of the connection space
  PutFixed(header, 1.0);
  PutFixed(header, 0.8249);
  header += std::string(128 - header.size(), '\0');
  return header + table + data;
}

std::string AccountName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return {};
  // The full name is the first of the comma-separated fields of the account's comment.
  std::string name = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
  name = name.substr(0, name.find(','));
  if (name.find_first_not_of(' ') == std::string::npos)
    name = entry.pw_name != nullptr ? entry.pw_name : "";
  return DocumentText(name);
}

} // namespace KOVA::writers
