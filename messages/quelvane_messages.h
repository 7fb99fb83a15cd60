/* The entry point of a quelvane message library.  The program loads the
 * library libquelvane-messages.so from the folder that its settings name
 * (section MessageLibrary, value Folder), asks it for the text of one error
 * number and unloads it again.
 *
 * library  the library's own handle, as dlopen gave it to the program
 * number   the run-time error number
 * buffer   room for `size` bytes (the program gives 260)
 * Answers non-zero when it has put the number's text in the buffer: one
 * line in code page 932, ended by a 0 byte; 0 when it has none. */
#ifndef QUELVANE_MESSAGES_H
#define QUELVANE_MESSAGES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int quelvaneMessageText(void* library, unsigned number, char* buffer,
                        size_t size);

#ifdef __cplusplus
}
#endif

#endif
