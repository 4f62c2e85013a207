/*
 * Turns a number and an Excel-style format code into display text. A code is split into sections,
 * tokenize turns each into tokens, format_parsed picks a section by condition or sign, and
 * format_section sends it to the date, fraction or plain number writer. Digits come from
 * decimal_of and are rounded as decimal text by round_decimal, so the writers share one rounding
 * rule. Codes that cannot be split and dates out of range fall back to format_general.
 * NumberFormatMemo keeps tokenised codes behind a mutex, so a repeated code is not parsed again.
 */
#include "kestrevane/model/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "base/number_parse.h"
#include "kestrevane/model/number_format_sections.h"

namespace kestrevane::model {
namespace {

// Touches ASCII letters alone and ignores the locale, so bytes of UTF-8 text pass through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test comes first, so a substr cut short at the end of a code compares unequal instead
// of reading past it.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Strips the padding that codes such as "_(* #,##0_)" leave around a number; text of spaces alone
// becomes empty.
std::string trim_spaces(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A non-negative value as decimal digits with the point after `point` of them, from its
// 15-significant-digit form; `shift` moves the point right.
struct Decimal {
  std::string digits;
  // May be zero, negative or larger than the digit count: 1234.5 has point 4 and 0.00123 has point
  // -2. round_decimal adds the zeros that are then needed.
  int point = 0;
};

// Fifteen digits hide binary noise before any rounding: 1.005 is stored slightly low but reads
// here as 1.00500000000000, so two places give 1.01. The sign is dropped, and callers put it back.
Decimal decimal_of(double value, int shift = 0) {
  char buffer[40];
  // Fifteen significant digits as "%.14e" prints them, without the C library's stream
  // machinery: every number a sheet shows comes through here.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = text.find('e');
  Decimal d;
  // Infinity and NaN are written without an 'e' and come back with no digits; the public entry
  // points filter them out earlier.
  if (e == std::string_view::npos) return d;
  d.digits.push_back(text[0]);
  d.digits.append(text.substr(2, e - 2));
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  const std::size_t digits_at = e + (text[e + 1] == '+' ? 2 : 1);
  std::from_chars(text.data() + digits_at, text.data() + text.size(), exponent);
  // Zero keeps point 1 whatever the shift, so a percent sign or a scaling comma cannot move its
  // point.
  d.point = d.digits == std::string(15, '0') ? 1 : exponent + 1 + shift;
  return d;
}

// The power of ten of the leading digit after rounding to 15 digits: 1000 gives 3, 0.05 gives -2,
// and zero gives 0.
int decimal_exponent(double value) { return decimal_of(value).point - 1; }

// Rounds half away from zero to `fraction` digits: the integer digits without leading
// zeros (empty for zero) and exactly `fraction` fraction digits.
std::pair<std::string, std::string> round_decimal(Decimal d, int fraction) {
  // Leading zeros bring the point to at least 1 so both parts can be cut by index: 0.05 arrives as
  // "5..." with point -1, gains two zeros and reads 0.05.
  if (d.point < 1) {
    d.digits.insert(0, static_cast<std::size_t>(1 - d.point), '0');
    d.point = 1;
  }
  // The number of digits that survive, counted from the left; shorter input is padded, so the
  // fraction part has its full length.
  const std::size_t keep = static_cast<std::size_t>(d.point + fraction);
  if (d.digits.size() < keep) d.digits.append(keep - d.digits.size(), '0');
  if (d.digits.size() > keep) {
    // One digit decides, because the digits are already decimal: 2.345 to two places sees the '5'
    // and becomes 2.35.
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
      // The carry turns trailing nines into zeros. If every digit was a nine, a new leading 1
      // moves the point: 9.996 to two places goes from "999" to "1000" with point 2, which is
      // 10.00.
      std::size_t i = keep;
      while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
      if (i == 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
      } else {
        ++d.digits[i - 1];
      }
    }
  }
  std::string whole = d.digits.substr(0, static_cast<std::size_t>(d.point));
  // When there are only zeros the search returns npos, and min limits the erase to the whole
  // string. That gives the empty integer part which fill_integer and the '#' placeholder count on.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  return {whole, d.digits.substr(static_cast<std::size_t>(d.point))};
}

// Puts back the "0" that round_decimal leaves out of the integer part, and drops the point when no
// fraction digits remain.
std::string strip_fraction_zeros(std::string whole, std::string fraction) {
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole.empty()) whole = "0";
  return fraction.empty() ? whole : whole + "." + fraction;
}

// Writes General's scientific form: the exponent is shifted out so one digit stands before the
// point, and trailing zeros of the mantissa are dropped.
std::string scientific_general(double value, int mantissa_digits) {
  const double a = std::fabs(value);
  int exponent = decimal_exponent(a);
  auto [whole, fraction] = round_decimal(decimal_of(a, -exponent), mantissa_digits);
  // Rounding can carry into a second integer digit. 999999999999 first gives 10.00000 with
  // exponent 11, so it is rounded again with exponent 12 and prints as 1E+12.
  if (whole.size() > 1) {
    ++exponent;
    std::tie(whole, fraction) = round_decimal(decimal_of(a, -exponent), mantissa_digits);
  }
  std::string out = strip_fraction_zeros(whole, fraction);
  out += exponent < 0 ? "E-" : "E+";
  const int e = std::abs(exponent);
  // The exponent has at least two digits, as in 1E-05.
  if (e < 10) out += '0';
  out += std::to_string(e);
  return out;
}

// ---- tokens of one section ----

enum class Kind : std::uint8_t { Literal, Digit, Point, Comma, Percent, Exponent, Slash, At, Date };

// For a Date token the text also selects the field, and format_date dispatches on its first
// character. Beyond the letters of the code it can be "n" or "nn" for minutes, ".00" for parts of
// a second, or "[h]" for an elapsed total.
struct Token {
  Kind kind;
  std::string text;  // literal text, the placeholder character, the date token in lower case
  bool plus = false;  // "E+"
};

struct Section {
  std::vector<Token> tokens;
  // Set by one date or time token, and it sends the whole section to format_date, where digit
  // placeholders are copied as plain text.
  bool is_date = false;
  bool elapsed = false;
  // Comparison operator and limit, as in "[>=100]"; the limit is finite.
  std::optional<std::pair<std::string, double>> condition;
};

bool is_date_letter(char c) {
  const char l = lower(c);
  return l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's';
}

// Joins neighbouring literals into one token. format_fraction depends on this: the "16" of "#
// ?/16" arrives one character at a time but must be read as a single denominator.
void push_literal(Section& s, std::string_view text) {
  if (!s.tokens.empty() && s.tokens.back().kind == Kind::Literal) {
    s.tokens.back().text += text;
  } else {
    s.tokens.push_back({Kind::Literal, std::string(text)});
  }
}

// The bracket's content from after "[" to before "]".
void read_bracket(Section& s, std::string_view inner) {
  if (inner.empty()) return;
  const char c = inner.front();
  if (c == '<' || c == '>' || c == '=') {
    std::size_t op_len = 1;
    // Takes "<=", ">=" and "<>" as two characters, so the number parser does not see the second
    // one.
    if (inner.size() > 1 && (inner[1] == '=' || inner[1] == '>')) op_len = 2;
    const auto number = qv::base::parse_f64(inner.substr(op_len), {.allow_words = false});
    // A limit that does not parse leaves the section without a condition, so it is then chosen
    // like an ordinary one.
    if (number && std::isfinite(*number)) s.condition = {std::string(inner.substr(0, op_len)), *number};
    return;
  }
  if (c == '$') {
    const std::size_t dash = inner.find('-');
    // Keeps the currency text and drops the locale after the dash: "[$USD-409]" prints "USD" and
    // "[$-409]" prints nothing.
    push_literal(s, inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
    return;
  }
  const std::string lowered = [&] {
    std::string l(inner);
    for (char& ch : l) ch = lower(ch);
    return l;
  }();
  // The letter must fill the bracket, so "[hh]" is an elapsed time while "[Magenta]" is not taken
  // for minutes.
  if (lowered.find_first_not_of(lowered.front()) == std::string::npos &&
      (lowered.front() == 'h' || lowered.front() == 'm' || lowered.front() == 's')) {
    s.tokens.push_back({Kind::Date, "[" + lowered + "]"});
    s.is_date = true;
    s.elapsed = true;
  }
  // Colours and anything else print nothing.
}

// Reads the code once from left to right, then settles which "m" tokens mean minutes. Each branch
// must leave i on the last character it used, because the loop steps past it. Quotes, escapes and
// brackets are tested before the letters, so their content is not read as date fields.
Section tokenize(std::string_view code) {
  Section s;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t end = code.find('"', i + 1);
      // An unclosed quote takes the rest of the section as literal text.
      const std::size_t stop = end == std::string_view::npos ? code.size() : end;
      push_literal(s, code.substr(i + 1, stop - i - 1));
      i = stop;
    } else if (c == '\\' && i + 1 < code.size()) {
      push_literal(s, code.substr(++i, 1));
    } else if (c == '_' && i + 1 < code.size()) {
      ++i;  // the width of the next character: nothing is written
    } else if (c == '*' && i + 1 < code.size()) {
      // The fill character is written once, since no column width is known here; a space at either
      // end is trimmed later by format_parsed.
      push_literal(s, code.substr(++i, 1));
    } else if (c == '[') {
      const std::size_t end = code.find(']', i + 1);
      // An unclosed bracket ends the reading, but the tokens found so far are kept.
      if (end == std::string_view::npos) break;
      read_bracket(s, code.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '0' || c == '#' || c == '?') {
      s.tokens.push_back({Kind::Digit, std::string(1, c)});
    } else if (c == '.') {
      // Zeros after a point mean parts of a second only when a date token stands right before it,
      // as in "ss.00". Elsewhere, as in "0.00", the point is the decimal one.
      if (i + 1 < code.size() && code[i + 1] == '0' && !s.tokens.empty() && s.tokens.back().kind == Kind::Date) {
        std::size_t j = i + 1;
        while (j < code.size() && code[j] == '0') ++j;
        s.tokens.push_back({Kind::Date, "." + std::string(j - i - 1, '0')});
        i = j - 1;
      } else {
        s.tokens.push_back({Kind::Point, "."});
      }
    } else if (c == ',') {
      s.tokens.push_back({Kind::Comma, ","});
    } else if (c == '%') {
      s.tokens.push_back({Kind::Percent, "%"});
    } else if ((c == 'E' || c == 'e') && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      // The sign belongs to this token and is skipped with it. An "E" with no sign after it
      // becomes literal text.
      s.tokens.push_back({Kind::Exponent, "E", code[i + 1] == '+'});
      ++i;
    } else if (c == '/') {
      s.tokens.push_back({Kind::Slash, "/"});
    } else if (c == '@') {
      s.tokens.push_back({Kind::At, "@"});
    } else if (iequals(code.substr(i, 5), "AM/PM")) {
      // Taken whole, otherwise its "M" letters would be read as months.
      s.tokens.push_back({Kind::Date, "am/pm"});
      s.is_date = true;
      i += 4;
    } else if (iequals(code.substr(i, 3), "A/P")) {
      s.tokens.push_back({Kind::Date, "a/p"});
      s.is_date = true;
      i += 2;
    } else if (is_date_letter(c)) {
      std::size_t j = i;
      while (j < code.size() && lower(code[j]) == lower(c)) ++j;
      // A run of one letter in either case is a single token, and its length picks the form: "d"
      // is the bare day, "dddd" the weekday name.
      s.tokens.push_back({Kind::Date, std::string(j - i, lower(c))});
      s.is_date = true;
      i = j - 1;
    } else {
      push_literal(s, code.substr(i, 1));
    }
  }
  // "m" after an hour or before a second is minutes.
  for (std::size_t i = 0; i < s.tokens.size(); ++i) {
    Token& t = s.tokens[i];
    // Three or more letters are month names or initials and cannot mean minutes.
    if (t.kind != Kind::Date || t.text[0] != 'm' || t.text.size() > 2) continue;
    bool minutes = false;
    // Only the nearest date token before this one counts, with literals such as ":" skipped. In
    // "m/d/yyyy h:mm" the last token follows "h" and becomes minutes, while the first has no date
    // token before it and "d" after it, so it stays a month.
    for (std::size_t j = i; j-- > 0;) {
      if (s.tokens[j].kind != Kind::Date) continue;
      minutes = s.tokens[j].text[0] == 'h' || s.tokens[j].text.starts_with("[h");
      break;
    }
    for (std::size_t j = i + 1; !minutes && j < s.tokens.size(); ++j) {
      if (s.tokens[j].kind != Kind::Date) continue;
      minutes = s.tokens[j].text[0] == 's' || s.tokens[j].text.starts_with("[s");
      break;
    }
    // Minutes get a letter of their own, so format_date can treat "m" as the month without looking
    // at its neighbours.
    if (minutes) t.text = t.text.size() == 1 ? "n" : "nn";
  }
  return s;
}

bool condition_holds(const std::pair<std::string, double>& c, double v) {
  const std::string& op = c.first;
  if (op == "<") return v < c.second;
  if (op == "<=") return v <= c.second;
  if (op == ">") return v > c.second;
  if (op == ">=") return v >= c.second;
  if (op == "<>") return v != c.second;
  // Whatever operator is left, such as "=", compares for equality.
  return v == c.second;
}

// ---- dates ----

constexpr std::array<std::string_view, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};

