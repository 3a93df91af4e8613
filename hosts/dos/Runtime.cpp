// The C library functions the presentation and the tracker library call, for a program with no
// C library under it: memory and strings, formatted printing into a buffer, strtoul, the
// character classes and errno as the C headers reach them, rand, the maths functions on the
// coprocessor, 64-bit division (the processor has none), and file functions that always fail
// (the tracker library loads from memory and never reaches them). abort ends the run as a
// failure. (The searches that C++ overloads by constness are defined in C, in Search.c.)
#include "hosts/dos/Runtime.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

// ---- Memory and strings -----------------------------------------------------------------------
void* memcpy(void* destination, const void* source, size_t count) {
  // The instruction advances its registers, so a copy of the pointer goes in and the untouched
  // argument is returned. Bytes move in ascending order, which memmove relies on.
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  // An ascending copy is right when the destination starts at or below the source, or past its
  // end. Otherwise the destination starts inside the source, and copying upwards would overwrite
  // bytes not yet read, so the loop below runs from the last byte down.
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  while (count-- > 0) d[count] = s[count];
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t k = 0; k < count; ++k) {
    // Bytes compare as unsigned, so 0x80 sorts after 0x7F.
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int strncmp(const char* a, const char* b, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const auto x = static_cast<uint8_t>(a[k]), y = static_cast<uint8_t>(b[k]);
    if (x != y) return x < y ? -1 : 1;
    // Both strings end here together; reading on would pass their terminators.
    if (x == 0) return 0;
  }
  return 0;
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, SIZE_MAX); }

char* strncpy(char* destination, const char* source, size_t count) {
  size_t k = 0;
  for (; k < count && source[k] != '\0'; ++k) destination[k] = source[k];
  // Fills the rest with zeros. A source of `count` characters or more leaves no terminator.
  for (; k < count; ++k) destination[k] = '\0';
  return destination;
}

char* strcpy(char* destination, const char* source) {
  size_t k = 0;
  // The test comes after the copy, so the terminator is copied too, even for an empty source.
  do destination[k] = source[k];
  while (source[k++] != '\0');
  return destination;
}

// The copy comes from malloc and is the caller's to free; null when the heap has no room.
char* strdup(const char* text) {
  const size_t size = strlen(text) + 1;
  auto* copy = static_cast<char*>(malloc(size));
  if (copy != nullptr) memcpy(copy, text, size);
  return copy;
}

// ---- Numbers from text ------------------------------------------------------------------------
unsigned long strtoul(const char* text, char** end, int base) {
  const char* at = text;
  while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
  bool negative = false;
  if (*at == '+' || *at == '-') negative = *at++ == '-';
  // The prefix is skipped only for base 0 or 16. With base 0, "0x1F" reads as 1 * 16 + 15 = 31 and
  // "017" as octal, 1 * 8 + 7 = 15. The leading 0 of an octal number stays in place and counts as
  // a digit, so a plain "0" is still a number.
  if ((base == 0 || base == 16) && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
    at += 2;
    base = 16;
  } else if (base == 0) {
    base = at[0] == '0' ? 8 : 10;
  }
  unsigned long value = 0;
  bool any = false, overflow = false;
  for (;; ++at) {
    int digit;
    if (*at >= '0' && *at <= '9') {
      digit = *at - '0';
    } else if (*at >= 'a' && *at <= 'z') {
      digit = *at - 'a' + 10;
    } else if (*at >= 'A' && *at <= 'Z') {
      digit = *at - 'A' + 10;
    } else {
      break;
    }
    // A digit too large for the base ends the number just as any other character does: "19" in
    // base 8 stops at the 9.
    if (digit >= base) break;
    any = true;
    // Tests value * base + digit against ULONG_MAX without computing it. With 32-bit longs in base
    // 10, after 429496729 a 5 still fits (4294967290 / 10 = 429496729), while a 6 gives 429496728
    // and overflows. The loop goes on after an overflow so that `end` lands past the whole number.
    if (value > (ULONG_MAX - static_cast<unsigned long>(digit)) / static_cast<unsigned long>(base))
      overflow = true;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
  }
  // Without a single digit, `end` goes back to the very start, before the spaces and sign skipped
  // above.
  if (end != nullptr) *end = const_cast<char*>(any ? at : text);
  if (overflow) {
    errno = ERANGE;
    return ULONG_MAX;
  }
  // Negation wraps in unsigned arithmetic; strtol's cast turns the wrapped value back, so "-5"
  // comes out as -5.
  return negative ? -value : value;
}

