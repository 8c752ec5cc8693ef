// What the tools need to know of Unicode characters, the same in every
// locale: how many columns a terminal gives one, which ones act on the text
// around them instead of showing, canonical composition (NFC), default case
// folding and lower case. The character data are utf8proc's (one Unicode
// version, fixed when the tools are built), never the C library's locale
// tables, which differ from one installed locale to another and are missing
// where no UTF-8 locale is installed.
//
// Text here is code points as utf8.h decodes them: an invalid byte is a
// value of its own (RAW_BYTE_BASE + byte) that every function leaves as it
// is and that nothing composes with.
#pragma once

#include <string>

namespace dos {

// The columns a terminal gives c: 0 for a mark that combines with the
// character before it, 2 for a wide character, 1 for the others; -1 when
// c may not reach the terminal as it is: a control character (C0, DEL,
// C1), a character that acts on the text around it (a format character
// such as the bidirectional overrides and isolates, the zero-width space
// and joiners, the byte order mark and the tags; the line and paragraph
// separators), an unassigned code point, a surrogate or an invalid byte.
// The soft hyphen is shown (terminals show it as a hyphen).
int character_columns(char32_t c);

// text in canonical composition (NFC), in place: a decomposed "e" and
// combining acute accent become the one "é", the Kelvin sign becomes "K".
// Each run between two invalid bytes is composed on its own.
void compose_canonical(std::u32string& text);

// Appends to out the folded form of character c: Unicode default (full)
// case folding, canonically decomposed. Two texts in NFC are equal without
// regard to case, and canonically equivalent, when their characters'
// folded forms give the same sequence: "ß" folds to "ss", "É" to "e" and a
// combining acute accent, the Kelvin sign to "k"; the dotless "ı" stays
// itself (it is not "i"). An invalid byte stays itself.
void append_folded(std::u32string& out, char32_t c);

// The lower-case letter of c (Unicode simple lower-case mapping), or c
// itself when it has none.
char32_t lower_case(char32_t c);

}  // namespace dos
