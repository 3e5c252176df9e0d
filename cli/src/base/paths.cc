/*
 * Takes Windows and POSIX paths apart and rebuilds them purely as text, without asking the file
 * system. On the Windows side parse splits a path into a prefix, a root and names, the other
 * functions drop or inspect those components, and assemble writes them back with backslashes.
 * absolutize first chooses a starting folder, joins the path to it and then tidies the result. The
 * POSIX side does the same with a plain list of names. Outside verbatim paths ".." is kept,
 * because folding it as text would name another folder when the one before it is a link.
 */
#include "base/paths.h"

#include <cctype>
#include <utility>

#include "base/utf8.h"

namespace vellamora {

namespace winpath {
namespace {

// In a verbatim path ("\\?\...") a slash is an ordinary character of a name, so callers must know
// the prefix kind before they split.
bool is_sep(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

bool starts_with_sep_pair(std::string_view s) {
  return s.size() >= 2 && is_sep(s[0], false) && is_sep(s[1], false);
}

// Splits at the first separator: the component and what follows that separator.
std::pair<std::string_view, std::string_view> next_component(std::string_view s, bool verbatim) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_sep(s[i], verbatim)) return {s.substr(0, i), s.substr(i + 1)};
  }
  // With no separator the remainder is empty, which parse_prefix then sees as a missing share.
  return {s, std::string_view()};
}

// Looks at the first two bytes only, so "C:clip" passes as well. The cast keeps isalpha defined
// for bytes above 0x7F, and the last test keeps out letters that a locale might add there.
bool is_drive(std::string_view s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' &&
         static_cast<unsigned char>(s[0]) < 0x80;
}

// Returns the prefix kind and its length in bytes.
std::pair<PrefixKind, std::size_t> parse_prefix(std::string_view path) {
  // This must come before the test for two separators, which would take "?" for a server name.
  if (path.size() >= 4 && path.substr(0, 4) == "\\\\?\\") {
    std::string_view rest = path.substr(4);
    if (rest.size() >= 4 && rest.substr(0, 4) == "UNC\\") {
      auto [server, after_server] = next_component(rest.substr(4), true);
      auto [share, ignored] = next_component(after_server, true);
      // The 8 covers "\\?\" and "UNC\". For "\\?\UNC\srv\share\a" the length is 8 + 3 + 1 + 5 =
      // 17; with no share, the separator before it is not counted.
      return {PrefixKind::VerbatimUnc, 8 + server.size() + (share.empty() ? 0 : 1 + share.size())};
    }
    auto [name, ignored] = next_component(rest, true);
    // The size check is needed because is_drive accepts longer text: "\\?\C:\a" is a drive, while
    // "\\?\C:x" is a plain verbatim name.
    if (name.size() == 2 && is_drive(name)) return {PrefixKind::VerbatimDisk, 6};
    return {PrefixKind::Verbatim, 4 + name.size()};
  }
  if (starts_with_sep_pair(path)) {
    std::string_view rest = path.substr(2);
    // Tested before the share form, where "." would pass for a server. "\\.\pipe\x" has the prefix
    // "\\.\pipe", 4 + 4 bytes.
    if (rest.size() >= 2 && rest[0] == '.' && is_sep(rest[1], false)) {
      auto [name, ignored] = next_component(rest.substr(2), false);
      return {PrefixKind::DeviceNs, 4 + name.size()};
    }
    auto [server, after_server] = next_component(rest, false);
    auto [share, ignored] = next_component(after_server, false);
    // A share needs both names. "\\server" alone has no prefix and is read as a path that starts
    // at a root.
    if (!server.empty() && !share.empty()) return {PrefixKind::Unc, 2 + server.size() + 1 + share.size()};
    return {PrefixKind::None, 0};
  }
  if (is_drive(path)) return {PrefixKind::Disk, 2};
  return {PrefixKind::None, 0};
}

// Joins components: the prefix as written, the root as "\\", names after one "\\" except
// right after the root or a bare drive.
std::string assemble(PrefixKind prefix_kind, const std::vector<Component>& components) {
  std::string out;
  const Component* previous = nullptr;
  for (const Component& c : components) {
    if (c.kind == ComponentKind::Prefix) {
      out += c.text;
    } else if (c.kind == ComponentKind::Root) {
      out += '\\';
    } else {
      // A separator after a bare drive would change the meaning: "C:a" is relative to the drive's
      // current folder, "C:\a" is not.
      bool bare_drive = previous && previous->kind == ComponentKind::Prefix && prefix_kind == PrefixKind::Disk;
      bool after_root = previous && previous->kind == ComponentKind::Root;
      if (!out.empty() && !bare_drive && !after_root) out += '\\';
      out += c.text;
    }
    previous = &c;
  }
  return out;
}

}  // namespace