long strtol(const char* text, char** end, int base) {
  return static_cast<long>(strtoul(text, end, base));
}

int abs(int value) { return value < 0 ? -value : value; }
long labs(long value) { return value < 0 ? -value : value; }

int atoi(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }

// ---- Formatted printing -----------------------------------------------------------------------
namespace {

// The bounded destination of vsnprintf. `length` counts every character, including those that do
// not fit, as the return value needs the full length.
struct Output {
  char* buffer;
  size_t size;
  size_t length;
  void Put(char c) {
    // Keeps the last byte for the terminator: with size 4, only indexes 0 to 2 are written.
    // Written as length + 1 < size, the test also holds for size 0, where size - 1 would wrap.
    if (length + 1 < size) buffer[length] = c;
    ++length;
  }
};

// Writes, in order, padding spaces, sign, prefix, padding zeros, precision zeros, digits and
// trailing spaces. `value` is the magnitude, with its sign in `negative`; a `precision` below 0
// means none was given, and a `sign_char` of 0 means no sign for positive numbers.
void PutNumber(Output& out, unsigned long long value, unsigned base, bool upper, bool negative,
               int width, int precision, bool left, char pad, char sign_char, const char* prefix) {
  // Digits are collected lowest first and printed backwards. The longest case, 64 bits in octal,
  // takes 22.
  char digits[24];
  int count = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[count++] = set[value % base];
    value /= base;
  } while (value != 0);
  // Zero with an explicit precision of 0 prints no digits at all.
  if (precision == 0 && count == 1 && digits[0] == '0') count = 0;
  const int zeros = precision > count ? precision - count : 0;
  const char sign = negative ? '-' : sign_char;
  const int prefix_length = static_cast<int>(strlen(prefix));
  int total = count + zeros + (sign != 0 ? 1 : 0) + prefix_length;
  // A precision switches zero padding off: -5 with width 6 and precision 3 has a total of 1 digit,
  // 2 zeros and a sign, 4 in all, so it prints as two spaces and "-005".
  if (precision >= 0) pad = ' ';
  if (!left && pad == ' ') {
    for (; total < width; ++total) out.Put(' ');
  }
  if (sign != 0) out.Put(sign);
  for (int k = 0; k < prefix_length; ++k) out.Put(prefix[k]);
  // Zero padding goes after the sign and prefix, so 0x1f under "%#06x" gives "0x001f".
  if (!left && pad == '0') {
    for (; total < width; ++total) out.Put('0');
  }
  for (int k = 0; k < zeros; ++k) out.Put('0');
  while (count > 0) out.Put(digits[--count]);
  if (left) {
    for (; total < width; ++total) out.Put(' ');
  }
}

}  // namespace

