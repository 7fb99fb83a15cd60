// The console device of the window program: a top-level window of its own
// with a scrolling text area in a fixed-pitch Japanese font.
//
// The text is kept as code page 932 lines (a scrollback of kScrollbackLines
// lines) and wrapped at the right edge when it is drawn, each character on
// its cells (platform/common/text_rows.h).  The line being typed is drawn
// after the text shown last, the caret at its cursor; when more text is
// shown, the typed line stays in the text.
//
// Window messages are taken only when the console asks (pollEvents at its
// event checks, waitEvents at a prompt or a key wait): typed keys wait in
// the system's queue until then, in order.  WM_KEYDOWN gives the editing
// keys, WM_CHAR the characters as their code page 932 bytes (an input
// method's text arrives the same way; a character the code page cannot
// hold beeps) and the control keys (Enter, Backspace, Ctrl+C, Ctrl+X...).
// The close button, Alt+F4 and the end of the user's session are the
// console going away; the window itself is destroyed with the device,
// when the run has ended.
//
// The window's system menu has one entry more: the whole text, as shown,
// copied to the clipboard.  F1 opens the help page that the report of an
// error offers (offerHelp), with ShellExecuteW.
//
// The end of the user's session: WM_QUERYENDSESSION is answered yes and
// is the console going away; the window takes no further look, so that
// the run ends and its channels are closed.  A WM_ENDSESSION that comes
// all the same (sent while the look that took the question lasts, or the
// session ended without asking) closes the channels itself (setUrgentEnd)
// before it returns: the system may end the process as soon as it has.
//
// Where the window could not be made (no desktop to make it on), or has
// been destroyed, the program shows no text: the console is the script on
// standard input, and a report or a key wait is a message box
// (ConsoleDevice::showBox), titled with the program's file name and
// ".EXE", its text the UTF-16 of the code page 932 bytes.
//
// For tests, QUELVANE_WINDOW_LOG names a file to which every shown text is
// appended, as code page 932 bytes, the typed line with it when it stays
// in the text, and a BEL byte (0x07, never shown) for every beep: what a
// test waits for before it types.
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/event_wait.h"
#include "platform/common/text_rows.h"
#include "platform/key_codes.h"
#include "platform/win32/virtual_keys.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"
#include "values/values.h"

