/* The C library's searches that C++ declares twice (once for const, once not): defined here, in
   C, for the DOS program's run time (Runtime.cpp has the rest). */
#include <stddef.h>
#include <string.h>

void *memchr(const void *block, int value, size_t count) {
  const unsigned char *p = block;
  for (size_t k = 0; k < count; ++k) {
    if (p[k] == (unsigned char)value) return (void *)(p + k);
  }
  return NULL;
}

char *strchr(const char *text, int c) {
  for (;; ++text) {
    if (*text == (char)c) return (char *)text;
    if (*text == '\0') return NULL;
  }
}

char *strrchr(const char *text, int c) {
  const char *found = NULL;
  for (;; ++text) {
    if (*text == (char)c) found = text;
    if (*text == '\0') return (char *)found;
  }
}