// Each conversion is read in the order flags, width, precision, size letters, type; the character
// count goes back to the caller even when the buffer was too small.
int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
  Output out{buffer, size, 0};
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      out.Put(*at);
      continue;
    }
    ++at;
    bool left = false, alternate = false;
    char pad = ' ', sign_char = 0;
    for (;; ++at) {
      if (*at == '-') {
        left = true;
      } else if (*at == '0') {
        pad = '0';
      } else if (*at == '+') {
        sign_char = '+';
      } else if (*at == ' ') {
        if (sign_char == 0) sign_char = ' ';
      } else if (*at == '#') {
        alternate = true;
      } else {
        break;
      }
    }
    int width = 0;
    if (*at == '*') {
      width = va_arg(arguments, int);
      // A negative width given through '*' means left alignment with its absolute value.
      if (width < 0) {
        left = true;
        width = -width;
      }
      ++at;
    } else {
      while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
    }
    // A negative value taken through '*' counts as no precision, just like this default.
    int precision = -1;
    if (*at == '.') {
      ++at;
      precision = 0;
      if (*at == '*') {
        precision = va_arg(arguments, int);
        ++at;
      } else {
        while (*at >= '0' && *at <= '9') precision = precision * 10 + (*at++ - '0');
      }
    }
    int longs = 0;
    // Only "ll" and 'j' select a 64-bit argument. The other letters are skipped, since int, long,
    // size_t and ptrdiff_t are all 32 bits here and are fetched alike.
    while (*at == 'l' || *at == 'h' || *at == 'z' || *at == 'j' || *at == 't') {
      if (*at == 'l') ++longs;
      if (*at == 'j') longs = 2;
      ++at;
    }
    if (left) pad = ' ';
    switch (*at) {
      case 'd':
      case 'i': {
        const long long value = longs >= 2 ? va_arg(arguments, long long)
                                           : static_cast<long long>(va_arg(arguments, long));
        // Negating in unsigned arithmetic also works for the most negative value, whose magnitude
        // does not fit the signed type.
        const unsigned long long magnitude = value < 0
                                                 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        PutNumber(out, magnitude, 10, false, value < 0, width, precision, left, pad, sign_char, "");
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const unsigned long long value =
            longs >= 2 ? va_arg(arguments, unsigned long long) : va_arg(arguments, unsigned long);
        const unsigned base = *at == 'u' ? 10 : *at == 'o' ? 8 : 16;
        const char* prefix = alternate && value != 0 && base == 16 ? (*at == 'X' ? "0X" : "0x")
                             : alternate && base == 8              ? "0"
                                                                   : "";
        PutNumber(out, value, base, *at == 'X', false, width, precision, left, pad, 0, prefix);
        break;
      }
      case 'p':
        PutNumber(out, reinterpret_cast<uintptr_t>(va_arg(arguments, void*)), 16, false, false,
                  width, precision, left, pad, 0, "0x");
        break;
      case 'c': {
        int total = 1;
        if (!left) {
          for (; total < width; ++total) out.Put(' ');
        }
        out.Put(static_cast<char>(va_arg(arguments, int)));
        for (; total < width; ++total) out.Put(' ');
        break;
      }
      case 's': {
        const char* text = va_arg(arguments, const char*);
        if (text == nullptr) text = "(null)";
        // With a precision, at most that many characters are looked at, so such a text needs no
        // terminator.
        int length = 0;
        while (text[length] != '\0' && (precision < 0 || length < precision)) ++length;
        int total = length;
        if (!left) {
          for (; total < width; ++total) out.Put(' ');
        }
        for (int k = 0; k < length; ++k) out.Put(text[k]);
        for (; total < width; ++total) out.Put(' ');
        break;
      }
      case '%':
        out.Put('%');
        break;
      case '\0':
        // The format ended inside a conversion. Stepping back lets the loop's own ++at land on the
        // terminator instead of running past it.
        --at;
        break;
      default:
        // An unsupported conversion, the floating-point ones included, is printed as '%' and its
        // letter, and takes no argument.
        out.Put('%');
        out.Put(*at);
        break;
    }
  }
  // "hello" into 4 bytes becomes "hel" and a terminator, and the return value is 5, so a result of
  // `size` or more tells the caller the text was cut. With size 0 the buffer is not touched and
  // may be null.
  if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
  return static_cast<int>(out.length);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

// ---- errno, character classes, rand -----------------------------------------------------------
static int ErrorNumber = 0;
// The errno macro of the C headers expands to a call of this function, so one shared variable
// serves the whole program.
int* __errno_location() { return &ErrorNumber; }

// The C headers' classes: a table of 384 entries indexable from -128 to 255.
static unsigned short ClassTable[384];
// Points at the entry for character 0, so indexes from -128 stay inside the table.
static const unsigned short* ClassPointer = ClassTable + 128;

