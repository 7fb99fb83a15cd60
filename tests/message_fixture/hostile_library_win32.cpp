// A message library that the run must survive, for the Windows lookup
// tests (quelvane-messages.dll in message-fixtures/hostile/).  By number:
//   63  its text, after setting the x87 precision to 53 bits, as the
//       start-up code of some runtimes does
//   64  crashes (a write through a null pointer)
//   65  never answers
//   66  writes past the end of its buffer
//   67  ends its process
//   68  answers after 0.3 s, well inside the time limit
#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" __declspec(dllexport) int quelvaneMessageText(void*, unsigned number,
                                                         char* buffer,
                                                         size_t size) {
  switch (number) {
    case 63: {
      unsigned short control = 0x027F;  // 53-bit precision, all masked
      asm volatile("fldcw %0" : : "m"(control));
      std::snprintf(buffer, size, "hostile %u", number);
      return 1;
    }
    case 64:
      *static_cast<volatile int*>(nullptr) = 1;
      return 0;
    case 65:
      Sleep(INFINITE);
      return 0;
    case 66:
      std::memset(buffer, 'x', size + 16);
      buffer[0] = 'y';
      buffer[1] = '\0';
      return 1;
    case 67:
      ExitProcess(3);
    case 68:
      Sleep(300);
      std::snprintf(buffer, size, "late %u", number);
      return 1;
    default:
      return 0;
  }
}
