// The texts of the message library, made from messages.txt when it is
// built: code page 932, one line each, ordered by number.
#pragma once

struct MessageText {
  unsigned number;
  const char* text;
};

extern const MessageText kMessageTexts[];
extern const unsigned kMessageTextCount;
