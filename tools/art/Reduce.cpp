// libimagequant with its best settings: palette of 256, posterised to the 6 bits the palette
// keeps, full error-diffusion dithering.
#include "tools/art/Reduce.h"

#include <libimagequant.h>

#include "tools/art/PackFiles.h"

namespace art {

// Flattens the image over black, has libimagequant choose the colours and remap the pixels to
// indices, then narrows the palette to 6 bits per component. Failures after the attributes exist
// fall through `ok` to the shared cleanup, so each libimagequant object is freed once.
bool ReduceToPalette(int width, int height, const std::vector<uint8_t>& rgba,
                     std::vector<uint8_t>& pixels, std::vector<uint8_t>& palette,
                     std::string& error) {
  std::vector<uint8_t> opaque(rgba.size());
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // Rounded multiply by alpha: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    for (int c = 0; c < 3; ++c) opaque[i + c] = uint8_t((rgba[i + c] * rgba[i + 3] + 127) / 255);
    opaque[i + 3] = 255;
  }
  liq_attr* attr = liq_attr_create();
  if (attr == nullptr) {
    error = "cannot start the colour reduction";
    return false;
  }
  liq_set_max_colors(attr, 256);
  liq_set_speed(attr, 1);
  // Ignoring the 2 lowest bits leaves 6 per component.
  liq_set_min_posterization(attr, 2);
  liq_image* image = liq_image_create_rgba(attr, opaque.data(), width, height, 0);
  liq_result* result = nullptr;
  bool ok = image != nullptr && liq_image_quantize(image, attr, &result) == LIQ_OK;
  if (ok) {
    liq_set_dithering_level(result, 1.0f);
    pixels.assign(size_t(width) * height, 0);
    ok = liq_write_remapped_image(result, image, pixels.data(), pixels.size()) == LIQ_OK;
  }
  if (ok) {
    // Read after remapping, which can still adjust the palette.
    const liq_palette* colours = liq_get_palette(result);
    // Entries beyond the colours found stay black.
    palette.assign(768, 0);
    for (unsigned i = 0; i < colours->count && i < 256; ++i) {
      palette[3 * i] = NarrowComponent(colours->entries[i].r);
      palette[3 * i + 1] = NarrowComponent(colours->entries[i].g);
      palette[3 * i + 2] = NarrowComponent(colours->entries[i].b);
    }
  }
  if (result != nullptr) liq_result_destroy(result);
  if (image != nullptr) liq_image_destroy(image);
  liq_attr_destroy(attr);
  if (!ok) error = "the colour reduction failed";
  return ok;
}

}  // namespace art