// The month is used as an index less one into kMonths, so it must stay within 1 to 12.
struct Civil {
  std::int64_t year;
  int month;  // 1-12
  int day;    // 1-31
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
  // Moves day zero to 0000-03-01. With years that begin in March the leap day comes last, so month
  // lengths follow one formula.
  z += 719468;
  // Splits off 400-year cycles of 146097 days. The adjustment makes the division round down for
  // negative days, which keeps the day within the cycle non-negative.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so the civil year is one higher.
  // Day 0 gives cycle 4, year 369 in it and month index 10, which is 1970-01-01.
  return {era * 400 + yoe + (m <= 2 ? 1 : 0), m, d};
}

std::string two(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Excel's largest date, 9999-12-31.
constexpr double kMaxSerial = 2958465.0;

// Returns nothing for a serial below zero or past the last date, and format_section then shows the
// value in General form.
std::optional<std::string> format_date(const Section& s, double value, bool date1904) {
  if (value < 0 || value >= kMaxSerial + 1) return std::nullopt;
  int sub_digits = 0;
  bool twelve_hour = false;
  for (const Token& t : s.tokens) {
    // The longest fraction in the section sets the precision for all its fields, so they are cut
    // from the same rounded instant.
    if (t.kind == Kind::Date && t.text[0] == '.') sub_digits = std::max<int>(sub_digits, static_cast<int>(t.text.size()) - 1);
    if (t.kind == Kind::Date && (t.text == "am/pm" || t.text == "a/p")) twelve_hour = true;
  }
  sub_digits = std::min(sub_digits, 3);
  const std::int64_t units = sub_digits == 0 ? 1 : sub_digits == 1 ? 10 : sub_digits == 2 ? 100 : 1000;
  const std::int64_t ticks_per_day = 86400 * units;
  // Rounding to whole ticks before splitting lets a carry reach every field: 0.999999 of a day is
  // 86399.9 seconds, becomes 86400, and shows 0:00:00 on the next day instead of 60 seconds. The
  // smallest tick is a second even for "h:mm", so 12:30:45 shows as 12:30.
  const auto ticks = static_cast<std::int64_t>(std::llround(value * static_cast<double>(ticks_per_day)));
  const std::int64_t serial = ticks / ticks_per_day;
  const std::int64_t in_day = ticks % ticks_per_day;
  const std::int64_t seconds_in_day = in_day / units;
  const std::int64_t hour = seconds_in_day / 3600;
  const std::int64_t minute = seconds_in_day / 60 % 60;
  const std::int64_t second = seconds_in_day % 60;
  Civil date{};
  int weekday = 0;
  if (date1904) {
    // Serial 0 is the first day of this system, and there is no phantom leap day to skip.
    const std::int64_t days = serial - 24107;  // 1904-01-01 counted from 1970-01-01
    date = civil_from_days(days);
    // Day 0 was a Thursday, index 4 in kDays. Adding 7 before the last remainder keeps the index
    // non-negative for days before 1970.
    weekday = static_cast<int>((days % 7 + 7 + 4) % 7);
  } else if (serial == 60) {
    // This date does not exist in the Gregorian calendar, so civil_from_days could not produce it.
    date = {1900, 2, 29};
    weekday = 3;
  } else {
    // Serial 1 is 1900-01-01; the phantom 1900-02-29 shifts every later day by one.
    const std::int64_t days = serial - 25569 + (serial < 60 ? 1 : 0);
    // Serial 59 becomes day -25509, 1900-02-28, and serial 61 becomes day -25508, 1900-03-01.
    // Serial 60 between them was handled above.
    date = civil_from_days(days);
    weekday = static_cast<int>((days % 7 + 7 + 4) % 7);
  }
  std::string out;
  for (const Token& t : s.tokens) {
    // Other tokens are copied as they stand, so "/" and "," work as separators; "@" writes
    // nothing.
    if (t.kind != Kind::Date) {
      if (t.kind == Kind::Literal) out += t.text;
      else if (t.kind != Kind::At) out += t.text;
      continue;
    }
    const std::string& k = t.text;
    const std::size_t n = k.size();
    if (k[0] == 'y') {
      out += n <= 2 ? two(date.year % 100) : std::to_string(date.year);
    } else if (k[0] == 'm') {
      if (n == 1) out += std::to_string(date.month);
      else if (n == 2) out += two(date.month);
      else if (n == 3) out += kMonths[date.month - 1].substr(0, 3);
      else if (n == 5) out += kMonths[date.month - 1].substr(0, 1);
      else out += kMonths[date.month - 1];
    } else if (k[0] == 'd') {
      if (n == 1) out += std::to_string(date.day);
      else if (n == 2) out += two(date.day);
      else if (n == 3) out += kDays[weekday].substr(0, 3);
      else out += kDays[weekday];
    } else if (k[0] == 'h') {
      std::int64_t h = hour;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      if (twelve_hour) h = h % 12 == 0 ? 12 : h % 12;
      out += n == 1 ? std::to_string(h) : two(h);
    } else if (k[0] == 'n') {
      out += n == 1 ? std::to_string(minute) : two(minute);
    } else if (k[0] == 's') {
      out += n == 1 ? std::to_string(second) : two(second);
    } else if (k[0] == '.') {
      // Adding units and cutting the leading 1 keeps the zeros in front: with hundredths, 7
      // becomes 107 and then "07".
      std::string frac = std::to_string(in_day % units + units).substr(1);
      // A shorter fraction is cut to its own length, and zeros beyond the third digit are padded.
      out += "." + frac.substr(0, n - 1) + std::string(n - 1 > frac.size() ? n - 1 - frac.size() : 0, '0');
    } else if (k == "am/pm") {
      out += hour < 12 ? "AM" : "PM";
    } else if (k == "a/p") {
      out += hour < 12 ? "A" : "P";
    } else if (k[0] == '[') {
      const std::int64_t total_seconds = ticks / units;
      // Elapsed fields count from serial 0 with the days included, so 1.5 under "[h]" gives 36.
      const std::int64_t amount = k[1] == 'h' ? total_seconds / 3600 : k[1] == 'm' ? total_seconds / 60 : total_seconds;
      std::string digits = std::to_string(amount);
      // The brackets are not part of the width: "[hh]" pads to two digits.
      const std::size_t width = n - 2;
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      out += digits;
    }
  }
  return out;
}

// ---- numbers ----

// Best approximation with a denominator of at most `limit`, by continued fractions.
std::pair<std::int64_t, std::int64_t> best_fraction(double x, std::int64_t limit) {
  // p1/q1 is the current convergent and p0/q0 the one before, starting from 1/0 and 0/1. The limit
  // must be at least 1: the first step then fits with denominator 1, and q1 is not zero when it
  // divides below. For 0.3 and a limit of 9 the result is 2/7, since 3/10 does not fit and 1/3 is
  // further off.
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int step = 0; step < 64; ++step) {
    const double a_d = std::floor(r);
    // A quotient above 1e15 ends the search before the cast to an integer could overflow.
    if (a_d > 1e15) break;
    const auto a = static_cast<std::int64_t>(a_d);
    const std::int64_t q2 = q0 + a * q1;
    if (q2 > limit) {
      // The best semiconvergent under the limit, if it beats the last convergent.
      const std::int64_t k = (limit - q0) / q1;
      const std::int64_t ps = p0 + k * p1, qs = q0 + k * q1;
      if (std::fabs(x - static_cast<double>(ps) / static_cast<double>(qs)) <
          std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1))) {
        return {ps, qs};
      }
      break;
    }
    const std::int64_t p2 = p0 + a * p1;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double rest = r - a_d;
    // A remainder this small is rounding noise; its inverse would be a huge, meaningless quotient.
    if (rest < 1e-12) break;
    r = 1.0 / rest;
  }
  // Reached when x itself was too large for the first step, before any convergent existed.
  if (q1 == 0) return {0, 1};
  return {p1, q1};
}

