// Names and paths as every output writes them: a machine's folder name is
// its owner's to choose, so what could move a terminal's cursor, hide
// itself, turn text around or not be text at all is written as an escape.
#ifndef STARTLOG_ESCAPE_H
#define STARTLOG_ESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

// Text with these written as escapes, and everything else as it is:
//   \\                        the backslash itself
//   \n \r \t                  those control characters
//   \xHH                      the other C0 controls and DEL, and each byte
//                             that does not belong to a UTF-8 character
//   \u0080 to \u009f          the C1 controls
//   \u202a to \u202e, \u2066 to \u2069
//                             the bidirectional embeddings, overrides and
//                             isolates
//   \ud800 to \udfff          a surrogate in generalized UTF-8 (ED A0 80 to
//                             ED BF BF), as a UTF-16 name's lone one becomes
// Two different texts never give the same escaped text: every escape reads
// back as the bytes it stands for.  The escaped text is UTF-8 without a
// control character.
std::string Escaped(std::string_view text);

// The length of the UTF-8 character at text, or 0 when it is not one:
// overlong forms, surrogates and code points past U+10FFFF are none.
size_t Utf8Length(const unsigned char *text, size_t left);

#endif
