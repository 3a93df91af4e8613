// The half turn of Scene 6 in its three forms, and the choice between them. Screen offset k takes
// picture offset 64000 - k, so a run of screen bytes from k on is the run of picture bytes ending
// at 64000 - k, reversed.
#include "effects/kernels/Turn.h"

#include "effects/kernels/KernelPath.h"
#include "effects/kernels/LittleEndian.h"
#include "effects/kernels/TurnForms.h"
#include "effects/kernels/VectorIsa.h"

#if defined(QUORVINT_VECTOR_KERNELS)
#include <immintrin.h>
#endif

namespace {

// Screen offsets from `k` to 63999, one by one.
void TurnTail(uint8_t* screen, const uint8_t* picture, uint32_t k) {
  for (; k < 64000; ++k) screen[k] = picture[64000 - k];
}

}  // namespace

void TurnPictureLiteral(uint8_t* screen, const uint8_t* picture) {
  screen[0] = 0;
  for (uint32_t k = 1; k < 64000; ++k) screen[k] = picture[64000 - k];
}

void TurnPicturePortable(uint8_t* screen, const uint8_t* picture) {
  screen[0] = 0;
  uint32_t k = 1;
  for (; k + 8 <= 64000; k += 8) {
    StoreLe64(screen + k, __builtin_bswap64(LoadLe64(picture + 64000 - k - 7)));
  }
  TurnTail(screen, picture, k);
}

#if defined(QUORVINT_VECTOR_KERNELS)

namespace {

__attribute__((target("ssse3"))) void TurnSsse3(uint8_t* screen, const uint8_t* picture) {
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  screen[0] = 0;
  uint32_t k = 1;
  for (; k + 32 <= 64000; k += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 64000 - k - 15));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 64000 - k - 31));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + k), _mm_shuffle_epi8(a, reverse));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + k + 16), _mm_shuffle_epi8(b, reverse));
  }
  TurnTail(screen, picture, k);
}

}  // namespace

void TurnPictureVector(uint8_t* screen, const uint8_t* picture) {
  if (VectorKernelsAvailable()) {
    TurnSsse3(screen, picture);
  } else {
    TurnPicturePortable(screen, picture);
  }
}

#else

void TurnPictureVector(uint8_t* screen, const uint8_t* picture) {
  TurnPicturePortable(screen, picture);
}

#endif

void TurnPicture(uint8_t* screen, const uint8_t* picture) {
  switch (CurrentKernelPath()) {
    case KernelPath::kLiteral:
      TurnPictureLiteral(screen, picture);
      break;
    case KernelPath::kPortable:
      TurnPicturePortable(screen, picture);
      break;
    case KernelPath::kVector:
      TurnPictureVector(screen, picture);
      break;
  }
}
