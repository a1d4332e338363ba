// skingen: draws the default skin's images from a manifest. Every picture of
// the skin documents is listed in the manifest with what it shows, so the
// skin's look is source code: one icon set, one palette, one button shape.
//   skingen MANIFEST OUTDIR
// Manifest lines (blank lines and '#' comments are skipped):
//   PATH KIND WIDTH HEIGHT [ARG...]
// Kinds:
//   button ICON STATE [TONE]  a rounded button face with an icon; states 0
//                              normal, 1 highlight, 2 pressed, 3 disabled;
//                              TONE "red" or "accent" colours the icon. A
//                              ".rgn" file with the face's shape is written beside it.
//   text LABEL STATE          a rounded button face with a caption (UTF-8, '_' = space)
//   tickbox ICON STATE        a schedule tick box ("none" or "check") for a
//                             light row band: states as for buttons; the
//                             disabled box is a faint outline the band shows
//                             through, never a face like the usable one
//   icon ICON TONE            an icon on a transparent ground
//   panel STYLE               backgrounds: main, dialog, list, splash, wait, row,
//                             rowsel, track, fill, thumb, box, bar, title, header
//   signal LEVEL              signal bars 0..5
//   battery LEVEL CHARGING    battery 0..5, charging 0/1
//   volume LEVEL MAX          volume bar at a level
//   spinner FRAME COUNT       one frame of the waiting animation
//   logo                      the product mark
//   appicon                   the program's desktop icon (square; any size)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plat/gfx/dc.h"
#include "plat/gfx/font.h"
#include "plat/gfx/image.h"
#include "plat/gfx/region_data.h"
#include "plat/text.h"

namespace {

using plat::Pixel;
using plat::Surface;

// Colour with components from 0 to 1, kept unpremultiplied; fill multiplies the alpha into each
// pixel's coverage.
struct Rgba {
  // Alpha defaults to 1, so every palette entry is opaque; translucent colours, such as the
  // disabled tick box's haze, spell out a fourth value.
  double r, g, b, a = 1.0;
};

// The palette: a dark, high-contrast car-screen look.
const Rgba kInk{0.96, 0.97, 1.0};          // icons and text
const Rgba kInkDim{0.45, 0.49, 0.56};      // disabled icons
const Rgba kGround{0.035, 0.055, 0.10};    // window ground
const Rgba kPanel{0.09, 0.13, 0.21};       // button and panel faces
const Rgba kPanelHi{0.15, 0.21, 0.32};     // highlight face
const Rgba kAccent{0.0, 0.70, 1.0};        // selection, pressed, progress
const Rgba kEdge{0.24, 0.32, 0.46};        // face borders
const Rgba kRed{1.0, 0.23, 0.19};          // record
const Rgba kGreen{0.20, 0.85, 0.45};       // good signal, charge
const Rgba kAmber{1.0, 0.72, 0.10};        // warnings

// A shape is a signed-distance function: negative inside, in pixels.
using Sdf = std::function<double(double x, double y)>;

// Distance from the centre minus the radius: for r = 10, a point 13 px away gives 3 (outside) and
// the centre gives -10.
Sdf circle(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}
// A band of width w centred on radius r; for r = 10 and w = 4, points from 8 to 12 px from the
// centre come out at most 0, so they are inside.
Sdf ring(double cx, double cy, double r, double w) {
  return [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - w / 2; };
}
Sdf roundRect(double l, double t, double r, double b, double rad) {
  return [=](double x, double y) {
    // Shrinking the half-extents by the radius leaves a sharp box whose distance is rounded by
    // subtracting rad at the end; for l = 0, r = 100, t = 0, b = 40, rad = 8: centre (50, 20), hw
    // = 42, hh = 12.
    const double cx = (l + r) / 2, cy = (t + b) / 2, hw = (r - l) / 2 - rad, hh = (b - t) / 2 - rad;
    const double qx = std::fabs(x - cx) - hw, qy = std::fabs(y - cy) - hh;
    // Outside a corner the hypot term is the true distance. Inside, both q are negative, so the
    // hypot term is 0 and min(max(qx, qy), 0) gives the nearest edge; at the centre above,
    // max(-42, -12) - 8 = -20.
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - rad;
  };
}
Sdf capsule(double x0, double y0, double x1, double y1, double w) {
  return [=](double x, double y) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    // t is the point's projection onto the segment as a fraction of its length; a zero-length
    // segment keeps t at 0, so the capsule becomes a circle of diameter w.
    double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
    // Clamping to [0, 1] rounds the ends: beyond either end the distance is measured to that end
    // point.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - w / 2;
  };
}
// A convex polygon given clockwise (in screen coordinates).
Sdf polygon(std::vector<std::pair<double, double>> pts) {
  return [=](double x, double y) {
    double d = -1e9;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto [ax, ay] = pts[i];
      const auto [bx, by] = pts[(i + 1) % pts.size()];
      const double ex = bx - ax, ey = by - ay, len = std::hypot(ex, ey);
      // Signed distance to the line through each edge, positive on its outer side when the points
      // run clockwise on screen; the largest is negative only inside every edge. For play's edge
      // (0.26, 0.14)-(0.86, 0.5) in a unit box, the point (0.46, 0.5) gives about -0.21. A
      // counter-clockwise list flips the signs, and no point comes out inside.
      d = std::max(d, ((x - ax) * ey - (y - ay) * ex) / len);
    }
    return d;
  };
}
// The minimum over the parts; an empty list returns 1e9, a shape with no inside.
Sdf unite(std::vector<Sdf> parts) {
  return [=](double x, double y) {
    double d = 1e9;
    for (const Sdf& p : parts) d = std::min(d, p(x, y));
    return d;
  };
}
Sdf subtract(Sdf a, Sdf b) {
  // Inside only where a < 0 and b > 0; for a disc of radius 10 minus one of radius 4 round the
  // same centre, a point 2 px out gives max(-8, 2) = 2, which lies in the hole.
  return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}
// An arc of a ring between two angles (radians, 0 = right, clockwise on screen).
Sdf arc(double cx, double cy, double r, double w, double a0, double a1) {
  return [=](double x, double y) {
    // atan2 gives (-π, π]; adding full turns until the angle reaches a0 puts it in [a0, a0 + 2π)
    // for a0 in (-π, π], so one comparison with a1 decides the sweep. With a0 = π and a1 = 2π
    // (lock), a point straight above the centre gives -π/2, raised to 3π/2, which is inside: the
    // shackle is the upper half on screen.
    double a = std::atan2(y - cy, x - cx);
    while (a < a0) a += 2 * M_PI;
    if (a <= a1) return std::fabs(std::hypot(x - cx, y - cy) - r) - w / 2;
    // Outside the sweep the nearest part is one of the two end points on the centre line, so the
    // ends are round caps of diameter w.
    const double e0 = std::hypot(x - (cx + r * std::cos(a0)), y - (cy + r * std::sin(a0)));
    const double e1 = std::hypot(x - (cx + r * std::cos(a1)), y - (cy + r * std::sin(a1)));
    return std::min(e0, e1) - w / 2;
  };
}

