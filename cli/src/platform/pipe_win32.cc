#include <windows.h>

#include <utility>
#include <vector>

#include <asio/error.hpp>

#include "platform/pipe.h"
#include "platform/win32_text.h"

namespace vellamora::platform {
namespace {

// The user SID of a process token, as bytes; empty when it cannot be read.
std::vector<unsigned char> token_user(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!sid || !::IsValidSid(sid)) return {};
  DWORD length = ::GetLengthSid(sid);
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + length);
}

std::vector<unsigned char> process_user(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  std::vector<unsigned char> user = token_user(token);
  ::CloseHandle(token);
  return user;
}

}  // namespace

bool is_end_of_stream(const asio::error_code& ec) {
  if (ec == asio::error::eof || ec == asio::error::broken_pipe || ec == asio::error::connection_reset) return true;
  return ec.value() == ERROR_PIPE_NOT_CONNECTED || ec.value() == ERROR_NO_DATA;
}

std::string pipe_user_name() {
  DWORD size = ::GetEnvironmentVariableW(L"USERNAME", nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  DWORD n = ::GetEnvironmentVariableW(L"USERNAME", value.data(), size);
  if (n == 0 || n >= size) return std::string();
  value.resize(n);
  // A lone surrogate is not Unicode text.
  for (std::size_t i = 0; i < value.size(); ++i) {
    wchar_t c = value[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return std::string();
    }
  }
  return from_wide(value);
}

bool pipe_server_is_own_user(void* pipe_handle) {
  // Any step that cannot be taken counts as a stranger: the pipe is then not used.
  ULONG server_pid = 0;
  if (!::GetNamedPipeServerProcessId(static_cast<HANDLE>(pipe_handle), &server_pid) || server_pid == 0) return false;
  HANDLE server = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_pid);
  if (!server) return false;
  std::vector<unsigned char> theirs = process_user(server);
  ::CloseHandle(server);
  std::vector<unsigned char> ours = process_user(::GetCurrentProcess());
  return !ours.empty() && theirs == ours;
}

PipeOpen open_pipe(const asio::any_io_executor& executor, const std::string& name) {
  std::wstring wide = to_wide(name);
  // Identification level: the app may learn who the client is, but not act as it.
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  // No WaitNamedPipeW on a busy pipe: it would block the runtime's one thread.
  if (handle == INVALID_HANDLE_VALUE) {
    // Short of handles or system resources of our own, a later open may succeed as well.
    DWORD error = ::GetLastError();
    return {std::nullopt,
            error == ERROR_PIPE_BUSY || error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES};
  }
  if (!pipe_server_is_own_user(handle)) {
    ::CloseHandle(handle);
    return {};
  }
  PipeStream stream(executor);
  asio::error_code ec;
  stream.assign(handle, ec);
  if (ec) {
    ::CloseHandle(handle);
    return {};
  }
  return {std::move(stream)};
}

}  // namespace vellamora::platform
