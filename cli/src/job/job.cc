#include "job/job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/media_type.h"
#include "base/paths.h"
#include "base/text.h"
#include "client/app_errors.h"
#include "client/connect.h"
#include "client/session.h"
#include "client/validate_contract.h"
#include "job/document.h"
#include "job/job_messages.h"
#include "job/rules.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vellamora {
namespace {

// The media type of an expanded file: its text, else "video".
std::string item_media_type(const ListedFile& item) { return item.mediaType.value_or("video"); }

// The reply to a request whose reply the run reads as a FilesReply: straight from the line,
// or through the parsed value when the line is an error reply or does not read as JSON.
asio::awaitable<Result<FilesReply>> request_files_reply(AppSession& session, Json request) {
  // The line is only a view, so it is read into a FilesReply here, before the session is asked for
  // another line.
  Status sent = co_await send_app_message(session, std::move(request));
  if (!sent) co_return std::move(sent).error();
  Result<std::string_view> line = co_await read_app_line(session);
  if (!line) co_return std::move(line).error();
  co_return read_files_reply(*line);
}

// Position of each file by its app id, built once; a later file with the same id takes the
// place of an earlier one. Open addressing in which a slot holds a short id's own bytes (a
// longer one's hash), so a lookup of a usual id reads one slot and never the file's record.
// Filled up to 4/5, the table of 100,000 files is 2 MB instead of 4 and stays in cache. An
// event costs no allocation.
class FileIndex {
 public:
  explicit FileIndex(const std::vector<FileResult>& files) : files_(files) {
    std::size_t capacity = 8;
    while (capacity * 4 < files.size() * 5) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Key key = key_of(files[i].id);
      Slot& slot = slots_[slot_of(files[i].id, key)];
      // 32 bits are plenty: the records of 2^32 files alone would take over a terabyte.
      slot.position = static_cast<std::uint32_t>(i + 1);
      slot.head = key.head;
      slot.tail = key.tail;
    }
  }

  std::optional<std::size_t> find(std::string_view id) const {
    const Slot& slot = slots_[slot_of(id, key_of(id))];
    if (slot.position == 0) return std::nullopt;
    return slot.position - 1;
  }

 private:
  // Ids up to this long are kept whole; the app's usual ids are shorter.
  static constexpr std::size_t kInline = 11;
  // In place of the size: the tag holds the id's hash, and a match is confirmed on the record.
  static constexpr unsigned char kHashed = 0xFF;

  // 12 bytes of tag: the id's size then its bytes, zero-padded; or kHashed then its hash.
  // The size byte keeps "a" and "a\0" apart, and kHashed keeps a hash from ever equalling a
  // short id's bytes.
  struct Key {
    std::size_t hash = 0;
    bool hashed = false;
    std::uint32_t head = 0;
    std::uint64_t tail = 0;
  };

  struct Slot {
    std::uint32_t position = 0;  // the file's position + 1; 0 for an empty slot
    std::uint32_t head = 0;
    std::uint64_t tail = 0;
  };

  static Key key_of(std::string_view id) {
    unsigned char tag[12] = {};
    Key key;
    key.hash = std::hash<std::string_view>{}(id);
    if (id.size() <= kInline) {
      tag[0] = static_cast<unsigned char>(id.size());
      if (!id.empty()) std::memcpy(tag + 1, id.data(), id.size());
    } else {
      tag[0] = kHashed;
      key.hashed = true;
      static_assert(sizeof key.hash <= sizeof tag - 1);
      std::memcpy(tag + 1, &key.hash, sizeof key.hash);
    }
    std::memcpy(&key.head, tag, 4);
    std::memcpy(&key.tail, tag + 4, 8);
    return key;
  }

  // The slot that holds `id`, or the empty one where it would go.
  std::size_t slot_of(std::string_view id, const Key& key) const {
    std::size_t at = key.hash & mask_;
    for (;;) {
      const Slot& slot = slots_[at];
      if (slot.position == 0) return at;
      if (slot.head == key.head && slot.tail == key.tail &&
          (!key.hashed || files_[slot.position - 1].id == id)) {
        return at;
      }
      at = (at + 1) & mask_;
    }
  }