namespace quelvane {

namespace {

constexpr size_t kScrollbackLines = 5000;
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kFontHeight = 16;
constexpr UINT_PTR kCopyCommand = 0x0010;  // low four bits clear
constexpr wchar_t kClassName[] = L"QuelvaneTextWindow";

// The BEL of a beep in the log.
constexpr std::string_view kBeepInLog = "\a";

std::optional<std::wstring> logPath() {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetEnvironmentVariableW(L"QUELVANE_WINDOW_LOG", path,
                                               sizeof path / sizeof *path);
  if (length == 0 || length >= sizeof path / sizeof *path) return std::nullopt;
  return std::wstring(path, length);
}

// Code page 932 text as UTF-16, character by character: a byte sequence
// that is no character (a message library's text may hold one) is a "?".
std::wstring wideOfShown(std::string_view bytes) {
  std::wstring wide;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = cp932CharacterLength(bytes, at);
    wide += win32::wideFrom(bytes.substr(at, length), win32::kCp932)
                .value_or(std::wstring(1, L'?'));
    at += length;
  }
  return wide;
}

// The first of `pages` (UTF-8 paths) that exists, in the system's viewer
// of HTML pages; nothing when none does.
void openHelpPage(HWND owner, const std::vector<std::string>& pages) {
  for (const std::string& page : pages) {
    const std::optional<std::wstring> path =
        win32::wideFrom(page, win32::kUtf8);
    if (!path || GetFileAttributesW(path->c_str()) == INVALID_FILE_ATTRIBUTES)
      continue;
    ShellExecuteW(owner, L"open", path->c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
    return;
  }
}

// The help pages of the report box being shown, for its Help button (one
// thread shows boxes, one at a time).
const std::vector<std::string>* gBoxHelpPages = nullptr;

void CALLBACK boxHelp(LPHELPINFO) {
  if (gBoxHelpPages != nullptr) openHelpPage(nullptr, *gBoxHelpPages);
}

// The box of a report or a key wait: the warning icon and OK, and for a
// report Help; `title` is UTF-8, `text` code page 932.
void showMessageBox(std::string_view title, ConsoleDevice::Box box,
                    std::string_view text,
                    const std::vector<std::string>& helpPages) {
  const std::wstring wideTitle =
      win32::wideFrom(std::string(title) + ".EXE", win32::kUtf8)
          .value_or(L"quelvanew.EXE");
  const std::wstring wideText = wideOfShown(text);
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof params;
  params.hInstance = GetModuleHandleW(nullptr);
  params.lpszText = wideText.c_str();
  params.lpszCaption = wideTitle.c_str();
  params.dwStyle = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND;
  if (box == ConsoleDevice::Box::kReport) {
    params.dwStyle |= MB_HELP;
    params.lpfnMsgBoxCallback = boxHelp;
    gBoxHelpPages = &helpPages;
  }
  MessageBoxIndirectW(&params);
  gBoxHelpPages = nullptr;
}

class TextWindow : public ConsoleDevice {
 public:
  explicit TextWindow(std::string_view title) : title_(title), log_(logPath()) {
    lines_.emplace_back();
    font_ =
        CreateFontW(-kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                    SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"MS Gothic");
    measureFont();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TextWindow::procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // fails harmlessly when it exists
    RECT frame{0, 0, kColumns * cellWidth_ + GetSystemMetrics(SM_CXVSCROLL),
               kRows * cellHeight_};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VSCROLL;
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    std::wstring wideTitle = win32::wideFrom(title, win32::kUtf8)
                                 .value_or(std::wstring(L"quelvanew"));
    window_ = CreateWindowExW(
        0, kClassName, wideTitle.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
        instance, this);
    if (window_ == nullptr) return;
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      // "表示中の文字をコピー(&C)"
      AppendMenuW(menu, MF_STRING, kCopyCommand,
                  L"\u8868\u793a\u4e2d\u306e\u6587\u5b57\u3092"
                  L"\u30b3\u30d4\u30fc(&C)");
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    SetFocus(window_);
  }

  ~TextWindow() override {
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (font_ != nullptr) DeleteObject(font_);
  }

  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;

  bool usable() const { return window_ != nullptr; }
  bool showsText() const override { return window_ != nullptr; }
  void showBox(Box box, std::string_view text) override {
    if (window_ == nullptr) showMessageBox(title_, box, text, helpPages_);
  }
  void setUrgentEnd(std::function<void()> end) override {
    urgentEnd_ = std::move(end);
  }
  HWND handle() const { return window_; }

  void show(std::string_view text) override {
    if (editing_) {
      lines_.back().append(editedText_);
      appendLog(editedText_);
      editing_ = false;
      editedText_.clear();
      editedCursor_ = 0;
    }
    appendLog(text);
    for (;;) {
      const size_t end = text.find("\r\n");
      lines_.back().append(text.substr(0, end));
      if (end == std::string_view::npos) break;
      lines_.emplace_back();
      text.remove_prefix(end + 2);
    }
    while (lines_.size() > kScrollbackLines) lines_.pop_front();
    changed();
  }

  Events pollEvents() override {
    pump();
    Events happened;
    happened.keys.swap(keys_);
    happened.closed = closed_;
    happened.terminated = false;
    return happened;
  }

  void discardTypeAhead() override {
    keys_.clear();
    MSG message;
    // Keys and the characters made of them only: a message sent meanwhile
    // (the session's end) waits for the next look, where the run can end
    // at once.
    if (window_ != nullptr)
      while (PeekMessageW(&message, window_, WM_KEYFIRST, WM_KEYLAST,
                          PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE)) {
      }
  }

  bool givesKeys() const override { return true; }
  Line readLine(size_t) override { return Line{Outcome::kClosed, {}}; }
  Outcome waitKey() override { return Outcome::kClosed; }

  Events waitEvents() override {
    return waitByPolling(*this, [] { return WaitMessage() != FALSE; });
  }

  void showEditedLine(std::string_view text, size_t cursor) override {
    editing_ = true;
    editedText_.assign(text);
    editedCursor_ = cursor;
    changed();
  }

  void beep() override {
    appendLog(kBeepInLog);
    MessageBeep(MB_OK);
  }

  void offerHelp(std::vector<std::string> pages) override {
    helpPages_ = std::move(pages);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self =
        reinterpret_cast<TextWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      LRESULT result = 0;
      if (self->handle(window, message, wParam, lParam, result)) return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  // Takes every message that waits, without waiting; none once the window
  // has gone away, so that the run ends before the next one.
  void pump() {
    MSG message;
    while (!closed_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        closed_ = true;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  bool handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
              LRESULT& result) {
    switch (message) {
      case WM_PAINT:
        paint(window);
        return true;
      case WM_SIZE:
        layOut(true);
        return true;
      case WM_VSCROLL:
        scrollBy(scrollRequest(LOWORD(wParam)));
        return true;
      case WM_MOUSEWHEEL:
        scrollBy(-3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return true;
      case WM_SETFOCUS:
        CreateCaret(window, nullptr, 2, cellHeight_);
        placeCaret();
        ShowCaret(window);
        return true;
      case WM_KILLFOCUS:
        DestroyCaret();
        return true;
      case WM_KEYDOWN:
        keyDown(static_cast<unsigned>(wParam), LOWORD(lParam));
        return true;
      case WM_CHAR:
        character(static_cast<wchar_t>(wParam), LOWORD(lParam));
        return true;
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == kCopyCommand) {
          copyText();
          return true;
        }
        return false;
      case WM_CLOSE:
        // The run ends at its next look; the window goes with the device.
        closed_ = true;
        return true;
      case WM_QUERYENDSESSION:
        closed_ = true;
        result = TRUE;
        return true;
      case WM_ENDSESSION:
        if (wParam) {
          closed_ = true;
          endUrgently();
        }
        return true;
      case WM_DESTROY:
        // Not by this program while the run lasts; should it happen, the
        // window is gone.
        window_ = nullptr;
        closed_ = true;
        return true;
      default:
        return false;
    }
  }

  // The urgent end, once.  Nothing thrown may pass the system's frames
  // around the window procedure: what the closing cannot do is left.
  void endUrgently() {
    const std::function<void()> end = std::exchange(urgentEnd_, nullptr);
    if (!end) return;
    try {
      end();
    } catch (...) {
    }
  }

  void keyDown(unsigned virtualKey, WORD repeats) {
    if (virtualKey == VK_F1) {
      openHelpPage(window_, helpPages_);
      return;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const KeyCodes codes = win32::editingKeyCodes(virtualKey, shift);
    if (codes.empty()) return;
    // Ctrl+Break gives a WM_CHAR of Ctrl+C too on some systems: one break.
    if (virtualKey == VK_CANCEL) breakKeyDown_ = true;
    if (virtualKey == VK_PRIOR) scrollBy(-visibleRows());
    if (virtualKey == VK_NEXT) scrollBy(visibleRows());
    for (WORD i = 0; i < std::max<WORD>(repeats, 1); ++i)
      keys_.append(codes.view());
  }

  void character(wchar_t unit, WORD repeats) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
      return;
    }
    std::wstring units;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (highSurrogate_ == 0) return;
      units = {highSurrogate_, unit};
    } else {
      units = {unit};
    }
    highSurrogate_ = 0;
    if (unit == kKeyCtrlC && breakKeyDown_) {
      breakKeyDown_ = false;
      return;
    }
    bool refused = false;
    const KeyCodes codes = win32::typedKeyCodes(units, refused);
    if (refused) beep();
    for (WORD i = 0; i < std::max<WORD>(repeats, 1) && !codes.empty(); ++i)
      keys_.append(codes.view());
  }

  // Something to show changed: the rows again, the view at the end.
  void changed() {
    if (window_ == nullptr) return;
    layOut(true);
  }

  // The last line as it is drawn: the text and the typed line after it.
  std::string lastLine() const {
    return editing_ ? lines_.back() + editedText_ : lines_.back();
  }

  size_t columns() const {
    RECT client;
    GetClientRect(window_, &client);
    return std::max<size_t>(2, static_cast<size_t>(client.right / cellWidth_));
  }
  int visibleRows() const {
    RECT client;
    GetClientRect(window_, &client);
    return std::max(1, static_cast<int>(client.bottom / cellHeight_));
  }

  // The rows of every line, the scroll bar, and (toEnd) the view on the
  // last row.
  void layOut(bool toEnd) {
    rows_.clear();
    const size_t width = columns();
    const std::string last = lastLine();
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string_view line =
          i + 1 == lines_.size() ? std::string_view(last) : lines_[i];
      const std::vector<size_t> starts = wrappedRowStarts(line, width);
      for (size_t r = 0; r < starts.size(); ++r) {
        const size_t end = r + 1 < starts.size() ? starts[r + 1] : line.size();
        rows_.push_back({i, starts[r], end});
      }
    }
    const RowColumn caret =
        placeOf(last, width,
                editing_ ? lines_.back().size() + editedCursor_ : last.size());
    caretRow_ = static_cast<int>(
        rows_.size() - wrappedRowStarts(last, width).size() + caret.row);
    caretColumn_ = static_cast<int>(caret.column);
    const int total = std::max(caretRow_ + 1, static_cast<int>(rows_.size()));
    if (toEnd) top_ = std::max(0, total - visibleRows());
    top_ = std::clamp(top_, 0, std::max(0, total - visibleRows()));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = total - 1;
    info.nPage = static_cast<UINT>(visibleRows());
    info.nPos = top_;
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
    InvalidateRect(window_, nullptr, TRUE);
    placeCaret();
  }

  int scrollRequest(WORD request) const {
    switch (request) {
      case SB_LINEUP:
        return -1;
      case SB_LINEDOWN:
        return 1;
      case SB_PAGEUP:
        return -visibleRows();
      case SB_PAGEDOWN:
        return visibleRows();
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(window_, SB_VERT, &info);
        return info.nTrackPos - top_;
      }
      default:
        return 0;
    }
  }