// Fills digit placeholders right to left with `digits`; the leftmost takes any rest.
std::string fill_integer(const std::vector<const Token*>& tokens, const std::string& digits) {
  std::vector<std::string> parts(tokens.size());
  std::size_t remaining = digits.size();
  // The leftmost placeholder is found first because the fill runs from the right and must know
  // where to put the surplus: "0-00" with "12345" gives "123-45".
  std::size_t first_digit = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i]->kind == Kind::Digit) {
      first_digit = i;
      break;
    }
  }
  for (std::size_t i = tokens.size(); i-- > 0;) {
    const Token& t = *tokens[i];
    if (t.kind != Kind::Digit) {
      parts[i] = t.text;
      continue;
    }
    if (i == first_digit) {
      if (remaining > 0) parts[i] = digits.substr(0, remaining);
      else parts[i] = t.text == "0" ? "0" : t.text == "?" ? " " : "";
      remaining = 0;
    } else if (remaining > 0) {
      parts[i] = digits.substr(--remaining, 1);
    } else {
      // With the digits used up, "0" still prints a zero, "?" a space to hold the column, and "#"
      // nothing.
      parts[i] = t.text == "0" ? "0" : t.text == "?" ? " " : "";
    }
  }
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

std::string fill_fraction(const std::vector<const Token*>& tokens, const std::string& digits) {
  // Trailing zeros under "#" and "?" fall away.
  std::size_t significant = digits.size();
  // One entry per fraction digit. Callers must round to exactly as many digits as there are
  // placeholders, or the index in the loop below would run past the end.
  std::vector<char> placeholder;
  for (const Token* t : tokens) {
    if (t->kind == Kind::Digit) placeholder.push_back(t->text[0]);
  }
  while (significant > 0 && digits[significant - 1] == '0' && placeholder[significant - 1] != '0') --significant;
  std::string out;
  std::size_t index = 0;
  for (const Token* t : tokens) {
    if (t->kind != Kind::Digit) {
      out += t->text;
      continue;
    }
    // For "0.0##", 1.5 arrives as "500"; the zeros under "#" fall away and "5" is left. A dropped
    // digit under "?" becomes a space instead.
    if (index < significant) out += digits[index];
    else if (t->text == "?") out += ' ';
    ++index;
  }
  return out;
}