static void BuildClassTable() {
  // Only ASCII gets classes. The entries for -128 to -1, EOF among them, and for 128 to 255 stay
  // zero and belong to no class.
  for (int c = 0; c < 128; ++c) {
    unsigned short bits = 0;
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool print = c >= 0x20 && c < 0x7F;
    if (upper) bits |= _ISupper;
    if (lower) bits |= _ISlower;
    if (upper || lower) bits |= _ISalpha;
    if (digit) bits |= _ISdigit;
    if (xdigit) bits |= _ISxdigit;
    if (space) bits |= _ISspace;
    if (print) bits |= _ISprint;
    if (print && c != ' ') bits |= _ISgraph;
    if (c == ' ' || c == '\t') bits |= _ISblank;
    if (c < 0x20 || c == 0x7F) bits |= _IScntrl;
    if (print && c != ' ' && !upper && !lower && !digit) bits |= _ISpunct;
    if (upper || lower || digit) bits |= _ISalnum;
    ClassTable[128 + c] = bits;
  }
}

const unsigned short** __ctype_b_loc() {
  // The table is built on first use: 'a' has class bits once it is built, so zero there means it
  // is not.
  if (ClassTable[128 + 'a'] == 0) BuildClassTable();
  return &ClassPointer;
}

int tolower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

static uint32_t RandomState = 1;
int rand() {
  // A linear congruential step modulo 2^32. The result is taken from the upper half because the
  // low bits of such a generator repeat after short periods. From the starting state 1 the first
  // state is 1103527590, which gives 16838.
  RandomState = RandomState * 1103515245u + 12345u;
  return static_cast<int>((RandomState >> 16) & 0x7FFF);
}
void srand(unsigned seed) { RandomState = seed; }

// ---- Maths on the coprocessor -----------------------------------------------------------------
double log(double x) {
  double result;
  // FYL2X computes st(1) * log2(st(0)). Loading ln 2 and swapping puts the constant in st(1), so
  // the result is ln 2 * log2(x) = ln x. log2 and log10 differ only in the constant, 1 and
  // log10(2).
  asm("fldln2; fxch; fyl2x" : "=t"(result) : "0"(x));
  return result;
}

double log2(double x) {
  double result;
  asm("fld1; fxch; fyl2x" : "=t"(result) : "0"(x));
  return result;
}

double log10(double x) {
  double result;
  asm("fldlg2; fxch; fyl2x" : "=t"(result) : "0"(x));
  return result;
}

// 2 to the power x, for any x: the whole part through FSCALE, the rest through F2XM1.
static double Exp2(double x) {
  double result;
  // F2XM1 takes only arguments from -1 to 1, hence the split. For 2.5 under round-to-nearest the
  // whole part is 2 and the rest 0.5; 2^0.5 - 1 plus 1 is about 1.414, and FSCALE multiplies by
  // 2^2 for about 5.657. The last FSTP drops the whole part, leaving one value on the register
  // stack as the constraints promise.
  asm("fld %%st(0)\n\t"
      "frndint\n\t"
      "fsubr %%st(0), %%st(1)\n\t"
      "fxch\n\t"
      "f2xm1\n\t"
      "fld1\n\t"
      "faddp\n\t"
      "fscale\n\t"
      "fstp %%st(1)"
      : "=t"(result)
      : "0"(x));
  return result;
}

double exp2(double x) { return Exp2(x); }
// The factor is log2(e), since e^x = 2^(x * log2(e)).
double exp(double x) { return Exp2(x * 1.4426950408889634074); }

double floor(double x) {
  double result;
  uint16_t saved, rounding;
  asm volatile("fnstcw %0" : "=m"(saved));
  // Bits 10 and 11 of the control word choose the rounding; 01 rounds down. The caller's word is
  // put back afterwards, because the other functions here, Exp2 among them, round by it.
  rounding = static_cast<uint16_t>((saved & ~0x0C00) | 0x0400);
  asm volatile("fldcw %0" : : "m"(rounding));
  asm("frndint" : "=t"(result) : "0"(x));
  asm volatile("fldcw %0" : : "m"(saved));
  return result;
}

double ceil(double x) { return -floor(-x); }

double fabs(double x) { return x < 0 ? -x : x; }