  void scrollBy(int rows) {
    if (rows == 0) return;
    top_ += rows;
    layOut(false);
  }

  void placeCaret() {
    SetCaretPos(caretColumn_ * cellWidth_, (caretRow_ - top_) * cellHeight_);
  }

  void measureFont() {
    HDC context = GetDC(nullptr);
    HGDIOBJ old = SelectObject(context, font_);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(context, &metrics)) {
      cellWidth_ = std::max<int>(1, metrics.tmAveCharWidth);
      cellHeight_ = std::max<int>(1, metrics.tmHeight);
    }
    SelectObject(context, old);
    ReleaseDC(nullptr, context);
  }

  void paint(HWND window) {
    PAINTSTRUCT paintStruct;
    HDC context = BeginPaint(window, &paintStruct);
    HGDIOBJ old = SelectObject(context, font_);
    SetBkMode(context, TRANSPARENT);
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
    const std::string last = lastLine();
    const int shown = visibleRows() + 1;
    for (int r = 0; r < shown && top_ + r < static_cast<int>(rows_.size());
         ++r) {
      const Row& row = rows_[static_cast<size_t>(top_ + r)];
      const std::string_view line = row.line + 1 == lines_.size()
                                        ? std::string_view(last)
                                        : std::string_view(lines_[row.line]);
      drawRow(context, line.substr(row.start, row.end - row.start),
              r * cellHeight_);
    }
    SelectObject(context, old);
    EndPaint(window, &paintStruct);
  }

  // One row, each character on its own cells, whatever the font's own
  // widths.
  void drawRow(HDC context, std::string_view bytes, int y) {
    std::wstring units;
    std::vector<INT> advances;
    for (size_t at = 0; at < bytes.size();) {
      const size_t length = cp932CharacterLength(bytes, at);
      const auto byte = static_cast<unsigned char>(bytes[at]);
      std::wstring shown;
      int cells = static_cast<int>(length);
      if (length == 1 && isCp932ControlByte(byte)) {
        shown = {L'^', static_cast<wchar_t>(caretCharacterOf(byte))};
        cells = 2;
      } else {
        shown = win32::wideFrom(bytes.substr(at, length), win32::kCp932)
                    .value_or(std::wstring(static_cast<size_t>(cells), L'?'));
      }
      const int width = cells * cellWidth_;
      for (size_t u = 0; u < shown.size(); ++u) {
        units.push_back(shown[u]);
        // The whole advance on the last unit of the character.
        const int share = shown.size() == 2 && cells == 2 ? cellWidth_
                          : u + 1 == shown.size()         ? width
                                                          : 0;
        advances.push_back(share);
      }
      at += length;
    }
    if (!units.empty())
      ExtTextOutW(context, 0, y, 0, nullptr, units.data(),
                  static_cast<UINT>(units.size()), advances.data());
  }

  // The whole text, as shown, to the clipboard as UTF-16.
  void copyText() {
    std::wstring all;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string line = i + 1 == lines_.size() ? lastLine() : lines_[i];
      all += win32::wideFrom(line, win32::kCp932).value_or(L"");
      if (i + 1 < lines_.size()) all += L"\r\n";
    }
    if (!OpenClipboard(window_)) return;
    EmptyClipboard();
    const size_t bytes = (all.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* place = GlobalLock(memory)) {
        std::copy(all.c_str(), all.c_str() + all.size() + 1,
                  static_cast<wchar_t*>(place));
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
          GlobalFree(memory);
      } else {
        GlobalFree(memory);
      }
    }
    CloseClipboard();
  }

  void appendLog(std::string_view bytes) {
    if (!log_ || bytes.empty()) return;
    HANDLE file = CreateFileW(log_->c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
    CloseHandle(file);
  }

  struct Row {
    size_t line;
    size_t start;
    size_t end;
  };

  std::string title_;  // UTF-8
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::function<void()> urgentEnd_;
  int cellWidth_ = 8;
  int cellHeight_ = kFontHeight;
  std::optional<std::wstring> log_;
  std::deque<std::string> lines_;  // code page 932, without line ends
  std::vector<Row> rows_;
  int top_ = 0;  // the first row shown
  int caretRow_ = 0;
  int caretColumn_ = 0;
  bool editing_ = false;
  std::string editedText_;
  size_t editedCursor_ = 0;
  std::string keys_;  // codes typed since the last look
  bool closed_ = false;
  bool breakKeyDown_ = false;
  wchar_t highSurrogate_ = 0;
  std::vector<std::string> helpPages_;  // UTF-8 paths, tried in order
};