std::string group_thousands(const std::string& digits, std::string_view group) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[i];
    // Counts the digits still to come, so groups of three form from the right: "1234567" becomes
    // "1,234,567". No separator follows the last digit.
    if ((n - i - 1) % 3 == 0 && i + 1 < n) out += group;
  }
  return out;
}

// General's digits with the decimal separator in place of its point.
std::string with_decimal(std::string text, std::string_view decimal) {
  if (decimal == ".") return text;
  if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimal);
  return text;
}

// Needs a slash among the tokens, which is_fraction has checked. It walks outwards from the slash
// to find the parts, chooses numerator and denominator, then writes them in token order.
std::string format_fraction(const Section& s, double a) {
  // Tokens: [integer placeholders] literal numerator "/" denominator.
  const auto slash = std::find_if(s.tokens.begin(), s.tokens.end(), [](const Token& t) { return t.kind == Kind::Slash; });
  const std::size_t slash_at = static_cast<std::size_t>(slash - s.tokens.begin());
  std::size_t num_begin = slash_at;
  while (num_begin > 0 && s.tokens[num_begin - 1].kind == Kind::Digit) --num_begin;
  std::size_t int_end = num_begin;
  while (int_end > 0 && s.tokens[int_end - 1].kind == Kind::Literal) --int_end;
  bool has_integer = false;
  // "# ?/?" has an integer part and writes 1.5 as 1 1/2; "?/?" has none and writes 3/2.
  for (std::size_t i = 0; i < int_end; ++i) has_integer |= s.tokens[i].kind == Kind::Digit;
  std::size_t den_end = slash_at + 1;
  std::string fixed;
  std::size_t den_digits = 0;
  while (den_end < s.tokens.size() && (s.tokens[den_end].kind == Kind::Digit || (s.tokens[den_end].kind == Kind::Literal &&
                                                                               den_end == slash_at + 1 &&
                                                                               std::isdigit(static_cast<unsigned char>(s.tokens[den_end].text[0]))))) {
    if (s.tokens[den_end].kind == Kind::Literal) {
      // Digits 1 to 9 in a code are literal text, so a fixed denominator such as 16 is read from
      // the literal right after the slash.
      fixed = s.tokens[den_end].text.substr(0, s.tokens[den_end].text.find_first_not_of("0123456789"));
      ++den_end;
      break;
    }
    ++den_digits;
    ++den_end;
  }
  double whole = has_integer ? std::floor(a) : 0.0;
  double rest = a - whole;
  std::int64_t num = 0, den = 1;
  if (!fixed.empty()) {
    // Nine digits at most keep the denominator in range, and the lower bound of 1 keeps a fraction
    // possible when the code says zero.
    den = std::max<std::int64_t>(1, std::min<std::int64_t>(*qv::base::parse_i64(fixed.substr(0, 9)), 999'999'999));
    num = std::llround(rest * static_cast<double>(den));
  } else {
    std::int64_t limit = 1;
    for (std::size_t i = 0; i < std::min<std::size_t>(den_digits, 9); ++i) limit *= 10;
    // Two placeholders allow denominators up to 99. With no placeholder the limit stays at 1, as
    // best_fraction requires.
    std::tie(num, den) = best_fraction(rest, std::max<std::int64_t>(limit - 1, 1));
  }
  // The fraction rounded up to a whole: 0.99 under "# ?/?" finds 1/1, so the integer part takes it
  // and 1 is shown.
  if (has_integer && num == den) {
    whole += 1;
    num = 0;
  }
  std::string out;
  std::vector<const Token*> int_tokens;
  for (std::size_t i = 0; i < int_end; ++i) int_tokens.push_back(&s.tokens[i]);
  if (has_integer) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    // An empty string lets "#" print nothing, so 0.5 shows as 1/2 and not 0 1/2.
    const std::string digits = whole == 0 ? "" : buffer;
    out += fill_integer(int_tokens, digits);
    // With neither a whole nor a fraction left, a zero is written so the result is not blank.
    if (whole == 0 && num == 0) out = fill_integer(int_tokens, "0");
  } else {
    for (const Token* t : int_tokens) out += t->text;
  }
  if (num == 0 && has_integer) return out;
  for (std::size_t i = int_end; i < num_begin; ++i) out += s.tokens[i].text;
  std::string n = std::to_string(num);
  const std::size_t num_width = slash_at - num_begin;
  // The numerator is padded on the left and the denominator on the right, which keeps the slashes
  // of a column in line.
  if (n.size() < num_width) n.insert(0, num_width - n.size(), ' ');
  out += n + "/";
  if (!fixed.empty()) {
    out += fixed;
  } else {
    std::string d = std::to_string(den);
    if (d.size() < den_digits) d.append(den_digits - d.size(), ' ');
    out += d;
  }
  for (std::size_t i = den_end; i < s.tokens.size(); ++i) out += s.tokens[i].text;
  return out;
}

