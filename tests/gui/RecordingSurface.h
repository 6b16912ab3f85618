/*
 * Lets tests check what plotting code asks of a surface, and in which order, without any picture.
 * Scale reads and writes pass through Get and Set, which log the call and share one stored scale,
 * while drawing calls go to the log alone. Tests compare the whole log or take Drawing.
 */
#pragma once
// A scope surface that records every call in order and holds the scale values as set.

#include <ostream>
#include <vector>

#include "gui/PixelMap.h"
#include "gui/ScopeSurface.h"

namespace GuiTest {

// PrintTo uses these values as indices into its name table, so a new kind must go into both at the
// same place.
enum class CallKind {
    GetLeft,
    GetTop,
    GetWidth,
    GetHeight,
    SetLeft,
    SetTop,
    SetWidth,
    SetHeight,
    Clear,
    PSet,
    LineTo
};

struct SurfaceCall {
    CallKind kind;
    float x = 0.0f;  // the value set, or the point's x
    // Stays 0 for Clear and for scale calls.
    float y = 0.0f;
    // Compares the floats exactly, without tolerance; an entry holding not-a-number is unequal
    // even to itself.
    bool operator==(const SurfaceCall&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SurfaceCall.
inline void PrintTo(const SurfaceCall& c, std::ostream* os) {
    static const char* const names[] = {"GetLeft", "GetTop", "GetWidth", "GetHeight",
                                        "SetLeft", "SetTop", "SetWidth", "SetHeight",
                                        "Clear",   "PSet",   "LineTo"};
    *os << names[static_cast<int>(c.kind)] << "(" << c.x << ", " << c.y << ")";
}

class RecordingSurface : public VantrelGUIInterface::ScopeSurface {
  public:
    // A test may assign to this directly, which leaves no entry in the log.
    VantrelGUIInterface::UserScale scale{0.0f, 0.0f, 1.0f, 1.0f};
    // Mutable because the scale reads are const and still have to be logged.
    mutable std::vector<SurfaceCall> calls;

    float ScaleLeft() const override { return Get(CallKind::GetLeft, scale.left); }
    float ScaleTop() const override { return Get(CallKind::GetTop, scale.top); }
    float ScaleWidth() const override { return Get(CallKind::GetWidth, scale.width); }
    float ScaleHeight() const override { return Get(CallKind::GetHeight, scale.height); }
    void SetScaleLeft(float v) override { Set(CallKind::SetLeft, scale.left, v); }
    void SetScaleTop(float v) override { Set(CallKind::SetTop, scale.top, v); }
    void SetScaleWidth(float v) override { Set(CallKind::SetWidth, scale.width, v); }
    void SetScaleHeight(float v) override { Set(CallKind::SetHeight, scale.height, v); }
    void Clear() override { calls.push_back({CallKind::Clear}); }
    void PSet(float x, float y) override { calls.push_back({CallKind::PSet, x, y}); }
    void LineTo(float x, float y) override { calls.push_back({CallKind::LineTo, x, y}); }

    // The drawing calls only, without the scale reads and writes.
    std::vector<SurfaceCall> Drawing() const {
        std::vector<SurfaceCall> out;
        for (const SurfaceCall& c : calls) {
            if (c.kind == CallKind::Clear || c.kind == CallKind::PSet ||
                c.kind == CallKind::LineTo) {
                out.push_back(c);
            }
        }
        return out;
    }

  private:
    float Get(CallKind kind, float v) const {
        calls.push_back({kind, v});
        return v;
    }
    void Set(CallKind kind, float& field, float v) {
        calls.push_back({kind, v});
        field = v;
    }
};

}  // namespace GuiTest
