/*
 * Turns pixels into PNG files through libpng. save_png has the screen composed into one Rgb value
 * a pixel, splits each value into three bytes and hands them to write_png, which does all the file
 * work and also takes RGBA bytes from other callers. Failures in the file work leave as
 * std::runtime_error, and no state is kept between calls.
 */
#include "inspect/snapshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "machine/screen.h"

namespace topiary {

void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& bytes) {
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // The row pointers passed to libpng below rely on this size: a 2 x 2 RGB image has a stride of 6
  // and needs exactly 12 bytes.
  if (bytes.size() != stride * static_cast<size_t>(height)) throw std::runtime_error("wrong image size for " + path);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng failed");
  }
  // libpng reports an error by jumping back here, so the calls below need no checks of their own.
  // `file` is built before this point, and the throw closes it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, &bytes[static_cast<size_t>(y) * stride]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The bytes reach the file (or fail to) only as it is flushed and closed.
  const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
  // release() gives up ownership first, so the file is closed once and the result of closing can
  // be checked.
  const bool closed = std::fclose(file.release()) == 0;
  if (!flushed || !closed) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

void save_png(const Screen& screen, const std::string& path) {
  std::vector<Rgb> image(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  screen.compose(image.data());
  std::vector<unsigned char> bytes(image.size() * 3);
  for (size_t i = 0; i < image.size(); ++i) {
    // Red sits in bits 16 to 23 and blue in the lowest eight: 0x102030 becomes the bytes 0x10,
    // 0x20, 0x30.
    bytes[3 * i] = static_cast<unsigned char>(image[i] >> 16);
    bytes[3 * i + 1] = static_cast<unsigned char>(image[i] >> 8);
    bytes[3 * i + 2] = static_cast<unsigned char>(image[i]);
  }
  write_png(path, Screen::kWidth, Screen::kHeight, 3, bytes);
}

}  // namespace topiary
