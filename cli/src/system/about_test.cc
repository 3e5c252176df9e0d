/*
 * Pins both halves of the about command: the JSON document's keys, order and values, and the text
 * made from it. The expected text for the built document is composed from that same document, so
 * changing a constant's wording does not break those checks, while a change of layout does. A
 * separate table feeds hand-written documents to about_text to fix its defaults.
 */
#include "system/about.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"

namespace vellamora {
namespace {

// Returns the keys in iteration order, so comparing with a vector catches a reordered key as well
// as a missing or extra one.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Splits at newlines without returning them: "a\n\nb\n" gives "a", "" and "b". Text after the last
// newline is not returned; it fails the check below instead.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the text must end with a newline";
  return lines;
}

TEST(AboutInfo, KeysInOrderAndRepeatedLinksAgree) {
  const Json about = build_about_info();
  EXPECT_EQ(keys_of(about), (std::vector<std::string>{"name", "tagline", "version", "platform", "offline", "author",
                                                      "license", "links", "credits"}));
  EXPECT_EQ(about["name"], "Vellamora");
  EXPECT_EQ(about["version"], CLI_VERSION);
  EXPECT_EQ(about["platform"], Json::parse(R"({"os":"windows","arch":"x86_64"})"));
  EXPECT_EQ(about["offline"], true);
  EXPECT_EQ(keys_of(about["author"]), (std::vector<std::string>{"name", "url"}));
  EXPECT_EQ(keys_of(about["license"]), (std::vector<std::string>{"spdx", "summary", "url"}));
  EXPECT_EQ(keys_of(about["links"]), (std::vector<std::string>{"website", "changelog", "repository", "releases",
                                                               "license", "thirdPartyNotices", "author"}));
  // The same address appears in two places of the document, and the two must agree.
  EXPECT_EQ(about["links"]["license"], about["license"]["url"]);
  EXPECT_EQ(about["links"]["author"], about["author"]["url"]);
  for (const Json* group : {&about["author"], &about["license"], &about["links"]}) {
    for (const auto& item : group->items()) EXPECT_TRUE(item.value().is_string()) << item.key();
  }

  const Json& credits = about["credits"];
  // An assertion that stops the test, because the loop below indexes four items and must not run
  // past a shorter array.
  ASSERT_EQ(credits.size(), 4u);
  const char* names[] = {"FFmpeg & FFprobe", "pngquant", "jpegoptim", "gifski"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(keys_of(credits[i]), (std::vector<std::string>{"name", "copyright", "license", "website", "github"}));
    EXPECT_EQ(credits[i]["name"], names[i]);
    // Index 2 is jpegoptim, the one credit without a website; its key must still be there, holding
    // null.
    EXPECT_EQ(credits[i]["website"].is_null(), i == 2) << names[i];
    for (const char* key : {"copyright", "license", "github"}) EXPECT_TRUE(credits[i][key].is_string());
  }
  // A second build must equal the first, so the result may not depend on earlier calls.
  EXPECT_EQ(build_about_info(), about);
}

TEST(AboutText, TheBuiltDocument) {
  const Json about = build_about_info();
  const std::vector<std::string> lines = lines_of(about_text(about));
  ASSERT_EQ(lines.size(), 18u);  // nothing after the four credits
  EXPECT_EQ(lines[0], std::string("Vellamora ") + CLI_VERSION + " (windows/x86_64)");
  EXPECT_EQ(lines[1], about["tagline"].get<std::string>());
  EXPECT_EQ(lines[2], "Made by " + about["author"]["name"].get<std::string>() + " (" +
                          about["author"]["url"].get<std::string>() + ")");
  EXPECT_EQ(lines[3], "License: " + about["license"]["summary"].get<std::string>());
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Links:");
  EXPECT_EQ(lines[6], "  Website:    " + about["links"]["website"].get<std::string>());
  EXPECT_EQ(lines[8], "  GitHub:     " + about["links"]["repository"].get<std::string>());
  EXPECT_EQ(lines[11], "  Notices:    " + about["links"]["thirdPartyNotices"].get<std::string>());
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13], "Open-source tools:");
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& credit = about["credits"][i];
    // Without a website the printed link is the github one.
    const Json& link = i == 2 ? credit["github"] : credit["website"];
    EXPECT_EQ(lines[14 + i], "  " + credit["name"].get<std::string>() + " (" + credit["license"].get<std::string>() +
                                 ") - " + link.get<std::string>());
  }
}

// Documents that lack keys or hold values of other kinds print the defaults.
TEST(AboutText, LenientDefaults) {
  // The spaces after each label are part of the expected output, so an editor that trims them
  // inside the literal would break the test.
  const std::string empty_links =
      "\nLinks:\n  Website:    \n  Changelog:  \n  GitHub:     \n  Releases:   \n  License:    \n  Notices:    \n";
  // The empty second line is the missing tagline, and the empty brackets are the author address,
  // which has no default text.
  const std::string defaults_head =
      "Vellamora ? (?/?)\n\nMade by The Vellamora Project ()\nLicense: Vellamora License\n";
  // The first two cases have roots that are not objects. The third has each looked-up value
  // missing or of the wrong kind, with an object for credits, so no tools block appears. The
  // fourth has an empty credits array, which prints the bare heading. The last falls back from a
  // null website to github, then shows a credit with no usable link and an item that is a plain
  // number.
  const struct {
    const char* document;
    std::string want;
  } cases[] = {
      {"null", defaults_head + empty_links},
      {"[1, 2]", defaults_head + empty_links},
      {R"({"name": 7, "version": null, "platform": "windows", "tagline": ["x"], "author": {"name": 1, "url": false},
          "license": {"summary": {}}, "links": [], "credits": {}})",
       defaults_head + empty_links},
      {R"({"name": "N", "version": "1", "platform": {"os": "o", "arch": "a"}, "tagline": "T",
          "author": {"name": "M", "url": "u"}, "license": {"summary": "S"},
          "links": {"website": "w", "releases": 3, "license": "l"}, "credits": []})",
       "N 1 (o/a)\nT\nMade by M (u)\nLicense: S\n\nLinks:\n  Website:    w\n  Changelog:  \n  GitHub:     \n"
       "  Releases:   \n  License:    l\n  Notices:    \n\nOpen-source tools:\n"},
      {R"({"credits": [{"name": "a", "license": "L", "website": null, "github": "g"},
                       {"website": 5, "github": null}, 3]})",
       defaults_head + empty_links + "\nOpen-source tools:\n  a (L) - g\n  ? (?) - \n  ? (?) - \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(about_text(Json::parse(c.document)), c.want) << c.document;
}

}  // namespace
}  // namespace vellamora