  // Held by reference, so the files must outlive the index and keep their ids and positions while
  // it is used.
  const std::vector<FileResult>& files_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Something that is not a folder, links followed.
bool is_existing_file(const std::string& path) {
  auto info = platform::file_info(path);
  // A path that cannot be looked up gives no info and counts as no file.
  return info && !info->is_folder;
}

std::string article_phrase(std::string_view media) {
  if (media == "image") return "An image";
  if (media == "audio") return "An audio file";
  return "A video";
}

// Points into `settings`, so it is good only as long as they are left alone; null when they list
// nothing under the type.
const std::vector<std::string>* extensions_for(const Settings& settings, const std::string& media) {
  auto it = settings.outputExtensions.find(media);
  return it == settings.outputExtensions.end() ? nullptr : &it->second;
}

// Everything one run builds up between its steps.
struct Run {
  Run(JobOptions options, ProgressSink* sink, Clock* clock, AppAccess* access)
      : options(std::move(options)), sink(sink), clock(clock), access(access) {}

  const JobOptions options;
  ProgressSink* sink;
  Clock* clock;
  AppAccess* access;
  // Empty until connect_and_choose has connected; the steps after it use it without a check.
  std::optional<AppSession> session;
  Settings settings;
  // As the user gave them. validated_contracts holds what the app sent back, and the steps after
  // connect_and_choose read only those.
  std::map<std::string, Json> run_contracts;
  std::map<std::string, Json> validated_contracts;
  // Holds an entry for each media type once connect_and_choose is done, even for types that have a
  // contract. The pointers come from a lookup in `settings`, which must not be replaced after
  // that.
  std::map<std::string, const Preset*> resolved_presets;
  // Types whose preset the user named. submit_job sends a preset id for these only, and null for a
  // preset picked by default.
  std::set<std::string> explicit_preset_types;
  std::vector<std::string> input_texts;
  std::vector<ListedFile> expanded_files;
  std::vector<std::string> unsupported_inputs;
  std::optional<std::string> output_file;
  std::optional<std::string> convert_to_extension;
  PresetNames preset_names;
  std::map<std::string, PresetOutput> preset_outputs;
  Report report;