// Splits the tokens at the exponent and the point, works out scaling and grouping, rounds once,
// and then pours the digits into the placeholders. The value must be non-negative; format_section
// adds the sign.
std::string format_plain(const Section& s, double a, const NumberSeparators& separators) {
  const auto& tokens = s.tokens;
  const auto exponent_at = std::find_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Kind::Exponent; });
  // Without an exponent this is the end of the section, and without a point the next index equals
  // it, so the loops below need no special case.
  const std::size_t mantissa_end = static_cast<std::size_t>(exponent_at - tokens.begin());
  std::size_t point = mantissa_end;
  for (std::size_t i = 0; i < mantissa_end; ++i) {
    if (tokens[i].kind == Kind::Point) {
      point = i;
      break;
    }
  }
  int percent = 0;
  for (const Token& t : tokens) percent += t.kind == Kind::Percent;
  // Commas: grouping between integer digits, scaling after the last digit.
  int scale_commas = 0;
  bool grouping = false;
  std::size_t last_digit = 0;
  bool any_digit = false;
  for (std::size_t i = 0; i < mantissa_end; ++i) {
    if (tokens[i].kind == Kind::Digit) {
      last_digit = i;
      any_digit = true;
    }
  }
  for (std::size_t i = 0; i < mantissa_end; ++i) {
    if (tokens[i].kind != Kind::Comma) continue;
    bool digit_after = false;
    for (std::size_t j = i + 1; j < point && j < mantissa_end; ++j) digit_after |= tokens[j].kind == Kind::Digit;
    bool digit_before = false;
    for (std::size_t j = 0; j < i; ++j) digit_before |= tokens[j].kind == Kind::Digit;
    // "#,##0," has one comma of each sort: the first stands between digits and groups, the last
    // follows every digit and divides by 1000, so 1234567 shows as 1,235.
    if (i < point && digit_after && digit_before) grouping = true;
    else if (any_digit && i > last_digit) ++scale_commas;
  }
  std::vector<const Token*> int_tokens;
  std::vector<const Token*> frac_tokens;
  for (std::size_t i = 0; i < mantissa_end; ++i) {
    const Token& t = tokens[i];
    if (t.kind == Kind::Comma) continue;
    if (i < point) int_tokens.push_back(&t);
    else if (i > point) frac_tokens.push_back(&t);
  }
  int fraction_digits = 0;
  for (const Token* t : frac_tokens) fraction_digits += t->kind == Kind::Digit;
  int int_digits = 0;
  for (const Token* t : int_tokens) int_digits += t->kind == Kind::Digit;

  std::string whole;
  std::string fraction;
  std::string exponent_text;
  if (exponent_at != tokens.end()) {
    int e10 = a == 0 ? 0 : decimal_exponent(a);
    const int k = std::max(int_digits, 1);
    // More than one integer placeholder with "#" first keeps the exponent a multiple of their
    // number: "##0.0E+0" writes 12345 as 12.3E+3.
    const bool engineering = k > 1 && !int_tokens.empty() &&
                             std::find_if(int_tokens.begin(), int_tokens.end(), [](const Token* t) { return t->kind == Kind::Digit; }) !=
                                 int_tokens.end() &&
                             (*std::find_if(int_tokens.begin(), int_tokens.end(), [](const Token* t) { return t->kind == Kind::Digit; }))->text == "#";
    auto exponent_for = [&](int e) {
      // Floor rounds towards minus infinity, which integer division would not: exponent -4 in
      // groups of three must give -6, so 0.00012 keeps 120 before the point.
      if (engineering) return static_cast<int>(std::floor(static_cast<double>(e) / k)) * k;
      return e - (k - 1);
    };
    int exponent = a == 0 ? 0 : exponent_for(e10);
    std::tie(whole, fraction) = round_decimal(decimal_of(a, -exponent), fraction_digits);
    // Rounding can add an integer digit, so the exponent is chosen again from the next power of
    // ten: 9.999 under "0.00E+00" would be 10.00E+00 and becomes 1.00E+01.
    if (a != 0 && whole.size() > static_cast<std::size_t>(k)) {
      exponent = exponent_for(e10 + 1);
      std::tie(whole, fraction) = round_decimal(decimal_of(a, -exponent), fraction_digits);
    }
    int exp_digits = 0;
    for (std::size_t i = mantissa_end + 1; i < tokens.size(); ++i) exp_digits += tokens[i].kind == Kind::Digit;
    std::string e = std::to_string(std::abs(exponent));
    if (static_cast<int>(e.size()) < exp_digits) e.insert(0, static_cast<std::size_t>(exp_digits) - e.size(), '0');
    // A minus is written for a negative exponent in either form; a plus appears only if the code
    // had "E+".
    exponent_text = std::string("E") + (exponent < 0 ? "-" : exponent_at->plus ? "+" : "") + e;
  } else {
    // Each percent sign moves the point two places right and each scaling comma three places left.
    // The shift acts on decimal digits, so it adds no binary rounding error.
    std::tie(whole, fraction) = round_decimal(decimal_of(a, 2 * percent - 3 * scale_commas), fraction_digits);
  }
  std::string out;
  if (grouping) {
    // The grouped number stands where the first integer placeholder stands.
    std::string digits = whole;
    const std::size_t zeros = static_cast<std::size_t>(std::count_if(int_tokens.begin(), int_tokens.end(), [](const Token* t) {
      return t->kind == Kind::Digit && t->text == "0";
    }));
    // Zero placeholders set the least width before the separators go in: 12 under "0,000" becomes
    // "0012" and then "0,012".
    if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
    bool placed = false;
    for (const Token* t : int_tokens) {
      if (t->kind != Kind::Digit) {
        out += t->text;
      } else if (!placed) {
        out += group_thousands(digits, separators.group);
        placed = true;
      }
    }
  } else {
    out = fill_integer(int_tokens, whole);
  }
  // The separator is written whenever the code has a point, even if every fraction digit has
  // fallen away: 5 under "0.##" gives "5.".
  if (point < mantissa_end) out += separators.decimal + fill_fraction(frac_tokens, fraction);
  if (exponent_at != tokens.end()) {
    out += exponent_text;
    // The exponent's placeholders were used for its width above, so only the other tokens are
    // written here.
    for (std::size_t i = mantissa_end + 1; i < tokens.size(); ++i) {
      if (tokens[i].kind != Kind::Digit) out += tokens[i].text;
    }
  }
  return out;
}