// The components are views into `path`, apart from the root's literal text, so the caller's text
// must outlive the result.
Parsed parse(std::string_view path) {
  Parsed parsed;
  auto [kind, length] = parse_prefix(path);
  parsed.prefix_kind = kind;
  parsed.prefix = path.substr(0, length);
  bool verbatim = parsed.verbatim();
  std::string_view rest = path.substr(length);
  if (length > 0) parsed.components.push_back({ComponentKind::Prefix, parsed.prefix});
  if (!rest.empty() && is_sep(rest[0], verbatim)) {
    parsed.physical_root = true;
    rest.remove_prefix(1);
  }
  // Share and device prefixes get a root component even when none is written, so "\\server\share"
  // is rebuilt as "\\server\share\". A drive or a verbatim prefix gets one only from a real
  // separator.
  if (parsed.physical_root || (kind != PrefixKind::None && kind != PrefixKind::Disk && !verbatim)) {
    parsed.components.push_back({ComponentKind::Root, "\\"});
  }
  // A leading "." of a path without a root is kept as the current folder.
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_sep(rest[j], verbatim)) ++j;
    std::string_view name = rest.substr(i, j - i);
    // True only for the very first name of a path without a root, as in ".\a" or "C:.\a". Any
    // later "." is dropped here unless the path is verbatim.
    bool at_start = i == 0 && !parsed.has_root();
    if (name.empty()) {
      // empty names (doubled or trailing separators) are no components
    } else if (name == ".") {
      if (verbatim || at_start) parsed.components.push_back({ComponentKind::CurDir, name});
    } else if (name == "..") {
      parsed.components.push_back({ComponentKind::ParentDir, name});
    } else {
      parsed.components.push_back({ComponentKind::Normal, name});
    }
    i = j + 1;
  }
  return parsed;
}

std::string path_without_cur_dir(std::string_view path) {
  Parsed parsed = parse(path);
  std::vector<Component> kept;
  for (const Component& c : parsed.components) {
    if (c.kind == ComponentKind::CurDir) continue;
    if (c.kind == ComponentKind::ParentDir && parsed.verbatim()) {
      // Only a name can be taken back, so ".." stops at the root: "\\?\C:\..\a" becomes
      // "\\?\C:\a".
      if (!kept.empty() && kept.back().kind == ComponentKind::Normal) kept.pop_back();
      continue;
    }
    kept.push_back(c);
  }
  return assemble(parsed.prefix_kind, kept);
}

