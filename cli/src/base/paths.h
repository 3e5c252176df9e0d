// Lexical path rules, pure text functions tested on every host: the Windows rules (used by
// the Windows build on real paths) and the POSIX rules (the Linux build's). platform/paths.h
// chooses the host's.
#pragma once

#include <functional>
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

// The current folder the system keeps for a drive, asked with the drive as written ("z:");
// none when it cannot be told.
using DriveFolder = std::function<std::optional<std::string>(std::string_view drive)>;

Parsed parse(std::string_view path);
std::string path_without_cur_dir(std::string_view path);
// `cwd` none stands for a current folder that cannot be read. A path relative to a drive
// ("Z:clip.mov") starts from that drive's own current folder: `cwd` when it is on that drive,
// else what `drive_folder` tells; when neither tells it, the path stays relative.
std::string absolutize(std::string_view path, const std::optional<std::string>& cwd,
                       const DriveFolder& drive_folder = {});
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

}  // namespace vellamora
