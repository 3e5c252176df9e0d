/*
 * Assembles the about document as one JSON value from the constants below and renders such a value
 * as text. Control runs from run_about_command to build_about_info, and from there either to
 * write_json_result with the document itself or through print_about_text to about_text. The text
 * side takes its values from the document it is handed and turns to constants just for defaults,
 * so it also copes with a document that is incomplete or of another shape.
 */
#include "system/about.h"

#include <string>

#include "base/version.h"
#include "output/results.h"
#include "platform/console.h"
#include "system/lenient.h"

namespace vellamora {
namespace {

// Placeholders of the project's own until the product's real addresses are settled.
constexpr const char* kMakerName = "The Vellamora Project";
constexpr const char* kMakerUrl = "https://vellamora.example/";
constexpr const char* kLicenseSpdx = "LicenseRef-Vellamora";
// Used just as the text default when a document has no license summary; the built document carries
// kLicenseSummary instead.
constexpr const char* kLicenseShortName = "Vellamora License";
constexpr const char* kLicenseSummary = "Free and open-source software under the Vellamora License.";
constexpr const char* kRepository = "https://code.vellamora.example/vellamora/vellamora";
constexpr const char* kLicenseUrl = "https://code.vellamora.example/vellamora/vellamora/blob/main/LICENSE";

// The pointers refer to string literals. Apart from website, a field must not be null, because it
// is turned straight into a JSON string.
struct Credit {
  const char* name;
  const char* copyright;
  const char* license;
  const char* website;  // nullptr: the tool has none
  const char* github;
};
// Table order is output order, in the JSON credits and in the text, and the tests pin it.
constexpr Credit kCredits[] = {
    {"FFmpeg & FFprobe", "Copyright (c) the FFmpeg & FFprobe authors", "see notices",
     "https://vellamora.example/credits/ffmpeg", "https://code.vellamora.example/mirrors/ffmpeg"},
    {"pngquant", "Copyright (c) the pngquant authors", "see notices", "https://vellamora.example/credits/pngquant",
     "https://code.vellamora.example/mirrors/pngquant"},
    {"jpegoptim", "Copyright (c) the jpegoptim authors", "see notices", nullptr,
     "https://code.vellamora.example/mirrors/jpegoptim"},
    {"gifski", "Copyright (c) the gifski authors", "see notices", "https://vellamora.example/credits/gifski",
     "https://code.vellamora.example/mirrors/gifski"},
};

// The label brings its own indent and padding. A link that is absent or not a string still gives
// its line, ending after the padding.
std::string link_line(const char* label, const Json& about, std::string_view key) {
  return std::string(label) + lenient::text_or(lenient::at(about, {"links", key}), "") + "\n";
}

}  // namespace

// Json keeps insertion order, so moving an assignment here changes the order of the printed keys.
Json build_about_info() {
  Json about = Json::object();
  about["name"] = "Vellamora";
  about["tagline"] = "Small files from any video, image or audio.";
  about["version"] = CLI_VERSION;
  // The product is the Windows x86-64 program; a development build reports the same.
  about["platform"] = Json::object();
  about["platform"]["os"] = "windows";
  about["platform"]["arch"] = "x86_64";
  about["offline"] = true;
  about["author"] = Json::object();
  about["author"]["name"] = kMakerName;
  about["author"]["url"] = kMakerUrl;
  about["license"] = Json::object();
  about["license"]["spdx"] = kLicenseSpdx;
  about["license"]["summary"] = kLicenseSummary;
  about["license"]["url"] = kLicenseUrl;
  // The license and author links reuse the constants placed under license and author above, which
  // keeps the repeated addresses equal.
  Json links = Json::object();
  links["website"] = "https://vellamora.example/";
  links["changelog"] = "https://vellamora.example/changelog";
  links["repository"] = kRepository;
  links["releases"] = std::string(kRepository) + "/releases";
  links["license"] = kLicenseUrl;
  links["thirdPartyNotices"] = std::string(kRepository) + "/blob/main/THIRD_PARTY_NOTICES.md";
  links["author"] = kMakerUrl;
  about["links"] = std::move(links);
  Json credits = Json::array();
  for (const Credit& tool : kCredits) {
    Json credit = Json::object();
    credit["name"] = tool.name;
    credit["copyright"] = tool.copyright;
    credit["license"] = tool.license;
    // Both branches are wrapped in Json so that they share a type. The key stays present without a
    // website: jpegoptim gets null.
    credit["website"] = tool.website ? Json(tool.website) : Json(nullptr);
    credit["github"] = tool.github;
    credits.push_back(std::move(credit));
  }
  about["credits"] = std::move(credits);
  return about;
}

// An input that is not an object, such as JSON null, still yields the full head and six link
// lines, starting with "Vellamora ? (?/?)".
std::string about_text(const Json& about) {
  using lenient::at;
  using lenient::text_or;
  std::string out;
  out += text_or(at(about, {"name"}), "Vellamora") + " " + text_or(at(about, {"version"}), "?") + " (" +
         text_or(at(about, {"platform", "os"}), "?") + "/" + text_or(at(about, {"platform", "arch"}), "?") + ")\n";
  out += text_or(at(about, {"tagline"}), "") + "\n";
  out += "Made by " + text_or(at(about, {"author", "name"}), kMakerName) + " (" +
         text_or(at(about, {"author", "url"}), "") + ")\n";
  out += "License: " + text_or(at(about, {"license", "summary"}), kLicenseShortName) + "\n";
  out += "\nLinks:\n";
  out += link_line("  Website:    ", about, "website");
  out += link_line("  Changelog:  ", about, "changelog");
  out += link_line("  GitHub:     ", about, "repository");
  out += link_line("  Releases:   ", about, "releases");
  out += link_line("  License:    ", about, "license");
  out += link_line("  Notices:    ", about, "thirdPartyNotices");
  // The heading depends on credits being an array, not on its length: an empty array prints the
  // heading alone, while a missing or non-array value leaves out the whole block.
  if (const Json::array_t* credits = lenient::list(at(about, {"credits"}))) {
    out += "\nOpen-source tools:\n";
    for (const Json& credit : *credits) {
      // The website wins and github stands in when it is null or not a string, as for jpegoptim.
      // With neither, the line ends after the dash.
      const std::string* link = lenient::text(at(credit, {"website"}));
      if (!link) link = lenient::text(at(credit, {"github"}));
      out += "  " + text_or(at(credit, {"name"}), "?") + " (" + text_or(at(credit, {"license"}), "?") + ") - " +
             (link ? *link : std::string()) + "\n";
    }
  }
  return out;
}

void print_about_text(const Json& about) { platform::write_stdout(about_text(about)); }

int run_about_command(bool json) {
  Json about = build_about_info();
  if (json) {
    write_json_result(about);
  } else {
    print_about_text(about);
  }
  return 0;
}

}  // namespace vellamora
