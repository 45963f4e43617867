// Reading rendered sound back: levels and the fundamental of a stretch of
// interleaved stereo samples (the left channel; the notes are centred).
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace topiary::test {

struct Stretch {
  const std::vector<float>& stereo;
  int rate;
  double from_s, to_s;

  int first() const { return static_cast<int>(from_s * rate); }
  int count() const { return std::min(static_cast<int>((to_s - from_s) * rate), static_cast<int>(stereo.size() / 2) - first()); }
  double at(int i) const { return stereo[2 * static_cast<size_t>(first() + i)]; }
};

inline double peak(const Stretch& s) {
  double p = 0;
  for (int i = 0; i < s.count(); ++i) p = std::max(p, std::fabs(s.at(i)));
  return p;
}

inline double rms(const Stretch& s) {
  double e = 0;
  for (int i = 0; i < s.count(); ++i) e += s.at(i) * s.at(i);
  return s.count() > 0 ? std::sqrt(e / s.count()) : 0;
}

// By normalised autocorrelation over 100-1000 Hz: the shortest lag whose
// peak comes within 10 % of the best, refined by a parabola through its
// neighbours. The shortest, since whole multiples of the period correlate
// nearly as well; a strong octave partial does not pull it down, since at
// half the period the fundamental itself is in opposite phase. 0 when the
// stretch is silent.
inline double fundamental_hz(const Stretch& s) {
  const int min_lag = s.rate / 1000, max_lag = s.rate / 100;
  const int n = s.count() - max_lag - 1;
  if (n <= 0 || rms(s) < 1e-5) return 0;
  std::vector<double> r(static_cast<size_t>(max_lag + 2), 0.0);
  for (int lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
    double num = 0, a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
      num += s.at(i) * s.at(i + lag);
      a += s.at(i) * s.at(i);
      b += s.at(i + lag) * s.at(i + lag);
    }
    r[static_cast<size_t>(lag)] = num / std::sqrt(a * b + 1e-30);
  }
  double best = 0;
  for (int lag = min_lag; lag <= max_lag; ++lag) best = std::max(best, r[static_cast<size_t>(lag)]);
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    const double y0 = r[static_cast<size_t>(lag - 1)], y1 = r[static_cast<size_t>(lag)], y2 = r[static_cast<size_t>(lag + 1)];
    if (y1 >= 0.9 * best && y1 >= y0 && y1 >= y2) {
      const double d = y0 - 2 * y1 + y2;
      const double shift = d != 0 ? 0.5 * (y0 - y2) / d : 0;
      return s.rate / (lag + shift);
    }
  }
  return 0;
}

}  // namespace topiary::test
