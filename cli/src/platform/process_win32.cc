#include <windows.h>

#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/shortage.h"
#include "platform/win32_text.h"

namespace vellamora::platform {
namespace {

// One word of a command line, quoted so that the usual argument parsing gives it back.
void append_quoted(std::wstring& line, const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The system is short of processes, threads or memory just now.
bool is_passing_shortage(int code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY || code == ERROR_NO_SYSTEM_RESOURCES ||
         code == ERROR_MAX_THRDS_REACHED;
}

// One try at starting the program: 0 once it runs, else the system's error code. `line` is a
// copy of its own, as CreateProcessW may write into it.
int start_once(const std::wstring& application, std::wstring line) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null_device = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
  if (null_device == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());

  // Only the null device is handed down: no pipe or console handle of this process.
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device;
  startup.StartupInfo.hStdOutput = null_device;
  startup.StartupInfo.hStdError = null_device;
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  // Pointer-aligned, as the system expects of the list.
  std::vector<void*> list_memory((list_size + sizeof(void*) - 1) / sizeof(void*) + 1);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  bool list_made = list_size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &list_size);
  bool have_list = list_made && ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &null_device,
                                                            sizeof null_device, nullptr, nullptr);
  DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  if (have_list) {
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  // Without the list every inheritable handle would go along (standard streams given to this
  // process among them, which would keep a client waiting for their end): then none does.
  PROCESS_INFORMATION process{};
  BOOL started = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, have_list ? TRUE : FALSE, flags,
                                  nullptr, nullptr, &startup.StartupInfo, &process);
  DWORD code = ::GetLastError();
  if (list_made) ::DeleteProcThreadAttributeList(list);
  ::CloseHandle(null_device);
  if (!started) return static_cast<int>(code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

}  // namespace

std::optional<std::string> start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring application = to_wide(program);
  std::wstring line;
  append_quoted(line, application);
  for (const std::string& argument : arguments) {
    line += L' ';
    append_quoted(line, to_wide(argument));
  }
  if (int code = retry_shortage([&] { return start_once(application, line); }, is_passing_shortage)) {
    return system_error_text(code);
  }
  return std::nullopt;
}

}  // namespace vellamora::platform
