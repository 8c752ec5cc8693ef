// The one text core: UTF-8 decoded one way for aliases, the terminal and
// matching (an invalid byte one character); canonical composition, case
// folding and display widths from the Unicode data, the same in every
// locale; names matched by one matcher whether they are long names, host
// names, aliases or 8.3 names in a code page; 8.3 names lower-cased through
// their code page.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/base/name_match.h"
#include "dos/base/short_names.h"
#include "dos/base/shown_text.h"
#include "dos/base/unicode_text.h"
#include "dos/base/utf8.h"

namespace {

constexpr char32_t raw(unsigned byte) { return dos::RAW_BYTE_BASE + byte; }

TEST(TextCore, DecoderTakesWellFormedSequencesOnly) {
    struct decode_case {
        const char* what;
        std::string in;
        std::u32string out;
    };
    const decode_case cases[] = {
        {"ASCII", "a.b", U"a.b"},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", U"\u00e9\u20ac\U0001F600"},
        {"the last code point", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
        {"an encoded surrogate: three bytes", "ab.\xed\xa0\x80" "b", {U'a', U'b', U'.', raw(0xed), raw(0xa0), raw(0x80), U'b'}},
        {"overlong slash", "\xc0\xaf", {raw(0xc0), raw(0xaf)}},
        {"overlong three bytes", "\xe0\x80\x80", {raw(0xe0), raw(0x80), raw(0x80)}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {raw(0xf4), raw(0x90), raw(0x80), raw(0x80)}},
        {"cut short, then ASCII", "\xe2\x82" "A", {raw(0xe2), raw(0x82), U'A'}},
        {"a lone continuation byte", "\x80", {raw(0x80)}},
        {"F5h and FFh lead nothing", "\xf5\xff", {raw(0xf5), raw(0xff)}},
    };
    for (const decode_case& c : cases) EXPECT_EQ(dos::decode_utf8(c.in), c.out) << c.what;
}

// The alias, the long-name column and the C-locale filter count the same
// characters: each invalid byte one "_", each well-formed character one.
TEST(TextCore, AliasesAndShownNamesAgree) {
    struct agree_case {
        std::string host;
        std::string alias;
        std::string shown;  // in a UTF-8 locale
        std::string shown_c;  // in the C locale
    };
    const agree_case cases[] = {
        {"ab.\xed\xa0\x80" "b", "ABVH2J~1.___", "ab.___b", "ab.___b"},
        {"\xe0\x80\x80x.t", "__J2EF~1.T", "___x.t", "___x.t"},
        {"x.\xf4\x90\x80\x80" "abc", "XVB4H~1.___", "x.____abc", "x.____abc"},
        {"a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.txt", "A_DDBU~1.TXT", "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.txt", "a____.txt"},
    };
    for (const agree_case& c : cases) {
        EXPECT_EQ(dos::alias_of(c.host), c.alias) << c.host;
        EXPECT_EQ(dos::text_view(true, "850").shown(c.host, dos::text_source::host), c.shown) << c.host;
        EXPECT_EQ(dos::text_view(false, "850").shown(c.host, dos::text_source::host), c.shown_c) << c.host;
    }
}

// An alias is fixed forever: names that are valid UTF-8 keep the aliases
// they always had (these are the ones of the first decoder).
TEST(TextCore, AliasesOfValidNamesStay) {
    struct stay_case {
        std::string host;
        std::string alias;
    };
    const stay_case cases[] = {
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "__CV7L~1.TXT"},
        {"\xf0\x9f\x98\x80 smile.jpeg", "_SF04K~1.JPE"},
        {"na\xc3\xafve caf\xc3\xa9.doc", "NAJVYH~1.DOC"},
        {"\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac.\xcf\x84\xce\xbe\xcf\x84", "__UKC9~1.___"},
        {"e\xcc\x81te\xcc\x81.txt", "E_CYO5~1.TXT"},
        {"\xef\xac\x81le.txt", "_LI56K~1.TXT"},
        {"\xe2\x84\xaa" "elvin", "_ECYAB~1"},
        {"stra\xc3\x9f" "e.txt", "STILLA~1.TXT"},
    };
    for (const stay_case& c : cases) EXPECT_EQ(dos::alias_of(c.host), c.alias) << c.host;
}

TEST(TextCore, CanonicalComposition) {
    struct compose_case {
        const char* what;
        std::u32string in;
        std::u32string out;
    };
    const compose_case cases[] = {
        {"Latin letters stay", U"Caf\u00e9 \u0141\u00f3d\u017a", U"Caf\u00e9 \u0141\u00f3d\u017a"},
        {"e and a combining acute", U"e\u0301t\u00e9", U"\u00e9t\u00e9"},
        {"the Kelvin sign is K", U"\u212a", U"K"},
        {"the Angstrom sign", U"\u212b", U"\u00c5"},
        {"marks put in order first", U"e\u0302\u0323", U"\u1ec7"},
        {"a mark with no composed form stays", U"j\u030c", U"\u01f0"},
        {"Hangul jamo join", U"\u1100\u1161\u11a8", U"\uac01"},
        {"an invalid byte ends a run", {U'e', raw(0xff), U'\u0301'}, {U'e', raw(0xff), U'\u0301'}},
    };
    for (const compose_case& c : cases) {
        std::u32string text = c.in;
        dos::compose_canonical(text);
        EXPECT_EQ(text, c.out) << c.what;
    }
}

TEST(TextCore, FoldedNamesAreEqualExactlyWhenTheyMatch) {
    struct fold_case {
        std::string a;
        std::string b;
        bool same;
    };
    const fold_case cases[] = {
        {"FILE.TXT", "file.txt", true},
        {"f\xc4\xb1le.txt", "FILE.TXT", false},     // the dotless i is not i
        {"f\xc4\xb1le.txt", "file.txt", false},
        {"KISA.TXT", "k\xc4\xb1sa.txt", false},
        {"\xc4\xb0" "stanbul", "istanbul", false},  // the dotted capital I folds to i and a dot above
        {"\xc4\xb0" "stanbul", "i\xcc\x87stanbul", true},
        {"Stra\xc3\x9f" "e", "STRASSE", true},
        {"Stra\xc3\x9f" "e", "strase", false},
        {"\xe2\x84\xaa.txt", "k.TXT", true},        // the Kelvin sign
        {"\xc3\xa9t\xc3\xa9", "E\xcc\x81T\xc3\x89", true},
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82", true},  // a final sigma
        {"\xc7\xb0", "J\xcc\x8c", true},
        {"\xef\xac\x81le", "FILE", true},           // the ligature fi
        {"a\xff", "A\xff", true},
        {"a\xff", "a\xfe", false},
        {"a\xff", "a\xef\xbf\xbd", false},          // an invalid byte is no U+FFFD
    };
    for (const fold_case& c : cases) EXPECT_EQ(dos::folded_name(c.a) == dos::folded_name(c.b), c.same) << c.a << " " << c.b;
}

TEST(TextCore, ColumnsOfCharacters) {
    struct width_case {
        const char* what;
        char32_t c;
        int columns;
    };
    const width_case cases[] = {
        {"a letter", U'a', 1},
        {"a control", U'\x1b', -1},
        {"DEL", U'\x7f', -1},
        {"a C1 control", U'\u009b', -1},
        {"a Latin letter", U'\u00e9', 1},
        {"a combining mark", U'\u0301', 0},
        {"a Thai vowel mark", U'\u0e31', 0},
        {"a spacing mark", U'\u0903', 1},
        {"a Hangul medial vowel", U'\u1161', 0},
        {"a wide character", U'\u3042', 2},
        {"an emoji", U'\U0001F600', 2},
        {"the soft hyphen", U'\u00ad', 1},
        {"the right-to-left override", U'\u202e', -1},
        {"the zero-width space", U'\u200b', -1},
        {"the line separator", U'\u2028', -1},
        {"a tag", U'\U000E0041', -1},
        {"an unassigned code point", U'\u0378', -1},
        {"private use", U'\ue000', 1},
        {"an invalid byte", raw(0xff), -1},
    };
    for (const width_case& c : cases) EXPECT_EQ(dos::character_columns(c.c), c.columns) << c.what;
}

// The widths are the Unicode data's, not the locale's: the same in the C
// locale as in a UTF-8 one.
TEST(TextCore, WidthsDoNotDependOnTheLocale) {
    const std::string text = "\xe3\x81\x82" "e\xcc\x81" "\xf0\x9f\x98\x80";  // wide, e and a mark, emoji
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, locale) == nullptr) continue;
        EXPECT_EQ(dos::shown_width(text), 5u) << locale;
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