bool has_number_placeholder(const Section& s) {
  return std::any_of(s.tokens.begin(), s.tokens.end(), [](const Token& t) { return t.kind == Kind::Digit; });
}

// The slash must directly follow a digit placeholder, which sets "?/?" apart from a slash used as
// plain text.
bool is_fraction(const Section& s) {
  for (std::size_t i = 1; i < s.tokens.size(); ++i) {
    if (s.tokens[i].kind == Kind::Slash && s.tokens[i - 1].kind == Kind::Digit) return true;
  }
  return false;
}

// Dates receive the signed value, the other writers its magnitude. negative_sign is false when the
// section was picked for negative values and carries its own mark, such as parentheses.
std::string format_section(const Section& s, double value, bool date1904, bool negative_sign,
                           const NumberSeparators& separators) {
  if (s.is_date) {
    std::optional<std::string> text = format_date(s, value, date1904);
    if (!text) return with_decimal(format_general(value), separators.decimal);
    return *text;
  }
  const double a = std::fabs(value);
  std::string body;
  if (!has_number_placeholder(s)) {
    for (const Token& t : s.tokens) body += t.kind == Kind::At ? with_decimal(format_general(a), separators.decimal) : t.text;
    negative_sign = false;  // a literal section shows no sign
  } else if (is_fraction(s)) {
    body = format_fraction(s, a);
  } else {
    body = format_plain(s, a, separators);
  }
  if (negative_sign && value < 0) {
    // No minus for a value that rounds to zero.
    if (body.find_first_of("123456789") != std::string::npos) body.insert(0, "-");
  }
  return body;
}

}  // namespace

