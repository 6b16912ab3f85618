#pragma once
// From a picture's user scale to the device pixels of its drawing area. Pixel (i, j) covers
// [i, i + 1) × [j, j + 1): a user point lights the pixel its mapped position falls in.

#include <climits>

namespace VantrelGUIInterface {

struct UserScale {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // A zero or non-finite width or height, or a non-finite edge, maps nowhere.
    bool IsValid() const;
    bool operator==(const UserScale&) const = default;
};

class PixelMap {
  public:
    // No pixel at all: a not-a-number coordinate.
    static constexpr int NoPixel = INT_MIN;
    // Mapped positions are held within ±Guard, far outside any picture, so that lines to
    // points beyond the edges keep their direction and integers never overflow.
    static constexpr int Guard = 1 << 24;

    PixelMap() = default;
    // `scale` must be valid.
    PixelMap(const UserScale& scale, int pixelWidth, int pixelHeight);

    int Column(float x) const { return ToPixel(x, left_, width_, pixelWidth_); }
    int Row(float y) const { return ToPixel(y, top_, height_, pixelHeight_); }
    int PixelWidth() const { return pixelWidth_; }
    int PixelHeight() const { return pixelHeight_; }

  private:
    static int ToPixel(float v, double origin, double span, double pixels);

    double left_ = 0.0;
    double top_ = 0.0;
    double width_ = 1.0;
    double height_ = 1.0;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
};

}  // namespace VantrelGUIInterface