namespace {

// `rest` appended to `folder` after one separator, unless the folder already ends in one.
std::string append_relative(std::string folder, std::string_view rest) {
  // Whether a trailing slash counts as a separator depends on the folder's own prefix, hence the
  // parse. A folder such as "C:\" gets no second separator.
  if (folder.empty() || !is_sep(folder.back(), parse(folder).verbatim())) folder += '\\';
  folder += rest;
  return folder;
}

// Compares the first bytes without regard to case; neither view may be empty.
bool same_drive_letter(std::string_view a, std::string_view b) {
  return std::tolower(static_cast<unsigned char>(a[0])) == std::tolower(static_cast<unsigned char>(b[0]));
}

// The folder a path relative to `drive` starts from.
std::optional<std::string> drive_start(std::string_view drive, const std::optional<std::string>& cwd,
                                       const DriveFolder& drive_folder) {
  if (cwd) {
    Parsed current = parse(*cwd);
    // Only a plain drive path matches. A current folder such as "\\?\C:\work" does not answer for
    // "C:" and leaves the question to the lookup.
    if (current.prefix_kind == PrefixKind::Disk && current.is_absolute() && same_drive_letter(current.prefix, drive)) {
      return cwd;
    }
  }
  // The lookup is empty by default, and calling an empty std::function throws.
  if (!drive_folder) return std::nullopt;
  std::optional<std::string> folder = drive_folder(drive);
  // An answer that is not absolute would leave the joined path relative, so it counts as no
  // answer.
  if (!folder || !parse(*folder).is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

std::string absolutize(std::string_view path, const std::optional<std::string>& cwd, const DriveFolder& drive_folder) {
  Parsed parsed = parse(path);
  if (parsed.is_absolute()) return path_without_cur_dir(path);
  // Share, device and verbatim prefixes are rooted, so any prefix left is a drive.
  if (parsed.prefix_kind != PrefixKind::None) {
    std::optional<std::string> start = drive_start(parsed.prefix, cwd, drive_folder);
    if (!start) return path_without_cur_dir(path);
    // The drive is cut from the path because the starting folder brings its own: "Z:clip.mov" with
    // "Z:\tmp\x" gives "Z:\tmp\x\clip.mov".
    return path_without_cur_dir(append_relative(std::move(*start), path.substr(parsed.prefix.size())));
  }
  if (!cwd) return path_without_cur_dir(path);
  // A path that starts at a root but names no drive takes only the prefix of the current folder:
  // "\clips" under "C:\work" becomes "C:\clips".
  if (parsed.physical_root) return path_without_cur_dir(std::string(parse(*cwd).prefix) + std::string(path));
  return path_without_cur_dir(append_relative(*cwd, path));
}

bool has_parent(std::string_view path) {
  Parsed parsed = parse(path);
  if (parsed.components.empty()) return false;
  ComponentKind last = parsed.components.back().kind;
  return last != ComponentKind::Prefix && last != ComponentKind::Root;
}

std::optional<std::string> parent(std::string_view path) {
  // Also guards the pop_back below against an empty list.
  if (!has_parent(path)) return std::nullopt;
  Parsed parsed = parse(path);
  parsed.components.pop_back();
  return assemble(parsed.prefix_kind, parsed.components);
}

std::optional<std::string> file_name(std::string_view path) {
  Parsed parsed = parse(path);
  if (parsed.components.empty() || parsed.components.back().kind != ComponentKind::Normal) return std::nullopt;
  return std::string(parsed.components.back().text);
}

// Unlike absolutize, this does not tidy anything: dots, doubled separators and slashes in either
// part stay as written.
std::string join(std::string_view base, std::string_view rel) {
  Parsed r = parse(rel);
  if (r.is_absolute() || r.prefix_kind != PrefixKind::None) return std::string(rel);
  if (r.physical_root) return std::string(parse(base).prefix) + std::string(rel);
  std::string out(base);
  Parsed b = parse(base);
  // "D:" and "a" must give "D:a", since a separator would move the result to the root of the
  // drive.
  bool bare_drive = b.prefix_kind == PrefixKind::Disk && base.size() == 2;
  if (!out.empty() && !is_sep(out.back(), b.verbatim()) && !bare_drive) out += '\\';
  out += rel;
  return out;
}

}  // namespace winpath

namespace posixpath {
namespace {

// Empty names and "." are left out, which takes care of doubled and trailing slashes; ".." stays.
// The views point into `path`.
std::vector<std::string_view> names(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view name = path.substr(i, j - i);
    if (!name.empty() && name != ".") out.push_back(name);
    i = j + 1;
  }
  return out;
}

}  // namespace

// A path with no names left gives "/" when it was rooted and an empty string otherwise, so "."
// becomes empty.
std::string path_without_cur_dir(std::string_view path) {
  std::string out = !path.empty() && path[0] == '/' ? "/" : "";
  for (std::string_view name : names(path)) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
  }
  return out;
}

std::string absolutize(std::string_view path, const std::optional<std::string>& cwd) {
  if ((!path.empty() && path[0] == '/') || !cwd) return path_without_cur_dir(path);
  std::string joined = *cwd;
  // An empty path still gains the slash here, and the tidying drops it again, so the result is the
  // current folder.
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += path;
  return path_without_cur_dir(joined);
}

bool has_parent(std::string_view path) { return !names(path).empty(); }

std::optional<std::string> parent(std::string_view path) {
  std::vector<std::string_view> parts = names(path);
  if (parts.empty()) return std::nullopt;
  parts.pop_back();
  // The leading slash is not among the names and has to be put back: the parent of "/x" is "/",
  // that of "x" is an empty string.
  std::string out = !path.empty() && path[0] == '/' ? "/" : "";
  for (std::string_view name : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
  }
  return out;
}

std::optional<std::string> file_name(std::string_view path) {
  std::vector<std::string_view> parts = names(path);
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  return std::string(parts.back());
}

std::string join(std::string_view base, std::string_view rel) {
  if (!rel.empty() && rel[0] == '/') return std::string(rel);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += rel;
  return out;
}

}  // namespace posixpath

std::string display_text(std::string_view path) {
  // Valid text skips the conversion. Otherwise the result is for display only, as paths that
  // differ just in their invalid bytes can come out the same.
  if (is_valid_utf8(path)) return std::string(path);
  return utf16_to_utf8(utf8_to_utf16(path));
}

}  // namespace vellamora
