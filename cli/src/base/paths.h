// Lexical path rules. The Windows rules are pure text functions, used by the Windows build
// on real paths and tested on every host; the Linux build applies POSIX rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

namespace winpath {

enum class PrefixKind { None, Verbatim, VerbatimUnc, VerbatimDisk, DeviceNs, Unc, Disk };

enum class ComponentKind { Prefix, Root, CurDir, ParentDir, Normal };

struct Component {
  ComponentKind kind;
  std::string_view text;  // as written (the prefix and names); "\" for the root
};

struct Parsed {
  PrefixKind prefix_kind = PrefixKind::None;
  std::string_view prefix;  // as written
  bool physical_root = false;
  std::vector<Component> components;

  bool verbatim() const {
    return prefix_kind == PrefixKind::Verbatim || prefix_kind == PrefixKind::VerbatimUnc ||
           prefix_kind == PrefixKind::VerbatimDisk;
  }
  // Share, device and verbatim prefixes count as rooted by themselves.
  bool has_root() const {
    return physical_root || (prefix_kind != PrefixKind::None && prefix_kind != PrefixKind::Disk);
  }
  bool is_absolute() const { return prefix_kind != PrefixKind::None && has_root(); }
};

Parsed parse(std::string_view path);
std::string path_without_cur_dir(std::string_view path);
// `cwd` none stands for a current folder that cannot be read.
std::string absolutize(std::string_view path, const std::optional<std::string>& cwd);
// No parent: an empty path, or nothing but a prefix and a root.
bool has_parent(std::string_view path);
// The path without its last component; none when it has no parent.
std::optional<std::string> parent(std::string_view path);
// The last component when it is a name (not a prefix, root, "." or "..").
std::optional<std::string> file_name(std::string_view path);
// `rel` appended to `base`: an absolute `rel`, or one with a drive, replaces `base`; one that
// starts at a root keeps only the prefix of `base`.
std::string join(std::string_view base, std::string_view rel);

}  // namespace winpath

namespace posixpath {

std::string path_without_cur_dir(std::string_view path);
std::string absolutize(std::string_view path, const std::optional<std::string>& cwd);
bool has_parent(std::string_view path);
std::optional<std::string> parent(std::string_view path);
std::optional<std::string> file_name(std::string_view path);
std::string join(std::string_view base, std::string_view rel);

}  // namespace posixpath

// The text of a path as shown and sent: every part that is not valid Unicode becomes U+FFFD.
std::string display_text(std::string_view path);

// The host's rules, with the process's current folder.
std::string absolutize_path(std::string_view path);
bool path_is_absolute(std::string_view path);
// Whether the path has a parent folder (a filesystem root has none).
bool path_has_parent(std::string_view path);
bool is_path_separator(char c);
std::optional<std::string> path_parent(std::string_view path);
std::optional<std::string> path_file_name(std::string_view path);
std::string path_join(std::string_view base, std::string_view rel);
// The text after the last "." of the file name; none without a ".", when the only "." is
// the first character, or without a file name. A name ending in "." has the empty extension.
std::optional<std::string> path_extension(std::string_view path);

}  // namespace vellamora