// The window program without its window: the script on standard input
// and output, with the reports and key waits in boxes.
class WindowlessConsole : public ConsoleDevice {
 public:
  WindowlessConsole(std::string_view title,
                    std::unique_ptr<ConsoleDevice> script)
      : title_(title), script_(std::move(script)) {}

  void show(std::string_view text) override { script_->show(text); }
  Events pollEvents() override { return script_->pollEvents(); }
  bool eventsWaiting() const override { return script_->eventsWaiting(); }
  void discardTypeAhead() override { script_->discardTypeAhead(); }
  bool givesKeys() const override { return script_->givesKeys(); }
  Line readLine(size_t maxBytes) override {
    return script_->readLine(maxBytes);
  }
  Outcome waitKey() override { return script_->waitKey(); }
  Events waitEvents() override { return script_->waitEvents(); }
  void showEditedLine(std::string_view text, size_t cursor) override {
    script_->showEditedLine(text, cursor);
  }
  void beep() override { script_->beep(); }
  void offerHelp(std::vector<std::string> pages) override {
    helpPages_ = std::move(pages);
  }
  bool showsText() const override { return false; }
  void showBox(Box box, std::string_view text) override {
    showMessageBox(title_, box, text, helpPages_);
  }

 private:
  std::string title_;  // UTF-8
  std::unique_ptr<ConsoleDevice> script_;
  std::vector<std::string> helpPages_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeTextWindow(std::string_view title) {
  auto window = std::make_unique<TextWindow>(title);
  if (!window->usable()) return nullptr;
  return window;
}

std::unique_ptr<ConsoleDevice> makeWindowlessConsole(
    std::string_view title, std::unique_ptr<ConsoleDevice> script) {
  return std::make_unique<WindowlessConsole>(title, std::move(script));
}

}  // namespace quelvane
