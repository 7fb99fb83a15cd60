// Text and number values: what the other parts of the program use to take
// texts apart, read and write numbers, and end the run on a failure.  Every
// byte of the output depends on these rules, none on the C library's.
//
//   runtime_error.h       RuntimeError, raiseError and the error numbers
//   byte_classes.h        digits, letters, code page 932 lead and trail bytes
//   text_ops.h            join, compare, search, measure and cut texts
//   extended_real.h       the 80-bit working format of all arithmetic and
//                         checkArithmetic, the test after every sum
//   number_reader.h       readNumberText, readRadixText, textToNumber,
//                         textToInt16, readShortInteger
//   integer_conversion.h  roundToInt16, toInt32Argument, narrowToInt16,
//                         stepCounter
//   integer_text.h        the print form of a 16-bit integer
//   pattern_format.h      a number printed through a pattern ("########.#")
//
// The headers not named here are the folder's own.  Nothing here knows of
// files, consoles or the operating system.
#pragma once

#include "values/byte_classes.h"
#include "values/extended_real.h"
#include "values/integer_conversion.h"
#include "values/integer_text.h"
#include "values/number_reader.h"
#include "values/pattern_format.h"
#include "values/runtime_error.h"
#include "values/text_ops.h"