double pow(double x, double y) {
  // Zero and negative bases are sorted out first, because the general formula at the end takes the
  // logarithm of x.
  if (y == 0) return 1;
  if (x == 0) return y > 0 ? 0 : __builtin_inf();
  if (x < 0) {
    // Only whole powers of a negative number are real.
    const double whole = floor(y);
    if (whole != y) return __builtin_nan("");
    const double magnitude = Exp2(y * log2(-x));
    // A whole power is even when its half is whole too. For (-2)^3 the half is 1.5, so the
    // magnitude 8 comes back as -8; for (-2)^2 it is 1 and the result stays 4.
    const double half = whole / 2;
    return floor(half) == half ? magnitude : -magnitude;
  }
  return Exp2(y * log2(x));
}

double sqrt(double x) {
  double result;
  asm("fsqrt" : "=t"(result) : "0"(x));
  return result;
}

// ---- 64-bit division --------------------------------------------------------------------------
static uint64_t DivideUnsigned(uint64_t n, uint64_t d, uint64_t* remainder) {
  // Stops with a processor exception, as the divide instruction does for a zero divisor.
  if (d == 0) __builtin_trap();
  uint64_t quotient = 0, rest = 0;
  // DIVL faults when the quotient needs more than 32 bits; a high half below the divisor rules
  // that out. 0x300000001 / 2 has a high half of 3, and its quotient 0x180000000 is too wide, so
  // it takes the loop.
  if ((d >> 32) == 0 && (n >> 32) < d) {
    // One 64-by-32 division does it.
    uint32_t q, r;
    asm("divl %4"
        : "=a"(q), "=d"(r)
        : "a"(static_cast<uint32_t>(n)), "d"(static_cast<uint32_t>(n >> 32)),
          "rm"(static_cast<uint32_t>(d)));
    quotient = q;
    rest = r;
  } else {
    // Long division in binary, from the top bit down. `rest` never exceeds the bits of n brought
    // down so far, so the shift loses nothing even for a divisor with its top bit set.
    for (int bit = 63; bit >= 0; --bit) {
      rest = rest << 1 | ((n >> bit) & 1);
      if (rest >= d) {
        rest -= d;
        quotient |= uint64_t{1} << bit;
      }
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivideUnsigned(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t rest;
  DivideUnsigned(n, d, &rest);
  return rest;
}

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
  return DivideUnsigned(n, d, remainder);
}

int64_t __divdi3(int64_t n, int64_t d) {
  // Divides the magnitudes and then sets the sign, which rounds towards zero: -7 / 2 gives 7 / 2 =
  // 3, then -3.
  const bool negative = (n < 0) != (d < 0);
  const uint64_t q =
      DivideUnsigned(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n),
                     d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d), nullptr);
  return negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t rest;
  DivideUnsigned(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n),
                 d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d), &rest);
  // The remainder takes the sign of n alone: -7 % 2 is -1, which fits the quotient above, as -3 *
  // 2 - 1 = -7.
  return n < 0 ? -static_cast<int64_t>(rest) : static_cast<int64_t>(rest);
}

// ---- Files: the tracker library loads from memory; these are never reached --------------------
FILE* fopen(const char*, const char*) {
  errno = ENOENT;
  return nullptr;
}
int fclose(FILE*) { return EOF; }
size_t fread(void*, size_t, size_t, FILE*) { return 0; }
size_t fwrite(const void*, size_t, size_t, FILE*) { return 0; }
int fseek(FILE*, long, int) { return -1; }
long ftell(FILE*) { return -1; }
int fgetc(FILE*) { return EOF; }
// Both this and ferror answer yes, so a loop that reads until either is set would end.
int feof(FILE*) { return 1; }
int ferror(FILE*) { return 1; }
int stat(const char*, struct stat*) {
  errno = ENOENT;
  return -1;
}

// ---- The end of a run that cannot go on -------------------------------------------------------
void abort() { dos::Fail("stopped by a failed check (abort)"); }

// The processor's model as the compiler's feature tests read it: no features known, so the
// drawing kernels take their literal loops (the fast ones need instructions a 386 lacks).
struct {
  // The names and layout match the compiler's own support library, since its generated feature
  // tests read these fields directly.
  unsigned vendor, type, subtype;
  unsigned features[1];
} __cpu_model = {};
unsigned __cpu_features2[4] = {};
// Nothing to detect: the zeros above are already the final answer.
int __cpu_indicator_init() { return 0; }

}  // extern "C"
