#pragma once
// Small pure helpers every handler uses.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vt {

// A path wildcard as a signed decimal: an optional sign and digits only; 0 when
// malformed, the nearer bound beyond the 64-bit range.
int64_t parsePathID(std::string_view text);

// A query value as an integer: a decimal integer, else a decimal number cut
// toward zero, else def (also for an absent or empty value).
int64_t parseQInt(std::string_view text, int64_t def);

// The text without Unicode white space (blanks, tabs, line breaks, U+00A0,
// U+3000 and the rest of the White_Space property) at either end; U+200C, a
// joiner of Persian words, is not white space. The one trim of typed input:
// names, notes, PINs.
std::string trimSpace(std::string_view text);

// The first n code points of UTF-8 text; a cut never splits a sequence.
std::string cutCodePoints(std::string_view text, size_t n);

// Trimmed, then cut to n code points: what the record editors store.
inline std::string cleanText(std::string_view text, size_t n) { return cutCodePoints(trimSpace(text), n); }

// The largest whole number the web client's numbers hold exactly (2^53 - 1):
// an amount or quantity above it in a request is refused, so no stored row
// can carry a figure the client would show wrong or a sum could not hold.
inline constexpr int64_t kMaxExactNumber = 9007199254740991;
inline constexpr bool isExactNumber(int64_t v) { return v <= kMaxExactNumber; }

// Whether a request's remote address is this machine's own: 127.0.0.0/8, ::1,
// or 127.0.0.0/8 written as an IPv4-mapped IPv6 address.
bool isLoopbackAddress(std::string_view address);

// The local calendar date of a Unix-ms instant as yyyymmdd.
int64_t dayKey(int64_t ms);

// The local time of day of a Unix-ms instant as "HH:MM" (hours 00 to 23), the
// form the action log gives times in.
std::string clockText(int64_t ms);

// The pattern with each "%s" and "%d" replaced, in order, by the next argument;
// the markers left over when the arguments run out stay as they are.
std::string fillIn(std::string_view pattern, std::initializer_list<std::string> args);

// The text without U+200C. Texts an earlier version stored were written
// without the zero-width non-joiner that today's spelling puts between a
// word's parts ("هزینههای جاری" then, "هزینه‌های جاری" now): a stored text
// matched against one written today is compared in this form on both sides.
std::string withoutZWNJ(std::string_view text);

// A number in a Persian text as the web client writes one: Persian digits,
// thousands grouped by ",", a leading "-" ("۱۵۰,۰۰۰", "-۲,۵۰۰"). Every
// message and log text that carries an amount or a count writes it so.
std::string faNumber(int64_t n);

// The ASCII digits of text as Persian digits, nothing else changed: a number
// read as a name, not an amount (a bill's "#۱۲۳۴", a time "۰۹:۰۵"), as the
// client writes those.
std::string faDigits(std::string_view text);

// Persian and Arabic-Indic digits to ASCII, only digits and "+" kept, +98/0098
// to 0, ten digits starting with 9 get a leading 0.
std::string normPhone(std::string_view text);

}  // namespace vt