std::optional<std::string_view> builtin_number_format(std::uint32_t id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    // Raw strings keep the quotes and backslashes of the code as they are. The text must not
    // contain a closing parenthesis followed by a quote, which would end the literal. The fourth
    // section is for text, and format_parsed does not choose it for numbers.
    case 41: return R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))";
    case 42: return R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))";
    case 43: return R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))";
    case 44: return R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return std::nullopt;
  }
}

// Fits the digits into eleven characters, sign aside, and changes to the scientific form when the
// number is too large or would lose digits.
std::string format_general(double value) {
  if (!std::isfinite(value)) return {};
  if (value == 0) return "0";
  const double a = std::fabs(value);
  const std::string sign = value < 0 ? "-" : "";
  const int e10 = decimal_exponent(a);
  // Three exponent digits cost one mantissa digit.
  if (e10 >= 11) return sign + scientific_general(a, e10 >= 100 ? 4 : 5);
  const int int_len = std::max(e10 + 1, 1);
  // Ten digits and a point fill the width: 1/3 gets nine fraction digits and shows as 0.333333333.
  const int fraction = std::max(10 - int_len, 0);
  auto [whole, frac] = round_decimal(decimal_of(a), fraction);
  // Rounding can add a twelfth digit: 99999999999.9 becomes 100000000000 and is written as 1E+11.
  if (whole.size() > 11) return sign + scientific_general(a, 5);
  std::string fixed = strip_fraction_zeros(whole, frac);
  // Small values keep their digits in the scientific form when the fixed one drops them.
  if (e10 < 0) {
    const std::string sci = scientific_general(a, e10 <= -100 ? 4 : 5);
    const std::size_t sci_digits = std::count_if(sci.begin(), sci.begin() + static_cast<std::ptrdiff_t>(sci.find('E')),
                                                 [](char c) { return c >= '0' && c <= '9'; });
    const std::size_t first = fixed.find_first_of("123456789");
    const std::size_t fixed_digits = first == std::string::npos ? 0 : fixed.size() - first;
    // 0.0000123456 would keep five digits as 0.000012346 but six as 1.23456E-05, so the scientific
    // form wins. On a tie the fixed form stays, and 0.00001 is written out.
    if (fixed_digits < sci_digits) return sign + sci;
  }
  return sign + fixed;
}