// Blends every channel including alpha; t = 0 gives a, t = 1 gives b.
Rgba mix(const Rgba& a, const Rgba& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Paints a shape over the surface with anti-aliased edges; `color` may vary by y.
void fill(Surface& s, const Sdf& shape, const std::function<Rgba(double y)>& color) {
  for (int y = 0; y < s.height(); ++y) {
    // The colour is taken once per row at the pixel centre, so gradients can only run vertically.
    const Rgba c = color(y + 0.5);
    for (int x = 0; x < s.width(); ++x) {
      // A centre 0.5 px or more inside is fully covered, and one 0.5 px or more outside is
      // untouched; between them coverage falls linearly, so distance -0.2 gives 0.7. The colour's
      // alpha then scales it.
      const double cover = std::clamp(0.5 - shape(x + 0.5, y + 0.5), 0.0, 1.0) * c.a;
      // Pixels the shape does not reach stay exactly as they were.
      if (cover <= 0) continue;
      const Pixel p = s.pixel(x, y);
      // Pixels keep alpha in the top byte, then red, green and blue, as these shifts and the
      // makePixel call below read them.
      const double da = ((p >> 24) & 0xFF) / 255.0;
      // Source-over alpha: coverage 0.5 on a transparent pixel gives 0.5, and an opaque pixel
      // stays 1.
      const double oa = cover + da * (1 - cover);
      auto ch = [&](int shift, double src) {
        const double dst = ((p >> shift) & 0xFF) / 255.0;
        // Weights source and destination colours by their shares of the new alpha, so colours stay
        // unpremultiplied; over a fully transparent pixel the result is just the source colour.
        return oa > 0 ? (src * cover + dst * da * (1 - cover)) / oa : 0.0;
      };
      // Clamps and rounds back to a byte, so values that drift past 1 cannot wrap.
      auto b8 = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      s.setPixel(x, y, plat::makePixel(b8(ch(16, c.r)), b8(ch(8, c.g)), b8(ch(0, c.b)), b8(oa)));
    }
  }
}
void fill(Surface& s, const Sdf& shape, const Rgba& c) {
  fill(s, shape, [&](double) { return c; });
}

// Icons are drawn in a square box of side `u` centred at (cx, cy).
struct Box {
  double cx, cy, u;
  // Maps a fraction of the box to a pixel x, 0 at its left edge and 1 at its right; with cx = 32
  // and u = 40, X(0) = 12, X(0.5) = 32 and X(1) = 52.
  double X(double fx) const { return cx + (fx - 0.5) * u; }
  double Y(double fy) const { return cy + (fy - 0.5) * u; }
  // Scales a fraction of the side into pixels, for radii and stroke widths.
  double L(double f) const { return f * u; }
};

Sdf speaker(const Box& b) {
  // The speaker outline shared by the volume icons and the volume bar; it stays left of 0.56 of
  // the side, leaving the right part for the waves and signs drawn beside it.
  return polygon({{b.X(0.02), b.Y(0.32)}, {b.X(0.26), b.Y(0.32)}, {b.X(0.56), b.Y(0.06)},
                  {b.X(0.56), b.Y(0.94)}, {b.X(0.26), b.Y(0.68)}, {b.X(0.02), b.Y(0.68)}});
}

Sdf gear(const Box& b) {
  // A disc of radius 0.30 with eight round-ended spokes reaching 0.40 out, minus a hole of radius
  // 0.13.
  std::vector<Sdf> parts{circle(b.X(0.5), b.Y(0.5), b.L(0.30))};
  for (int i = 0; i < 8; ++i) {
    // i·π/4 steps by 45°, so i from 0 to 7 goes once round.
    const double a = i * M_PI / 4;
    parts.push_back(capsule(b.X(0.5), b.Y(0.5), b.X(0.5 + 0.40 * std::cos(a)), b.Y(0.5 + 0.40 * std::sin(a)),
                            b.L(0.16)));
  }
  return subtract(unite(parts), circle(b.X(0.5), b.Y(0.5), b.L(0.13)));
}

// The one icon set of the skin. Unknown names draw nothing (and are reported).
bool iconShape(const std::string& name, const Box& b, Sdf* out) {
  // 11% of the box side, e.g. 4.4 px in a 40 px box.
  const double w = b.L(0.11);  // stroke width
  // The table is rebuilt on each call with lambdas that capture the box and stroke width by
  // reference; only the chosen entry runs, before the function returns, and the shapes it builds
  // capture their numbers by value.
  std::map<std::string, std::function<Sdf()>> icons = {
      {"play", [&] { return polygon({{b.X(0.26), b.Y(0.14)}, {b.X(0.86), b.Y(0.5)}, {b.X(0.26), b.Y(0.86)}}); }},
      {"pause", [&] { return unite({roundRect(b.X(0.22), b.Y(0.16), b.X(0.42), b.Y(0.84), b.L(0.04)),
                                    roundRect(b.X(0.58), b.Y(0.16), b.X(0.78), b.Y(0.84), b.L(0.04))}); }},
      {"stop", [&] { return roundRect(b.X(0.2), b.Y(0.2), b.X(0.8), b.Y(0.8), b.L(0.06)); }},
      {"record", [&] { return circle(b.X(0.5), b.Y(0.5), b.L(0.32)); }},
      {"snapshot", [&] {
         // Camera body and top bump united, with a lens ring cut out so the face shows through.
         return subtract(unite({roundRect(b.X(0.08), b.Y(0.28), b.X(0.92), b.Y(0.84), b.L(0.08)),
                                roundRect(b.X(0.34), b.Y(0.16), b.X(0.66), b.Y(0.32), b.L(0.04))}),
                         ring(b.X(0.5), b.Y(0.56), b.L(0.16), b.L(0.08)));
       }},
      {"timeshift", [&] {
         // The arc runs from -0.35π round to 1.45π, leaving a gap at the top right where the
         // arrowhead sits; the two strokes from the centre are clock hands.
         return unite({arc(b.X(0.5), b.Y(0.52), b.L(0.34), w, -M_PI * 0.35, M_PI * 1.45),
                       polygon({{b.X(0.62), b.Y(0.06)}, {b.X(0.86), b.Y(0.20)}, {b.X(0.62), b.Y(0.34)}}),
                       capsule(b.X(0.5), b.Y(0.52), b.X(0.5), b.Y(0.32), w),
                       capsule(b.X(0.5), b.Y(0.52), b.X(0.64), b.Y(0.60), w)});
       }},
      {"guide", [&] {
         std::vector<Sdf> cells;
         for (int r = 0; r < 3; ++r) {
           // Each of the three rows has a narrow left cell and a wide right cell, 0.26 of the side
           // below the row before.
           cells.push_back(roundRect(b.X(0.1), b.Y(0.14 + r * 0.26), b.X(0.32), b.Y(0.32 + r * 0.26), b.L(0.03)));
           cells.push_back(roundRect(b.X(0.40), b.Y(0.14 + r * 0.26), b.X(0.90), b.Y(0.32 + r * 0.26), b.L(0.03)));
         }
         return unite(cells);
       }},
      {"chup", [&] { return unite({capsule(b.X(0.18), b.Y(0.66), b.X(0.5), b.Y(0.32), b.L(0.14)),
                                   capsule(b.X(0.82), b.Y(0.66), b.X(0.5), b.Y(0.32), b.L(0.14))}); }},
      {"chdown", [&] { return unite({capsule(b.X(0.18), b.Y(0.34), b.X(0.5), b.Y(0.68), b.L(0.14)),
                                     capsule(b.X(0.82), b.Y(0.34), b.X(0.5), b.Y(0.68), b.L(0.14))}); }},
      {"up", [&] { return polygon({{b.X(0.5), b.Y(0.22)}, {b.X(0.84), b.Y(0.70)}, {b.X(0.16), b.Y(0.70)}}); }},
      {"down", [&] { return polygon({{b.X(0.16), b.Y(0.30)}, {b.X(0.84), b.Y(0.30)}, {b.X(0.5), b.Y(0.78)}}); }},
      {"left", [&] { return polygon({{b.X(0.30), b.Y(0.5)}, {b.X(0.72), b.Y(0.16)}, {b.X(0.72), b.Y(0.84)}}); }},
      {"right", [&] { return polygon({{b.X(0.28), b.Y(0.16)}, {b.X(0.70), b.Y(0.5)}, {b.X(0.28), b.Y(0.84)}}); }},
      {"volume", [&] { return unite({speaker(b), arc(b.X(0.52), b.Y(0.5), b.L(0.2), w, -0.8, 0.8),
                                     arc(b.X(0.52), b.Y(0.5), b.L(0.36), w, -0.8, 0.8)}); }},
      {"volup", [&] { return unite({speaker(b), capsule(b.X(0.64), b.Y(0.5), b.X(0.94), b.Y(0.5), w),
                                    capsule(b.X(0.79), b.Y(0.35), b.X(0.79), b.Y(0.65), w)}); }},
      {"voldown", [&] { return unite({speaker(b), capsule(b.X(0.64), b.Y(0.5), b.X(0.94), b.Y(0.5), w)}); }},
      {"mute", [&] { return unite({speaker(b), capsule(b.X(0.64), b.Y(0.36), b.X(0.92), b.Y(0.64), w),
                                   capsule(b.X(0.64), b.Y(0.64), b.X(0.92), b.Y(0.36), w)}); }},
      {"settings", [&] { return gear(b); }},
      {"playlist", [&] {
         return unite({capsule(b.X(0.1), b.Y(0.2), b.X(0.66), b.Y(0.2), w), capsule(b.X(0.1), b.Y(0.4), b.X(0.66), b.Y(0.4), w),
                       capsule(b.X(0.1), b.Y(0.6), b.X(0.44), b.Y(0.6), w), circle(b.X(0.66), b.Y(0.78), b.L(0.12)),
                       capsule(b.X(0.75), b.Y(0.78), b.X(0.75), b.Y(0.36), w), capsule(b.X(0.75), b.Y(0.36), b.X(0.9), b.Y(0.44), w)});
       }},
      {"folder", [&] { return unite({roundRect(b.X(0.08), b.Y(0.30), b.X(0.92), b.Y(0.84), b.L(0.06)),
                                     roundRect(b.X(0.08), b.Y(0.20), b.X(0.42), b.Y(0.36), b.L(0.05))}); }},
      {"folderup", [&] { return subtract(unite({roundRect(b.X(0.08), b.Y(0.30), b.X(0.92), b.Y(0.84), b.L(0.06)),
                                                roundRect(b.X(0.08), b.Y(0.20), b.X(0.42), b.Y(0.36), b.L(0.05))}),
                                         polygon({{b.X(0.5), b.Y(0.40)}, {b.X(0.7), b.Y(0.62)}, {b.X(0.3), b.Y(0.62)}})); }},
      {"file", [&] { return subtract(polygon({{b.X(0.2), b.Y(0.08)}, {b.X(0.62), b.Y(0.08)}, {b.X(0.82), b.Y(0.28)},
                                               {b.X(0.82), b.Y(0.92)}, {b.X(0.2), b.Y(0.92)}}),
                                      polygon({{b.X(0.38), b.Y(0.36)}, {b.X(0.68), b.Y(0.56)}, {b.X(0.38), b.Y(0.76)}})); }},
      {"fullscreen", [&] {
         std::vector<Sdf> c;
         for (int sx : {0, 1})
           for (int sy : {0, 1}) {
             // sx and sy pick the corner and flip the stroke directions, so each corner gets two
             // strokes 0.26 long running inward along the edges.
             const double x = sx ? 0.86 : 0.14, y = sy ? 0.86 : 0.14, dx = sx ? -0.26 : 0.26, dy = sy ? -0.26 : 0.26;
             c.push_back(capsule(b.X(x), b.Y(y), b.X(x + dx), b.Y(y), w));
             c.push_back(capsule(b.X(x), b.Y(y), b.X(x), b.Y(y + dy), w));
           }
         return unite(c);
       }},
      {"list", [&] {
         std::vector<Sdf> c;
         for (int r = 0; r < 3; ++r) {
           c.push_back(circle(b.X(0.14), b.Y(0.24 + r * 0.26), b.L(0.07)));
           c.push_back(capsule(b.X(0.32), b.Y(0.24 + r * 0.26), b.X(0.88), b.Y(0.24 + r * 0.26), w));
         }
         return unite(c);
       }},
      {"close", [&] { return unite({capsule(b.X(0.22), b.Y(0.22), b.X(0.78), b.Y(0.78), b.L(0.13)),
                                    capsule(b.X(0.22), b.Y(0.78), b.X(0.78), b.Y(0.22), b.L(0.13))}); }},
      {"minimize", [&] { return capsule(b.X(0.22), b.Y(0.74), b.X(0.78), b.Y(0.74), b.L(0.13)); }},
      {"shuffle", [&] {
         return unite({capsule(b.X(0.1), b.Y(0.3), b.X(0.72), b.Y(0.7), w), capsule(b.X(0.1), b.Y(0.7), b.X(0.72), b.Y(0.3), w),
                       polygon({{b.X(0.68), b.Y(0.16)}, {b.X(0.92), b.Y(0.30)}, {b.X(0.68), b.Y(0.44)}}),
                       polygon({{b.X(0.68), b.Y(0.56)}, {b.X(0.92), b.Y(0.70)}, {b.X(0.68), b.Y(0.84)}})});
       }},
      {"ordered", [&] {
         return unite({capsule(b.X(0.1), b.Y(0.3), b.X(0.72), b.Y(0.3), w), capsule(b.X(0.1), b.Y(0.7), b.X(0.72), b.Y(0.7), w),
                       polygon({{b.X(0.68), b.Y(0.16)}, {b.X(0.92), b.Y(0.30)}, {b.X(0.68), b.Y(0.44)}}),
                       polygon({{b.X(0.68), b.Y(0.56)}, {b.X(0.92), b.Y(0.70)}, {b.X(0.68), b.Y(0.84)}})});
       }},
      {"rewind", [&] { return unite({polygon({{b.X(0.06), b.Y(0.5)}, {b.X(0.48), b.Y(0.2)}, {b.X(0.48), b.Y(0.8)}}),
                                     polygon({{b.X(0.48), b.Y(0.5)}, {b.X(0.90), b.Y(0.2)}, {b.X(0.90), b.Y(0.8)}})}); }},
      {"forward", [&] { return unite({polygon({{b.X(0.10), b.Y(0.2)}, {b.X(0.52), b.Y(0.5)}, {b.X(0.10), b.Y(0.8)}}),
                                      polygon({{b.X(0.52), b.Y(0.2)}, {b.X(0.94), b.Y(0.5)}, {b.X(0.52), b.Y(0.8)}})}); }},
      {"return", [&] { return unite({arc(b.X(0.52), b.Y(0.5), b.L(0.28), w, -M_PI / 2, M_PI / 2),
                                     capsule(b.X(0.3), b.Y(0.22), b.X(0.52), b.Y(0.22), w),
                                     capsule(b.X(0.52), b.Y(0.78), b.X(0.2), b.Y(0.78), w),
                                     polygon({{b.X(0.08), b.Y(0.22)}, {b.X(0.32), b.Y(0.06)}, {b.X(0.32), b.Y(0.38)}})}); }},
      {"lock", [&] { return unite({roundRect(b.X(0.2), b.Y(0.44), b.X(0.8), b.Y(0.9), b.L(0.06)),
                                   arc(b.X(0.5), b.Y(0.44), b.L(0.2), w, M_PI, 2 * M_PI)}); }},
      {"unlock", [&] { return unite({roundRect(b.X(0.2), b.Y(0.44), b.X(0.8), b.Y(0.9), b.L(0.06)),
                                     arc(b.X(0.5), b.Y(0.30), b.L(0.2), w, M_PI, 1.9 * M_PI)}); }},
      {"music", [&] { return unite({circle(b.X(0.32), b.Y(0.74), b.L(0.14)), circle(b.X(0.74), b.Y(0.66), b.L(0.14)),
                                    capsule(b.X(0.44), b.Y(0.74), b.X(0.44), b.Y(0.18), w),
                                    capsule(b.X(0.86), b.Y(0.66), b.X(0.86), b.Y(0.10), w),
                                    capsule(b.X(0.44), b.Y(0.18), b.X(0.86), b.Y(0.10), b.L(0.14))}); }},
      {"antenna", [&] { return unite({capsule(b.X(0.5), b.Y(0.4), b.X(0.5), b.Y(0.92), w), circle(b.X(0.5), b.Y(0.36), b.L(0.08)),
                                      arc(b.X(0.5), b.Y(0.36), b.L(0.2), w, -0.7, 0.7), arc(b.X(0.5), b.Y(0.36), b.L(0.2), w, M_PI - 0.7, M_PI + 0.7),
                                      arc(b.X(0.5), b.Y(0.36), b.L(0.36), w, -0.7, 0.7), arc(b.X(0.5), b.Y(0.36), b.L(0.36), w, M_PI - 0.7, M_PI + 0.7)}); }},
      {"novideo", [&] { return unite({subtract(roundRect(b.X(0.06), b.Y(0.2), b.X(0.94), b.Y(0.78), b.L(0.06)),
                                               roundRect(b.X(0.16), b.Y(0.3), b.X(0.84), b.Y(0.68), b.L(0.02))),
                                      capsule(b.X(0.12), b.Y(0.9), b.X(0.88), b.Y(0.1), w)}); }},
      {"warning", [&] { return subtract(polygon({{b.X(0.5), b.Y(0.08)}, {b.X(0.94), b.Y(0.88)}, {b.X(0.06), b.Y(0.88)}}),
                                         unite({capsule(b.X(0.5), b.Y(0.36), b.X(0.5), b.Y(0.6), w), circle(b.X(0.5), b.Y(0.74), b.L(0.06))})); }},
      {"check", [&] { return unite({capsule(b.X(0.16), b.Y(0.52), b.X(0.40), b.Y(0.76), b.L(0.13)),
                                    capsule(b.X(0.40), b.Y(0.76), b.X(0.86), b.Y(0.26), b.L(0.13))}); }},
      {"data", [&] { return unite({ring(b.X(0.5), b.Y(0.5), b.L(0.36), w), circle(b.X(0.5), b.Y(0.5), b.L(0.12))}); }},
      {"subtitle", [&] { return subtract(roundRect(b.X(0.06), b.Y(0.18), b.X(0.94), b.Y(0.82), b.L(0.1)),
                                         unite({capsule(b.X(0.2), b.Y(0.44), b.X(0.5), b.Y(0.44), w), capsule(b.X(0.6), b.Y(0.44), b.X(0.8), b.Y(0.44), w),
                                                capsule(b.X(0.2), b.Y(0.62), b.X(0.36), b.Y(0.62), w), capsule(b.X(0.46), b.Y(0.62), b.X(0.8), b.Y(0.62), w)})); }},
      {"language", [&] { return unite({subtract(roundRect(b.X(0.06), b.Y(0.14), b.X(0.94), b.Y(0.7), b.L(0.12)),
                                                roundRect(b.X(0.16), b.Y(0.24), b.X(0.84), b.Y(0.6), b.L(0.06))),
                                       polygon({{b.X(0.24), b.Y(0.66)}, {b.X(0.46), b.Y(0.66)}, {b.X(0.24), b.Y(0.9)}})}); }},
      {"help", [&] { return unite({arc(b.X(0.5), b.Y(0.34), b.L(0.2), w, M_PI, 2.4 * M_PI),
                                   capsule(b.X(0.5), b.Y(0.52), b.X(0.5), b.Y(0.62), w), circle(b.X(0.5), b.Y(0.8), b.L(0.07))}); }},
      {"navi", [&] { return polygon({{b.X(0.5), b.Y(0.08)}, {b.X(0.86), b.Y(0.9)}, {b.X(0.5), b.Y(0.7)}, {b.X(0.14), b.Y(0.9)}}); }},
      {"movie", [&] { return subtract(roundRect(b.X(0.08), b.Y(0.2), b.X(0.92), b.Y(0.8), b.L(0.06)),
                                      polygon({{b.X(0.40), b.Y(0.34)}, {b.X(0.64), b.Y(0.5)}, {b.X(0.40), b.Y(0.66)}})); }},
      {"text", [&] { return unite({capsule(b.X(0.12), b.Y(0.24), b.X(0.88), b.Y(0.24), w), capsule(b.X(0.12), b.Y(0.5), b.X(0.88), b.Y(0.5), w),
                                   capsule(b.X(0.12), b.Y(0.76), b.X(0.6), b.Y(0.76), w)}); }},
      {"apply", [&] { return unite({capsule(b.X(0.16), b.Y(0.52), b.X(0.40), b.Y(0.76), b.L(0.13)),
                                    capsule(b.X(0.40), b.Y(0.76), b.X(0.86), b.Y(0.26), b.L(0.13))}); }},
      {"reset", [&] { return unite({arc(b.X(0.5), b.Y(0.52), b.L(0.32), w, -M_PI * 0.2, M_PI * 1.5),
                                    polygon({{b.X(0.66), b.Y(0.08)}, {b.X(0.90), b.Y(0.26)}, {b.X(0.62), b.Y(0.36)}})}); }},
      {"plus", [&] { return unite({capsule(b.X(0.2), b.Y(0.5), b.X(0.8), b.Y(0.5), b.L(0.14)),
                                   capsule(b.X(0.5), b.Y(0.2), b.X(0.5), b.Y(0.8), b.L(0.14))}); }},
      {"minus", [&] { return capsule(b.X(0.2), b.Y(0.5), b.X(0.8), b.Y(0.5), b.L(0.14)); }},
      {"none", [&] { return Sdf([](double, double) { return 1e9; }); }},
  };
  // Unknown names return false and leave *out untouched; "none" is known and yields a shape with
  // no inside, so it succeeds while drawing nothing.
  const auto it = icons.find(name);
  if (it == icons.end()) return false;
  *out = it->second();
  return true;
}

// Unknown or empty tone names give the caller's fallback, so a button line with no TONE draws its
// icon in kInk.
Rgba toneColor(const std::string& tone, const Rgba& fallback) {
  if (tone == "red") return kRed;
  if (tone == "accent") return kAccent;
  if (tone == "amber") return kAmber;
  if (tone == "green") return kGreen;
  if (tone == "white") return kInk;
  return fallback;
}

// 18% of the shorter side, at least 4 px: 120×48 gives 8.64, and 16×16 gives 4.
double radiusFor(int w, int h) { return std::max(4.0, std::min(w, h) * 0.18); }

// Button faces by state: 0 normal, 1 highlight, 2 pressed, 3 disabled.
void drawFace(Surface& s, int state) {
  const double w = s.width(), h = s.height(), r = radiusFor(s.width(), s.height());
  // The border is the 2 px band between rectangles inset 1 and 3 px, the inner radius 2 px smaller
  // so the band keeps its width round the corners; the outer pixel stays transparent.
  const Sdf outer = roundRect(1, 1, w - 1, h - 1, r);
  const Sdf inner = roundRect(3, 3, w - 3, h - 3, r - 2);
  // State 0 and any number not handled below keep these colours.
  Rgba top = kPanelHi, bottom = kPanel, edge = kEdge;
  if (state == 1) top = mix(kPanelHi, kAccent, 0.25), edge = kAccent;
  if (state == 2) top = mix(kAccent, kInk, 0.15), bottom = mix(kAccent, kGround, 0.35), edge = kInk;
  if (state == 3) top = mix(kPanel, kGround, 0.3), bottom = mix(kPanel, kGround, 0.5), edge = mix(kEdge, kGround, 0.5);
  fill(s, outer, edge);
  // Blends from the top colour at y = 0 to the bottom colour at y = h.
  fill(s, inner, [&](double y) { return mix(top, bottom, y / h); });
}

Rgba iconInk(int state, const Rgba& tone) {
  if (state == 3) return kInkDim;
  // A bright icon would vanish on the pressed accent face, so icons go dark; a tone with high red
  // and low green (of the palette only kRed) turns white instead.
  if (state == 2) return tone.r > 0.9 && tone.g < 0.5 ? kInk : kGround;
  return tone;
}

// Tick boxes sit on the programme list's grey band. A usable box is a solid
// dark face with a light rim; a disabled one keeps no face at all (a light
// haze and a thin dark outline), so it reads as "not available" at a glance.
bool drawIcon(Surface& s, const std::string& icon, const Rgba& ink, double scale);
bool drawTickBox(Surface& s, const std::string& icon, int state) {
  const double w = s.width(), h = s.height(), r = radiusFor(s.width(), s.height());
  const Sdf outer = roundRect(1, 1, w - 1, h - 1, r);
  const Sdf inner = roundRect(3, 3, w - 3, h - 3, r - 2);
  // Disabled: a 22% white haze over the outline, a 1.5 px ring inside its edge in 45% ground, and
  // the icon in that translucent dark, so the band beneath shows through all three.
  if (state == 3) {
    fill(s, outer, Rgba{1.0, 1.0, 1.0, 0.22});
    fill(s, subtract(outer, roundRect(2.5, 2.5, w - 2.5, h - 2.5, r - 1.5)), Rgba{kGround.r, kGround.g, kGround.b, 0.45});
    return drawIcon(s, icon, Rgba{kGround.r, kGround.g, kGround.b, 0.45}, 0.62);
  }
  // The rim is blended 55% from edge toward ink; highlight swaps in the accent rim and raised
  // face, and pressed darkens the face. States other than 1 and 2 draw as 0, and the icon is
  // always kInk.
  Rgba face = kPanel, rim = mix(kEdge, kInk, 0.55), ink = kInk;
  if (state == 1) rim = kAccent, face = kPanelHi;
  if (state == 2) face = mix(kAccent, kGround, 0.35), rim = kInk;
  fill(s, outer, rim);
  fill(s, inner, face);
  return drawIcon(s, icon, ink, 0.62);
}

bool drawIcon(Surface& s, const std::string& icon, const Rgba& ink, double scale) {
  // A square of the shorter side times scale, centred on the surface; a 100×60 button at 0.62
  // gives a 37.2 px box.
  const Box box{s.width() / 2.0, s.height() / 2.0, std::min(s.width(), s.height()) * scale};
  Sdf shape;
  // An unknown icon leaves whatever the face drawing painted; generate treats the false result as
  // a failed line and writes nothing.
  if (!iconShape(icon, box, &shape)) return false;
  fill(s, shape, ink);
  return true;
}

// Text with the skin's Japanese-capable face, centred in `r`. The glyphs are
// rendered white on black first and their coverage blended in as alpha, so
// text keeps a transparent ground where the picture has one.
void drawLabel(Surface& s, const std::u16string& text, plat::Rect r, int height, plat::ColorRef color,
               int32_t weight = plat::kWeightBold) {
  Surface mask;
  // The mask is black and the same size as the target, so after white text is drawn on it each
  // pixel's brightness is the text's coverage there.
  mask.reset(s.width(), s.height(), plat::makePixel(0, 0, 0));
  auto dc = plat::DeviceContext::createForSurface(&mask, plat::Point{0, 0}, plat::RectList{mask.bounds()});
  dc->selectFont(plat::createFont(plat::FontSpec{u"Noto Sans CJK JP", height, weight, plat::kCharsetJapanese}));
  dc->setBackgroundMode(plat::BackgroundMode::Transparent);
  dc->setTextColor(plat::makeColorRef(255, 255, 255));
  // r is in the target's coordinates, which equal the mask's, since both have the same size and
  // the context's origin is 0, 0.
  dc->drawText(text, &r, plat::text_format::kCenter | plat::text_format::kVCenter | plat::text_format::kSingleLine);
  const Rgba ink{plat::redOf(color) / 255.0, plat::greenOf(color) / 255.0, plat::blueOf(color) / 255.0};
  fill(s, [&](double x, double y) {
    // The green byte serves as coverage; fill samples at pixel centres, which truncate back to the
    // same pixel.
    const double cover = ((mask.pixel(static_cast<int>(x), static_cast<int>(y)) >> 8) & 0xFF) / 255.0;
    // fill turns a distance d into coverage 0.5 - d, so returning 0.5 - cover paints exactly that
    // coverage: cover 0.7 gives d = -0.2 and coverage 0.7, while cover 0 paints nothing.
    return 0.5 - cover;
  }, ink);
}

// Truncates rather than rounds: kInk's red 0.96 becomes 244, not 245.
plat::ColorRef ref(const Rgba& c) {
  return plat::makeColorRef(static_cast<uint8_t>(c.r * 255), static_cast<uint8_t>(c.g * 255),
                            static_cast<uint8_t>(c.b * 255));
}

bool drawPanel(Surface& s, const std::string& style) {
  const double w = s.width(), h = s.height();
  // The rectangle reaches 10 px past every edge, so even edge pixels are fully covered by the
  // top-to-bottom blend from a to b.
  auto gradient = [&](Rgba a, Rgba b) { fill(s, roundRect(-10, -10, w + 10, h + 10, 0), [&](double y) { return mix(a, b, y / h); }); };
  if (style == "main" || style == "splash" || style == "wait" || style == "dialog" || style == "list") {
    gradient(mix(kGround, kPanel, 0.5), kGround);
    if (style == "main") {
      // A top bar ending at 11% of the height, a 2 px accent line under it, and a bottom band from
      // 83.5%; for h = 480 they fall at 52.8, 52.8 to 54.8 and 400.8 px.
      fill(s, roundRect(-10, -10, w + 10, h * 0.11, 0), mix(kPanel, kGround, 0.2));
      fill(s, roundRect(-10, h * 0.11, w + 10, h * 0.11 + 2, 0), kAccent);
      fill(s, roundRect(-10, h * 0.835, w + 10, h + 10, 0), mix(kPanel, kGround, 0.35));
    }
    if (style == "dialog") {
      // A 3 px accent frame, the band between rectangles with radii 14 and 12.
      fill(s, subtract(roundRect(0, 0, w, h, 14), roundRect(3, 3, w - 3, h - 3, 12)), kAccent);
    }
    if (style == "splash" || style == "wait") {
      // A television in a box of side 0.32 h centred at 36% of the height, with a play mark
      // inside, a stand below and a caption band from 56% to 70%.
      const Box b{w / 2, h * 0.36, h * 0.32};
      Sdf tv = subtract(roundRect(b.X(0.02), b.Y(0.1), b.X(0.98), b.Y(0.78), b.L(0.08)),
                        roundRect(b.X(0.1), b.Y(0.18), b.X(0.9), b.Y(0.70), b.L(0.04)));
      fill(s, tv, kAccent);
      fill(s, polygon({{b.X(0.42), b.Y(0.32)}, {b.X(0.66), b.Y(0.44)}, {b.X(0.42), b.Y(0.56)}}), kInk);
      fill(s, capsule(b.X(0.3), b.Y(0.92), b.X(0.7), b.Y(0.92), b.L(0.06)), kAccent);
      drawLabel(s, u"Tunora", plat::Rect{0, static_cast<int>(h * 0.56), static_cast<int>(w), static_cast<int>(h * 0.70)},
                static_cast<int>(h * 0.11), ref(kInk));
      // Only the splash screen adds two smaller lines below; the wait screen stops after the first
      // caption.
      if (style == "splash") {
        drawLabel(s, u"ワンセグ テレビ", plat::Rect{0, static_cast<int>(h * 0.70), static_cast<int>(w), static_cast<int>(h * 0.80)},
                  static_cast<int>(h * 0.065), ref(mix(kInk, kAccent, 0.4)), plat::kWeightNormal);
        drawLabel(s, u"起動しています…", plat::Rect{0, static_cast<int>(h * 0.84), static_cast<int>(w), static_cast<int>(h * 0.93)},
                  static_cast<int>(h * 0.05), ref(kInkDim), plat::kWeightNormal);
      }
    }
    return true;
  }
  // The rectangle straddles the last pixel row, so exactly one row is fully covered: the row above
  // has its centre 0.5 px outside.
  if (style == "row") { gradient(kPanel, mix(kPanel, kGround, 0.4)); fill(s, roundRect(-1, h - 1, w + 1, h + 1, 0), kEdge); return true; }
  if (style == "rowsel") { gradient(mix(kAccent, kPanel, 0.3), mix(kAccent, kGround, 0.5)); return true; }
  if (style == "title" || style == "header") { gradient(kPanelHi, kPanel); fill(s, roundRect(-1, h - 2, w + 1, h + 1, 0), kAccent); return true; }
  // An edge-coloured pill from 30% to 70% of the height with the ground 2 px inside it, the same
  // outline the "fill" style paints in accent.
  if (style == "track" || style == "bar") {
    fill(s, roundRect(0, h * 0.3, w, h * 0.7, h * 0.2), kEdge);
    fill(s, roundRect(2, h * 0.3 + 2, w - 2, h * 0.7 - 2, h * 0.2 - 2), kGround);
    return true;
  }
  if (style == "fill") { fill(s, roundRect(0, h * 0.3, w, h * 0.7, h * 0.2), kAccent); return true; }
  if (style == "thumb") {
    // A light pill over the middle 56% of the width with an accent pill 3 px inside it.
    fill(s, roundRect(w * 0.22, 1, w * 0.78, h - 1, w * 0.2), kInk);
    fill(s, roundRect(w * 0.22 + 3, 4, w * 0.78 - 3, h - 4, w * 0.2 - 3), kAccent);
    return true;
  }
  if (style == "knob") { fill(s, circle(w / 2, h / 2, std::min(w, h) / 2 - 1), kInk); fill(s, circle(w / 2, h / 2, std::min(w, h) / 2 - 5), kAccent); return true; }
  if (style == "box") { fill(s, roundRect(0, 0, w, h, 4), kEdge); return true; }
  // The page scroll bar's ground: its "current / count" read-out sits on it.
  if (style == "ptrack") { gradient(kGround, mix(kGround, kPanel, 0.5)); return true; }
  if (style == "strack") { gradient(kGround, mix(kGround, kPanel, 0.5)); fill(s, roundRect(w * 0.4, 0, w * 0.6, h, w * 0.1), kEdge); return true; }
  if (style == "setting") {
    // The setting window: a tab band on top, a button band below the page.
    gradient(mix(kGround, kPanel, 0.5), kGround);
    // A tab band ending at 15% of the height with an accent line under it, and a button band from
    // 85% with a 1 px edge line on top.
    fill(s, roundRect(-10, -10, w + 10, h * 0.15, 0), mix(kPanel, kGround, 0.2));
    fill(s, roundRect(-10, h * 0.15, w + 10, h * 0.15 + 2, 0), kAccent);
    fill(s, roundRect(-10, h * 0.85, w + 10, h + 10, 0), mix(kPanel, kGround, 0.35));
    fill(s, roundRect(-10, h * 0.85, w + 10, h * 0.85 + 1, 0), kEdge);
    return true;
  }
  if (style == "tab0" || style == "tab2") {
    // A tab in its normal or pressed state, opaque: the corners carry the tab
    // band's colour, so the tabs need no shape.
    fill(s, roundRect(-10, -10, w + 10, h + 10, 0), mix(kPanel, kGround, 0.2));
    // The band colour goes down first, so the face's transparent corners show it instead of the
    // window beneath.
    drawFace(s, style == "tab0" ? 0 : 2);
    return true;
  }
  if (style == "tab") {
    // The current tab: raised, with the accent bar joining it to the page.
    // Opaque: the corners carry the tab band's colour.
    fill(s, roundRect(-10, -10, w + 10, h + 10, 0), mix(kPanel, kGround, 0.2));
    // The outline and face run 12 px past the bottom, so their lower corners fall outside the
    // surface and the tab opens downward; the 5 px accent strip then joins it to the page.
    fill(s, roundRect(1, 1, w - 1, h + 12, radiusFor(s.width(), s.height())), kAccent);
    fill(s, roundRect(3, 3, w - 3, h + 12, radiusFor(s.width(), s.height()) - 2),
         [&](double y) { return mix(mix(kAccent, kPanelHi, 0.55), kPanel, y / h); });
    fill(s, roundRect(-1, h - 5, w + 1, h + 1, 0), kAccent);
    return true;
  }
  if (style == "infobar") { gradient(mix(kPanel, kGround, 0.2), kPanel); fill(s, roundRect(0, 0, 6, h, 0), kAccent); return true; }
  // Unknown styles return false, which generate reports as a line it cannot draw.
  return false;
}

// A picture that stands in for the video (stretched over the video window):
// the video area's dark ground with a soft ring and the icon in its middle.
bool drawScreen(Surface& s, const std::string& icon, const Rgba& ink) {
  const double w = s.width(), h = s.height();
  fill(s, roundRect(-10, -10, w + 10, h + 10, 0), [&](double y) { return mix(kGround, mix(kGround, kPanel, 0.6), y / h); });
  // The ring's width is 4% of its radius but at least 2 px: r = 36 gives 2 px, and r = 90 gives
  // 3.6.
  const double r = std::min(w, h) * 0.30;
  fill(s, circle(w / 2, h / 2, r), mix(kGround, kPanel, 0.8));
  fill(s, subtract(circle(w / 2, h / 2, r), circle(w / 2, h / 2, r - std::max(2.0, r * 0.04))), mix(ink, kPanel, 0.5));
  return drawIcon(s, icon, ink, 0.36);
}

void drawSignal(Surface& s, int level) {
  const double w = s.width(), h = s.height();
  for (int i = 0; i < 5; ++i) {
    // Each bar is a fifth of the width less a 4 px gap, and they rise in equal steps; for h = 24,
    // bar 0 starts at y = 18 and bar 4 at y = 2, all ending 2 px above the bottom.
    const double bw = w / 5.0, x = i * bw + 2, top = h - (i + 1) * (h - 4) / 5.0 - 2;
    // All lit bars share one colour set by the level: red at 1, amber at 2, green from 3. Level 0
    // lights none, and any level above 5 lights all five.
    const Rgba c = i < level ? (level <= 1 ? kRed : level <= 2 ? kAmber : kGreen) : mix(kEdge, kGround, 0.3);
    fill(s, roundRect(x, top, x + bw - 4, h - 2, 2), c);
  }
}

void drawBattery(Surface& s, int level, bool charging) {
  const double w = s.width(), h = s.height();
  // A 3 px ring between rectangles from x = 2 to w - 8, with a nub on the right for the terminal.
  fill(s, subtract(roundRect(2, h * 0.2, w - 8, h * 0.8, 4), roundRect(5, h * 0.2 + 3, w - 11, h * 0.8 - 3, 2)), kInk);
  fill(s, roundRect(w - 8, h * 0.38, w - 3, h * 0.62, 1.5), kInk);
  // The charge fills level fifths of w - 18 from x = 7; at level 5 it reaches the ring's inner
  // edge at w - 11, e.g. 37 for w = 48.
  const double inner = (w - 18) * level / 5.0;
  const Rgba c = level <= 1 ? kRed : level <= 2 ? kAmber : kGreen;
  // Level 0 or below draws no charge.
  if (level > 0) fill(s, roundRect(7, h * 0.2 + 5, 7 + inner, h * 0.8 - 5, 1.5), c);
  // The bolt is two convex halves (the polygon shape takes convex outlines only).
  if (charging)
    fill(s, unite({polygon({{w * 0.60, h * 0.04}, {w * 0.57, h * 0.52}, {w * 0.34, h * 0.58}}),
                   polygon({{w * 0.66, h * 0.42}, {w * 0.43, h * 0.96}, {w * 0.43, h * 0.48}})}),
         kAmber);
}

void drawVolume(Surface& s, int level, int max) {
  const double w = s.width(), h = s.height();
  fill(s, roundRect(-5, -5, w + 5, h + 5, 0), mix(kPanel, kGround, 0.35));
  // The speaker's box is the full height, centred 0.62 h from the left, and the speaker dims when
  // the level is 0.
  const Box spk{h * 0.62, h / 2, h * 1.0};
  fill(s, speaker(spk), level == 0 ? kInkDim : kInk);
  // Bars start at 1.2 h and share the rest, less 4 px, among max columns; for w = 200, h = 40, max
  // = 9: x0 = 48 and each column is about 16.4 px.
  const double x0 = h * 1.2, cw = (w - x0 - 4) / std::max(1, max);
  for (int i = 0; i < max; ++i) {
    // Bar i rises to (h - 8)(i + 1)/max, so the last reaches h - 8: about 3.6 px for bar 0 and 32
    // for bar 8 in the example.
    const double bh = (h - 8) * (i + 1) / max;
    fill(s, roundRect(x0 + i * cw + 1, h - 4 - bh, x0 + (i + 1) * cw - 2, h - 4, 2), i < level ? kAccent : kEdge);
  }
}

void drawSpinner(Surface& s, int frame, int count) {
  const double w = s.width(), h = s.height(), r = std::min(w, h) * 0.36;
  for (int i = 0; i < count; ++i) {
    // Dots are evenly spaced on a circle of 0.36 of the shorter side, the first straight above the
    // centre, since -π/2 points up on screen.
    const double a = 2 * M_PI * i / count - M_PI / 2;
    // Adding count keeps the left operand non-negative for frames 0 to count - 1; with count 8 and
    // frame 3, dot 3 has age 0, dot 2 age 1 and dot 4 age 7.
    const int age = (frame - i + count) % count;  // 0 = the lit dot
    // Older dots fade up to 85% toward the ground at age count - 1; count must be at least 2 or
    // this divides by zero, which generate's std::max(2, …) ensures.
    const Rgba c = mix(kAccent, kGround, std::min(1.0, age / static_cast<double>(count - 1)) * 0.85);
    fill(s, circle(w / 2 + r * std::cos(a), h / 2 + r * std::sin(a), std::min(w, h) * (age == 0 ? 0.11 : 0.08)), c);
  }
}

void drawLogo(Surface& s) {
  const double h = s.height();
  // A square tile of the surface's height at the left with the play icon in ground colour; the
  // wordmark starts 4 px to its right at 72% of the height.
  fill(s, roundRect(0, 0, h, h, h * 0.2), kAccent);
  const Box b{h / 2, h / 2, h * 0.7};
  Sdf play;
  iconShape("play", b, &play);
  fill(s, play, kGround);
  drawLabel(s, u"Tunora", plat::Rect{static_cast<int>(h + 4), 0, s.width(), s.height()}, static_cast<int>(h * 0.72), ref(kInk));
}

// The desktop icon: a television screen with the play mark on the accent
// tile, its antenna above. Edges scale with the size so small icons stay crisp.
void drawAppIcon(Surface& s) {
  // n is the shorter side; the tile's margin m is a sixteenth of it but at least 1 px, e.g. 2 px
  // at n = 32.
  const double n = std::min(s.width(), s.height()), m = std::max(1.0, n / 16);
  const auto shade = [&](double y) { return mix(kAccent, mix(kAccent, kGround, 0.45), y / n); };
  fill(s, roundRect(m, m, n - m, n - m, n * 0.22), shade);
  const double w = std::max(1.0, n / 20);
  // Two strokes from the screen's top out to the upper left and right; the screen painted next
  // hides their lower ends.
  fill(s, unite({capsule(n * 0.5, n * 0.30, n * 0.36, n * 0.15, w), capsule(n * 0.5, n * 0.30, n * 0.64, n * 0.15, w)}),
       kInk);
  fill(s, roundRect(n * 0.17, n * 0.29, n * 0.83, n * 0.78, n * 0.08), kGround);
  // Centred in the screen, whose middle is (0.29 + 0.78)/2 = 0.535 of n.
  const Box b{n * 0.5, n * 0.535, n * 0.36};
  Sdf play;
  iconShape("play", b, &play);
  fill(s, play, kInk);
}

// The button's shape as a region file: one rectangle per row of the face.
std::string faceRegion(int w, int h) {
  plat::RectList rows;
  // The same outline as drawFace's outer shape, so the region matches the face's pixels.
  const Sdf shape = roundRect(1, 1, w - 1, h - 1, radiusFor(w, h));
  for (int y = 0; y < h; ++y) {
    int l = -1, r = -1;
    for (int x = 0; x < w; ++x)
      if (shape(x + 0.5, y + 0.5) <= 0) {
        if (l < 0) l = x;
        // r ends one past the last inside pixel; the face is convex, so each row's pixels form one
        // run.
        r = x + 1;
      }
    // Rows with no inside pixel, such as the first and last rows outside the 1 px inset, add
    // nothing.
    if (l >= 0) rows.push_back(plat::Rect{l, y, r, y + 1});
  }
  return plat::encodeRegionData(rows);
}

std::u16string labelText(const std::string& utf8) {
  std::string t = utf8;
  // The manifest is split on whitespace, so a caption with spaces arrives with underscores in
  // their place.
  std::replace(t.begin(), t.end(), '_', ' ');
  return plat::utf8ToUtf16(t);
}

int generate(const std::string& line, const std::filesystem::path& outDir) {
  std::istringstream in(line);
  std::string path, kind;
  int w = 0, h = 0;
  // The first four fields are required; sizes must be positive and pass Surface::validDimensions,
  // or the line fails before any drawing.
  if (!(in >> path >> kind >> w >> h) || !Surface::validDimensions(w, h) || w <= 0 || h <= 0) {
    std::fprintf(stderr, "skingen: bad line: %s\n", line.c_str());
    return 1;
  }
  std::vector<std::string> args;
  for (std::string a; in >> a;) args.push_back(a);
  // Missing arguments read as the given default or an empty string, which toneColor turns into its
  // fallback and iconShape rejects.
  auto arg = [&](size_t i, const char* def = "") { return i < args.size() ? args[i] : std::string(def); };
  Surface s;
  // Pixel value 0 has a zero alpha byte, so everything left unpainted stays transparent in the
  // PNG.
  s.reset(w, h, 0);
  bool ok = true, region = false;
  if (kind == "button") {
    // std::atoi gives 0 for text that is not a number, so a bad state draws as normal.
    const int state = std::atoi(arg(1, "0").c_str());
    drawFace(s, state);
    ok = drawIcon(s, arg(0), iconInk(state, toneColor(arg(2), kInk)), 0.62);
    region = true;
  } else if (kind == "text") {
    const int state = std::atoi(arg(1, "0").c_str());
    drawFace(s, state);
    // Caption height is two fifths of the height but at least 16, e.g. 19 for h = 48; its colour
    // follows the icon rules with a kInk tone.
    drawLabel(s, labelText(arg(0)), s.bounds(), std::max(16, h * 2 / 5), ref(iconInk(state, kInk)));
    region = true;
  } else if (kind == "tickbox") {
    ok = drawTickBox(s, arg(0), std::atoi(arg(1, "0").c_str()));
  } else if (kind == "icon") {
    // Free-standing icons use 90% of the shorter side, against 62% on button faces.
    ok = drawIcon(s, arg(0), toneColor(arg(1), kInk), 0.9);
  } else if (kind == "panel") {
    ok = drawPanel(s, arg(0));
  } else if (kind == "screen") {
    ok = drawScreen(s, arg(0), toneColor(arg(1), kInk));
  } else if (kind == "signal") {
    drawSignal(s, std::atoi(arg(0, "0").c_str()));
  } else if (kind == "battery") {
    drawBattery(s, std::atoi(arg(0, "0").c_str()), arg(1) == "1");
  } else if (kind == "volume") {
    // max defaults to 9 and the spinner's count to 8; both are raised to their least workable
    // values, 1 and 2, before the drawing code divides by them.
    drawVolume(s, std::atoi(arg(0, "0").c_str()), std::max(1, std::atoi(arg(1, "9").c_str())));
  } else if (kind == "spinner") {
    drawSpinner(s, std::atoi(arg(0, "0").c_str()), std::max(2, std::atoi(arg(1, "8").c_str())));
  } else if (kind == "logo") {
    drawLogo(s);
  } else if (kind == "appicon") {
    drawAppIcon(s);
  } else {
    ok = false;
  }
  // Unknown kinds and unknown icon or panel names all end here without writing a file.
  if (!ok) {
    std::fprintf(stderr, "skingen: cannot draw: %s\n", line.c_str());
    return 1;
  }
  const auto file = outDir / path;
  // Manifest paths may name subfolders below OUTDIR; they are created as needed.
  std::filesystem::create_directories(file.parent_path());
  // With alpha: button corners, icons, indicators and text sit on the
  // window's own ground.
  std::string png;
  // The PNG keeps the alpha channel; the write fails if encoding fails or the stream goes bad.
  if (plat::failed(plat::encodePng(s, true, &png)) ||
      !(std::ofstream(file, std::ios::binary) << png)) {
    std::fprintf(stderr, "skingen: cannot write %s\n", file.string().c_str());
    return 1;
  }
  if (region) {
    // Only button and text kinds get a region file, named after the image with ".rgn" in place of
    // its extension.
    std::ofstream(std::filesystem::path(file).replace_extension(".rgn"), std::ios::binary) << faceRegion(w, h);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skingen MANIFEST OUTDIR\n");
    return 2;
  }
  std::ifstream manifest(argv[1]);
  if (!manifest) {
    std::fprintf(stderr, "skingen: cannot read %s\n", argv[1]);
    return 1;
  }
  int failures = 0, count = 0;
  for (std::string line; std::getline(manifest, line);) {
    // Leading spaces, tabs and carriage returns are skipped, so indented lines parse; a trailing
    // carriage return is whitespace to the stream that splits the line.
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    // Each line adds 0 or 1, so a bad line is counted and the loop goes on.
    failures += generate(line.substr(start), argv[2]);
    ++count;
  }
  // count includes failed lines, covering every line that is neither blank nor a comment.
  std::printf("skingen: %d images, %d failed\n", count, failures);
  // 0 only when every line drew and wrote; usage errors give 2, and an unreadable manifest gives
  // 1.
  return failures == 0 ? 0 : 1;
}
