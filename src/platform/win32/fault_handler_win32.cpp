// A fault of the machine on Windows (an unhandled exception: an invalid
// memory access, an illegal instruction, a stack overflow...): the console
// is given back, the fault's line goes to standard error, a fresh process
// of this program writes the fault's values into the error record, and
// the system's own handling of the exception goes on.
#include <windows.h>

#include <string>

#include "platform/common/fault_record_arguments.h"
#include "platform/fault_handler.h"
#include "platform/win32/console_events.h"
#include "platform/win32/wide_text.h"

namespace quelvane {

namespace {

const FaultReport* gReport = nullptr;
// The step of a fault on this thread, when it is not the report's.
thread_local const volatile uint16_t* tThreadStep = nullptr;

// How long the record's process may take.
constexpr DWORD kRecordWaitMilliseconds = 5000;

void writeError(const std::string& bytes) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (GetConsoleMode(error, &mode)) {
    // The report's texts are in the user's character set, UTF-8.
    const UINT codePage = CP_UTF8;
    const int units = MultiByteToWideChar(
        codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (units > 0) {
      std::wstring wide(static_cast<size_t>(units), L'\0');
      MultiByteToWideChar(codePage, 0, bytes.data(),
                          static_cast<int>(bytes.size()), wide.data(), units);
      DWORD written;
      WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
      return;
    }
  }
  DWORD written;
  WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

// Starts this program again to write the record, and waits for it.
void writeRecord(unsigned step, uint64_t address, DWORD code) {
  wchar_t program[MAX_PATH * 4];
  const DWORD length =
      GetModuleFileNameW(nullptr, program, sizeof program / sizeof *program);
  if (length == 0 || length >= sizeof program / sizeof *program) return;
  FaultRecordArgumentTexts texts;
  writeFaultRecordArguments({static_cast<uint16_t>(step), address, code},
                            texts);
  std::wstring line = L"\"" + std::wstring(program) + L"\" ";
  line.append(kFaultRecordArgument.begin(), kFaultRecordArgument.end());
  for (const char* text : {texts.step, texts.address, texts.code}) {
    line += L' ';
    for (const char* c = text; *c != '\0'; ++c)
      line += static_cast<wchar_t>(*c);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
    return;
  WaitForSingleObject(process.hProcess, kRecordWaitMilliseconds);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

LONG WINAPI onFault(EXCEPTION_POINTERS* pointers) {
  win32::console_events::giveConsoleBack();
  const FaultReport* report = gReport;
  if (report == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  const volatile uint16_t* source =
      tThreadStep != nullptr ? tThreadStep : report->step;
  const unsigned step = source != nullptr ? *source : 0;
  writeError(report->before + std::to_string(step) + report->after);
  if (report->writeRecord) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    writeRecord(step, reinterpret_cast<uintptr_t>(record->ExceptionAddress),
                record->ExceptionCode);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The record's process inherits the environment: the box is asked for
// there, set when the handler is installed, not in the handler.
constexpr wchar_t kBoxVariable[] = L"QUELVANE_FAULT_BOX";

// The handler runs on the faulting thread's own stack: only the step is
// the thread's.
void watchThreadStep(const volatile uint16_t* step) { tThreadStep = step; }

void installFaultHandler(const FaultReport& report) {
  gReport = &report;
  SetEnvironmentVariableW(kBoxVariable, report.showBox ? L"1" : nullptr);
  // No dialog of the system's own for a missing disk in a drive.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  SetUnhandledExceptionFilter(onFault);
}

void showFaultBoxIfAsked(std::string_view title, std::string_view text) {
  wchar_t asked[2];
  if (GetEnvironmentVariableW(kBoxVariable, asked, 2) != 1 || asked[0] != L'1')
    return;
  const std::wstring wideTitle =
      win32::wideFrom(title, win32::kUtf8).value_or(L"quelvane");
  const std::wstring wideText =
      win32::wideFrom(text, win32::kUtf8).value_or(L"?");
  MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(),
              MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL | MB_SETFOREGROUND);
}

}  // namespace quelvane