struct match_case {
    const char* pattern;
    std::string name;
    bool matches;
};

TEST(TextCore, PatternsMatchLongNames) {
    const match_case cases[] = {
        // Case, by Unicode default folding.
        {"file.txt", "FILE.TXT", true},
        {"file.txt", "f\xc4\xb1le.txt", false},
        {"FILE.TXT", "f\xc4\xb1le.txt", false},
        {"f?le.txt", "f\xc4\xb1le.txt", true},
        {"KISA.TXT", "k\xc4\xb1sa.txt", false},
        {"KISA.TXT", "kisa.txt", true},
        {"STRASSE", "stra\xc3\x9f" "e", true},
        {"stra\xc3\x9f" "e", "STRASSE", true},
        {"stra?e", "stra\xc3\x9f" "e", true},       // "?" is one character of the name
        {"stra?e", "STRASSE", false},
        {"stra??e", "stra\xc3\x9f" "e", false},
        {"STRA*E", "stra\xc3\x9f" "e", true},
        {"stras*", "stra\xc3\x9f" "e", false},      // a run of the pattern stands for whole characters
        {"k*", "\xe2\x84\xaa" "elvin.txt", true},   // the Kelvin sign
        {"\xe2\x84\xaa" "ELVIN.TXT", "kelvin.txt", true},
        {"\xc3\x89*", "\xc3\xa9t\xc3\xa9.doc", true},
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3 *", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82 notes.txt", true},
        // Canonical equivalence: a decomposed name, a decomposed pattern.
        {"\xc3\xa9t\xc3\xa9.doc", "e\xcc\x81te\xcc\x81.doc", true},
        {"?t?.doc", "e\xcc\x81te\xcc\x81.doc", true},
        {"E\xcc\x81T\xc3\x89.DOC", "\xc3\xa9t\xc3\xa9.doc", true},
        {"ete.doc", "\xc3\xa9t\xc3\xa9.doc", false},
        // Wildcards: "*" crosses dots, "?" is exactly one character.
        {"report*", "report.final.v2.doc", true},
        {"*.doc", "report.final.v2.doc", true},
        {"*.tar.*", "x.tar.gz", true},
        {"LONGNA*", "LONGNA~1.TXT", true},
        {"*~1", "LONGNA~1.TXT", false},
        {"?", "", false},
        {"*", "", true},
        {"*.*", "README", true},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "abcb", false},
        // A "*" or "?" in a name is a character like any other.
        {"a*", "a*b.txt", true},
        {"a?b.txt", "a*b.txt", true},
        {"a*b.txt", "a*b.txt", true},
        {"a*.txt", "a?c.txt", true},
        {"ab", "a*", false},
        // Invalid bytes: one character each, matched by themselves or "?".
        {"ab.???b", "ab.\xed\xa0\x80" "b", true},
        {"ab.?b", "ab.\xed\xa0\x80" "b", false},
        {"ab.\xed\xa0\x80" "B", "AB.\xed\xa0\x80" "b", true},
        {"bad\xff*", "bad\xffname", true},
        {"bad\xfe*", "bad\xffname", false},
    };
    for (const match_case& c : cases) {
        EXPECT_EQ(dos::long_pattern(c.pattern).matches(c.name), c.matches) << c.pattern << " / " << c.name;
        // The same with an "é" after each: matched character by character
        // from the decoded text rather than as ASCII bytes ("*.*", every
        // name, is no such pattern).
        if (dos::long_pattern(c.pattern).matches_all()) continue;
        const std::string e_acute = "\xc3\xa9";
        EXPECT_EQ(dos::long_pattern(c.pattern + e_acute).matches(c.name + e_acute), c.matches)
            << c.pattern << " / " << c.name << " with an e acute";
    }
}

