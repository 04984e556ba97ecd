#include "frontends/export/thumbnail.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace exporter {

namespace {

// The PNG render writes, in memory.
struct Rendered {
    char* bytes = nullptr;
    std::size_t size = 0;
    ~Rendered() { std::free(bytes); }
};

bool render_to_memory(const std::function<bool(std::FILE*)>& render, Rendered& r) {
    std::FILE* mem = open_memstream(&r.bytes, &r.size);
    if (!mem) return false;
    const bool ok = render(mem);
    return std::fclose(mem) == 0 && ok;
}

bool finish_write(png_image& image, std::FILE* out, const void* pixels, const void* colormap) {
    const bool ok = png_image_write_to_stdio(&image, out, 0, pixels, 0, colormap) != 0;
    png_image_free(&image);
    if (!ok) errno = errno ? errno : EIO;
    return ok && std::fflush(out) == 0 && !std::ferror(out);
}

// Nearest neighbour by a whole factor: the indexes and the palette stay.
bool write_scaled(png_image& image, std::FILE* out, int scale) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    const std::size_t w = image.width, h = image.height;
    std::vector<std::uint8_t> pixels(w * h), colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colormap.data())) return false;
    const std::size_t sw = w * static_cast<std::size_t>(scale), sh = h * static_cast<std::size_t>(scale);
    std::vector<std::uint8_t> scaled(sw * sh);
    for (std::size_t y = 0; y < sh; ++y) {
        const std::uint8_t* from = pixels.data() + y / static_cast<std::size_t>(scale) * w;
        std::uint8_t* to = scaled.data() + y * sw;
        for (std::size_t x = 0; x < sw; ++x) to[x] = from[x / static_cast<std::size_t>(scale)];
    }
    image.width = static_cast<png_uint_32>(sw);
    image.height = static_cast<png_uint_32>(sh);
    return finish_write(image, out, scaled.data(), colormap.data());
}

// Each pixel of the thumbnail the average of the source pixels it covers.
bool write_fitted(png_image& image, std::FILE* out, int fit_width) {
    image.format = PNG_FORMAT_RGB;
    const std::size_t w = image.width, h = image.height;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    const std::size_t tw = static_cast<std::size_t>(fit_width);
    const std::size_t th = std::max<std::size_t>(1, (h * tw + w / 2) / w);
    std::vector<std::uint8_t> thumb(tw * th * 3);
    for (std::size_t ty = 0; ty < th; ++ty) {
        const std::size_t y0 = ty * h / th, y1 = std::max(y0 + 1, (ty + 1) * h / th);
        for (std::size_t tx = 0; tx < tw; ++tx) {
            const std::size_t x0 = tx * w / tw, x1 = std::max(x0 + 1, (tx + 1) * w / tw);
            unsigned sum[3] = {0, 0, 0};
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += pixels[(y * w + x) * 3 + static_cast<std::size_t>(c)];
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                thumb[(ty * tw + tx) * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    }
    image.width = static_cast<png_uint_32>(tw);
    image.height = static_cast<png_uint_32>(th);
    return finish_write(image, out, thumb.data(), nullptr);
}

}  // namespace

bool write_resized_png(std::FILE* out, const Resize& resize, const std::function<bool(std::FILE*)>& render) {
    Rendered r;
    if (!render_to_memory(render, r)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, r.bytes, r.size)) return false;
    const bool ok = resize.fit_width > 0 ? write_fitted(image, out, resize.fit_width)
                                         : write_scaled(image, out, std::max(1, resize.scale));
    png_image_free(&image);
    return ok;
}

}  // namespace exporter