namespace {

// A code read: General, or its sections tokenised.
struct ParsedCode {
  // When false, sections holds at least one entry; format_parsed relies on that when it indexes.
  bool general = true;
  std::vector<Section> sections;
};

// An empty code, "General", "@" and a code that cannot be split all give the General form. The
// tokens own copies of their text, so the result may outlive the code it was read from, as the
// memo needs.
ParsedCode parse_code(std::string_view code) {
  if (code.empty() || iequals(code, "General") || code == "@") return {};
  const std::optional<std::vector<std::string_view>> split = split_number_format_sections(code);
  if (!split || split->empty()) return {};
  ParsedCode parsed{false, {}};
  for (std::string_view part : *split) parsed.sections.push_back(tokenize(part));
  return parsed;
}

std::string format_parsed(const ParsedCode& parsed, double value, bool date1904, const NumberSeparators& separators) {
  if (!std::isfinite(value)) return {};
  if (parsed.general) return with_decimal(format_general(value), separators.decimal);
  const std::vector<Section>& sections = parsed.sections;
  const bool conditional = std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.condition.has_value(); });
  std::size_t chosen = 0;
  bool sign = true;
  // A fourth section is for text, so numbers choose among the first three.
  const std::size_t numeric = std::min<std::size_t>(sections.size(), 3);
  if (conditional) {
    // The first section whose condition holds; a section without one takes what is left.
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < numeric && !pick; ++i) {
      if (sections[i].condition ? condition_holds(*sections[i].condition, value) : true) pick = i;
    }
    // If no condition holds, the last numeric section is used. The sign stays on in this branch,
    // so a negative value still shows its minus.
    chosen = pick.value_or(numeric - 1);
  } else if (numeric == 1) {
    chosen = 0;
  } else if (value < 0) {
    // The second section shows negatives in its own way, so no minus is added: "0;(0)" writes -5
    // as (5).
    chosen = 1;
    sign = false;
  } else if (value == 0 && numeric >= 3) {
    // With two sections, zero stays with the first.
    chosen = 2;
  }
  return trim_spaces(format_section(sections[chosen], value, date1904, sign, separators));
}

// A workbook of ever new codes keeps no more than this many.
constexpr std::size_t kMaxKeptCodes = 10'000;

}  // namespace

// Parses the code on every call; NumberFormatMemo::format gives the same text and reuses the
// parse.
std::string format_number(double value, std::string_view code, bool date1904, const NumberSeparators& separators) {
  if (!std::isfinite(value)) return {};
  return format_parsed(parse_code(code), value, date1904, separators);
}

// The mutex guards the map alone. Entries are shared and const, so a caller can go on using one
// after the lock is released or the map is cleared. The transparent comparison finds a string_view
// without building a string.
struct NumberFormatMemo::Kept {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const ParsedCode>, std::less<>> codes;
};

NumberFormatMemo::NumberFormatMemo() : kept_(std::make_unique<Kept>()) {}
// The moves and the destructor are defined here, after Kept, because unique_ptr must see the
// complete type to delete it.
NumberFormatMemo::NumberFormatMemo(NumberFormatMemo&&) noexcept = default;
NumberFormatMemo& NumberFormatMemo::operator=(NumberFormatMemo&&) noexcept = default;
NumberFormatMemo::~NumberFormatMemo() = default;

std::string NumberFormatMemo::format(double value, std::string_view code, bool date1904,
                                     const NumberSeparators& separators) const {
  if (!kept_) return format_number(value, code, date1904, separators);  // moved from
  if (!std::isfinite(value)) return {};
  std::shared_ptr<const ParsedCode> parsed;
  {
    const std::lock_guard lock(kept_->mutex);
    // The shared pointer is copied under the lock; the iterator must not be used outside it, since
    // another thread may clear the map.
    if (const auto found = kept_->codes.find(code); found != kept_->codes.end()) parsed = found->second;
  }
  if (!parsed) {
    // Parsing runs without the lock, so two threads may parse the same code at once. emplace keeps
    // the first entry, and both results are equal.
    parsed = std::make_shared<const ParsedCode>(parse_code(code));
    const std::lock_guard lock(kept_->mutex);
    // A full map is emptied outright instead of tracking which codes were used last; codes still
    // in use are simply parsed again.
    if (kept_->codes.size() >= kMaxKeptCodes) kept_->codes.clear();
    kept_->codes.emplace(std::string(code), parsed);
  }
  return format_parsed(*parsed, value, date1904, separators);
}

// Text that is not a finite number comes back unchanged, and "@" returns it before any parsing, so
// "007" keeps its zeros.
std::string format_value_text(std::string_view text, std::string_view code) {
  if (text.empty()) return {};
  if (code == "@") return std::string(text);
  const std::optional<double> number = qv::base::parse_f64(text, {.allow_words = false});
  if (!number || !std::isfinite(*number)) return std::string(text);
  return format_number(*number, code);
}

// Looks at the first section alone. Letters inside quotes or brackets do not count, so "[Red]0" is
// not a date despite its "d".
bool is_date_time_format(std::string_view code) {
  const std::optional<std::vector<std::string_view>> split = split_number_format_sections(code);
  if (!split || split->empty()) return false;
  return tokenize(split->front()).is_date;
}

}  // namespace kestrevane::model