// ASCII names are matched without decoding them; names with any other
// character are decoded and matched character by character. The two agree
// on every pattern and name of a small alphabet (an "é" after both sends
// the pair the second way without changing whether it matches).
TEST(TextCore, AsciiNamesMatchAsDecodedOnesDo) {
    const char alphabet[] = {'a', 'B', 'b', '.', '*', '?'};
    unsigned state = 12345;
    const auto next = [&state](unsigned below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string pattern, name;
        for (unsigned k = next(7); k > 0; --k) pattern += alphabet[next(6)];
        for (unsigned k = next(9); k > 0; --k) name += alphabet[next(4)];
        if (dos::long_pattern(pattern).matches_all()) continue;  // "*.*" matches every name
        const bool ascii = dos::long_pattern(pattern).matches(name);
        const bool decoded = dos::long_pattern(pattern + "\xc3\xa9").matches(name + "\xc3\xa9");
        ASSERT_EQ(ascii, decoded) << "'" << pattern << "' / '" << name << "'";
    }
}

// A pattern of many stars against a long name that fails late: the time
// grows with pattern and name, never exponentially.
TEST(TextCore, ManyStarsFailQuickly) {
    const dos::long_pattern pattern("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(pattern.matches(std::string(255, 'a')));
    EXPECT_TRUE(pattern.matches(std::string(254, 'a') + "b"));
}

TEST(TextCore, PatternsMatchNamesInACodePage) {
    struct code_page_case {
        const char* code_page;
        const char* pattern;
        std::string name;  // in the code page
        bool matches;
    };
    const code_page_case cases[] = {
        {"850", "\xc3\xa9t\xc3\xa9.doc", "\x90T\x90.DOC", true},  // ÉTÉ.DOC typed as mdir shows it, in lower case
        {"850", "\xc3\x89*", "\x90T\x90.DOC", true},
        {"850", "?t?.*", "\x90T\x90.DOC", true},
        {"850", "\xc3\xbc" "ber.pdf", "\x9a" "BER.PDF", true},  // über.pdf is ÜBER.PDF
        {"850", "\xc3\x9c" "BE*", "\x9a" "BER.PDF", true},
        {"850", "\xc3\x9c" "BE*", "UBER.PDF", false},
        {"850", "LONGNA*", "LONGNA~1.TXT", true},
        {"437", "\xc3\xa4*", "\x8eNDERUNG.TXT", true},
        {"866", "\xd0\xb0*", "\x80" "B.TXT", true},             // Cyrillic а, А in 866
        {"1258", "\xc3\x89.TXT", "E\xec.TXT", true},            // E and 1258's combining acute
        {"1253", "?", "\xaa", true},                           // a byte 1253 leaves undefined
        {"1253", "\xaa", "\xaa", true},                        // matched by that byte alone
        {"1253", "\xab", "\xaa", false},
        // D2h and AAh are undefined in 1253: two characters, never the
        // U+04AA their bytes would be in UTF-8.
        {"1253", "??", "\xd2\xaa", true},
        {"1253", "\xd2\xaa", "\xd2\xaa", false},
    };
    for (const code_page_case& c : cases) {
        const dos::text_view view(true, c.code_page);
        EXPECT_EQ(dos::long_pattern(c.pattern).matches_code_page(c.name, view), c.matches)
            << c.code_page << ": " << c.pattern;
    }
}

// An entry answers to a pattern through its long name or its 8.3 name, by
// the same rules for both: "*" runs across the dot of an 8.3 name, whose
// code-page letters fold as typed ones do, and an 8.3 name has no "." of
// its own appended. A typed name (a directory part of a path) takes "*"
// and "?" as characters.
TEST(TextCore, AnEntryAnswersByItsLongNameOrItsEightThreeName) {
    struct entry_case {
        const char* pattern;
        bool literal;
        std::string dos_name;   // in code page 850
        const char* long_name;  // "" for none
        bool matches;
    };
    const entry_case cases[] = {
        {"LONGNA*", false, "LONGNA~1.TXT", "a long name.txt", true},
        {"a long*", false, "LONGNA~1.TXT", "a long name.txt", true},
        {"*~1*", false, "LONGNA~1.TXT", "a long name.txt", true},
        {"*.jpeg", false, "HOLIDA~1.JPE", "Holiday.jpeg", true},
        {"*.jpe", false, "HOLIDA~1.JPE", "Holiday.jpeg", true},
        {"*.txt", false, "HOLIDA~1.JPE", "Holiday.jpeg", false},
        {"\xc3\xa9t\xc3\xa9" "202~1.doc", false, "\x90T\x90" "202~1.DOC", "\xc3\xa9t\xc3\xa9 2024.doc", true},
        {"\xc3\xa9*", false, "\x90T\x90" "202~1.DOC", "", true},
        {"\xc3\x9c" "BE*", false, "\x9a" "BER.PDF", "", true},
        {"\xc3\xbc" "ber.pdf", false, "\x9a" "BER.PDF", "", true},
        {"readme", false, "README", "", true},
        {"readme.", false, "README", "", false},
        {"*.", false, "README", "", false},
        {"readme.*", false, "README", "", false},
        {"*.*", false, "README", "", true},
        {"file.txt", false, "FILE.TXT", "", true},
        {"file.txt", false, "FLE~1.TXT", "f\xc4\xb1le.txt", false},
        {"f\xc4\xb1le.txt", false, "FILE.TXT", "", false},
        {"stra\xc3\x9f" "e.txt", false, "STRASSE.TXT", "", true},
        {"\xe2\x84\xaa" "elvin.dat", false, "KELVIN.DAT", "", true},
        {"*", false, "A", "", true},
        // A typed name: every character is itself.
        {"*", true, "A", "", false},
        {"a*", true, "A_B~1.TXT", "a*b.txt", false},
        {"a*b.txt", true, "A_B~1.TXT", "a*b.txt", true},
        {"\xc3\xa9t\xc3\xa9" "202~1", true, "\x90T\x90" "202~1", "\xc3\xa9t\xc3\xa9 2024", true},
        {"\xc3\x89T\xc3\x89 2024", true, "\x90T\x90" "202~1", "\xc3\xa9t\xc3\xa9 2024", true},
        {"SUB.", true, "SUB", "", false},
    };
    const dos::text_view view(true, "850");
    for (const entry_case& c : cases) {
        const dos::long_pattern pattern = c.literal ? dos::long_pattern::literal_name(c.pattern) : dos::long_pattern(c.pattern);
        EXPECT_EQ(pattern.matches_entry(c.dos_name, c.long_name, view), c.matches)
            << c.pattern << (c.literal ? " (typed name)" : "") << " / " << c.long_name;
    }
}

TEST(TextCore, EightThreeNamesInLowerCaseThroughTheCodePage) {
    struct lower_case {
        const char* code_page;
        std::string name;
        std::string lower;
    };
    const lower_case cases[] = {
        {"850", "CAF\x90.DAT", "caf\x82.dat"},           // CAFÉ.DAT is café.dat
        {"850", "\x8eNDERUNG.TXT", "\x84nderung.txt"},    // Ä
        {"850", "\xb5RV\xd6ZT~1.TXT", "\xa0rv\xa1zt~1.txt"},  // ÁRVÍZT~1.TXT
        {"850", "\x9a\xe1.\xc9", "\x81\xe1.\xc9"},        // Ü goes, ß and a box line stay
        {"437", "\x8e\x80.TXT", "\x84\x87.txt"},          // Ä, Ç
        {"866", "\x80\x9f", "\xa0\xef"},                  // Cyrillic А, Я
        {"857", "\x98I.TXT", "\x98i.txt"},                 // İ has no lower case of its own in 857
        {"850", "readme.txt", "readme.txt"},
    };
    for (const lower_case& c : cases)
        EXPECT_EQ(dos::text_view(true, c.code_page).lower_case_name(c.name), c.lower) << c.code_page << ": " << c.name;
}

// A host drive looks typed names up by the same folding: the host names
// that answer to a typed name without regard to case.
TEST(TextCore, HostNamesFoundByTheSameFolding) {
    const std::vector<std::string> hosts = {
        "f\xc4\xb1le.txt", "FILE.TXT", "file.txt", "Stra\xc3\x9f" "e", "STRASSE",
        "\xe2\x84\xaa.txt", "k.txt", "e\xcc\x81.txt", "k\xc4\xb1sa.txt",
    };
    const dos::name_map names(hosts);
    struct lookup_case {
        const char* typed;
        std::vector<std::string> found;  // in the order of hosts
    };
    const lookup_case cases[] = {
        {"File.Txt", {"FILE.TXT", "file.txt"}},
        {"F\xc4\xb1LE.TXT", {"f\xc4\xb1le.txt"}},
        {"strasse", {"Stra\xc3\x9f" "e", "STRASSE"}},
        {"K.TXT", {"\xe2\x84\xaa.txt", "k.txt"}},
        {"\xc3\x89.TXT", {"e\xcc\x81.txt"}},
        {"KISA.TXT", {}},
    };
    for (const lookup_case& c : cases) {
        std::vector<std::size_t> found;
        names.find_host_folded(c.typed, found, true);
        std::vector<std::string> got;
        for (const std::string& host : hosts)
            for (const std::size_t index : found)
                if (names.host_at(index) == host) got.push_back(host);
        EXPECT_EQ(got, c.found) << c.typed;
    }
}

// DOSCODEPAGE is checked once: the run keeps the code page it found first.
TEST(TextCore, TheCodePageIsCheckedOnce) {
    const dos::code_page_choice& first = dos::run_code_page();
    const std::string code_page = first.code_page;
    ::setenv("DOSCODEPAGE", code_page == "437" ? "866" : "437", 1);
    const dos::code_page_choice& again = dos::run_code_page();
    ::unsetenv("DOSCODEPAGE");
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.code_page, code_page);
}

}  // namespace