  void tell(const JobEvent& event) {
    if (sink) sink->on_job_event(event);
  }
  // A folder does not count, even when just one file is found in it; the callers check the number
  // of expanded files as well.
  bool single_existing_file_input() const {
    return options.inputs.size() == 1 && is_existing_file(options.inputs[0]);
  }
};

// The contracts of the run: the tool's documents and the --contract= sources, one per media
// type and never beside a preset option of the same type.
Status gather_contracts(Run& run) {
  const JobOptions& options = run.options;
  // The tool's documents go in first, so a --contract= source of the same media type is refused as
  // a second one.
  run.run_contracts = std::map<std::string, Json>(options.contractDocuments.begin(), options.contractDocuments.end());
  for (const std::string& source : options.contractSources) {
    Result<Json> document = read_json_document(source);
    if (!document) return std::move(document).error();
    std::optional<std::string> media = contract_media_type(*document);
    if (!media) {
      return usage_error("Contract " + display_text(source) +
                         " must specify \"mediaType\": \"video\", \"image\", or \"audio\".");
    }
    if (run.run_contracts.count(*media)) {
      return usage_error("Only one contract can be given per media type (got multiple for " + *media + ").");
    }
    if (options.presetsByMediaType.count(*media)) {
      return usage_error("Use either --contract= or --" + *media + "-preset=, not both.");
    }
    run.run_contracts.emplace(*media, std::move(document).value());
  }
  // The sources were checked against the presets in the loop above; this catches the tool's
  // documents, which were put in without that check.
  for (const auto& [media, contract] : run.run_contracts) {
    if (options.presetsByMediaType.count(media)) {
      return usage_error("Use either a " + media + " contract or --" + media + "-preset=, not both.");
    }
  }
  return ok_status();
}

// Connects, reads the settings, has the app validate each contract and picks one preset per
// media type.
asio::awaitable<Status> connect_and_choose(Run& run) {
  Result<AppSession> session = co_await connect_app(run.sink, run.clock, run.access);
  if (!session) co_return std::move(session).error();
  run.session.emplace(std::move(session).value());

  Result<Settings> settings = co_await request_settings(*run.session);
  if (!settings) co_return std::move(settings).error();
  run.settings = std::move(settings).value();

  for (const auto& [media, contract] : run.run_contracts) {
    Result<Json> reply = co_await request_validate_contract(*run.session, contract, std::string("oneShot"), false);
    if (!reply) co_return std::move(reply).error();
    const Json* validated = json_find(*reply, "contract");
    run.validated_contracts[media] = validated ? *validated : Json();
  }

  for (std::string_view media_word : kMediaTypes) {
    const std::string media(media_word);
    std::optional<std::string> query;
    if (auto it = run.options.presetsByMediaType.find(media); it != run.options.presetsByMediaType.end()) {
      query = it->second;
    }
    Result<const Preset*> preset = resolve_preset(run.settings, media, query);
    if (!preset) co_return std::move(preset).error();
    run.resolved_presets[media] = *preset;
  }
  co_return ok_status();
}

// The app expands the inputs into files.
asio::awaitable<Status> expand_inputs(Run& run) {
  // Kept in the run because submit_job sends the same texts again in the compress request.
  for (const std::string& input : run.options.inputs) run.input_texts.push_back(display_text(input));
  Json request = Json::object();
  request["type"] = "expand";
  request["inputs"] = run.input_texts;
  Result<FilesReply> reply = co_await request_files_reply(*run.session, std::move(request));
  if (!reply) co_return std::move(reply).error();

  // One unreadable input fails the run even when others gave files, whereas unsupported ones fail
  // it only if no file was found and are otherwise listed in the report as skipped.
  if (!reply->unreadable.empty()) {
    std::vector<std::string> texts;
    for (const UnreadableInput& item : reply->unreadable) texts.push_back(item.path + " (" + item.error + ")");
    co_return new_cli_error(2, "unreadableInput", "Could not read: " + join_texts(texts, ", "));
  }
  run.unsupported_inputs = std::move(reply->unsupported);
  run.expanded_files = std::move(reply->files);
  if (run.expanded_files.empty()) {
    if (!run.unsupported_inputs.empty()) {
      co_return new_cli_error(2, "noMedia", "Not a supported format: " + join_texts(run.unsupported_inputs, ", "));
    }
    co_return new_cli_error(2, "noMedia", "No supported media was found in the given files and folders.");
  }
  co_return ok_status();
}

// --preset= for a run of one file.
Status apply_single_file_preset(Run& run) {
  // Filled before the early return, so that per-type presets are recorded even without --preset=.
  for (const auto& [media, name] : run.options.presetsByMediaType) run.explicit_preset_types.insert(media);
  if (!run.options.preset) return ok_status();
  // The first check refuses a folder that holds one file; the second makes sure that
  // expanded_files[0] is the only file the preset could be meant for.
  if (!run.single_existing_file_input() || run.expanded_files.size() != 1) {
    return new_cli_error(2, "presetNeedsOneFile",
                         "--preset= works with one file only. For several files or a folder, use "
                         "--video-preset=, --image-preset= or --audio-preset=.");
  }
  const std::optional<std::string>& listed = run.expanded_files[0].mediaType;
  // A type that is missing or not one of the known words is treated as video, and the preset is
  // looked up there.
  std::string media = listed && is_media_type_word(*listed) ? *listed : std::string("video");
  // The default preset put in for this type may be replaced, but a per-type preset or contract may
  // not: --preset= beside --video-preset= fails here for a video, but not for an image.
  if (run.options.presetsByMediaType.count(media) || run.validated_contracts.count(media)) {
    return usage_error("Use either --preset= or --" + media + "-preset= / --contract=, not both.");
  }
  Result<const Preset*> preset = resolve_preset(run.settings, media, run.options.preset);
  if (!preset) return std::move(preset).error();
  run.resolved_presets[media] = *preset;
  run.explicit_preset_types.insert(media);
  return ok_status();
}

// --output= as the name of one output file, or as a folder.
Status apply_output_rules(Run& run) {
  const JobOptions& options = run.options;
  if (!options.output) return ok_status();
  const std::string& output = *options.output;
  // The path counts as a file name only if it was not given as a folder and is_output_file_path
  // accepts it. Inside this branch every outcome returns, so the folder rules below are never
  // reached with output_file set.
  if (!options.outputIsFolder && is_output_file_path(output, run.settings)) {
    run.output_file = output;
    if (!run.single_existing_file_input() || run.expanded_files.size() != 1) {
      return new_cli_error(2, "fileOutput",
                           "A file name in --output= works with one file only. Use a folder for several "
                           "files or a folder.");
    }
    std::string media = item_media_type(run.expanded_files[0]);
    std::string extension = lowercase_extension(output).value_or("");
    const std::vector<std::string>* allowed = extensions_for(run.settings, media);
    // Say the settings list mp4 and webm for video and gif for image: for a video, an output
    // ending in .webm asks for a conversion to webm, while .gif fails and the message names mp4
    // and webm.
    if (allowed && std::find(allowed->begin(), allowed->end(), extension) != allowed->end()) {
      run.convert_to_extension = extension;
      return ok_status();
    }
    return new_cli_error(2, "unsupportedFormat",
                         article_phrase(media) + " cannot be saved as ." + extension + ". It can be saved as " +
                             (allowed ? join_texts(*allowed, ", ") : "") + ".");
  }
  // Comes before the folder shortcut below, so an existing file is refused even when the option
  // was marked as a folder.
  if (is_existing_file(output)) {
    return new_cli_error(2, "outputFolder",
                         "The output " + display_text(output) +
                             " is a file of a format Vellamora does not save in, not a folder.");
  }
  if (options.outputIsFolder || platform::is_folder(output)) return ok_status();
  // What is left is no existing folder. Without an extension it is accepted as a folder; with one
  // it may be a file name in a format that cannot be saved, so it is refused, and the message
  // tells how to name such a folder.
  std::optional<std::string> extension = lowercase_extension(output);
  if (!extension) return ok_status();
  std::string hint;
  if (run.expanded_files.size() == 1 && run.single_existing_file_input()) {
    hint = saved_as_hint(extensions_for(run.settings, item_media_type(run.expanded_files[0]))).value_or("");
  }
  std::string last = display_text(platform::path_file_name(output).value_or(""));
  return new_cli_error(2, "unsupportedFormat",
                       "--output= ends in \"." + *extension + "\", which is not a format Vellamora saves in." + hint +
                           " For a folder with a dot in its name, end it with a slash, for example --output=\"" +
                           last + "/\".");
}

// The preset or contract name and output rule of each media type, the check that every one
// knows where to save, and the report's settings.
Status settle_outputs(Run& run) {
  // Only types that occur among the files get a name and an output rule, so a preset that asks
  // where to save matters only when there is a file for it.
  for (const ListedFile& item : run.expanded_files) {
    std::string media = item_media_type(item);
    if (auto contract = run.validated_contracts.find(media); contract != run.validated_contracts.end()) {
      run.preset_names[media] = contract_name(contract->second);
      // contract_output gets the output rule of the type's preset, resolved without a name, next
      // to the contract itself.
      Result<const Preset*> fallback = resolve_preset(run.settings, media, std::nullopt);
      if (!fallback) return std::move(fallback).error();
      run.preset_outputs[media] = contract_output(contract->second, (*fallback)->output);
    } else if (auto preset = run.resolved_presets.find(media); preset != run.resolved_presets.end()) {
      run.preset_names[media] = preset->second->name;
      run.preset_outputs[media] = preset->second->output;
    }
  }

  const JobOptions& options = run.options;
  if (!options.output) {
    // The loop above sets name and output rule together, so the [] lookup finds an entry for each
    // name and adds none.
    for (const auto& [media, name] : run.preset_names) {
      if (!saves_automatically(run.preset_outputs[media])) {
        return new_cli_error(3, "needsOutput",
                             "The " + media + " preset/contract \"" + name +
                                 "\" asks where to save each time. Choose a folder with --output=<folder>.");
      }
    }
  }

  ReportSettings& settings = run.report.settings;
  const OutputSettings& app = run.settings.output;
  // The report shows the app's own setting for an option that was left out, while submit_job sends
  // null for it: with skipLargerOutputs not given and true in the app, the report holds true and
  // the request null.
  settings.output.skipLargerOutputs = options.skipLargerOutputs.value_or(app.skipLargerOutputs);
  settings.output.preserveFolderStructure = options.preserveFolderStructure.value_or(app.preserveFolderStructure);
  settings.output.replaceOriginalFiles = options.replaceOriginalFiles.value_or(app.replaceOriginalFiles);
  settings.output.useHardwareAcceleration = options.hardwareAcceleration.value_or(app.useHardwareAcceleration);
  settings.output.reachTargetSizesWithoutAcceleration =
      options.reachTargetSizesWithoutAcceleration.value_or(app.reachTargetSizesWithoutAcceleration);
  if (run.output_file) {
    settings.outputFile = display_text(*run.output_file);
    // Without a parent path the report's folder stays unset, and submit_job then sends it as null.
    if (auto parent = platform::path_parent(*run.output_file)) settings.outputFolder = display_text(*parent);
  } else if (options.output) {
    settings.outputFolder = display_text(*options.output);
  }
  settings.filenamePrefix = options.filenamePrefix;
  settings.filenameTemplate = options.filenameTemplate;
  settings.cpuThreads = options.cpuThreads;
  run.report.skipped = run.unsupported_inputs;
  run.report.presets = run.preset_names;
  return ok_status();
}

// The plan of a dry run.
Report plan_dry_run(Run& run) {
  // The report is moved out, so run.report must not be read after this; `settings` below refers to
  // the local one.
  Report report = std::move(run.report);
  const ReportSettings& settings = report.settings;
  for (ListedFile& item : run.expanded_files) {
    // Taken out first, as the item itself is moved into the result on the next line.
    std::string relative = std::move(item.relativeDir);
    FileResult file = file_result_from_item(run.preset_names, std::move(item), "planned");
    if (run.output_file) {
      file.output = settings.outputFile;
      file.outputFolder = settings.outputFolder;
    } else {
      // Worked out file by file, as each media type may have its own rule; a type without one
      // passes null.
      auto rule = run.preset_outputs.find(file.mediaType);
      file.outputFolder = planned_output_folder(
          file.input, relative, rule == run.preset_outputs.end() ? nullptr : &rule->second,
          run.options.output ? std::optional<std::string>(display_text(*run.options.output)) : std::nullopt,
          settings.output.preserveFolderStructure);
    }
    report.files.push_back(std::move(file));
  }
  report.status = "dryRun";
  return report;
}

// An unset option becomes JSON null, so its key stays in the request.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }
Json optional_flag(const std::optional<bool>& flag) { return flag ? Json(*flag) : Json(); }

// The compress request and the waiting files. False when a cancel came before the request
// was written: then nothing is sent, and the report holds the expanded files as waiting.
asio::awaitable<Result<bool>> submit_job(Run& run, const CancelReceiver& cancel) {
  const JobOptions& options = run.options;
  Json job = Json::object();
  Json preset_ids = Json::object();
  Json contracts = Json::object();
  for (std::string_view media_word : kMediaTypes) {
    const std::string media(media_word);
    // A contract wins over a preset of the same type, and a default preset is not sent by id. With
    // a video contract and --image-preset=, presetIds holds an id for image alone and contracts a
    // value for video alone.
    bool explicit_choice = !run.validated_contracts.count(media) && run.explicit_preset_types.count(media);
    preset_ids[media] = explicit_choice ? Json(run.resolved_presets[media]->id) : Json();
    auto contract = run.validated_contracts.find(media);
    contracts[media] = contract == run.validated_contracts.end() ? Json() : contract->second;
  }
  job["presetIds"] = std::move(preset_ids);
  job["contracts"] = std::move(contracts);
  job["outputFolder"] = optional_text(run.report.settings.outputFolder);
  std::optional<std::string> file_name;
  // The file name travels apart from its folder, which settle_outputs put into the report's
  // outputFolder.
  if (run.output_file) {
    if (auto name = platform::path_file_name(*run.output_file)) file_name = display_text(*name);
  }
  job["outputFileName"] = optional_text(file_name);
  job["convertToExtension"] = optional_text(run.convert_to_extension);
  job["fileNamePrefix"] = optional_text(options.filenamePrefix);
  job["fileNameTemplate"] = optional_text(options.filenameTemplate);
  job["skipLargerOutputs"] = optional_flag(options.skipLargerOutputs);
  job["preserveFolderStructure"] = optional_flag(options.preserveFolderStructure);
  job["replaceOriginalFiles"] = optional_flag(options.replaceOriginalFiles);
  job["useHardwareAcceleration"] = optional_flag(options.hardwareAcceleration);
  job["reachTargetSizesWithoutAcceleration"] = optional_flag(options.reachTargetSizesWithoutAcceleration);
  // Left out when not given, unlike the options above, which are sent as null.
  if (options.cpuThreads) job["cpuThreads"] = *options.cpuThreads;

  // Told before the cancel check, so the sink gets the settings even of a run that is stopped
  // here.
  run.tell(job_event::RunSettings{&run.report});
  if (cancel.value()) {
    // Sent after a cancel, the job could start on files (and move originals to the Trash) for
    // a run the user stopped.
    for (ListedFile& item : run.expanded_files) {
      run.report.files.push_back(file_result_from_item(run.preset_names, std::move(item), "waiting"));
    }
    run.expanded_files = std::vector<ListedFile>();
    run.report.interrupted = true;
    co_return false;
  }
  // The job's own files come from the reply; the expanded ones are not needed any more.
  run.expanded_files = std::vector<ListedFile>();

  Json request = Json::object();
  request["type"] = "compress";
  request["inputs"] = run.input_texts;
  request["job"] = std::move(job);
  Result<FilesReply> reply = co_await request_files_reply(*run.session, std::move(request));
  if (!reply) co_return std::move(reply).error();

  run.report.jobId = std::move(reply->jobId);
  run.report.files.reserve(reply->files.size());
  // The order of this list holds for the rest of the run: later events carry a file's position in
  // it, so nothing may be added, removed or sorted afterwards.
  for (ListedFile& item : reply->files) {
    run.report.files.push_back(file_result_from_item(run.preset_names, std::move(item), "waiting"));
  }
  reply->files = std::vector<ListedFile>();
  run.tell(job_event::Files{run.report.jobId ? std::string_view(*run.report.jobId) : std::string_view(),
                            &run.report.files});
  co_return true;
}

// Follows the job's events to "done".
asio::awaitable<Result<Report>> follow_job(Run& run, CancelReceiver& cancel) {
  using namespace asio::experimental::awaitable_operators;
  std::vector<FileResult>& files = run.report.files;
  const FileIndex index(files);
  // Kept apart from the records while the job runs, so a progress event touches no record;
  // each file's record takes its own at its result.
  std::vector<std::uint8_t> percents(files.size(), 0);

  AppSession& session = *run.session;
  auto executor = co_await asio::this_coro::executor;
  std::minstd_rand pick(std::random_device{}());
  bool watching = true;
  int budget = 0;

  for (;;) {
    // Let the runtime's other tasks run now and then, however fast the lines arrive.
    if (++budget >= 128) {
      budget = 0;
      co_await asio::post(executor, asio::use_awaitable);
    }
    bool signal_first = watching && (pick() & 1);
    bool signal_ready = watching && (cancel.has_changed() || cancel.closed());
    std::optional<Result<std::string_view>> line;
    if (!(signal_first && signal_ready)) line = session.try_read_line();
    if (!line && !signal_ready) {
      if (watching) {
        co_await (session.wait_for_data() || cancel.wait());
      } else {
        co_await session.wait_for_data();
      }
      continue;
    }
    if (!line) {
      if (cancel.has_changed()) {
        cancel.mark_seen();
        if (cancel.value()) {
          run.report.interrupted = true;
          watching = false;
          Json request = Json::object();
          request["type"] = "cancel";
          Status sent = co_await send_app_message(session, std::move(request));
          if (!sent) co_return std::move(sent).error();
        }
      } else {
        watching = false;  // no sender is left: read on without watching
      }
      continue;
    }
    if (!*line) co_return std::move(*line).error();
    Result<JobMessage> message = read_job_message(**line);
    if (!message) co_return std::move(message).error();

    if (auto* file = std::get_if<job_message::File>(&*message)) {
      if (!file->item.id) continue;
      std::optional<std::size_t> at = index.find(*file->item.id);
      if (!at) continue;
      files[*at].percent = percents[*at];
      apply_file_item(files[*at], file->item);
      run.tell(job_event::FileDone{*at, &files[*at]});
    } else if (auto* progress = std::get_if<job_message::Progress>(&*message)) {
      if (!progress->id) continue;
      std::optional<std::size_t> at = index.find(*progress->id);
      if (!at) continue;
      std::uint32_t percent = static_cast<std::uint32_t>(std::min<std::uint64_t>(progress->progress.value_or(0), 100));
      percents[*at] = static_cast<std::uint8_t>(percent);
      run.tell(job_event::FileProgress{*at, percent});
    } else if (auto* paused = std::get_if<job_message::Paused>(&*message)) {
      run.tell(job_event::QueuePaused{paused->paused});
    } else if (auto* error = std::get_if<job_message::Error>(&*message)) {
      co_return app_error_from_fields(error->message ? &*error->message : nullptr,
                                      error->code ? &*error->code : nullptr);
    } else if (std::holds_alternative<job_message::Done>(*message)) {
      for (std::size_t i = 0; i < files.size(); ++i) files[i].percent = percents[i];
      tally_report(run.report);
      co_return std::move(run.report);
    }
  }
}

}  // namespace

// Looks at all inputs before failing, so that one message names each missing path. The run calls
// it first, before a contract is read or the app is contacted.
Status check_inputs(const JobOptions& options) {
  if (options.inputs.empty()) return usage_error("No files or folders were given. Run vellamora --help for the usage.");
  std::vector<std::string> missing;
  for (const std::string& input : options.inputs) {
    if (!platform::exists(input)) missing.push_back(display_text(input));
  }
  if (!missing.empty()) return new_cli_error(2, "missingInput", "Not found: " + join_texts(missing, ", "));
  return ok_status();
}

asio::awaitable<Result<Report>> run_compress_job(JobOptions given, ProgressSink* sink, CancelReceiver cancel,
                                                 Clock* clock, AppAccess* access) {
  Run run{std::move(given), sink, clock, access};
  const JobOptions& options = run.options;
  if (Status checked = check_inputs(options); !checked) co_return std::move(checked).error();
  if (Status gathered = gather_contracts(run); !gathered) co_return std::move(gathered).error();
  if (Status chosen = co_await connect_and_choose(run); !chosen) co_return std::move(chosen).error();
  if (Status expanded = co_await expand_inputs(run); !expanded) co_return std::move(expanded).error();
  if (Status single = apply_single_file_preset(run); !single) co_return std::move(single).error();
  if (Status outputs = apply_output_rules(run); !outputs) co_return std::move(outputs).error();
  if (Status settled = settle_outputs(run); !settled) co_return std::move(settled).error();
  if (options.dryRun) co_return plan_dry_run(run);
  Result<bool> submitted = co_await submit_job(run, cancel);
  if (!submitted) co_return std::move(submitted).error();
  if (!*submitted) {
    tally_report(run.report);
    co_return std::move(run.report);
  }
  co_return co_await follow_job(run, cancel);
}

}  // namespace vellamora
